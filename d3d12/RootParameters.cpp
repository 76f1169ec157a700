/*
 * Fills in the owned parameter copies and lists in bindings the shader registers each one covers.
 * A table starts empty and grows through AddRange, while root descriptors and root constants get
 * their single binding in the constructor.
 */
#include "d3d12/RootParameters.h"

RootDescriptorTableParameter::RootDescriptorTableParameter(const D3D12_ROOT_PARAMETER1& parameter)
    : RootParameter(parameter)
{
    // The base class copied the caller's range pointer; it is dropped here so that the table
    // refers only to ranges added to this object.
    this->parameter.DescriptorTable = {0, nullptr};
}

void RootDescriptorTableParameter::AddRange(const RootDescriprorTableRange& range)
{
    const D3D12_DESCRIPTOR_RANGE1& d3d12Range = range.GetRange();
    ranges.push_back(d3d12Range);
    // An unbounded range (UINT_MAX descriptors) names only its base register.
    const UINT count = d3d12Range.NumDescriptors == UINT_MAX ? 1 : d3d12Range.NumDescriptors;
    // Three descriptors from base register 2 give bindings for registers 2, 3 and 4 in the same
    // space.
    for (UINT i = 0; i < count; ++i)
        bindings.push_back({static_cast<uint16_t>(d3d12Range.BaseShaderRegister + i),
                            static_cast<uint16_t>(d3d12Range.RegisterSpace), range.GetKind()});
    // Appending may move the vector's storage, so the pointer is refreshed after each range.
    parameter.DescriptorTable = {static_cast<UINT>(ranges.size()), ranges.data()};
}

RootDescriptorParameter::RootDescriptorParameter(const D3D12_ROOT_PARAMETER1& parameter)
    : RootParameter(parameter)
{
    uint8_t kind = ResourceBinding::ConstantBuffer;
    if (parameter.ParameterType == D3D12_ROOT_PARAMETER_TYPE_SRV)
        kind = ResourceBinding::ShaderResource;
    if (parameter.ParameterType == D3D12_ROOT_PARAMETER_TYPE_UAV)
        kind = ResourceBinding::UnorderedAccess;
    bindings.push_back({static_cast<uint16_t>(parameter.Descriptor.ShaderRegister),
                        static_cast<uint16_t>(parameter.Descriptor.RegisterSpace), kind});
}

RootConstantsParameter::RootConstantsParameter(const D3D12_ROOT_PARAMETER1& parameter)
    : RootParameter(parameter)
{
    bindings.push_back({static_cast<uint16_t>(parameter.Constants.ShaderRegister),
                        static_cast<uint16_t>(parameter.Constants.RegisterSpace), ResourceBinding::ConstantBuffer});
}
