/*
 * Shows one SDL display through the DXGI output interface. The constructor takes a snapshot of the
 * display's position and modes, and the queries answer from it, so later changes of the display do
 * not show. Sizes and refresh rates come from SDL, while the pixel format is the one the caller
 * asks about.
 */
#include "platform/dxgi/Output.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <string>

namespace standin::dxgi {

namespace {

// Formats a display can scan out; other formats list no modes.
bool IsDisplayFormat(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    case DXGI_FORMAT_R10G10B10A2_UNORM:
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        return true;
    default:
        return false;
    }
}

} // namespace

int Output::Count()
{
    // SDL can list displays only while its video subsystem runs, so the headless case is answered
    // first.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return 0;
    // SDL reports an error as a negative number, which becomes 0 here.
    return std::max(0, SDL_GetNumVideoDisplays());
}

Output::Output(IDXGIAdapter* adapter, int displayIndex)
    : DxgiObject("IDXGIOutput")
    , adapter_(adapter)
{
    // Keeps the parent adapter alive for GetParent; the destructor gives the reference back.
    adapter_->AddRef();

    // Device names count from 1, so display 0 becomes \\.\DISPLAY1. The description starts zeroed,
    // which leaves the copied name terminated.
    const std::string name = "\\\\.\\DISPLAY" + std::to_string(displayIndex + 1);
    std::copy(name.begin(), name.end(), desc_.DeviceName);
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(displayIndex, &bounds) == 0)
        desc_.DesktopCoordinates = {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    desc_.AttachedToDesktop = TRUE;
    desc_.Rotation = DXGI_MODE_ROTATION_IDENTITY;
    desc_.Monitor = nullptr;

    // A negative count, SDL's error result, simply skips the loop.
    const int count = SDL_GetNumDisplayModes(displayIndex);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(displayIndex, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
            modes_.push_back({static_cast<UINT>(mode.w), static_cast<UINT>(mode.h),
                              static_cast<UINT>(std::max(mode.refresh_rate, 0))});
    }
    // A display without a usable mode list still offers its desktop size, at an assumed 60 Hz. If
    // the bounds query failed as well, the list stays empty.
    if (modes_.empty() && bounds.w > 0 && bounds.h > 0)
        modes_.push_back({static_cast<UINT>(bounds.w), static_cast<UINT>(bounds.h), 60});
}

Output::~Output()
{
    adapter_->Release();
}

HRESULT STDMETHODCALLTYPE Output::GetParent(REFIID riid, void** parent)
{
    return adapter_->QueryInterface(riid, parent);
}

HRESULT STDMETHODCALLTYPE Output::GetDesc(DXGI_OUTPUT_DESC* desc)
{
    if (!desc)
        return E_INVALIDARG;
    *desc = desc_;
    return S_OK;
}

// Count query with a null list; otherwise fills up to *numModes entries and
// answers DXGI_ERROR_MORE_DATA when the list was too short.
HRESULT STDMETHODCALLTYPE Output::GetDisplayModeList(DXGI_FORMAT format, UINT, UINT* numModes, DXGI_MODE_DESC* desc)
{
    if (!numModes)
        return E_INVALIDARG;
    const UINT available = IsDisplayFormat(format) ? static_cast<UINT>(modes_.size()) : 0;
    if (!desc) {
        *numModes = available;
        return S_OK;
    }
    // With three modes and room for two, two are written, *numModes becomes 2 and the answer is
    // DXGI_ERROR_MORE_DATA.
    const UINT written = std::min(*numModes, available);
    for (UINT i = 0; i < written; ++i) {
        desc[i] = {};
        desc[i].Width = modes_[i].width;
        desc[i].Height = modes_[i].height;
        // 60 Hz becomes 60/1, and a rate unknown to SDL becomes 0/0.
        desc[i].RefreshRate = {modes_[i].refreshHz, modes_[i].refreshHz ? 1u : 0u};
        desc[i].Format = format;
        desc[i].ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE;
        desc[i].Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
    }
    *numModes = written;
    return written < available ? DXGI_ERROR_MORE_DATA : S_OK;
}

HRESULT STDMETHODCALLTYPE Output::FindClosestMatchingMode(const DXGI_MODE_DESC* modeToMatch,
                                                          DXGI_MODE_DESC* closestMatch, IUnknown*)
{
    if (!modeToMatch || !closestMatch || modes_.empty())
        return DXGI_ERROR_INVALID_CALL;
    // Squared distance in width and height: for a request of 1900x1000, 1920x1080 scores 20 * 20 +
    // 80 * 80 = 6800. The refresh rate plays no part, and among equal scores the first mode listed
    // wins.
    auto distance = [&](const Mode& m) {
        const long dw = static_cast<long>(m.width) - static_cast<long>(modeToMatch->Width);
        const long dh = static_cast<long>(m.height) - static_cast<long>(modeToMatch->Height);
        return dw * dw + dh * dh;
    };
    const Mode& best = *std::min_element(modes_.begin(), modes_.end(),
                                         [&](const Mode& a, const Mode& b) { return distance(a) < distance(b); });
    *closestMatch = *modeToMatch;
    closestMatch->Width = best.width;
    closestMatch->Height = best.height;
    closestMatch->RefreshRate = {best.refreshHz, best.refreshHz ? 1u : 0u};
    if (closestMatch->Format == DXGI_FORMAT_UNKNOWN)
        closestMatch->Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Output::WaitForVBlank()
{
    // Stands in for the vertical blank by sleeping one period of the first mode: 1000 / 60 gives
    // 16 ms. Taking 60 for an unknown rate also avoids a division by zero.
    const UINT hz = modes_.empty() || modes_[0].refreshHz == 0 ? 60 : modes_[0].refreshHz;
    SDL_Delay(1000 / hz);
    return S_OK;
}

} // namespace standin::dxgi
