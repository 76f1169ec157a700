// Automatic transitions: which barriers a list records while recording, which
// first-use barriers it resolves at submission, and what it publishes.
// Resources are stand-in addresses; the tracker only uses them as keys.

#include "d3d12/ResourceStateTracker.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr UINT All = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
constexpr auto Common = D3D12_RESOURCE_STATE_COMMON;
constexpr auto RenderTarget = D3D12_RESOURCE_STATE_RENDER_TARGET;
constexpr auto PixelShader = D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
constexpr auto CopyDest = D3D12_RESOURCE_STATE_COPY_DEST;
constexpr auto Uav = D3D12_RESOURCE_STATE_UNORDERED_ACCESS;

// Returns a new address on each call, so a case never meets the global state that an earlier one
// published. The addresses are only compared, never read through. There is room for 64, and one
// run of this file's tests uses eight: seven table cases and one separate test.
ID3D12Resource* FakeResource()
{
    static char addresses[64];
    static int next = 0;
    return reinterpret_cast<ID3D12Resource*>(&addresses[next++]);
}

// A barrier reduced to what the tables compare. The resource is missing because the Recorder
// checks it separately.
struct Transition {
    UINT subresource;
    D3D12_RESOURCE_STATES before, after;
    bool operator==(const Transition&) const = default;
};

// Lets GoogleTest print a readable line when two lists of transitions differ. The states appear as
// numbers.
std::ostream& operator<<(std::ostream& out, const Transition& t)
{
    return out << "{sub " << t.subresource << ": " << t.before << " -> " << t.after << "}";
}

// The before state given here is deliberately useless. The expected results show that the tracker
// fills in the one it knows: asking for CopyDest and then PixelShader must record CopyDest as the
// state before the second.
D3D12_RESOURCE_BARRIER TransitionTo(ID3D12Resource* resource, D3D12_RESOURCE_STATES after, UINT subresource)
{
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = subresource;
    barrier.Transition.StateBefore = Common; // placeholder, as the command list passes it
    barrier.Transition.StateAfter = after;
    return barrier;
}

// Collects recorded barriers, checking that each batch is one call.
struct Recorder {
    std::vector<Transition> transitions;
    int calls = 0;
    // The returned callback keeps a pointer to this Recorder, so the Recorder has to outlive the
    // flush it is passed to.
    ResourceStateTracker::BarrierRecorder Sink(ID3D12Resource* expectedResource)
    {
        return [this, expectedResource](UINT count, const D3D12_RESOURCE_BARRIER* barriers) {
            ++calls;
            for (UINT i = 0; i < count; ++i) {
                EXPECT_EQ(barriers[i].Transition.pResource, expectedResource);
                transitions.push_back({barriers[i].Transition.Subresource, barriers[i].Transition.StateBefore,
                                       barriers[i].Transition.StateAfter});
            }
        };
    }
};

// A transition as a caller asks for it, with only the wanted state. Finding the state before it is
// the tracker's work.
struct Request {
    UINT subresource;
    D3D12_RESOURCE_STATES after;
};

// One scenario, in the order in which the test runs it: an optional earlier list, this list's
// requests, then what is expected while recording, at submission and in the global map.
struct TrackerCase {
    const char* name;
    bool registered;                  // known to the global map
    std::vector<Request> globalSetup; // transitions committed by an earlier list
    std::vector<Request> requests;    // this list's transitions
    std::vector<Transition> recorded; // while recording
    std::vector<Transition> resolved; // at submission, into the pending list
    ResourceState published;          // global state afterwards
};

// In the second case the list asks for CopyDest and then PixelShader. It can't know the state
// before its first use, so that one waits until submission and resolves to Common -> CopyDest. The
// second has a known predecessor and is recorded at once as CopyDest -> PixelShader. PixelShader,
// the last state, is what gets published.
const TrackerCase trackerCases[] = {
    {"same state twice records nothing and leaves one first use",
     true,
     {},
     {{All, RenderTarget}, {All, RenderTarget}},
     {},
     {{All, Common, RenderTarget}},
     ResourceState(RenderTarget)},
    {"A then B records A->B; the first use stays pending",
     true,
     {},
     {{All, CopyDest}, {All, PixelShader}},
     {{All, CopyDest, PixelShader}},
     {{All, Common, CopyDest}},
     ResourceState(PixelShader)},
    {"first use already in the committed state resolves to nothing",
     true,
     {{All, PixelShader}},
     {{All, PixelShader}},
     {},
     {},
     ResourceState(PixelShader)},
    {"first use resolves against the state an earlier list committed",
     true,
     {{All, CopyDest}},
     {{All, PixelShader}},
     {},
     {{All, CopyDest, PixelShader}},
     ResourceState(PixelShader)},
    {"whole-resource first use over committed per-subresource states expands",
     true,
     {{All, Uav}, {1, PixelShader}, {2, CopyDest}},
     {{All, PixelShader}},
     {},
     {{2, CopyDest, PixelShader}},
     ResourceState(PixelShader)},
    {"whole-resource transition over per-subresource states expands while recording",
     true,
     {},
     {{All, Uav}, {0, PixelShader}, {1, CopyDest}, {All, RenderTarget}},
     {{0, Uav, PixelShader}, {1, Uav, CopyDest}, {0, PixelShader, RenderTarget}, {1, CopyDest, RenderTarget}},
     {{All, Common, Uav}},
     ResourceState(RenderTarget)},
    {"a resource never registered gets no barrier at submission",
     false,
     {},
     {{All, RenderTarget}},
     {},
     {},
     ResourceState(RenderTarget)},
};

TEST(ResourceStateTracker, RecordsResolvesAndPublishesTransitions)
{
    for (const TrackerCase& c : trackerCases) {
        SCOPED_TRACE(c.name);
        ID3D12Resource* resource = FakeResource();
        if (c.registered)
            ResourceStateTracker::AddGlobalResourceState(resource);
        // Puts the resource into a given global state through the tracker's own path, as an
        // earlier command list would. Its barriers are thrown away, since just the committed
        // result matters.
        if (!c.globalSetup.empty()) {
            ResourceStateTracker earlier;
            for (const Request& r : c.globalSetup)
                earlier.ResourceBarrier(TransitionTo(resource, r.after, r.subresource));
            // Resolving reads the global states and committing replaces them, so both run under
            // one lock. Otherwise another list could publish between the two steps and make the
            // resolved barriers wrong.
            ResourceStateTracker::Lock();
            earlier.FlushPendingResourceBarriers([](UINT, const D3D12_RESOURCE_BARRIER*) {});
            earlier.CommitFinalResourceStates();
            ResourceStateTracker::Unlock();
        }

        ResourceStateTracker tracker;
        for (const Request& r : c.requests)
            tracker.ResourceBarrier(TransitionTo(resource, r.after, r.subresource));
        Recorder recorded;
        // Takes out the barriers whose state before is known from this list alone. First uses are
        // not among them.
        tracker.FlushResourceBarriers(recorded.Sink(resource));
        EXPECT_EQ(recorded.transitions, c.recorded);
        // At most one call, not exactly one, because several cases have nothing to record.
        EXPECT_LE(recorded.calls, 1);

        Recorder resolved;
        ResourceStateTracker::Lock();
        // Has to come before the commit: once this list's final states are published, its first
        // uses would be compared with its own results instead of those of the earlier list.
        const uint32_t count = tracker.FlushPendingResourceBarriers(resolved.Sink(resource));
        tracker.CommitFinalResourceStates();
        ResourceStateTracker::Unlock();
        EXPECT_EQ(resolved.transitions, c.resolved);
        // The return value must match the number of barriers handed over, zero included, so a
        // caller can tell from it whether there is anything to submit.
        EXPECT_EQ(count, c.resolved.size());
        EXPECT_LE(resolved.calls, 1);

        const auto published = ResourceStateTracker::GetGlobalResourceState(resource);
        // This holds for the unregistered resource too: it gets no barrier, but committing still
        // publishes its last state. The assertion stops the test before an empty optional is read.
        ASSERT_TRUE(published.has_value());
        EXPECT_EQ(published->state, c.published.state);
        // Compares the per-subresource entries as well, which must be gone once a transition of
        // the whole resource has replaced them.
        EXPECT_EQ(published->subresourceStates, c.published.subresourceStates);
    }
}

// UAV and aliasing barriers carry no states, so there is nothing to resolve and they come out in
// the first flush, without waiting for submission. Their order has to survive, because each one
// orders the GPU work around it.
TEST(ResourceStateTracker, NonTransitionBarriersPassThroughInOrder)
{
    ID3D12Resource* resource = FakeResource();
    ResourceStateTracker tracker;
    D3D12_RESOURCE_BARRIER uav{};
    uav.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
    uav.UAV.pResource = resource;
    D3D12_RESOURCE_BARRIER aliasing{};
    aliasing.Type = D3D12_RESOURCE_BARRIER_TYPE_ALIASING;
    // The resource before is left null, which in D3D12 means that any aliased resource may have
    // been in use.
    aliasing.Aliasing.pResourceAfter = resource;
    tracker.ResourceBarrier(uav);
    tracker.ResourceBarrier(aliasing);

    std::vector<D3D12_RESOURCE_BARRIER_TYPE> types;
    tracker.FlushResourceBarriers([&](UINT count, const D3D12_RESOURCE_BARRIER* barriers) {
        for (UINT i = 0; i < count; ++i)
            types.push_back(barriers[i].Type);
    });
    EXPECT_EQ(types, (std::vector{D3D12_RESOURCE_BARRIER_TYPE_UAV, D3D12_RESOURCE_BARRIER_TYPE_ALIASING}));
    // Flushing empties the batch.
    int calls = 0;
    // A second flush with nothing added must not call the recorder at all; repeating the old batch
    // would record the barriers twice.
    tracker.FlushResourceBarriers([&](UINT, const D3D12_RESOURCE_BARRIER*) { ++calls; });
    EXPECT_EQ(calls, 0);
}

} // namespace
