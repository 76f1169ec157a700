/*
 * Turns root signature descriptions into a flat binary blob and back, then answers which root
 * parameter or static sampler feeds a shader register. Serialising reads either description
 * version into one in-memory shape, checks it (null arrays, empty tables, size limit, registers
 * bound twice) and writes it as 32-bit words. Decoding reads those words in the same order, so the
 * encoder and decoder must change together. RootSignature fills itself from a decoded blob, works
 * out where each parameter's constants start, and caches Vulkan pipeline layouts under a mutex.
 * The exported functions at the end wrap the encoder and decoder in COM objects.
 */
#include "platform/d3d12/RootSignature.h"

#include "platform/d3d12/BindingShifts.h"
#include "platform/d3d12/Blob.h"
#include "platform/d3d12/Device.h"
#include "platform/d3d12/Runtime.h"

#include <cstring>
#include <map>
#include <sstream>

namespace standin::d3d12 {
namespace {

// First word of each blob. The decoder refuses data that starts with anything else, so changing
// the word layout without changing this value would let old blobs be misread.
constexpr uint32_t kMagic = 0x3153524B; // "KRS1"

// Register letter used both in error text and as the class name in RegisterClaims. Samplers take
// the default branch; ReadTable has already refused types beyond SAMPLER by the time
// ClaimParameter calls this.
const char* RangePrefix(D3D12_DESCRIPTOR_RANGE_TYPE type)
{
    switch (type) {
    case D3D12_DESCRIPTOR_RANGE_TYPE_SRV:
        return "t";
    case D3D12_DESCRIPTOR_RANGE_TYPE_UAV:
        return "u";
    case D3D12_DESCRIPTOR_RANGE_TYPE_CBV:
        return "b";
    default:
        return "s";
    }
}

// --- Reading a description ------------------------------------------------------------------
// Both versions are read through the v1.1 structures: a v1.0 description is first copied into
// them with no range or descriptor flags, which is what v1.0 means.

// The parameters and samplers of a description, in the v1.1 shape.
struct DescriptionView {
    // Lives only during ToDescription. The samplers pointer, and for v1.1 input the range pointers
    // inside the parameters, still refer to the caller's arrays.
    uint32_t flags = 0;
    std::vector<D3D12_ROOT_PARAMETER1> parameters;
    std::vector<std::vector<D3D12_DESCRIPTOR_RANGE1>> ranges; // storage of upgraded v1.0 tables
    const D3D12_STATIC_SAMPLER_DESC* samplers = nullptr;
    uint32_t numSamplers = 0;
};

// Copies one v1.0 parameter. The returned table points into ranges, so that vector must outlive
// the result and must not grow afterwards; the pointer is taken only after the last push_back for
// the same reason.
D3D12_ROOT_PARAMETER1 UpgradeParameter(const D3D12_ROOT_PARAMETER& in, std::vector<D3D12_DESCRIPTOR_RANGE1>& ranges)
{
    D3D12_ROOT_PARAMETER1 out{};
    out.ParameterType = in.ParameterType;
    out.ShaderVisibility = in.ShaderVisibility;
    switch (in.ParameterType) {
    case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
        out.Constants = in.Constants;
        break;
    case D3D12_ROOT_PARAMETER_TYPE_CBV:
    case D3D12_ROOT_PARAMETER_TYPE_SRV:
    case D3D12_ROOT_PARAMETER_TYPE_UAV:
        // The v1.0 descriptor has no flags member, so the field is filled in here with NONE.
        out.Descriptor = {in.Descriptor.ShaderRegister, in.Descriptor.RegisterSpace, D3D12_ROOT_DESCRIPTOR_FLAG_NONE};
        break;
    case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE: {
        const D3D12_ROOT_DESCRIPTOR_TABLE& table = in.DescriptorTable;
        if (table.pDescriptorRanges)
            for (uint32_t r = 0; r < table.NumDescriptorRanges; ++r) {
                const D3D12_DESCRIPTOR_RANGE& s = table.pDescriptorRanges[r];
                ranges.push_back({s.RangeType, s.NumDescriptors, s.BaseShaderRegister, s.RegisterSpace,
                                  D3D12_DESCRIPTOR_RANGE_FLAG_NONE, s.OffsetInDescriptorsFromTableStart});
            }
        // A null range list stays null, so that reading the table reports it.
        out.DescriptorTable = {table.NumDescriptorRanges, table.pDescriptorRanges ? ranges.data() : nullptr};
        break;
    }
    // An unknown type passes through with a zeroed payload. ReadParameter then refuses it, which
    // lets the error carry the parameter's index.
    default:
        break;
    }
    return out;
}

// Fills view from whichever union member in.Version selects. A null parameter array is accepted
// only with a count of zero. The static sampler array is not checked here, because ToDescription
// does that once for both versions.
bool ReadVersion(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC& in, DescriptionView& view, std::string& error)
{
    if (in.Version == D3D_ROOT_SIGNATURE_VERSION_1_0) {
        const D3D12_ROOT_SIGNATURE_DESC& desc = in.Desc_1_0;
        if (desc.NumParameters && !desc.pParameters) {
            error = "pParameters is null";
            return false;
        }
        view.flags = desc.Flags;
        view.samplers = desc.pStaticSamplers;
        view.numSamplers = desc.NumStaticSamplers;
        view.ranges.resize(desc.NumParameters); // reserved up front: the parameters point into it
        for (uint32_t i = 0; i < desc.NumParameters; ++i)
            view.parameters.push_back(UpgradeParameter(desc.pParameters[i], view.ranges[i]));
        return true;
    }
    if (in.Version == D3D_ROOT_SIGNATURE_VERSION_1_1) {
        const D3D12_ROOT_SIGNATURE_DESC1& desc = in.Desc_1_1;
        if (desc.NumParameters && !desc.pParameters) {
            error = "pParameters is null";
            return false;
        }
        view.flags = desc.Flags;
        view.samplers = desc.pStaticSamplers;
        view.numSamplers = desc.NumStaticSamplers;
        // Shallow copy: the parameters are duplicated, but their tables keep pointing at the
        // caller's ranges, so view.ranges stays empty on this path.
        view.parameters.assign(desc.pParameters, desc.pParameters + desc.NumParameters);
        return true;
    }
    error = "unsupported root signature version " + std::to_string(in.Version);
    return false;
}

// Copies a table's ranges, resolving appended offsets; rejects empty, mixed and unknown ranges.
bool ReadTable(const D3D12_ROOT_DESCRIPTOR_TABLE1& table, RootParameter& out, std::string& error)
{
    // Tested before the pointer, so an empty table is reported as empty whether or not its range
    // pointer is null.
    if (table.NumDescriptorRanges == 0) {
        error = "a descriptor table needs at least one range";
        return false;
    }
    if (!table.pDescriptorRanges) {
        error = "pDescriptorRanges is null";
        return false;
    }
    // Next free slot in the table, used when a range asks to be appended. It follows the previous
    // bounded range, not the highest slot used so far.
    uint32_t running = 0;
    bool samplersSeen = false, viewsSeen = false, unboundedSeen = false;
    for (uint32_t r = 0; r < table.NumDescriptorRanges; ++r) {
        const D3D12_DESCRIPTOR_RANGE1& s = table.pDescriptorRanges[r];
        // The offset goes in twice: first as the resolved offset, which may be replaced below,
        // then as the declared one, which keeps the APPEND marker so that the blob and the
        // deserializer can reproduce what was asked for.
        RootRange range{s.RangeType,
                        s.NumDescriptors,
                        s.BaseShaderRegister,
                        s.RegisterSpace,
                        s.Flags,
                        s.OffsetInDescriptorsFromTableStart,
                        s.OffsetInDescriptorsFromTableStart};
        if (range.type > D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER) {
            error = "unknown descriptor range type " + std::to_string(range.type);
            return false;
        }
        if (range.count == 0) {
            error = "a descriptor range of 0 descriptors";
            return false;
        }
        (range.type == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER ? samplersSeen : viewsSeen) = true;
        // Appended ranges start where the previous one ended. For example, 3 SRVs and 2 CBVs, both
        // appended, get offsets 0 and 3; a range of 4 at explicit offset 10 followed by an
        // appended one puts the latter at 14.
        if (range.offset == D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND) {
            if (unboundedSeen) {
                error = "a range is appended after an unbounded range";
                return false;
            }
            range.offset = running;
        }
        // A count of UINT32_MAX means unbounded. It has no end to continue from, so running is
        // left alone and the flag makes any later append fail. Later ranges with an explicit
        // offset are still accepted.
        if (range.count == UINT32_MAX)
            unboundedSeen = true;
        else
            running = range.offset + range.count;
        out.ranges.push_back(range);
    }
    // Checked after the loop because the two kinds may come in any order. D3D12 keeps samplers in
    // a heap of their own, so one table cannot reach both.
    if (samplersSeen && viewsSeen) {
        error = "a descriptor table mixes samplers with CBVs, SRVs or UAVs";
        return false;
    }
    return true;
}

// One parameter and the DWORDs it takes of the root signature's 64.
bool ReadParameter(const D3D12_ROOT_PARAMETER1& in, RootParameter& out, uint32_t& dwords, std::string& error)
{
    // Adds to dwords instead of setting it, so the caller can total all parameters. Constants cost
    // one DWORD each, a root descriptor two and a table one, however many ranges it has. With 16
    // constants, two root CBVs and one table the sum is 16 + 4 + 1 = 21.
    out.type = in.ParameterType;
    out.visibility = in.ShaderVisibility;
    switch (in.ParameterType) {
    case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
        out.shaderRegister = in.Constants.ShaderRegister;
        out.space = in.Constants.RegisterSpace;
        out.num32BitValues = in.Constants.Num32BitValues;
        if (in.Constants.Num32BitValues == 0) {
            error = "zero 32-bit constants";
            return false;
        }
        dwords += in.Constants.Num32BitValues;
        return true;
    case D3D12_ROOT_PARAMETER_TYPE_CBV:
    case D3D12_ROOT_PARAMETER_TYPE_SRV:
    case D3D12_ROOT_PARAMETER_TYPE_UAV:
        out.shaderRegister = in.Descriptor.ShaderRegister;
        out.space = in.Descriptor.RegisterSpace;
        out.flags = in.Descriptor.Flags;
        dwords += 2;
        return true;
    case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE:
        dwords += 1;
        return ReadTable(in.DescriptorTable, out, error);
    default:
        error = "unknown parameter type " + std::to_string(in.ParameterType);
        return false;
    }
}

// --- Register uniqueness ---------------------------------------------------------------------

// The registers claimed so far; the same register must not be bound twice for a stage.
class RegisterClaims {
public:
    // Records the inclusive interval first..last, or fails with an error when it meets an earlier
    // claim of the same class and space whose visibility overlaps. Two b0 parameters may coexist
    // for VERTEX and PIXEL, but ALL clashes with either. A refused claim is not stored.
    bool Claim(const std::string& cls, uint32_t space, uint32_t first, uint32_t count, D3D12_SHADER_VISIBILITY vis,
               std::string& error)
    {
        // An unbounded range reaches to the last possible register. It is handled apart because
        // adding its count to first would wrap around.
        const uint32_t last = count == UINT32_MAX ? UINT32_MAX : first + count - 1;
        for (const Entry& c : claims) {
            const bool stagesOverlap = c.visibility == vis || c.visibility == D3D12_SHADER_VISIBILITY_ALL ||
                                       vis == D3D12_SHADER_VISIBILITY_ALL;
            // Two inclusive intervals meet when each starts no later than the other ends. Claiming
            // t3 after t0..t3 gives 3 <= 3 and 0 <= 3, so it is refused, and the larger of the two
            // starts, t3, is the first shared register and the one named in the error.
            if (c.cls == cls && c.space == space && stagesOverlap && first <= c.last && c.first <= last) {
                error = "register " + cls + std::to_string(std::max(first, c.first)) + " space " +
                        std::to_string(space) + " is bound more than once";
                return false;
            }
        }
        claims.push_back({cls, space, first, last, vis});
        return true;
    }

private:
    struct Entry {
        std::string cls;
        uint32_t space, first, last;
        D3D12_SHADER_VISIBILITY visibility;
    };
    std::vector<Entry> claims;
};

// Root constants and root CBVs share class b because both are read by shaders as constant buffers.
// The default branch handles tables, claiming range by range under the visibility of the whole
// parameter.
bool ClaimParameter(RegisterClaims& claims, const RootParameter& p, std::string& error)
{
    switch (p.type) {
    case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
    case D3D12_ROOT_PARAMETER_TYPE_CBV:
        return claims.Claim("b", p.space, p.shaderRegister, 1, p.visibility, error);
    case D3D12_ROOT_PARAMETER_TYPE_SRV:
        return claims.Claim("t", p.space, p.shaderRegister, 1, p.visibility, error);
    case D3D12_ROOT_PARAMETER_TYPE_UAV:
        return claims.Claim("u", p.space, p.shaderRegister, 1, p.visibility, error);
    default:
        for (const RootRange& r : p.ranges)
            if (!claims.Claim(RangePrefix(r.type), r.space, r.baseRegister, r.count, p.visibility, error))
                return false;
        return true;
    }
}

// One set of claims covers parameters and static samplers together, so a static sampler also
// clashes with a sampler range in a table.
bool CheckRegistersUnique(const RootSignatureDescription& desc, std::string& error)
{
    RegisterClaims claims;
    for (const RootParameter& p : desc.parameters)
        if (!ClaimParameter(claims, p, error))
            return false;
    for (const D3D12_STATIC_SAMPLER_DESC& s : desc.staticSamplers)
        if (!claims.Claim("s", s.RegisterSpace, s.ShaderRegister, 1, s.ShaderVisibility, error))
            return false;
    return true;
}

// Converts either version to the v1.1 shape kept in memory.
bool ToDescription(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC& in, RootSignatureDescription& out, std::string& error)
{
    // Order matters here: the view is read first, its sampler pointer is checked before the copy,
    // and registers are compared last, when all parameters have been validated. On failure out may
    // be partly filled, so callers must discard it.
    DescriptionView view;
    if (!ReadVersion(in, view, error))
        return false;
    if (view.numSamplers && !view.samplers) {
        error = "pStaticSamplers is null";
        return false;
    }
    out.flags = view.flags;
    out.staticSamplers.assign(view.samplers, view.samplers + view.numSamplers);

    uint32_t dwords = 0;
    for (uint32_t i = 0; i < view.parameters.size(); ++i) {
        RootParameter parameter;
        // The helper's message lacks context, so it is collected apart and prefixed with the
        // index, as in "root parameter 2: zero 32-bit constants".
        std::string why;
        if (!ReadParameter(view.parameters[i], parameter, dwords, why)) {
            error = "root parameter " + std::to_string(i) + ": " + why;
            return false;
        }
        out.parameters.push_back(std::move(parameter));
    }
    // Exactly 64 is still allowed. Static samplers add nothing to the total.
    if (dwords > 64) {
        error = "the root signature takes " + std::to_string(dwords) + " DWORDs; the limit is 64";
        return false;
    }
    return CheckRegistersUnique(out, error);
}

// Collects the blob as 32-bit words in host byte order. Reader must consume the same sequence of
// types.
class Writer {
public:
    void U32(uint32_t v) { words_.push_back(v); }
    void F32(float v)
    {
        // Copies the bit pattern, so a float comes back from Reader::F32 bit for bit, with no
        // numeric conversion.
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        words_.push_back(bits);
    }
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out(words_.size() * 4);
        std::memcpy(out.data(), words_.data(), out.size());
        return out;
    }

private:
    std::vector<uint32_t> words_;
};

// Bounds-checked cursor over bytes it does not own; the data must outlive it. A failed read leaves
// both the position and the output value unchanged, so callers must not use a variable whose read
// returned false.
class Reader {
public:
    Reader(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data))
        , size_(size)
    {}
    bool U32(uint32_t& v)
    {
        if (pos_ + 4 > size_)
            return false;
        // memcpy rather than a cast, because the caller's bytes need not be aligned for uint32_t.
        std::memcpy(&v, data_ + pos_, 4);
        pos_ += 4;
        return true;
    }
    bool F32(float& v)
    {
        uint32_t bits;
        if (!U32(bits))
            return false;
        std::memcpy(&v, &bits, 4);
        return true;
    }
    bool AtEnd() const { return pos_ == size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// --- ID3D12VersionedRootSignatureDeserializer ------------------------------------

class Deserializer final : public ComObject<ID3D12VersionedRootSignatureDeserializer> {
public:
    // Rebuilds a v1.1 description whose pointers all lead into this object's own members. It takes
    // the description by value so that nothing depends on the caller's copy.
    explicit Deserializer(RootSignatureDescription desc)
        : desc_(std::move(desc))
    {
        for (const RootParameter& p : desc_.parameters) {
            D3D12_ROOT_PARAMETER1 out{};
            out.ParameterType = p.type;
            out.ShaderVisibility = p.visibility;
            std::vector<D3D12_DESCRIPTOR_RANGE1> ranges;
            switch (p.type) {
            case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
                out.Constants = {p.shaderRegister, p.space, p.num32BitValues};
                break;
            case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE:
                for (const RootRange& r : p.ranges)
                    ranges.push_back({r.type, r.count, r.baseRegister, r.space, r.flags, r.declaredOffset});
                break;
            default:
                out.Descriptor = {p.shaderRegister, p.space, static_cast<D3D12_ROOT_DESCRIPTOR_FLAGS>(p.flags)};
            }
            // Pushed for each parameter, even one without ranges, so that ranges_ and parameters_
            // share the same index in the loop below.
            ranges_.push_back(std::move(ranges));
            parameters_.push_back(out);
        }
        // Table pointers are set in a second pass, once the ranges have reached their final place
        // in ranges_. From here on neither vector may change, or versioned_ would point at freed
        // storage.
        for (size_t i = 0; i < parameters_.size(); ++i)
            if (parameters_[i].ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
                parameters_[i].DescriptorTable.NumDescriptorRanges = static_cast<UINT>(ranges_[i].size());
                parameters_[i].DescriptorTable.pDescriptorRanges = ranges_[i].data();
            }
        versioned_.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
        versioned_.Desc_1_1.NumParameters = static_cast<UINT>(parameters_.size());
        versioned_.Desc_1_1.pParameters = parameters_.data();
        versioned_.Desc_1_1.NumStaticSamplers = static_cast<UINT>(desc_.staticSamplers.size());
        versioned_.Desc_1_1.pStaticSamplers = desc_.staticSamplers.data();
        versioned_.Desc_1_1.Flags = static_cast<D3D12_ROOT_SIGNATURE_FLAGS>(desc_.flags);
    }
    // Serves v1.1 only; other versions get E_NOTIMPL and leave *desc untouched. The returned
    // description belongs to this object and is valid only while the caller keeps a reference to
    // it.
    HRESULT STDMETHODCALLTYPE GetRootSignatureDescAtVersion(D3D_ROOT_SIGNATURE_VERSION version,
                                                            const D3D12_VERSIONED_ROOT_SIGNATURE_DESC** desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        if (version != D3D_ROOT_SIGNATURE_VERSION_1_1)
            return E_NOTIMPL;
        *desc = &versioned_;
        return S_OK;
    }
    const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* STDMETHODCALLTYPE GetUnconvertedRootSignatureDesc() override
    {
        return &versioned_;
    }

protected:
    bool Implements(REFIID riid) const override { return riid == __uuidof(ID3D12VersionedRootSignatureDeserializer); }

private:
    // desc_ stays alive after the constructor because versioned_ points straight at its static
    // samplers.
    RootSignatureDescription desc_;
    std::vector<std::vector<D3D12_DESCRIPTOR_RANGE1>> ranges_;
    std::vector<D3D12_ROOT_PARAMETER1> parameters_;
    D3D12_VERSIONED_ROOT_SIGNATURE_DESC versioned_{};
};

} // namespace

// Undoes the per-class shift that places b, t, s and u registers in one Vulkan binding space. Each
// class owns the half-open window from its shift up to shift + kRegistersPerClass, so
// kSrvBindingShift + 5 gives Srv and register 5. A binding outside every window returns false and
// leaves cls and reg as they were.
bool RegisterOfBinding(uint32_t binding, RegisterClass& cls, uint32_t& reg)
{
    static constexpr std::pair<RegisterClass, uint32_t> kShifts[] = {{RegisterClass::Cbv, kCbvBindingShift},
                                                                     {RegisterClass::Srv, kSrvBindingShift},
                                                                     {RegisterClass::Sampler, kSamplerBindingShift},
                                                                     {RegisterClass::Uav, kUavBindingShift}};
    for (const auto& [registerClass, shift] : kShifts) {
        if (binding >= shift && binding < shift + kRegistersPerClass) {
            cls = registerClass;
            reg = binding - shift;
            return true;
        }
    }
    return false;
}

// Same letters as RangePrefix but for RegisterClass; here the default branch is the UAV, not the
// sampler.
const char* RegisterPrefix(RegisterClass c)
{
    switch (c) {
    case RegisterClass::Cbv:
        return "b";
    case RegisterClass::Srv:
        return "t";
    case RegisterClass::Sampler:
        return "s";
    default:
        return "u";
    }
}

// Validates, then writes a header of 4 words, 7 words per parameter plus 6 per range, and 13 per
// static sampler. One table with two ranges and one static sampler takes 4 + 7 + 12 + 13 = 36
// words, or 144 bytes. blob is assigned only on success.
bool EncodeRootSignature(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC& in, std::vector<uint8_t>& blob, std::string& error)
{
    RootSignatureDescription desc;
    if (!ToDescription(in, desc, error))
        return false;
    Writer w;
    w.U32(kMagic);
    w.U32(desc.flags);
    w.U32(static_cast<uint32_t>(desc.parameters.size()));
    w.U32(static_cast<uint32_t>(desc.staticSamplers.size()));
    for (const RootParameter& p : desc.parameters) {
        w.U32(p.type);
        w.U32(p.visibility);
        w.U32(p.shaderRegister);
        w.U32(p.space);
        w.U32(p.num32BitValues);
        w.U32(p.flags);
        w.U32(static_cast<uint32_t>(p.ranges.size()));
        for (const RootRange& r : p.ranges) {
            w.U32(r.type);
            w.U32(r.count);
            w.U32(r.baseRegister);
            w.U32(r.space);
            w.U32(r.flags);
            // Only the declared offset is stored. The decoder works out the resolved one again, so
            // both places must follow the same append rule.
            w.U32(r.declaredOffset);
        }
    }
    for (const D3D12_STATIC_SAMPLER_DESC& s : desc.staticSamplers) {
        w.U32(s.Filter);
        w.U32(s.AddressU);
        w.U32(s.AddressV);
        w.U32(s.AddressW);
        w.F32(s.MipLODBias);
        w.U32(s.MaxAnisotropy);
        w.U32(s.ComparisonFunc);
        w.U32(s.BorderColor);
        w.F32(s.MinLOD);
        w.F32(s.MaxLOD);
        w.U32(s.ShaderRegister);
        w.U32(s.RegisterSpace);
        w.U32(s.ShaderVisibility);
    }
    blob = w.Bytes();
    return true;
}

// Mirrors EncodeRootSignature word by word. It appends to out, so out must start empty, and a
// failure may leave it partly filled.
bool DecodeRootSignature(const void* data, size_t size, RootSignatureDescription& out, std::string& error)
{
    // Set in advance so that every plain return false below reports it. A wrong first word
    // replaces it with a more precise message, and success clears it.
    error = "the root signature blob is truncated or corrupt";
    if (!data)
        return false;
    Reader r(data, size);
    uint32_t magic, numParams, numSamplers;
    if (!r.U32(magic) || magic != kMagic) {
        error = "the blob is not a serialised root signature";
        return false;
    }
    if (!r.U32(out.flags) || !r.U32(numParams) || !r.U32(numSamplers))
        return false;
    // Counts are bounded before they drive a loop. A valid signature cannot exceed 64 parameters,
    // since each costs at least one of its 64 DWORDs.
    if (numParams > 64 || numSamplers > 2048)
        return false;
    for (uint32_t i = 0; i < numParams; ++i) {
        RootParameter p;
        uint32_t type, vis, numRanges;
        if (!r.U32(type) || !r.U32(vis) || !r.U32(p.shaderRegister) || !r.U32(p.space) || !r.U32(p.num32BitValues) ||
            !r.U32(p.flags) || !r.U32(numRanges) || numRanges > 1024)
            return false;
        // UAV is the highest value of the enum, so this one comparison covers all unknown types
        // before the cast.
        if (type > D3D12_ROOT_PARAMETER_TYPE_UAV)
            return false;
        p.type = static_cast<D3D12_ROOT_PARAMETER_TYPE>(type);
        p.visibility = static_cast<D3D12_SHADER_VISIBILITY>(vis);
        // Restarts for each parameter, because offsets count from the start of that parameter's
        // table.
        uint32_t running = 0;
        for (uint32_t k = 0; k < numRanges; ++k) {
            RootRange range;
            uint32_t rangeType, flags;
            if (!r.U32(rangeType) || !r.U32(range.count) || !r.U32(range.baseRegister) || !r.U32(range.space) ||
                !r.U32(flags) || !r.U32(range.declaredOffset) || rangeType > D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER)
                return false;
            range.offset =
                range.declaredOffset == D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND ? running : range.declaredOffset;
            // An unbounded range does not move the append position, as in ReadTable.
            if (range.count != UINT32_MAX)
                running = range.offset + range.count;
            range.type = static_cast<D3D12_DESCRIPTOR_RANGE_TYPE>(rangeType);
            range.flags = static_cast<D3D12_DESCRIPTOR_RANGE_FLAGS>(flags);
            p.ranges.push_back(range);
        }
        out.parameters.push_back(std::move(p));
    }
    for (uint32_t i = 0; i < numSamplers; ++i) {
        D3D12_STATIC_SAMPLER_DESC s{};
        uint32_t filter, u, v, w, cmp, border, vis;
        if (!r.U32(filter) || !r.U32(u) || !r.U32(v) || !r.U32(w) || !r.F32(s.MipLODBias) || !r.U32(s.MaxAnisotropy) ||
            !r.U32(cmp) || !r.U32(border) || !r.F32(s.MinLOD) || !r.F32(s.MaxLOD) || !r.U32(s.ShaderRegister) ||
            !r.U32(s.RegisterSpace) || !r.U32(vis))
            return false;
        s.Filter = static_cast<D3D12_FILTER>(filter);
        s.AddressU = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(u);
        s.AddressV = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(v);
        s.AddressW = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(w);
        s.ComparisonFunc = static_cast<D3D12_COMPARISON_FUNC>(cmp);
        s.BorderColor = static_cast<D3D12_STATIC_BORDER_COLOR>(border);
        s.ShaderVisibility = static_cast<D3D12_SHADER_VISIBILITY>(vis);
        out.staticSamplers.push_back(s);
    }
    // Leftover bytes mean the size does not match the counts in the header, so the blob is
    // refused.
    if (!r.AtEnd())
        return false;
    error.clear();
    return true;
}

// Maps a D3D12 visibility to the one Vulkan stage it names; hull and domain are Vulkan's
// tessellation control and evaluation stages. A compute stage matches only ALL here, which is why
// Find bypasses this test for compute.
bool VisibleTo(D3D12_SHADER_VISIBILITY visibility, VkShaderStageFlagBits stage)
{
    switch (visibility) {
    case D3D12_SHADER_VISIBILITY_ALL:
        return true;
    case D3D12_SHADER_VISIBILITY_VERTEX:
        return stage == VK_SHADER_STAGE_VERTEX_BIT;
    case D3D12_SHADER_VISIBILITY_HULL:
        return stage == VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT;
    case D3D12_SHADER_VISIBILITY_DOMAIN:
        return stage == VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT;
    case D3D12_SHADER_VISIBILITY_GEOMETRY:
        return stage == VK_SHADER_STAGE_GEOMETRY_BIT;
    case D3D12_SHADER_VISIBILITY_PIXEL:
        return stage == VK_SHADER_STAGE_FRAGMENT_BIT;
    default:
        return false;
    }
}

// --- RootSignature ------------------------------------------------------------------

PipelineLayoutInfo::~PipelineLayoutInfo()
{
    // Runs when the last shared_ptr goes, whether that is the RootSignature's cache or a caller.
    // The VkDevice must still exist at that point.
    if (layout)
        vkDestroyPipelineLayout(device, layout, nullptr);
    for (VkDescriptorSetLayout s : setLayouts)
        vkDestroyDescriptorSetLayout(device, s, nullptr);
}

RootSignature::RootSignature(Device* device)
    : DeviceChild("ID3D12RootSignature", device)
{}

bool RootSignature::Implements(REFIID riid) const
{
    return IidIsOneOf<ID3D12RootSignature, ID3D12DeviceChild, ID3D12Object>(riid);
}

// Must run once, before Find or GetLayout, because decoding and the loop below both append to
// members.
HRESULT RootSignature::Initialize(const void* blob, size_t size)
{
    std::string error;
    if (!DecodeRootSignature(blob, size, desc_, error)) {
        ReportError("CreateRootSignature: " + error);
        return E_INVALIDARG;
    }
    // Gives each parameter the DWORD offset of its constants in one packed block. Parameters of
    // other types get an entry too, so the array can be indexed by parameter number. For 4
    // constants, a table and 2 constants the offsets are 0, 4, 4 and the total is 6.
    for (const RootParameter& p : desc_.parameters) {
        constantOffsets_.push_back(constantDwords_);
        if (p.type == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS)
            constantDwords_ += p.num32BitValues;
    }
    return S_OK;
}

// Returns the first match, looking at static samplers before parameters, and parameters in
// declaration order. The result carries the parameter index, the descriptor's offset within its
// table and the static sampler index; those that do not apply are 0. When nothing matches it
// returns false and leaves out untouched.
bool RootSignature::Find(RegisterClass cls, uint32_t space, uint32_t reg, VkShaderStageFlagBits stage,
                         BindingSource& out) const
{
    const bool compute = stage == VK_SHADER_STAGE_COMPUTE_BIT; // compute sees every parameter
    if (cls == RegisterClass::Sampler) {
        for (uint32_t i = 0; i < desc_.staticSamplers.size(); ++i) {
            const auto& s = desc_.staticSamplers[i];
            if (s.ShaderRegister == reg && s.RegisterSpace == space &&
                (compute || VisibleTo(s.ShaderVisibility, stage))) {
                out = {BindingSource::Kind::StaticSampler, 0, 0, i};
                return true;
            }
        }
    }
    for (uint32_t i = 0; i < desc_.parameters.size(); ++i) {
        const RootParameter& p = desc_.parameters[i];
        if (!compute && !VisibleTo(p.visibility, stage))
            continue;
        switch (p.type) {
        case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
            if (cls == RegisterClass::Cbv && p.shaderRegister == reg && p.space == space) {
                out = {BindingSource::Kind::RootConstants, i, 0, 0};
                return true;
            }
            break;
        case D3D12_ROOT_PARAMETER_TYPE_CBV:
        case D3D12_ROOT_PARAMETER_TYPE_SRV:
        case D3D12_ROOT_PARAMETER_TYPE_UAV: {
            RegisterClass pc = p.type == D3D12_ROOT_PARAMETER_TYPE_CBV   ? RegisterClass::Cbv
                               : p.type == D3D12_ROOT_PARAMETER_TYPE_SRV ? RegisterClass::Srv
                                                                         : RegisterClass::Uav;
            if (pc == cls && p.shaderRegister == reg && p.space == space) {
                out = {BindingSource::Kind::RootDescriptor, i, 0, 0};
                return true;
            }
            break;
        }
        case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE:
            for (const RootRange& r : p.ranges) {
                RegisterClass rc = r.type == D3D12_DESCRIPTOR_RANGE_TYPE_CBV   ? RegisterClass::Cbv
                                   : r.type == D3D12_DESCRIPTOR_RANGE_TYPE_SRV ? RegisterClass::Srv
                                   : r.type == D3D12_DESCRIPTOR_RANGE_TYPE_UAV ? RegisterClass::Uav
                                                                               : RegisterClass::Sampler;
                // The reg < baseRegister test must come before the subtractions below, which are
                // unsigned and would wrap.
                if (rc != cls || r.space != space || reg < r.baseRegister)
                    continue;
                // Compares the distance from the base instead of base + count, which could
                // overflow. An unbounded range accepts any register from its base upwards.
                if (r.count != UINT32_MAX && reg - r.baseRegister >= r.count)
                    continue;
                // For a range at t4 with 8 descriptors and table offset 10, register t6 gives 10 +
                // (6 - 4) = 12.
                out = {BindingSource::Kind::Table, i, r.offset + (reg - r.baseRegister), 0};
                return true;
            }
            break;
        }
    }
    return false;
}

// Builds the layout on first request and returns the cached one afterwards. The key is the raw
// bytes of the bindings, so the same bindings in another order count as a different layout.
std::shared_ptr<const PipelineLayoutInfo> RootSignature::GetLayout(const std::vector<PlannedBinding>& bindings)
{
    std::string key(reinterpret_cast<const char*>(bindings.data()), bindings.size() * sizeof(PlannedBinding));
    // Held until the new entry is stored, so two threads asking for the same bindings cannot both
    // create it.
    std::lock_guard lock(layoutsMutex_);
    if (auto it = layouts_.find(key); it != layouts_.end())
        return it->second;

    auto info = std::make_shared<PipelineLayoutInfo>();
    info->device = Owner()->Vk();
    uint32_t setCount = 0;
    // Highest set number plus one. Bindings in sets 0 and 2 give three sets; set 1 gets an empty
    // layout, so a set number remains a direct index into setLayouts.
    for (const PlannedBinding& b : bindings)
        setCount = std::max(setCount, b.set + 1);
    info->sets.resize(setCount);
    for (const PlannedBinding& b : bindings)
        info->sets[b.set].push_back(b);
    for (uint32_t s = 0; s < setCount; ++s) {
        std::vector<VkDescriptorSetLayoutBinding> vkBindings;
        for (const PlannedBinding& b : info->sets[s]) {
            VkDescriptorSetLayoutBinding vb{};
            vb.binding = b.binding;
            vb.descriptorType = b.type;
            vb.descriptorCount = b.count;
            vb.stageFlags = b.stages;
            // Points at the copy held in info->sets, which no longer changes in this loop, so the
            // address is still good when the layout is created. It refers to a single sampler
            // handle, so a binding with an immutable sampler needs a count of 1.
            vb.pImmutableSamplers =
                b.immutableSampler ? &info->sets[s][&b - info->sets[s].data()].immutableSampler : nullptr;
            vkBindings.push_back(vb);
        }
        VkDescriptorSetLayoutCreateInfo ci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        ci.bindingCount = static_cast<uint32_t>(vkBindings.size());
        ci.pBindings = vkBindings.data();
        VkDescriptorSetLayout layout = VK_NULL_HANDLE;
        vkCreateDescriptorSetLayout(info->device, &ci, nullptr, &layout);
        info->setLayouts.push_back(layout);
    }
    VkPipelineLayoutCreateInfo pl{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    pl.setLayoutCount = setCount;
    pl.pSetLayouts = info->setLayouts.data();
    vkCreatePipelineLayout(info->device, &pl, nullptr, &info->layout);
    layouts_.emplace(std::move(key), info);
    return info;
}

} // namespace standin::d3d12

HRESULT WINAPI D3D12SerializeVersionedRootSignature(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* desc, ID3DBlob** blob,
                                                    ID3DBlob** errorBlob)
{
    using namespace standin::d3d12;
    // Both outputs are cleared before any work, so the caller finds null in them unless something
    // was really produced. errorBlob is optional, blob is not.
    if (errorBlob)
        *errorBlob = nullptr;
    if (!blob)
        return E_POINTER;
    *blob = nullptr;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!desc)
        error = "the root signature description is null";
    // desc is tested again first so that a null pointer is never dereferenced; its message was set
    // just above and shares this error path.
    if (!desc || !EncodeRootSignature(*desc, bytes, error)) {
        if (errorBlob)
            *errorBlob = Blob::FromText("D3D12SerializeVersionedRootSignature: " + error);
        return E_INVALIDARG;
    }
    *blob = new Blob(std::move(bytes));
    return S_OK;
}

HRESULT WINAPI D3D12CreateVersionedRootSignatureDeserializer(LPCVOID data, SIZE_T size, REFIID riid, void** out)
{
    using namespace standin::d3d12;
    if (!out)
        return E_POINTER;
    *out = nullptr;
    RootSignatureDescription desc;
    std::string error;
    // The detailed message is dropped, because this entry point has no error blob to return it in.
    if (!DecodeRootSignature(data, size, desc, error))
        return E_INVALIDARG;
    auto* deserializer = new Deserializer(std::move(desc));
    // QueryInterface takes the caller's reference and Release gives up the one from creation. If
    // riid is not supported, that Release frees the object and out stays without one.
    HRESULT hr = deserializer->QueryInterface(riid, out);
    deserializer->Release();
    return hr;
}
