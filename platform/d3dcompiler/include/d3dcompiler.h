#pragma once
// The shader-compiler entry points the engine uses: reading a compiled shader
// object (.cso) into a blob. Shaders are compiled at build time, so nothing here
// compiles HLSL.

#include <wsl/winadapter.h>
#include <d3dcommon.h>

// ID3D10Blob has no __uuidof entry of its own on this platform; give it one so
// that IID_PPV_ARGS and ComPtr::As work on blobs.
#ifndef KELVANE_ID3D10BLOB_UUID
#define KELVANE_ID3D10BLOB_UUID
__CRT_UUID_DECL(ID3D10Blob, 0x8ba5fb08, 0x5195, 0x40e2, 0xac, 0x58, 0x0d, 0x98, 0x9c, 0x3a, 0x01, 0x02)
#endif

// Reads a whole file into a new blob. The path is relative to the working
// directory unless absolute. A missing or unreadable file returns a failure
// HRESULT (0x80070002 when it does not exist) and leaves *contents null.
HRESULT WINAPI D3DReadFileToBlob(LPCWSTR fileName, ID3DBlob** contents);

// Creates an empty, writable blob of the given size (used for serialised data).
HRESULT WINAPI D3DCreateBlob(SIZE_T size, ID3DBlob** blob);
