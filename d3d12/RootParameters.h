/*
 * Works on two levels: range wrappers that pair a Direct3D range with a register kind, and
 * parameters that turn their contents into ResourceBinding entries. The range subclasses only fix
 * the kind; AddRange copies both values out, so a wrapper can be discarded right after the call.
 * The parameter subclasses fill the bindings that the base class exposes.
 */
#pragma once
// Structured copies of root parameters and descriptor ranges, each with the
// shader registers it covers.

#include "d3d12/Shader.h"

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As

#include <vector>

// One descriptor range of a table and the kind of register it binds.
class RootDescriprorTableRange {
public:
    // The kind is taken as given and not compared with the range's own type, so the caller picks
    // the subclass that matches.
    RootDescriprorTableRange(const D3D12_DESCRIPTOR_RANGE1& range, uint8_t kind)
        : range(range)
        , kind(kind)
    {}
    virtual ~RootDescriprorTableRange() = default;

    const D3D12_DESCRIPTOR_RANGE1& GetRange() const { return range; }
    uint8_t GetKind() const { return kind; }

private:
    D3D12_DESCRIPTOR_RANGE1 range;
    uint8_t kind;
};

class SRDescriptorTableRange : public RootDescriprorTableRange {
public:
    explicit SRDescriptorTableRange(const D3D12_DESCRIPTOR_RANGE1& range)
        : RootDescriprorTableRange(range, ResourceBinding::ShaderResource)
    {}
};

class CBDescriptorTableRange : public RootDescriprorTableRange {
public:
    explicit CBDescriptorTableRange(const D3D12_DESCRIPTOR_RANGE1& range)
        : RootDescriprorTableRange(range, ResourceBinding::ConstantBuffer)
    {}
};

class UADescriptorTableRange : public RootDescriprorTableRange {
public:
    explicit UADescriptorTableRange(const D3D12_DESCRIPTOR_RANGE1& range)
        : RootDescriprorTableRange(range, ResourceBinding::UnorderedAccess)
    {}
};

// Direct3D keeps samplers in a heap of their own, so these ranges cannot share a table with the
// other three kinds.
class SamplerDescriptorTableRange : public RootDescriprorTableRange {
public:
    explicit SamplerDescriptorTableRange(const D3D12_DESCRIPTOR_RANGE1& range)
        : RootDescriprorTableRange(range, ResourceBinding::Sampler)
    {}
};

class RootParameter {
public:
    // A shallow copy: a pointer inside the struct, such as a table's range array, still refers to
    // the caller's memory until a subclass replaces it.
    explicit RootParameter(const D3D12_ROOT_PARAMETER1& parameter)
        : parameter(parameter)
    {}
    virtual ~RootParameter() = default;

    const D3D12_ROOT_PARAMETER1& GetParameter() const { return parameter; }
    const std::vector<ResourceBinding>& GetBindings() const { return bindings; }

protected:
    D3D12_ROOT_PARAMETER1 parameter;
    std::vector<ResourceBinding> bindings;
};

class RootDescriptorTableParameter : public RootParameter {
public:
    explicit RootDescriptorTableParameter(const D3D12_ROOT_PARAMETER1& parameter);

    // Appends the range and one binding per descriptor it holds.
    void AddRange(const RootDescriprorTableRange& range);
    const std::vector<D3D12_DESCRIPTOR_RANGE1>& GetRanges() const { return ranges; }

private:
    // The parameter's DescriptorTable points into this vector, so a struct copied from
    // GetParameter is valid only while this object lives and no further range is added.
    std::vector<D3D12_DESCRIPTOR_RANGE1> ranges;
};

// A root CBV, SRV or UAV.
class RootDescriptorParameter : public RootParameter {
public:
    explicit RootDescriptorParameter(const D3D12_ROOT_PARAMETER1& parameter);
};

// Shaders read root constants through a constant buffer register, so this yields one
// ConstantBuffer binding however many 32-bit values it holds.
class RootConstantsParameter : public RootParameter {
public:
    explicit RootConstantsParameter(const D3D12_ROOT_PARAMETER1& parameter);
};
