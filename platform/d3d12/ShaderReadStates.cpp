/*
 * Tests whether buffers that shaders read as shader resources are in a state that admits the
 * reading stage, and reports the state bits that are lacking. CommandList::CheckShaderReads turns
 * the bound pipeline's bindings and root arguments into buffer start addresses and hands them to
 * Read, which either checks at once against a transition of the same list or keeps the read as
 * pending. Execute settles the pending reads against the states earlier lists left and then
 * publishes this list's transitions, so the lists of one call must go through it in submission
 * order with one shared map.
 */
#include "platform/d3d12/ShaderReadStates.h"

#include "platform/d3d12/CommandList.h"
#include "platform/d3d12/Device.h"
#include "platform/d3d12/GpuAddressMap.h"
#include "platform/d3d12/PipelineState.h"
#include "platform/d3d12/Resource.h"
#include "platform/d3d12/RootSignature.h"
#include "platform/d3d12/Runtime.h"

#include <vulkan/vulkan.h>

#include <cstdio>

namespace standin::d3d12 {
namespace {

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string Hex64(uint64_t value)
{
    // The prefix, up to 16 digits and the terminator take 19 bytes.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// The names of the read states a message can mention, and of the states buffers start in.
std::string StateNames(D3D12_RESOURCE_STATES state)
{
    // COMMON is 0, so no bit test in the loop below could find it.
    if (state == D3D12_RESOURCE_STATE_COMMON)
        return "COMMON";
    // GENERIC_READ is a union of read bits (0xAC3). Tested ahead of the table, it prints as one
    // name instead of six joined ones.
    if (state == D3D12_RESOURCE_STATE_GENERIC_READ)
        return "GENERIC_READ";
    static const std::pair<D3D12_RESOURCE_STATES, const char*> kNames[] = {
        {D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, "VERTEX_AND_CONSTANT_BUFFER"},
        {D3D12_RESOURCE_STATE_INDEX_BUFFER, "INDEX_BUFFER"},
        {D3D12_RESOURCE_STATE_RENDER_TARGET, "RENDER_TARGET"},
        {D3D12_RESOURCE_STATE_UNORDERED_ACCESS, "UNORDERED_ACCESS"},
        {D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE, "NON_PIXEL_SHADER_RESOURCE"},
        {D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, "PIXEL_SHADER_RESOURCE"},
        {D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT, "INDIRECT_ARGUMENT"},
        {D3D12_RESOURCE_STATE_COPY_DEST, "COPY_DEST"},
        {D3D12_RESOURCE_STATE_COPY_SOURCE, "COPY_SOURCE"},
    };
    std::string names;
    for (const auto& [bit, name] : kNames)
        if (state & bit)
            names += (names.empty() ? "" : " | ") + std::string(name);
    // A bit without a table entry is left out when another bit has a name; the message prints the
    // hex value beside the names, so it still shows there.
    return names.empty() ? "other" : names;
}

// Where a buffer stands when an ExecuteCommandLists call starts.
D3D12_RESOURCE_STATES StartingState(const Resource& buffer)
{
    D3D12_HEAP_PROPERTIES heap{};
    // GetHeapProperties is a COM method and therefore not const, hence the cast.
    const_cast<Resource&>(buffer).GetHeapProperties(&heap, nullptr);
    if (heap.Type == D3D12_HEAP_TYPE_UPLOAD)
        return D3D12_RESOURCE_STATE_GENERIC_READ;
    if (heap.Type == D3D12_HEAP_TYPE_READBACK)
        return D3D12_RESOURCE_STATE_COPY_DEST;
    return D3D12_RESOURCE_STATE_COMMON;
}

} // namespace

// Gives for example "Draw, root parameter 2, descriptor 5"; a root descriptor has -1 there and
// ends after the parameter.
std::string ReadSite::Text() const
{
    std::string text = std::string(call) + ", root parameter " + std::to_string(parameter);
    if (descriptor >= 0)
        text += ", descriptor " + std::to_string(descriptor);
    return text;
}

// Vertex plus fragment bits (0x1 | 0x10) give 0x40 | 0x80 = 0xC0, so a buffer visible to both
// needs both states. Stages outside both groups give COMMON, which Check takes as nothing needed.
D3D12_RESOURCE_STATES StatesReadBy(uint32_t vulkanStages)
{
    constexpr uint32_t kBeforePixels = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT |
                                       VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT | VK_SHADER_STAGE_GEOMETRY_BIT |
                                       VK_SHADER_STAGE_COMPUTE_BIT;
    uint32_t states = D3D12_RESOURCE_STATE_COMMON;
    if (vulkanStages & kBeforePixels)
        states |= D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
    if (vulkanStages & VK_SHADER_STAGE_FRAGMENT_BIT)
        states |= D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    return static_cast<D3D12_RESOURCE_STATES>(states);
}

void ShaderReadStates::Reset()
{
    transitions_.clear();
    firstReads_.clear();
    reported_.clear();
}

// A later transition of the same buffer replaces the earlier one, so the map holds the current
// state during recording and the final state once the list is complete.
void ShaderReadStates::Transition(uint64_t base, D3D12_RESOURCE_STATES after)
{
    transitions_[base] = after;
}

void ShaderReadStates::Read(const GpuAddressMap& addresses, uint64_t base, D3D12_RESOURCE_STATES needed,
                            const ReadSite& where)
{
    if (const auto moved = transitions_.find(base); moved != transitions_.end()) {
        Check(addresses, base, moved->second, needed, where);
        return;
    }
    // Until a transition of this list the state is the one the list starts with.
    const auto [first, added] = firstReads_.try_emplace(base, FirstRead{needed, where});
    // Pending reads of one buffer merge: a 0x40 read followed by a 0x80 read leaves needed = 0xC0.
    // The site stays that of the first read, which is the one a message will name.
    if (!added)
        first->second.needed = static_cast<D3D12_RESOURCE_STATES>(first->second.needed | needed);
}

// Pending reads come before any transition of their buffer in this list, so they are compared with
// the incoming state first. Writing the transitions earlier would test them against a state that
// did not hold yet.
void ShaderReadStates::Execute(const GpuAddressMap& addresses, BufferStateMap& states) const
{
    for (const auto& [base, read] : firstReads_) {
        BufferLocation at;
        if (!addresses.Find(base, at) || !at.resource)
            continue; // released since: nothing left to read
        // The starting state is inserted just for a buffer that no earlier list of the call has
        // touched; otherwise the entry found is the state left behind.
        const auto known = states.try_emplace(base, StartingState(*at.resource)).first;
        // From the common state the read promotes the buffer implicitly.
        if (known->second != D3D12_RESOURCE_STATE_COMMON)
            Check(addresses, base, known->second, read.needed, read.where);
    }
    for (const auto& [base, after] : transitions_)
        states[base] = after;
}

void ShaderReadStates::Check(const GpuAddressMap& addresses, uint64_t base, D3D12_RESOURCE_STATES state,
                             D3D12_RESOURCE_STATES needed, const ReadSite& where) const
{
    // With state 0x80 and needed 0xC0, missing is 0x40. GENERIC_READ contains both shader bits, so
    // reads of upload buffers leave nothing missing.
    const auto missing = static_cast<D3D12_RESOURCE_STATES>(needed & ~state);
    // The missing bits are 0x40, 0x80 or both, which the shift moves to bits 62 and 63, so one set
    // can hold separate entries per buffer and missing state. The insertion is skipped when
    // nothing is missing.
    if (missing == D3D12_RESOURCE_STATE_COMMON || !reported_.insert(base ^ (uint64_t(missing) << 56)).second)
        return;
    BufferLocation at;
    std::string name = addresses.Find(base, at) && at.resource ? at.resource->DebugName() : std::string();
    name = name.empty() ? "at GPU address " + Hex64(base) : "\"" + name + "\"";
    const char* stage =
        missing & D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE ? "a stage before the pixel stage" : "the pixel stage";
    ReportMessage(D3D12_MESSAGE_SEVERITY_ERROR, D3D12_MESSAGE_CATEGORY_EXECUTION,
                  where.Text() + ": the buffer " + name + " is read by " + stage + " in state " + Hex(state) + " (" +
                      StateNames(state) + "), which lacks " + StateNames(missing) + " (" + Hex(missing) +
                      "): that stage cannot read it");
}

} // namespace standin::d3d12

// --- The reads of a draw or dispatch ----------------------------------------------------------
// (A member of CommandList: it walks the bound pipeline's bindings and the root arguments.)

namespace standin::d3d12 {
namespace {

// The type of the table range that holds descriptor `offset` of a table parameter.
bool IsShaderResourceRange(const RootParameter& table, uint32_t offset)
{
    // The first range containing the offset decides. With SRVs at 0 to 3 and UAVs at 4 to 5,
    // offset 5 gives false; an offset in no range does too.
    for (const RootRange& range : table.ranges)
        if (offset >= range.offset && (range.count == UINT32_MAX || offset < range.offset + range.count))
            return range.type == D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    return false;
}

} // namespace

// Works on the root arguments and descriptor contents as they stand at this call; it does nothing
// without a pipeline, its layout or a root signature.
void CommandList::CheckShaderReads(const RootBindings& root, const char* call)
{
    if (!pipeline_ || !pipeline_->Layout() || !root.signature)
        return;
    const RootSignatureDescription& signature = root.signature->Description();
    const GpuAddressMap& addresses = Owner()->Addresses();
    for (const std::vector<PlannedBinding>& set : pipeline_->Layout()->sets)
        for (const PlannedBinding& b : set) {
            // Buffer SRVs and UAVs both appear as storage buffers here, so the root parameter type
            // or the table range has to tell them apart further down.
            if (b.type != VK_DESCRIPTOR_TYPE_STORAGE_BUFFER || b.source.parameter >= signature.parameters.size())
                continue;
            const RootParameter& parameter = signature.parameters[b.source.parameter];
            const D3D12_RESOURCE_STATES needed = StatesReadBy(b.stages);
            const uint64_t value = root.values[b.source.parameter];
            const ReadSite where{call, b.source.parameter};
            if (b.source.kind == BindingSource::Kind::RootDescriptor) {
                // A root SRV may point into the middle of a buffer. Subtracting the offset found
                // gives the start address, the key that transitions use.
                BufferLocation at;
                if (parameter.type == D3D12_ROOT_PARAMETER_TYPE_SRV && value && addresses.Find(value, at) &&
                    at.resource)
                    readStates_.Read(addresses, value - at.offset, needed, where);
                continue;
            }
            if (b.source.kind != BindingSource::Kind::Table || !value)
                continue;
            for (uint32_t i = 0; i < b.count; ++i) {
                const uint32_t offset = b.source.tableOffset + i;
                // A table argument is the address of its first DescriptorRecord, so descriptor 3
                // lies 3 * sizeof(DescriptorRecord) further on.
                const DescriptorRecord* record = RecordAt(value + offset * sizeof(DescriptorRecord));
                if (IsShaderResourceRange(parameter, offset) && record->kind == DescriptorRecord::Kind::StorageBuffer &&
                    record->bufferAddress)
                    readStates_.Read(addresses, record->bufferAddress, needed, {call, b.source.parameter, offset});
            }
        }
}

} // namespace standin::d3d12
