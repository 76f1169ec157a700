/*
 * Walks DXGI's adapters in preference order, or takes just the WARP adapter, and turns each into a
 * record of its description, capabilities and outputs with their display modes. ReadAdapters fills
 * the member list by calling ReadAdapter per adapter. ChooseAdapter is static and works only on
 * the list it is handed, so a caller runs ReadAdapters first and passes in the result of
 * GetAdapters.
 */
#include "d3d12/AdapterReader.h"

#include "d3d12/ThrowIfFailed.h"

#include <stdexcept>

AdapterReader::AdapterReader(ComPtr<IDXGIFactory6> factory, DXGI_GPU_PREFERENCE gpuPreference, bool useWarp)
    : factory(std::move(factory))
    , gpuPreference(gpuPreference)
    , useWarp(useWarp)
{}

void AdapterReader::ReadAdapters()
{
    // Clearing first lets a repeated call replace the list instead of appending to it. If a later
    // step throws, the list keeps the adapters read up to then.
    adapters.clear();
    if (useWarp) {
        ComPtr<IDXGIAdapter1> warp;
        ThrowIfFailed(factory->EnumWarpAdapter(IID_PPV_ARGS(&warp)));
        adapters.push_back(ReadAdapter(warp));
        return;
    }

    // Count first so the list is reserved once, then enumerate again in order.
    auto enumerate = [this](UINT index, ComPtr<IDXGIAdapter1>& adapter) {
        const HRESULT result = factory->EnumAdapterByGpuPreference(index, gpuPreference, IID_PPV_ARGS(&adapter));
        // Running past the last index is how DXGI signals the end of the list, so this one failure
        // code stops the loop while other failures throw.
        if (result == DXGI_ERROR_NOT_FOUND)
            return false;
        ThrowIfFailed(result);
        return true;
    };
    UINT count = 0;
    for (ComPtr<IDXGIAdapter1> adapter; enumerate(count, adapter); adapter.Reset())
        ++count;
    adapters.reserve(count);
    ComPtr<IDXGIAdapter1> adapter;
    for (UINT index = 0; enumerate(index, adapter); ++index) {
        adapters.push_back(ReadAdapter(adapter));
        adapter.Reset();
    }
}

std::shared_ptr<AdapterData> AdapterReader::ReadAdapter(const ComPtr<IDXGIAdapter1>& adapter1)
{
    auto data = std::make_shared<AdapterData>();
    ThrowIfFailed(adapter1.As(&data->adapter));
    ThrowIfFailed(adapter1->GetDesc1(&data->description));
    // Only a test: no device is created, and a failure just means "unsupported".
    data->supportsDirect3D12 =
        SUCCEEDED(D3D12CreateDevice(data->adapter.Get(), D3D_FEATURE_LEVEL_12_1, __uuidof(ID3D12Device), nullptr));
    // Software adapters stay in the list with this flag false, and ChooseAdapter skips them.
    data->isHardware = (data->description.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) == 0;
    data->dedicatedVideoMemory = data->description.DedicatedVideoMemory;

    auto enumerate = [&](UINT index, ComPtr<IDXGIOutput>& output) {
        const HRESULT result = data->adapter->EnumOutputs(index, &output);
        if (result == DXGI_ERROR_NOT_FOUND)
            return false;
        ThrowIfFailed(result);
        return true;
    };
    UINT count = 0;
    for (ComPtr<IDXGIOutput> output; enumerate(count, output); output.Reset())
        ++count;
    data->outputs.reserve(count);
    ComPtr<IDXGIOutput> output;
    for (UINT index = 0; enumerate(index, output); ++index) {
        OutputData outputData;
        outputData.output = output;
        ThrowIfFailed(output->GetDesc(&outputData.description));
        // The mode list takes two calls: with a null array DXGI only reports the count, and the
        // second call fills the array sized from it.
        UINT modeCount = 0;
        ThrowIfFailed(
            output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_ENUM_MODES_INTERLACED, &modeCount, nullptr));
        outputData.displayModes.resize(modeCount);
        ThrowIfFailed(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_ENUM_MODES_INTERLACED, &modeCount,
                                                 outputData.displayModes.data()));
        // The second call writes the count again, so the vector is fitted to what was delivered.
        outputData.displayModes.resize(modeCount);
        data->outputs.push_back(std::move(outputData));
        output.Reset();
    }
    return data;
}

std::shared_ptr<AdapterData> AdapterReader::ChooseAdapter(const std::vector<std::shared_ptr<AdapterData>>& adapters)
{
    // With qualifying adapters of 4, 8 and 8 GB, the first 8 GB one replaces the 4 GB one and the
    // last changes nothing.
    std::shared_ptr<AdapterData> chosen;
    for (const auto& adapter : adapters) {
        if (!adapter || !adapter->isHardware || !adapter->supportsDirect3D12)
            continue;
        // Strictly greater, so the first of equally large adapters stays.
        if (!chosen || adapter->dedicatedVideoMemory > chosen->dedicatedVideoMemory)
            chosen = adapter;
    }
    if (!chosen)
        throw std::runtime_error(
            "No graphics adapter qualifies: a hardware adapter supporting Direct3D 12 feature level 12.1 is required.");
    return chosen;
}
