#include "DirectXTex.h"
namespace DirectX {
HRESULT LoadFromDDSMemory(const void*, size_t, DDS_FLAGS, TexMetadata*, ScratchImage& image) noexcept { image.Release(); return E_NOTIMPL; }
HRESULT LoadFromDDSFile(const wchar_t*, DDS_FLAGS, TexMetadata*, ScratchImage& image) noexcept { image.Release(); return E_NOTIMPL; }
HRESULT LoadFromHDRMemory(const void*, size_t, TexMetadata*, ScratchImage& image) noexcept { image.Release(); return E_NOTIMPL; }
HRESULT LoadFromHDRFile(const wchar_t*, TexMetadata*, ScratchImage& image) noexcept { image.Release(); return E_NOTIMPL; }
HRESULT LoadFromTGAMemory(const void*, size_t, TGA_FLAGS, TexMetadata*, ScratchImage& image) noexcept { image.Release(); return E_NOTIMPL; }
HRESULT LoadFromTGAFile(const wchar_t*, TGA_FLAGS, TexMetadata*, ScratchImage& image) noexcept { image.Release(); return E_NOTIMPL; }
HRESULT LoadFromWICMemory(const void*, size_t, WIC_FLAGS, TexMetadata*, ScratchImage& image, WICMetadataCallback) noexcept { image.Release(); return E_NOTIMPL; }
HRESULT LoadFromWICFile(const wchar_t*, WIC_FLAGS, TexMetadata*, ScratchImage& image, WICMetadataCallback) noexcept { image.Release(); return E_NOTIMPL; }
}
