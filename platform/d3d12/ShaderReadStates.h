#pragma once
// The debug layer's check of the states in which shaders read buffers. A shader stage reads a
// buffer only in a state that names it: NON_PIXEL_SHADER_RESOURCE for the stages before the
// pixel stage and for compute, PIXEL_SHADER_RESOURCE for the pixel stage. As in Direct3D 12 a
// buffer starts every ExecuteCommandLists call in the common state (it decays there after
// each), from which a read promotes it implicitly; upload buffers stay in GENERIC_READ and
// readback buffers in COPY_DEST. A transition recorded in a list holds for the rest of the
// call. Reads are checked where the state is known: at the draw after a transition of the
// same list, otherwise when the list executes. Textures are not checked.

#include <windows.h> // first: the stub types d3d12.h builds on
#include <d3d12.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace standin::d3d12 {

class GpuAddressMap;

// The buffers' states while one ExecuteCommandLists call runs, by the buffer's GPU address.
using BufferStateMap = std::unordered_map<uint64_t, D3D12_RESOURCE_STATES>;

// The states a shader stage (Vulkan stage bits) needs to read a buffer.
D3D12_RESOURCE_STATES StatesReadBy(uint32_t vulkanStages);

// Where a read happens, for the message: the call (a string literal), the root parameter and,
// in a table, the descriptor. Kept as numbers: a draw loop reads every draw, a message is rare.
struct ReadSite {
    const char* call = "";
    uint32_t parameter = 0;
    int64_t descriptor = -1; // -1: a root descriptor
    std::string Text() const;
};

class ShaderReadStates {
public:
    void Reset();
    // A transition barrier of the buffer at `base` recorded in the list.
    void Transition(uint64_t base, D3D12_RESOURCE_STATES after);
    // A read of the buffer at `base` by stages that need `needed`.
    void Read(const GpuAddressMap& addresses, uint64_t base, D3D12_RESOURCE_STATES needed, const ReadSite& where);
    // At ExecuteCommandLists, list after list: the list's first reads against the states the
    // lists before it left, then its transitions.
    void Execute(const GpuAddressMap& addresses, BufferStateMap& states) const;

private:
    struct FirstRead {
        D3D12_RESOURCE_STATES needed = D3D12_RESOURCE_STATE_COMMON;
        ReadSite where;
    };
    void Check(const GpuAddressMap& addresses, uint64_t base, D3D12_RESOURCE_STATES state, D3D12_RESOURCE_STATES needed,
               const ReadSite& where) const;

    BufferStateMap transitions_;
    std::unordered_map<uint64_t, FirstRead> firstReads_;
    // One message per buffer and missing state and list: a draw loop would repeat it.
    mutable std::unordered_set<uint64_t> reported_;
};

} // namespace standin::d3d12
