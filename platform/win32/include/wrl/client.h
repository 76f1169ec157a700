// <wrl/client.h>: Microsoft::WRL::ComPtr, from the DirectX headers' WSL adapter (the same
// class the Windows SDK ships under this name).
#pragma once

#include <windows.h>

#include <wsl/wrladapter.h>
