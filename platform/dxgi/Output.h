#pragma once
// A display (an SDL video display) as a DXGI output.

#include "platform/dxgi/DxgiObject.h"

#include <vector>

namespace standin::dxgi {

class Output final : public DxgiObject<IDXGIOutput, IDXGIObject> {
public:
    // Snapshot of SDL display displayIndex; the adapter is its parent.
    Output(IDXGIAdapter* adapter, int displayIndex);

    // How many outputs there are: the SDL displays when SDL video is running,
    // none otherwise (headless).
    static int Count();

    HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** parent) override;
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE GetDisplayModeList(DXGI_FORMAT format, UINT flags, UINT* numModes,
                                                 DXGI_MODE_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE FindClosestMatchingMode(const DXGI_MODE_DESC* modeToMatch, DXGI_MODE_DESC* closestMatch,
                                                      IUnknown* concernedDevice) override;
    HRESULT STDMETHODCALLTYPE WaitForVBlank() override;
    HRESULT STDMETHODCALLTYPE TakeOwnership(IUnknown*, BOOL) override { return DXGI_ERROR_UNSUPPORTED; }
    void STDMETHODCALLTYPE ReleaseOwnership() override {}
    HRESULT STDMETHODCALLTYPE GetGammaControlCapabilities(DXGI_GAMMA_CONTROL_CAPABILITIES*) override
    {
        return DXGI_ERROR_UNSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE SetGammaControl(const DXGI_GAMMA_CONTROL*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE GetGammaControl(DXGI_GAMMA_CONTROL*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE SetDisplaySurface(IDXGISurface*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData(IDXGISurface*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS*) override { return DXGI_ERROR_UNSUPPORTED; }

private:
    ~Output() override;

    IDXGIAdapter* adapter_; // holds a reference
    DXGI_OUTPUT_DESC desc_{};
    // Display modes as (width, height, refresh Hz), largest first.
    struct Mode {
        UINT width, height, refreshHz;
    };
    std::vector<Mode> modes_;
};

} // namespace standin::dxgi
