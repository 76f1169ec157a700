/*
 * Turns a DXGI_FORMAT value into short readable text by way of one list macro and one switch. The
 * list holds bare names and takes as its parameter the macro to apply to each of them; the
 * function defines such a macro, hands it to the list and so gets one case per name. A value that
 * matches no case falls to a fixed fallback string. IsValid calls the function and compares the
 * result with that fallback, so the list also decides which formats count as valid. No state is
 * kept between calls, and no order of calls is needed.
 */
#include "DxgiFormatNames.h"

// Every named DXGI format. Each entry expands to its enumerator, so a misspelt
// name fails to compile and the displayed text is the enumerator's own spelling.
#define ENGINE_DXGI_FORMATS(X)                                                                                         \
    X(R32G32B32A32_TYPELESS)                                                                                           \
    X(R32G32B32A32_FLOAT)                                                                                              \
    X(R32G32B32A32_UINT)                                                                                               \
    X(R32G32B32A32_SINT)                                                                                               \
    X(R32G32B32_TYPELESS)                                                                                              \
    X(R32G32B32_FLOAT)                                                                                                 \
    X(R32G32B32_UINT)                                                                                                  \
    X(R32G32B32_SINT)                                                                                                  \
    X(R16G16B16A16_TYPELESS)                                                                                           \
    X(R16G16B16A16_FLOAT)                                                                                              \
    X(R16G16B16A16_UNORM)                                                                                              \
    X(R16G16B16A16_UINT)                                                                                               \
    X(R16G16B16A16_SNORM)                                                                                              \
    X(R16G16B16A16_SINT)                                                                                               \
    X(R32G32_TYPELESS)                                                                                                 \
    X(R32G32_FLOAT)                                                                                                    \
    X(R32G32_UINT)                                                                                                     \
    X(R32G32_SINT)                                                                                                     \
    X(R32G8X24_TYPELESS)                                                                                               \
    X(D32_FLOAT_S8X24_UINT)                                                                                            \
    X(R32_FLOAT_X8X24_TYPELESS)                                                                                        \
    X(X32_TYPELESS_G8X24_UINT)                                                                                         \
    X(R10G10B10A2_TYPELESS)                                                                                            \
    X(R10G10B10A2_UNORM)                                                                                               \
    X(R10G10B10A2_UINT)                                                                                                \
    X(R11G11B10_FLOAT)                                                                                                 \
    X(R8G8B8A8_TYPELESS)                                                                                               \
    X(R8G8B8A8_UNORM)                                                                                                  \
    X(R8G8B8A8_UNORM_SRGB)                                                                                             \
    X(R8G8B8A8_UINT)                                                                                                   \
    X(R8G8B8A8_SNORM)                                                                                                  \
    X(R8G8B8A8_SINT)                                                                                                   \
    X(R16G16_TYPELESS)                                                                                                 \
    X(R16G16_FLOAT)                                                                                                    \
    X(R16G16_UNORM)                                                                                                    \
    X(R16G16_UINT)                                                                                                     \
    X(R16G16_SNORM)                                                                                                    \
    X(R16G16_SINT)                                                                                                     \
    X(R32_TYPELESS)                                                                                                    \
    X(D32_FLOAT)                                                                                                       \
    X(R32_FLOAT)                                                                                                       \
    X(R32_UINT)                                                                                                        \
    X(R32_SINT)                                                                                                        \
    X(R24G8_TYPELESS)                                                                                                  \
    X(D24_UNORM_S8_UINT)                                                                                               \
    X(R24_UNORM_X8_TYPELESS)                                                                                           \
    X(X24_TYPELESS_G8_UINT)                                                                                            \
    X(R8G8_TYPELESS)                                                                                                   \
    X(R8G8_UNORM)                                                                                                      \
    X(R8G8_UINT)                                                                                                       \
    X(R8G8_SNORM)                                                                                                      \
    X(R8G8_SINT)                                                                                                       \
    X(R16_TYPELESS)                                                                                                    \
    X(R16_FLOAT)                                                                                                       \
    X(D16_UNORM)                                                                                                       \
    X(R16_UNORM)                                                                                                       \
    X(R16_UINT)                                                                                                        \
    X(R16_SNORM)                                                                                                       \
    X(R16_SINT)                                                                                                        \
    X(R8_TYPELESS)                                                                                                     \
    X(R8_UNORM)                                                                                                        \
    X(R8_UINT)                                                                                                         \
    X(R8_SNORM)                                                                                                        \
    X(R8_SINT)                                                                                                         \
    X(A8_UNORM)                                                                                                        \
    X(R1_UNORM)                                                                                                        \
    X(R9G9B9E5_SHAREDEXP)                                                                                              \
    X(R8G8_B8G8_UNORM)                                                                                                 \
    X(G8R8_G8B8_UNORM)                                                                                                 \
    X(BC1_TYPELESS)                                                                                                    \
    X(BC1_UNORM)                                                                                                       \
    X(BC1_UNORM_SRGB)                                                                                                  \
    X(BC2_TYPELESS)                                                                                                    \
    X(BC2_UNORM)                                                                                                       \
    X(BC2_UNORM_SRGB)                                                                                                  \
    X(BC3_TYPELESS)                                                                                                    \
    X(BC3_UNORM)                                                                                                       \
    X(BC3_UNORM_SRGB)                                                                                                  \
    X(BC4_TYPELESS)                                                                                                    \
    X(BC4_UNORM)                                                                                                       \
    X(BC4_SNORM)                                                                                                       \
    X(BC5_TYPELESS)                                                                                                    \
    X(BC5_UNORM)                                                                                                       \
    X(BC5_SNORM)                                                                                                       \
    X(B5G6R5_UNORM)                                                                                                    \
    X(B5G5R5A1_UNORM)                                                                                                  \
    X(B8G8R8A8_UNORM)                                                                                                  \
    X(B8G8R8X8_UNORM)                                                                                                  \
    X(R10G10B10_XR_BIAS_A2_UNORM)                                                                                      \
    X(B8G8R8A8_TYPELESS)                                                                                               \
    X(B8G8R8A8_UNORM_SRGB)                                                                                             \
    X(B8G8R8X8_TYPELESS)                                                                                               \
    X(B8G8R8X8_UNORM_SRGB)                                                                                             \
    X(BC6H_TYPELESS)                                                                                                   \
    X(BC6H_UF16)                                                                                                       \
    X(BC6H_SF16)                                                                                                       \
    X(BC7_TYPELESS)                                                                                                    \
    X(BC7_UNORM)                                                                                                       \
    X(BC7_UNORM_SRGB)                                                                                                  \
    X(AYUV)                                                                                                            \
    X(Y410)                                                                                                            \
    X(Y416)                                                                                                            \
    X(NV12)                                                                                                            \
    X(P010)                                                                                                            \
    X(P016)                                                                                                            \
    X(420_OPAQUE)                                                                                                      \
    X(YUY2)                                                                                                            \
    X(Y210)                                                                                                            \
    X(Y216)                                                                                                            \
    X(NV11)                                                                                                            \
    X(AI44)                                                                                                            \
    X(IA44)                                                                                                            \
    X(P8)                                                                                                              \
    X(A8P8)                                                                                                            \
    X(B4G4R4A4_UNORM)                                                                                                  \
    X(P208)                                                                                                            \
    X(V208)                                                                                                            \
    X(V408)                                                                                                            \
    X(SAMPLER_FEEDBACK_MIN_MIP_OPAQUE)                                                                                 \
    X(SAMPLER_FEEDBACK_MIP_REGION_USED_OPAQUE)

// Returns a pointer to a string literal, which lives as long as the program, so callers may keep
// the pointer and must not free or modify it. The text leaves out the DXGI_FORMAT_ prefix:
// DXGI_FORMAT_BC7_UNORM gives "BC7_UNORM" and DXGI_FORMAT_420_OPAQUE gives "420_OPAQUE". The
// result is never null, so it can go straight to strcmp or a %s conversion. Nothing is allocated
// or written, which is why noexcept holds and why concurrent calls do not affect each other.
// Compare results by content and not by pointer, because the language does not promise that equal
// literals share one address.
const char* DXGIFormatName(DXGI_FORMAT format) noexcept
{
    // The switch works on enumerator values, so the order of names in the list does not affect the
    // result. Two entries with the same value, such as a name pasted in twice, are rejected by the
    // compiler as duplicate cases, so a value has at most one text. The list and the SDK header
    // must agree in one direction: a listed name that the header lacks breaks the build. The other
    // direction is quiet, because with a default present compilers do not usually warn about
    // unhandled enumerators, and a format that is not listed simply takes the default.
    switch (format) {
// Builds one case from one bare name. The ## joins the name to DXGI_FORMAT_ to form the
// enumerator, and the # turns the same name into a literal, so NV12 becomes case DXGI_FORMAT_NV12:
// return "NV12";. Joining is what allows 420_OPAQUE in the list: it begins with a digit and could
// not be an identifier by itself, but it is a valid preprocessing token and the joined result is a
// valid identifier. Operands of # and ## are not macro-expanded first, so an unrelated macro that
// happened to be called P8 or NV12 would change neither the case label nor the text.
#define ENGINE_FORMAT_NAME_CASE(name)                                                                                  \
    case DXGI_FORMAT_##name:                                                                                           \
        return #name;
        // The macro name is passed without parentheses, so it is not expanded as an argument; the
        // entries turn into calls of it when the body of the list is rescanned. Its definition
        // must therefore be in force at this line, and it can be removed straight afterwards. No
        // semicolon follows, since each expansion already ends with the one after its return. To
        // name another format, add an entry to the list and not a case here. The size and class
        // tests keep their own tables: SAMPLER_FEEDBACK_MIN_MIP_OPAQUE is listed, so IsValid
        // accepts it, yet BitsPerPixel gives 0 for it.
        ENGINE_DXGI_FORMATS(ENGINE_FORMAT_NAME_CASE)
#undef ENGINE_FORMAT_NAME_CASE
    default:
        // Reached for DXGI_FORMAT_UNKNOWN, which has no entry in the list, for
        // DXGI_FORMAT_FORCE_UINT, and for numbers that match no enumerator, such as one cast from
        // an integer. The spelling is a contract with IsValid, which looks for exactly this
        // lowercase text: if it were changed here alone, IsValid would accept every value except
        // DXGI_FORMAT_UNKNOWN. For the same reason no list entry may ever produce this text. The
        // string does not tell which value was passed, so a message that needs to identify an
        // unlisted format has to print the number as well.
        return "unknown";
    }
}
