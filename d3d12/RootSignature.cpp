/*
 * Turns a version 1.1 root signature description into a Direct3D root signature and into the
 * per-table descriptor counts and bit masks that descriptor staging needs. SetRootSignatureDesc
 * copies the caller's description into storage this object owns, records which parameters are
 * tables, and then calls Create to serialise the copy and build the object. GetD3D12RootSignature
 * hands the result out, building it first if it does not exist yet. The Device,
 * DynamicDescriptorHeap and CommandList members at the end are thin adapters that reduce a
 * RootSignature to its Direct3D object, its table layout or both.
 */
#include "d3d12/RootSignature.h"

#include "d3d12/CommandList.h"
#include "d3d12/Device.h"
#include "d3d12/ThrowIfFailed.h"

#include <stdexcept>

namespace {

// Gives std::make_shared a public constructor to call; it adds no state or behaviour.
class MakeRootSignature : public RootSignature {
public:
    MakeRootSignature(Device& device, std::string name, const D3D12_VERSIONED_ROOT_SIGNATURE_DESC& desc)
        : RootSignature(device, std::move(name), desc)
    {}
};

// The default branch takes samplers, and with them any range type not named above it. The caller
// dereferences the returned wrapper inside a single statement, so the wrapper is destroyed as soon
// as that AddRange call ends.
std::unique_ptr<RootDescriprorTableRange> WrapRange(const D3D12_DESCRIPTOR_RANGE1& range)
{
    switch (range.RangeType) {
    case D3D12_DESCRIPTOR_RANGE_TYPE_SRV:
        return std::make_unique<SRDescriptorTableRange>(range);
    case D3D12_DESCRIPTOR_RANGE_TYPE_UAV:
        return std::make_unique<UADescriptorTableRange>(range);
    case D3D12_DESCRIPTOR_RANGE_TYPE_CBV:
        return std::make_unique<CBDescriptorTableRange>(range);
    default:
        return std::make_unique<SamplerDescriptorTableRange>(range);
    }
}

} // namespace

RootSignature::RootSignature(Device& device, std::string name,
                             const D3D12_VERSIONED_ROOT_SIGNATURE_DESC& rootSignatureDesc)
    : device(device)
    , name(std::move(name))
{
    SetRootSignatureDesc(rootSignatureDesc);
}

RootSignature::~RootSignature() = default;

// Replaces everything derived from an earlier description. The caller's arrays are read only
// during this call.
void RootSignature::SetRootSignatureDesc(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC& desc)
{
    created = false;
    d3d12RootSignature.Reset();
    // The masks are built with |= and the counts with +=, so they must start from zero or tables
    // of the previous description would linger.
    descriptorTableBitMask = 0;
    samplerTableBitMask = 0;
    numDescriptorsPerTable.fill(0);
    rootParameters.clear();
    staticSamplers.clear();
    tableParameters.clear();
    descriptorParameters.clear();
    constantsParameters.clear();

    // Desc_1_1 is one member of a union, so the version has to be checked before it is read.
    if (desc.Version != D3D_ROOT_SIGNATURE_VERSION_1_1)
        throw std::invalid_argument("Root signatures are described in version 1.1.");
    const D3D12_ROOT_SIGNATURE_DESC1& source = desc.Desc_1_1;
    // This bound must hold before the loop: the index is used as a shift into 32-bit masks and as
    // an index into numDescriptorsPerTable.
    if (source.NumParameters > MaxRootParameters)
        throw std::invalid_argument("A root signature has at most 32 parameters.");

    rootParameters.reserve(source.NumParameters);
    for (UINT i = 0; i < source.NumParameters; ++i) {
        const D3D12_ROOT_PARAMETER1& parameter = source.pParameters[i];
        switch (parameter.ParameterType) {
        case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE: {
            const auto& table = parameter.DescriptorTable;
            // The first range decides for the whole table, because Direct3D 12 does not let
            // samplers share a table with other views. A table at parameter 2 that starts with an
            // SRV range sets bit 2, adding 4 to descriptorTableBitMask. A table without ranges
            // sets no bit and keeps a count of 0.
            if (table.NumDescriptorRanges > 0) {
                if (table.pDescriptorRanges[0].RangeType == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER)
                    samplerTableBitMask |= 1u << i;
                else
                    descriptorTableBitMask |= 1u << i;
            }
            auto tableParameter = std::make_unique<RootDescriptorTableParameter>(parameter);
            for (UINT r = 0; r < table.NumDescriptorRanges; ++r) {
                tableParameter->AddRange(*WrapRange(table.pDescriptorRanges[r]));
                // Ranges add up per table: 3 SRVs followed by 2 UAVs give a count of 5.
                numDescriptorsPerTable[i] += table.pDescriptorRanges[r].NumDescriptors;
            }
            // The copy points at the ranges this signature owns.
            rootParameters.push_back(tableParameter->GetParameter());
            // Moving the unique_ptr leaves the table object at the same address, but empties
            // tableParameter, so GetParameter has to be called before this.
            tableParameters.push_back(std::move(tableParameter));
            break;
        }
        case D3D12_ROOT_PARAMETER_TYPE_CBV:
        case D3D12_ROOT_PARAMETER_TYPE_SRV:
        case D3D12_ROOT_PARAMETER_TYPE_UAV:
            // Root descriptors and constants contain no pointers, so the plain copy in
            // rootParameters is complete by itself.
            descriptorParameters.push_back(std::make_unique<RootDescriptorParameter>(parameter));
            rootParameters.push_back(parameter);
            break;
        case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
            constantsParameters.push_back(std::make_unique<RootConstantsParameter>(parameter));
            rootParameters.push_back(parameter);
            break;
        default:
            // Unrecognised types pass through unchanged, which keeps indices aligned with the
            // source and leaves the verdict to the serialiser.
            rootParameters.push_back(parameter);
            break;
        }
    }

    staticSamplers.assign(source.pStaticSamplers, source.pStaticSamplers + source.NumStaticSamplers);

    // The pointers are taken only now that both vectors have their final contents; a later
    // push_back could reallocate and leave them dangling.
    rootSignatureDesc = {};
    rootSignatureDesc.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
    rootSignatureDesc.Desc_1_1.NumParameters = static_cast<UINT>(rootParameters.size());
    rootSignatureDesc.Desc_1_1.pParameters = rootParameters.empty() ? nullptr : rootParameters.data();
    rootSignatureDesc.Desc_1_1.NumStaticSamplers = static_cast<UINT>(staticSamplers.size());
    rootSignatureDesc.Desc_1_1.pStaticSamplers = staticSamplers.empty() ? nullptr : staticSamplers.data();
    rootSignatureDesc.Desc_1_1.Flags = source.Flags;

    Create();
}

// Serialises rootSignatureDesc and creates the object from the blob. The created flag is set last,
// so after an exception it stays false and the next GetD3D12RootSignature tries again.
void RootSignature::Create()
{
    ComPtr<ID3DBlob> blob;
    ComPtr<ID3DBlob> errorBlob;
    const HRESULT result = D3D12SerializeVersionedRootSignature(&rootSignatureDesc, &blob, &errorBlob);
    if (FAILED(result) && errorBlob && errorBlob->GetBufferSize() > 0) {
        // The serialiser explains what is wrong with the description; show it before failing.
        std::string text(static_cast<const char*>(errorBlob->GetBufferPointer()), errorBlob->GetBufferSize());
        // OutputDebugStringA stops at the first NUL, so a terminator counted in the blob's size
        // would cut off the newline appended below.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        text = "Root signature \"" + name + "\": " + text + "\n";
        OutputDebugStringA(text.c_str());
    }
    ThrowIfFailed(result);
    ThrowIfFailed(device.GetD3D12Device()->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                                               IID_PPV_ARGS(&d3d12RootSignature)));
    if (!name.empty())
        d3d12RootSignature->SetName(std::wstring(name.begin(), name.end()).c_str());
    created = true;
}

// SetRootSignatureDesc normally has built the object already, so this seldom creates anything.
ComPtr<ID3D12RootSignature> RootSignature::GetD3D12RootSignature()
{
    if (!created)
        Create();
    return d3d12RootSignature;
}

// Bit i stands for root parameter i. Heap types that hold no shader-visible tables yield 0.
uint32_t RootSignature::GetDescriptorTableBitMask(D3D12_DESCRIPTOR_HEAP_TYPE heapType) const
{
    switch (heapType) {
    case D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV:
        return descriptorTableBitMask;
    case D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER:
        return samplerTableBitMask;
    default:
        return 0;
    }
}

// Returns 0 for an index out of range and also for a parameter that is not a table.
uint32_t RootSignature::GetNumDescriptors(uint32_t rootIndex) const
{
    return rootIndex < MaxRootParameters ? numDescriptorsPerTable[rootIndex] : 0;
}

// Returns a self-contained copy, with the loop bounded by the sizes of both arrays. Entries past
// numParameters are 0.
DescriptorTableLayout RootSignature::GetDescriptorTableLayout() const
{
    DescriptorTableLayout layout;
    layout.numParameters = static_cast<uint32_t>(rootParameters.size());
    layout.descriptorTableBitMask = descriptorTableBitMask;
    layout.samplerTableBitMask = samplerTableBitMask;
    for (uint32_t i = 0; i < MaxRootParameters && i < DescriptorTableLayout::MaxDescriptorTables; ++i)
        layout.numDescriptorsPerTable[i] = numDescriptorsPerTable[i];
    return layout;
}

std::shared_ptr<RootSignature> Device::CreateRootSignature(const std::string& name,
                                                           const D3D12_VERSIONED_ROOT_SIGNATURE_DESC& desc)
{
    return std::make_shared<MakeRootSignature>(*this, name, desc);
}

void DynamicDescriptorHeap::ParseRootSignature(const RootSignature& rootSignature)
{
    ParseRootSignature(rootSignature.GetDescriptorTableLayout());
}

// A null signature is ignored, so whatever was bound before stays bound.
void CommandList::SetGraphicsRootSignature(const std::shared_ptr<RootSignature>& rootSignature)
{
    if (!rootSignature)
        return;
    SetGraphicsRootSignature(rootSignature->GetD3D12RootSignature(), rootSignature->GetDescriptorTableLayout());
}

// Compares the Direct3D objects, not the wrappers. The parameter is non-const because asking for
// its object may create it; `this->` is needed because the parameter hides the member of the same
// name.
bool CommandList::IsRootSignatureBound(RootSignature& rootSignature) const
{
    return this->rootSignature == rootSignature.GetD3D12RootSignature().Get();
}

void CommandList::SetComputeRootSignature(const std::shared_ptr<RootSignature>& rootSignature)
{
    if (!rootSignature)
        return;
    SetComputeRootSignature(rootSignature->GetD3D12RootSignature(), rootSignature->GetDescriptorTableLayout());
}
