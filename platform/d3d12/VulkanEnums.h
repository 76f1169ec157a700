/*
 * Stateless constexpr switches turn pipeline and sampler settings from Direct3D 12 values into
 * Vulkan ones, so the same functions serve at run time and in the compile-time checks at the end.
 * Unknown input is handled in one of three ways: a fixed default, a fallback the caller supplies,
 * or a false return for topologies, which have no sensible substitute. Sampler filters differ from
 * the rest, because one D3D12_FILTER value packs several settings and is taken apart by a group of
 * small functions.
 */
#pragma once
// Direct3D 12 enumerations as Vulkan spells them: every mapping the runtime makes, in one
// place, written out case by case (the two APIs' numbers agree only by accident). The
// static_asserts below pin the cases the runtime's tests rely on.

#include <windows.h> // first: the stub types d3d12.h builds on
#include <d3d12.h>
#include <vulkan/vulkan.h>

namespace standin::d3d12 {

// `fallback` for values outside the enumeration (and for D3D12_COMPARISON_FUNC_NONE).
constexpr VkCompareOp CompareOp(D3D12_COMPARISON_FUNC func, VkCompareOp fallback)
{
    switch (func) {
    case D3D12_COMPARISON_FUNC_NEVER:
        return VK_COMPARE_OP_NEVER;
    case D3D12_COMPARISON_FUNC_LESS:
        return VK_COMPARE_OP_LESS;
    case D3D12_COMPARISON_FUNC_EQUAL:
        return VK_COMPARE_OP_EQUAL;
    case D3D12_COMPARISON_FUNC_LESS_EQUAL:
        return VK_COMPARE_OP_LESS_OR_EQUAL;
    case D3D12_COMPARISON_FUNC_GREATER:
        return VK_COMPARE_OP_GREATER;
    case D3D12_COMPARISON_FUNC_NOT_EQUAL:
        return VK_COMPARE_OP_NOT_EQUAL;
    case D3D12_COMPARISON_FUNC_GREATER_EQUAL:
        return VK_COMPARE_OP_GREATER_OR_EQUAL;
    case D3D12_COMPARISON_FUNC_ALWAYS:
        return VK_COMPARE_OP_ALWAYS;
    default:
        // The caller picks the result because the right neutral value depends on use: ALWAYS lets
        // everything through, NEVER rejects everything.
        return fallback;
    }
}

// The SAT forms clamp and the plain forms wrap. With an 8-bit stencil value of 255, INCR_SAT
// leaves 255 while INCR gives 0; at 0, DECR_SAT leaves 0 while DECR gives 255. Unknown values keep
// the stored stencil.
constexpr VkStencilOp StencilOp(D3D12_STENCIL_OP op)
{
    switch (op) {
    case D3D12_STENCIL_OP_ZERO:
        return VK_STENCIL_OP_ZERO;
    case D3D12_STENCIL_OP_REPLACE:
        return VK_STENCIL_OP_REPLACE;
    case D3D12_STENCIL_OP_INCR_SAT:
        return VK_STENCIL_OP_INCREMENT_AND_CLAMP;
    case D3D12_STENCIL_OP_DECR_SAT:
        return VK_STENCIL_OP_DECREMENT_AND_CLAMP;
    case D3D12_STENCIL_OP_INVERT:
        return VK_STENCIL_OP_INVERT;
    case D3D12_STENCIL_OP_INCR:
        return VK_STENCIL_OP_INCREMENT_AND_WRAP;
    case D3D12_STENCIL_OP_DECR:
        return VK_STENCIL_OP_DECREMENT_AND_WRAP;
    case D3D12_STENCIL_OP_KEEP:
    default:
        return VK_STENCIL_OP_KEEP;
    }
}

constexpr VkBlendOp BlendOp(D3D12_BLEND_OP op)
{
    switch (op) {
    case D3D12_BLEND_OP_SUBTRACT:
        return VK_BLEND_OP_SUBTRACT;
    case D3D12_BLEND_OP_REV_SUBTRACT:
        return VK_BLEND_OP_REVERSE_SUBTRACT;
    case D3D12_BLEND_OP_MIN:
        return VK_BLEND_OP_MIN;
    case D3D12_BLEND_OP_MAX:
        return VK_BLEND_OP_MAX;
    case D3D12_BLEND_OP_ADD:
    default:
        return VK_BLEND_OP_ADD;
    }
}

// Serves colour and alpha factors alike. INV in a Direct3D name is ONE_MINUS in Vulkan's, and DEST
// becomes DST.
constexpr VkBlendFactor BlendFactor(D3D12_BLEND blend)
{
    switch (blend) {
    case D3D12_BLEND_ZERO:
        return VK_BLEND_FACTOR_ZERO;
    case D3D12_BLEND_ONE:
        return VK_BLEND_FACTOR_ONE;
    case D3D12_BLEND_SRC_COLOR:
        return VK_BLEND_FACTOR_SRC_COLOR;
    case D3D12_BLEND_INV_SRC_COLOR:
        return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case D3D12_BLEND_SRC_ALPHA:
        return VK_BLEND_FACTOR_SRC_ALPHA;
    case D3D12_BLEND_INV_SRC_ALPHA:
        return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case D3D12_BLEND_DEST_ALPHA:
        return VK_BLEND_FACTOR_DST_ALPHA;
    case D3D12_BLEND_INV_DEST_ALPHA:
        return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case D3D12_BLEND_DEST_COLOR:
        return VK_BLEND_FACTOR_DST_COLOR;
    case D3D12_BLEND_INV_DEST_COLOR:
        return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    // For colour this is min(source alpha, 1 - destination alpha): alphas of 0.75 and 0.5 give
    // min(0.75, 0.5) = 0.5. For the alpha channel the factor is 1.
    case D3D12_BLEND_SRC_ALPHA_SAT:
        return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    // The constant is not part of the factor; it comes from the blend constants set on the
    // pipeline or command buffer.
    case D3D12_BLEND_BLEND_FACTOR:
        return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case D3D12_BLEND_INV_BLEND_FACTOR:
        return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    // The SRC1 factors read the pixel shader's second output for dual-source blending, which
    // Vulkan permits only when the dualSrcBlend feature is enabled on the device.
    case D3D12_BLEND_SRC1_COLOR:
        return VK_BLEND_FACTOR_SRC1_COLOR;
    case D3D12_BLEND_INV_SRC1_COLOR:
        return VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
    case D3D12_BLEND_SRC1_ALPHA:
        return VK_BLEND_FACTOR_SRC1_ALPHA;
    case D3D12_BLEND_INV_SRC1_ALPHA:
        return VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
    default:
        // A factor of one leaves the operand unscaled.
        return VK_BLEND_FACTOR_ONE;
    }
}

// False for topologies the runtime does not draw (patch lists, adjacency).
constexpr bool PrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology, VkPrimitiveTopology& out)
{
    switch (topology) {
    case D3D_PRIMITIVE_TOPOLOGY_POINTLIST:
        out = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        return true;
    case D3D_PRIMITIVE_TOPOLOGY_LINELIST:
        out = VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        return true;
    case D3D_PRIMITIVE_TOPOLOGY_LINESTRIP:
        out = VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        return true;
    case D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
        out = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        return true;
    case D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
        out = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        return true;
    default:
        // out is not written here, so a caller must test the result before using it.
        return false;
    }
}

// The pipeline's topology class, as the list topology of that class. False for patches.
constexpr bool TopologyClass(D3D12_PRIMITIVE_TOPOLOGY_TYPE type, VkPrimitiveTopology& out)
{
    // Strips have no case of their own because a class covers both forms: a pipeline of type
    // TRIANGLE gets TRIANGLE_LIST, even if a triangle strip is drawn with it later. The exact
    // topology comes from PrimitiveTopology above. As there, out stays untouched on false.
    switch (type) {
    case D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT:
        out = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        return true;
    case D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE:
        out = VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        return true;
    case D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE:
        out = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        return true;
    default:
        return false;
    }
}

// Selects only which face is dropped. Which winding counts as front is separate state, so a wrong
// winding setting shows up as the wrong side being culled. Unknown values cull nothing.
constexpr VkCullModeFlags CullMode(D3D12_CULL_MODE mode)
{
    switch (mode) {
    case D3D12_CULL_MODE_FRONT:
        return VK_CULL_MODE_FRONT_BIT;
    case D3D12_CULL_MODE_BACK:
        return VK_CULL_MODE_BACK_BIT;
    case D3D12_CULL_MODE_NONE:
    default:
        return VK_CULL_MODE_NONE;
    }
}

constexpr VkPolygonMode PolygonMode(D3D12_FILL_MODE mode)
{
    // Anything but WIREFRAME is filled. Vulkan accepts line mode only with the fillModeNonSolid
    // feature enabled.
    return mode == D3D12_FILL_MODE_WIREFRAME ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
}

constexpr VkSamplerAddressMode AddressMode(D3D12_TEXTURE_ADDRESS_MODE mode)
{
    switch (mode) {
    case D3D12_TEXTURE_ADDRESS_MODE_MIRROR:
        return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case D3D12_TEXTURE_ADDRESS_MODE_CLAMP:
        return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case D3D12_TEXTURE_ADDRESS_MODE_BORDER:
        // The border colour itself is given separately, when the sampler is created.
        return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    case D3D12_TEXTURE_ADDRESS_MODE_MIRROR_ONCE:
        // Mirrors once around zero, then clamps: a coordinate of -0.25 samples at 0.25, and -3
        // samples at the edge. Vulkan needs the samplerMirrorClampToEdge feature or the matching
        // extension for this mode.
        return VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;
    case D3D12_TEXTURE_ADDRESS_MODE_WRAP:
    default:
        return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    }
}

// A filter's parts, decoded with the API's own macros. Any anisotropic filter filters linearly.
constexpr bool IsAnisotropicFilter(D3D12_FILTER filter)
{
    return (filter & D3D12_ANISOTROPIC_FILTERING_BIT) != 0;
}
// Looks at the filter's reduction field, so minimum and maximum reduction filters count as
// non-comparison too.
constexpr bool IsComparisonFilter(D3D12_FILTER filter)
{
    return D3D12_DECODE_IS_COMPARISON_FILTER(filter);
}
// Minification, magnification and mip selection each have their own field in the filter.
// MIN_LINEAR_MAG_MIP_POINT therefore gives LINEAR here but NEAREST from MagFilter and MipmapMode.
// The anisotropic bit overrides the field.
constexpr VkFilter MinFilter(D3D12_FILTER filter)
{
    return D3D12_DECODE_MIN_FILTER(filter) == D3D12_FILTER_TYPE_LINEAR || IsAnisotropicFilter(filter)
               ? VK_FILTER_LINEAR
               : VK_FILTER_NEAREST;
}
constexpr VkFilter MagFilter(D3D12_FILTER filter)
{
    return D3D12_DECODE_MAG_FILTER(filter) == D3D12_FILTER_TYPE_LINEAR || IsAnisotropicFilter(filter)
               ? VK_FILTER_LINEAR
               : VK_FILTER_NEAREST;
}
// Vulkan has a separate enumeration for blending between mip levels, hence the different return
// type; the decision is the same as for MinFilter.
constexpr VkSamplerMipmapMode MipmapMode(D3D12_FILTER filter)
{
    return D3D12_DECODE_MIP_FILTER(filter) == D3D12_FILTER_TYPE_LINEAR || IsAnisotropicFilter(filter)
               ? VK_SAMPLER_MIPMAP_MODE_LINEAR
               : VK_SAMPLER_MIPMAP_MODE_NEAREST;
}

// What the rest of the runtime relies on.
static_assert(CompareOp(D3D12_COMPARISON_FUNC_LESS_EQUAL, VK_COMPARE_OP_ALWAYS) == VK_COMPARE_OP_LESS_OR_EQUAL);
// NONE has no case in the switch, so this checks that the caller's fallback really comes back.
static_assert(CompareOp(D3D12_COMPARISON_FUNC_NONE, VK_COMPARE_OP_NEVER) == VK_COMPARE_OP_NEVER);
static_assert(StencilOp(D3D12_STENCIL_OP_INCR_SAT) == VK_STENCIL_OP_INCREMENT_AND_CLAMP);
static_assert(BlendOp(D3D12_BLEND_OP_REV_SUBTRACT) == VK_BLEND_OP_REVERSE_SUBTRACT);
static_assert(BlendFactor(D3D12_BLEND_INV_SRC_ALPHA) == VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
static_assert(IsComparisonFilter(D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT));
static_assert(!IsComparisonFilter(D3D12_FILTER_MIN_MAG_MIP_LINEAR));
// One filter with mixed fields catches a decoder that reads a neighbour's field, which an
// all-linear filter could not show.
static_assert(MinFilter(D3D12_FILTER_MIN_LINEAR_MAG_MIP_POINT) == VK_FILTER_LINEAR &&
              MagFilter(D3D12_FILTER_MIN_LINEAR_MAG_MIP_POINT) == VK_FILTER_NEAREST &&
              MipmapMode(D3D12_FILTER_MIN_LINEAR_MAG_MIP_POINT) == VK_SAMPLER_MIPMAP_MODE_NEAREST);
static_assert(MipmapMode(D3D12_FILTER_ANISOTROPIC) == VK_SAMPLER_MIPMAP_MODE_LINEAR);

} // namespace standin::d3d12
