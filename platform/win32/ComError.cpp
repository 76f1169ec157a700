/*
 * Turns an HRESULT held by a _com_error into readable wide text. The first request looks the code
 * up in a constant table, or formats a fallback with the code in hexadecimal, and stores the
 * result in the object's message_. Later requests return that stored text, so the pointer handed
 * out stays good for as long as the object lives unchanged.
 */
#include <comdef.h>

#include <cstdint>
#include <cstdio>

namespace {

// One table row; the text is a string literal, so the pointer is valid for the whole run.
struct KnownResult {
    // Unsigned, because codes such as 0x80004005 do not fit a signed 32-bit field without a
    // narrowing error in the braces.
    uint32_t code;
    const wchar_t* text;
};

// Texts of the results that COM, DXGI, Direct3D 12 and file reading and writing report here.
constexpr KnownResult kKnownResults[] = {
    {0x00000000u, L"The operation completed successfully."},
    {0x00000001u, L"Incorrect function."},
    {0x80004001u, L"Not implemented"},
    {0x80004002u, L"No such interface supported"},
    {0x80004003u, L"Invalid pointer"},
    {0x80004004u, L"Operation aborted"},
    {0x80004005u, L"Unspecified error"},
    {0x8000FFFFu, L"Catastrophic failure"},
    {0x80070002u, L"The system cannot find the file specified."},
    {0x80070003u, L"The system cannot find the path specified."},
    {0x80070005u, L"Access is denied."},
    {0x80070006u, L"The handle is invalid."},
    {0x8007000Du, L"The data is invalid."},
    {0x8007000Eu, L"Not enough memory resources are available to complete this operation."},
    {0x8007001Du, L"The system cannot write to the specified device."},
    {0x8007001Eu, L"The system cannot read from the specified device."},
    {0x80070026u, L"Reached the end of the file."},
    {0x80070032u, L"The request is not supported."},
    {0x80070050u, L"The file exists."},
    {0x80070070u, L"There is not enough space on the disk."},
    {0x800700B7u, L"Cannot create a file when that file already exists."},
    {0x800700CEu, L"The filename or extension is too long."},
    {0x80070057u, L"The parameter is incorrect."},
    {0x800700DFu, L"The file size exceeds the limit allowed and cannot be saved."},
    {0x087A0001u, L"The window content is not visible. When receiving this status, an application can stop "
                  L"rendering and use DXGI_PRESENT_TEST to determine when to resume rendering."},
    {0x887A0001u, L"The application made a call that is invalid. Either the parameters of the call or the state "
                  L"of some object was incorrect."},
    {0x887A0002u, L"The object was not found."},
    {0x887A0003u, L"The caller did not supply a sufficiently large buffer."},
    {0x887A0004u, L"The specified device interface or feature level is not supported on this system."},
    {0x887A0005u, L"The GPU device instance has been suspended. Use GetDeviceRemovedReason to determine the "
                  L"appropriate action."},
    {0x887A0006u, L"The GPU will not respond to more commands, most likely because of an invalid command passed "
                  L"by the calling application."},
    {0x887A0007u, L"The GPU will not respond to more commands, most likely because some other application "
                  L"submitted invalid commands."},
    {0x887A000Au, L"The GPU was busy at the moment when the call was made, and the call was neither executed nor "
                  L"scheduled."},
    {0x887A0020u, L"An internal issue prevented the driver from carrying out the specified operation."},
    {0x887A0022u, L"The resource or request is not currently available, but it might become available later."},
    {0x887A0026u, L"The desktop duplication interface is invalid."},
    {0x887A0027u, L"The time-out interval elapsed before the resource was available."},
    {0x887E0001u, L"The specified cached pipeline state was created on a different adapter and cannot be reused on "
                  L"the current adapter."},
    {0x887E0002u, L"The specified cached pipeline state was created on a different driver version and cannot be "
                  L"reused on the current adapter."},
};

} // namespace

// Const to callers, yet it fills the mutable message_ on first use, so threads sharing one object
// must not make that first call together.
LPCWSTR _com_error::ErrorMessage() const
{
    // Empty means not looked up yet: neither the table nor the fallback below yields an empty
    // text.
    if (message_.empty()) {
        // HRESULT is signed: -2147467259 becomes 0x80004005 here and can match a row.
        const auto code = static_cast<uint32_t>(result_);
        // A linear search is enough, as it runs once per object.
        for (const KnownResult& known : kKnownResults) {
            if (known.code == code) {
                message_ = known.text;
                return message_.c_str();
            }
        }
        // The fallback needs 25 characters: 14 for "Unknown error ", 2 for "0x", 8 digits and the
        // terminator.
        wchar_t text[32];
        std::swprintf(text, sizeof(text) / sizeof(text[0]), L"Unknown error 0x%08X", code);
        message_ = text;
    }
    return message_.c_str();
}
