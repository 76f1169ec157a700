#pragma once
// Lists the graphics adapters DXGI offers and picks the one to render with.

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <dxgi1_6.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <vector>

using Microsoft::WRL::ComPtr;

struct OutputData {
    ComPtr<IDXGIOutput> output;
    DXGI_OUTPUT_DESC description{};
    std::vector<DXGI_MODE_DESC> displayModes;
};

struct AdapterData {
    ComPtr<IDXGIAdapter4> adapter;
    DXGI_ADAPTER_DESC1 description{};
    bool supportsDirect3D12 = false;
    bool isHardware = false;
    uint64_t dedicatedVideoMemory = 0;
    std::vector<OutputData> outputs;
};

class AdapterReader {
public:
    explicit AdapterReader(ComPtr<IDXGIFactory6> factory,
                           DXGI_GPU_PREFERENCE gpuPreference = DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE,
                           bool useWarp = false);

    // Enumerates the adapters (or the WARP adapter when asked) into `adapters`.
    void ReadAdapters();

    const std::vector<std::shared_ptr<AdapterData>>& GetAdapters() const { return adapters; }
    ComPtr<IDXGIFactory6> GetFactory() const { return factory; }

    // The hardware adapter supporting feature level 12.1 with the most
    // dedicated memory; on a tie the one listed first. Software adapters are
    // never chosen. Throws std::runtime_error when no adapter qualifies.
    static std::shared_ptr<AdapterData> ChooseAdapter(const std::vector<std::shared_ptr<AdapterData>>& adapters);

private:
    static std::shared_ptr<AdapterData> ReadAdapter(const ComPtr<IDXGIAdapter1>& adapter1);

    std::vector<std::shared_ptr<AdapterData>> adapters;
    ComPtr<IDXGIFactory6> factory;
    DXGI_GPU_PREFERENCE gpuPreference;
    bool useWarp;
};
