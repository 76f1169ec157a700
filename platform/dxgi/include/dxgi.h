/*
 * Declares the COM contract between code that draws and the library that implements adapters,
 * outputs and swap chains: constants, plain structures and pure virtual interfaces. Control starts
 * at a creation function, whose factory hands out adapters, and these hand out outputs. The
 * factory also makes swap chains from a device and a description, and a swap chain gives out its
 * buffers, presents them and resizes them. A line after each interface binds its ID. Caller and
 * library must be built from the same declarations, because method order and structure layout are
 * the binary interface.
 */
#pragma once
// DXGI: adapters, outputs, factories and swap chains (core interfaces).
// Interfaces from later DXGI versions are in dxgi1_2.h … dxgi1_6.h.
//
// On this platform the objects behind these interfaces come from the project's
// own DXGI library over Vulkan. Interface IDs are the project's own values;
// IID_PPV_ARGS, __uuidof and ComPtr::As work with them as with any other
// interface of the COM adapter.

#include <wsl/winadapter.h>

#include <dxgicommon.h>
#include <dxgiformat.h>

// Declares the interface ID of a DXGI interface: the __uuidof entry and the
// IID_<name> constant. Values are unique within the project only.
#define KELVANE_DXGI_IID(name, n)                                                                                      \
    __CRT_UUID_DECL(name, 0x6b6c0000u + (n), 0x7678, 0x4447, 0x89, 0x21, 0x5f, 0x64, 0x78, 0x67, 0x69, (n))            \
    inline constexpr IID IID_##name = {                                                                                \
        0x6b6c0000u + (n), 0x7678, 0x4447, {0x89, 0x21, 0x5f, 0x64, 0x78, 0x67, 0x69, (n)}};

// ---------------------------------------------------------------------------
// Result codes
#ifndef DXGI_ERROR_INVALID_CALL
#define DXGI_ERROR_INVALID_CALL ((HRESULT)0x887A0001L)
#endif
#ifndef DXGI_ERROR_NOT_FOUND
// Ends an enumeration: callers of EnumAdapters and EnumOutputs count the index up from 0 until
// this comes back. The cast matters where long has 64 bits: 0x887A0002L is positive there, and
// only as a 32-bit HRESULT does its top bit make it negative, which is what FAILED tests.
#define DXGI_ERROR_NOT_FOUND ((HRESULT)0x887A0002L)
#endif
#ifndef DXGI_ERROR_MORE_DATA
// In DXGI this means the caller's buffer was too small. GetDisplayModeList can return it even
// after a call that asked for the count, since the list may grow in between, so callers repeat
// both calls.
#define DXGI_ERROR_MORE_DATA ((HRESULT)0x887A0003L)
#endif
#ifndef DXGI_ERROR_UNSUPPORTED
#define DXGI_ERROR_UNSUPPORTED ((HRESULT)0x887A0004L)
#endif
#ifndef DXGI_ERROR_DEVICE_REMOVED
// After this code, or the hung and reset codes below, the device is lost for good: it and
// everything made from it must be created again, and repeating the failed call does not help.
#define DXGI_ERROR_DEVICE_REMOVED ((HRESULT)0x887A0005L)
#endif
#ifndef DXGI_ERROR_DEVICE_HUNG
#define DXGI_ERROR_DEVICE_HUNG ((HRESULT)0x887A0006L)
#endif
#ifndef DXGI_ERROR_DEVICE_RESET
#define DXGI_ERROR_DEVICE_RESET ((HRESULT)0x887A0007L)
#endif
#ifndef DXGI_ERROR_WAS_STILL_DRAWING
// Goes with DXGI_PRESENT_DO_NOT_WAIT: the call would have had to block, so the caller may try
// again later. It does not mean that the device is lost.
#define DXGI_ERROR_WAS_STILL_DRAWING ((HRESULT)0x887A000AL)
#endif
#ifndef DXGI_ERROR_FRAME_STATISTICS_DISJOINT
#define DXGI_ERROR_FRAME_STATISTICS_DISJOINT ((HRESULT)0x887A000BL)
#endif
#ifndef DXGI_ERROR_DRIVER_INTERNAL_ERROR
#define DXGI_ERROR_DRIVER_INTERNAL_ERROR ((HRESULT)0x887A0020L)
#endif
#ifndef DXGI_ERROR_NONEXCLUSIVE
#define DXGI_ERROR_NONEXCLUSIVE ((HRESULT)0x887A0021L)
#endif
#ifndef DXGI_ERROR_NOT_CURRENTLY_AVAILABLE
#define DXGI_ERROR_NOT_CURRENTLY_AVAILABLE ((HRESULT)0x887A0022L)
#endif
#ifndef DXGI_ERROR_ACCESS_LOST
#define DXGI_ERROR_ACCESS_LOST ((HRESULT)0x887A0026L)
#endif
#ifndef DXGI_ERROR_WAIT_TIMEOUT
#define DXGI_ERROR_WAIT_TIMEOUT ((HRESULT)0x887A0027L)
#endif
#ifndef DXGI_ERROR_SESSION_DISCONNECTED
#define DXGI_ERROR_SESSION_DISCONNECTED ((HRESULT)0x887A0028L)
#endif
#ifndef DXGI_ERROR_ACCESS_DENIED
#define DXGI_ERROR_ACCESS_DENIED ((HRESULT)0x887A002BL)
#endif
#ifndef DXGI_ERROR_NAME_ALREADY_EXISTS
#define DXGI_ERROR_NAME_ALREADY_EXISTS ((HRESULT)0x887A002CL)
#endif
#ifndef DXGI_ERROR_SDK_COMPONENT_MISSING
#define DXGI_ERROR_SDK_COMPONENT_MISSING ((HRESULT)0x887A002DL)
#endif
#ifndef DXGI_STATUS_OCCLUDED
// The top hex digit is 0, not 8, so this is a success code: SUCCEEDED is true and a FAILED check
// passes over it. Code that wants to stop drawing while its window is hidden must compare with
// this value itself.
#define DXGI_STATUS_OCCLUDED ((HRESULT)0x087A0001L)
#endif

// ---------------------------------------------------------------------------
// Flags and enumerations

typedef UINT DXGI_USAGE;
// Single bits that combine in a DXGI_USAGE: a buffer that is both drawn to and sampled has 0x20 |
// 0x10 = 0x30.
#define DXGI_USAGE_SHADER_INPUT 0x00000010UL
#define DXGI_USAGE_RENDER_TARGET_OUTPUT 0x00000020UL
#define DXGI_USAGE_BACK_BUFFER 0x00000040UL
#define DXGI_USAGE_SHARED 0x00000080UL
#define DXGI_USAGE_READ_ONLY 0x00000100UL
#define DXGI_USAGE_DISCARD_ON_PRESENT 0x00000200UL
#define DXGI_USAGE_UNORDERED_ACCESS 0x00000400UL

#define DXGI_ENUM_MODES_INTERLACED 1UL
#define DXGI_ENUM_MODES_SCALING 2UL
#define DXGI_ENUM_MODES_STEREO 4UL
#define DXGI_ENUM_MODES_DISABLED_STEREO 8UL

#define DXGI_PRESENT_TEST 0x00000001UL
#define DXGI_PRESENT_DO_NOT_SEQUENCE 0x00000002UL
#define DXGI_PRESENT_RESTART 0x00000004UL
#define DXGI_PRESENT_DO_NOT_WAIT 0x00000008UL
#define DXGI_PRESENT_STEREO_PREFER_RIGHT 0x00000010UL
#define DXGI_PRESENT_STEREO_TEMPORARY_MONO 0x00000020UL
#define DXGI_PRESENT_RESTRICT_TO_OUTPUT 0x00000040UL
#define DXGI_PRESENT_USE_DURATION 0x00000100UL
// In DXGI this needs a sync interval of 0 and a swap chain made with
// DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING. The two flags have different values, 0x200 here and 2048
// (0x800) there, so one cannot stand in for the other.
#define DXGI_PRESENT_ALLOW_TEARING 0x00000200UL

#define DXGI_MWA_NO_WINDOW_CHANGES (1 << 0)
#define DXGI_MWA_NO_ALT_ENTER (1 << 1)
#define DXGI_MWA_NO_PRINT_SCREEN (1 << 2)
// Union of the three bits above, 1 | 2 | 4 = 7. A new flag must widen this mask too, or a check
// against it will refuse the flag.
#define DXGI_MWA_VALID 0x7

#define DXGI_MAX_SWAP_CHAIN_BUFFERS 16

typedef enum DXGI_ADAPTER_FLAG {
    DXGI_ADAPTER_FLAG_NONE = 0,
    DXGI_ADAPTER_FLAG_REMOTE = 1,
    DXGI_ADAPTER_FLAG_SOFTWARE = 2,
} DXGI_ADAPTER_FLAG;

// Zero means unspecified, not unrotated, so a cleared structure does not say identity. For the
// other values the angle is (value - 1) * 90: ROTATE270 is 4, which gives 270 degrees.
typedef enum DXGI_MODE_ROTATION {
    DXGI_MODE_ROTATION_UNSPECIFIED = 0,
    DXGI_MODE_ROTATION_IDENTITY = 1,
    DXGI_MODE_ROTATION_ROTATE90 = 2,
    DXGI_MODE_ROTATION_ROTATE180 = 3,
    DXGI_MODE_ROTATION_ROTATE270 = 4,
} DXGI_MODE_ROTATION;

typedef enum DXGI_MODE_SCANLINE_ORDER {
    DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0,
    DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE = 1,
    DXGI_MODE_SCANLINE_ORDER_UPPER_FIELD_FIRST = 2,
    DXGI_MODE_SCANLINE_ORDER_LOWER_FIELD_FIRST = 3,
} DXGI_MODE_SCANLINE_ORDER;

typedef enum DXGI_MODE_SCALING {
    DXGI_MODE_SCALING_UNSPECIFIED = 0,
    DXGI_MODE_SCALING_CENTERED = 1,
    DXGI_MODE_SCALING_STRETCHED = 2,
} DXGI_MODE_SCALING;

// The first two effects copy the buffer to the window, the last two flip. The value 2 is not
// assigned, so the range has a hole. In DXGI the flip effects need at least two buffers and a
// sample count of 1; multisampled drawing is resolved into the back buffer first.
typedef enum DXGI_SWAP_EFFECT {
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
    DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
} DXGI_SWAP_EFFECT;

typedef enum DXGI_SWAP_CHAIN_FLAG {
    DXGI_SWAP_CHAIN_FLAG_NONPREROTATED = 1,
    DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 2,
    DXGI_SWAP_CHAIN_FLAG_GDI_COMPATIBLE = 4,
    DXGI_SWAP_CHAIN_FLAG_RESTRICTED_CONTENT = 8,
    DXGI_SWAP_CHAIN_FLAG_RESTRICT_SHARED_RESOURCE_DRIVER = 16,
    DXGI_SWAP_CHAIN_FLAG_DISPLAY_ONLY = 32,
    // In DXGI this flag and ALLOW_TEARING are fixed at creation: ResizeBuffers must be given them
    // again as they were, and cannot add or drop them.
    DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT = 64,
    DXGI_SWAP_CHAIN_FLAG_FOREGROUND_LAYER = 128,
    DXGI_SWAP_CHAIN_FLAG_FULLSCREEN_VIDEO = 256,
    DXGI_SWAP_CHAIN_FLAG_YUV_VIDEO = 512,
    DXGI_SWAP_CHAIN_FLAG_HW_PROTECTED = 1024,
    DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING = 2048,
    DXGI_SWAP_CHAIN_FLAG_RESTRICTED_TO_ALL_HOLOGRAPHIC_DISPLAYS = 4096,
} DXGI_SWAP_CHAIN_FLAG;

// ---------------------------------------------------------------------------
// Structures

typedef struct DXGI_RGBA {
    float r, g, b, a;
} DXGI_RGBA;

typedef struct DXGI_MODE_DESC {
    UINT Width;
    UINT Height;
    // A fraction, so that rates which are not whole stay exact: 60000 / 1001 is about 59.94 Hz.
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
    DXGI_MODE_SCALING Scaling;
} DXGI_MODE_DESC;

typedef struct DXGI_ADAPTER_DESC {
    // Room for 127 characters and the terminator. The byte size follows WCHAR: with a 4-byte
    // wchar_t the array takes 512 bytes, not 256.
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    // Sizes are in bytes; a 32-bit UINT could not hold 4 GiB or more.
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
} DXGI_ADAPTER_DESC;

// Repeats DXGI_ADAPTER_DESC field for field and adds Flags at the end. The two are not related by
// inheritance, so a change to a shared field has to be made in both, and in the later descriptions
// as well.
typedef struct DXGI_ADAPTER_DESC1 {
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags; // DXGI_ADAPTER_FLAG
} DXGI_ADAPTER_DESC1;

// Monitor is the display's handle (HMONITOR on Windows); kept opaque here.
typedef struct DXGI_OUTPUT_DESC {
    WCHAR DeviceName[32];
    // The right and bottom edges are exclusive: a 1920-wide screen placed right of another one of
    // that width has left 1920 and right 3840. Left and top can be negative for a screen left of
    // or above the primary one.
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    DXGI_MODE_ROTATION Rotation;
    void* Monitor;
} DXGI_OUTPUT_DESC;

typedef struct DXGI_SWAP_CHAIN_DESC {
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    DXGI_USAGE BufferUsage;
    UINT BufferCount;
    HWND OutputWindow;
    // Zero means full screen, so a cleared structure asks for that; a window needs TRUE set
    // explicitly.
    BOOL Windowed;
    DXGI_SWAP_EFFECT SwapEffect;
    UINT Flags; // DXGI_SWAP_CHAIN_FLAG
} DXGI_SWAP_CHAIN_DESC;

typedef struct DXGI_FRAME_STATISTICS {
    UINT PresentCount;
    UINT PresentRefreshCount;
    UINT SyncRefreshCount;
    LARGE_INTEGER SyncQPCTime;
    LARGE_INTEGER SyncGPUTime;
} DXGI_FRAME_STATISTICS;

// The gamma structures and IDXGISurface appear below only behind pointers, so incomplete types are
// enough. Code that creates a gamma structure or calls a surface method needs the full definition.
struct DXGI_GAMMA_CONTROL_CAPABILITIES;
struct DXGI_GAMMA_CONTROL;
interface IDXGISurface;
interface IDXGIOutput;

// ---------------------------------------------------------------------------
// Interfaces

interface IDXGIObject : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID name, UINT dataSize, const void* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID name, const IUnknown* unknown) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID name, UINT* dataSize, void* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** parent) = 0;
};
// The number goes into the ID twice, added to the first field and as the last byte: 0x01 here
// gives 0x6b6c0001 and a final 0x01. It must therefore fit in one byte, and no two interfaces may
// share it, or QueryInterface could not tell them apart. The line has to follow the interface,
// whose type it names.
KELVANE_DXGI_IID(IDXGIObject, 0x01)

interface IDXGIDeviceSubObject : public IDXGIObject {
    virtual HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** device) = 0;
};
KELVANE_DXGI_IID(IDXGIDeviceSubObject, 0x02)

interface IDXGIOutput : public IDXGIObject {
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplayModeList(DXGI_FORMAT format, UINT flags, UINT* numModes,
                                                         DXGI_MODE_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindClosestMatchingMode(const DXGI_MODE_DESC* modeToMatch,
                                                              DXGI_MODE_DESC* closestMatch,
                                                              IUnknown* concernedDevice) = 0;
    virtual HRESULT STDMETHODCALLTYPE WaitForVBlank() = 0;
    virtual HRESULT STDMETHODCALLTYPE TakeOwnership(IUnknown* device, BOOL exclusive) = 0;
    virtual void STDMETHODCALLTYPE ReleaseOwnership() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGammaControlCapabilities(DXGI_GAMMA_CONTROL_CAPABILITIES* caps) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetGammaControl(const DXGI_GAMMA_CONTROL* array) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGammaControl(DXGI_GAMMA_CONTROL* array) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDisplaySurface(IDXGISurface* scanoutSurface) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData(IDXGISurface* destination) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS* stats) = 0;
};
KELVANE_DXGI_IID(IDXGIOutput, 0x03)

interface IDXGIAdapter : public IDXGIObject {
    virtual HRESULT STDMETHODCALLTYPE EnumOutputs(UINT output, IDXGIOutput** outputObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID interfaceName, LARGE_INTEGER* umdVersion) = 0;
};
KELVANE_DXGI_IID(IDXGIAdapter, 0x04)

interface IDXGIAdapter1 : public IDXGIAdapter {
    virtual HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* desc) = 0;
};
// New methods go into a derived interface like this one, not into IDXGIAdapter: a virtual method
// added there would shift the slots of everything derived from it, and callers built earlier would
// reach the wrong method.
KELVANE_DXGI_IID(IDXGIAdapter1, 0x05)

interface IDXGISwapChain : public IDXGIDeviceSubObject {
    virtual HRESULT STDMETHODCALLTYPE Present(UINT syncInterval, UINT flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(UINT buffer, REFIID riid, void** surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT newFormat,
                                                    UINT swapChainFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC* newTargetParameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput** output) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS* stats) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLastPresentCount(UINT* lastPresentCount) = 0;
};
// In DXGI every reference obtained through GetBuffer must be released before ResizeBuffers, which
// cannot replace buffers still held outside. There a count of 0 and DXGI_FORMAT_UNKNOWN keep the
// present values, and a width or height of 0 takes the window's size.
KELVANE_DXGI_IID(IDXGISwapChain, 0x06)

// The module handle of CreateSoftwareAdapter (HMODULE on Windows) is kept opaque.
interface IDXGIFactory : public IDXGIObject {
    virtual HRESULT STDMETHODCALLTYPE EnumAdapters(UINT adapter, IDXGIAdapter** adapterObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND windowHandle, UINT flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND* windowHandle) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc,
                                                      IDXGISwapChain** swapChain) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(void* module, IDXGIAdapter** adapter) = 0;
};
KELVANE_DXGI_IID(IDXGIFactory, 0x07)

interface IDXGIFactory1 : public IDXGIFactory {
    virtual HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT adapter, IDXGIAdapter1** adapterObject) = 0;
    virtual BOOL STDMETHODCALLTYPE IsCurrent() = 0;
};
KELVANE_DXGI_IID(IDXGIFactory1, 0x08)

// Factory creation. Flags: DXGI_CREATE_FACTORY_DEBUG (dxgi1_3.h) or 0.
HRESULT WINAPI CreateDXGIFactory(REFIID riid, void** factory);
// The void** carries no type, so riid must name the interface the pointer is declared as;
// IID_PPV_ARGS derives both from one variable and keeps them in step. The caller owns the
// reference it receives.
HRESULT WINAPI CreateDXGIFactory1(REFIID riid, void** factory);
