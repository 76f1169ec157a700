// CPU descriptor allocation and shader-visible staging on the stand-in.

#include "FrameworkTestDevice.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/DescriptorAllocator.h"
#include "d3d12/DynamicDescriptorHeap.h"

#include <new>
#include <stdexcept>

namespace {

using DescriptorTest = FrameworkTest;
// Shared by the allocator tests and the staging tests below, so the CPU descriptors and the heaps
// they are staged into are of one type, as D3D12 requires for a descriptor copy.
constexpr auto CbvSrvUav = D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;

// The allocator starts with 256 descriptors per page. Ten fit in the first page, but 300 can't fit
// in any page of that size, so the request has to be met by a second, larger page.
TEST_F(DescriptorTest, ARequestLargerThanAPageGetsAPageOfItsOwnSize)
{
    DescriptorAllocator allocator(D3D12Device(), CbvSrvUav, 256);
    auto small = allocator.Allocate(10);
    auto large = allocator.Allocate(300);
    EXPECT_FALSE(large.IsNull());
    EXPECT_EQ(large.GetNumHandles(), 300u);
    EXPECT_NE(large.GetDescriptorAllocatorPage(), small.GetDescriptorAllocatorPage());
    // The big request also raises the allocator's page size from 256 to 300, while the first page
    // stays in use, which makes two pages.
    EXPECT_EQ(allocator.GetNumDescriptorsPerHeap(), 300u);
    EXPECT_EQ(allocator.GetNumPages(), 2u);
}

TEST_F(DescriptorTest, FreedDescriptorsComeBackOnlyAfterTheStaleRelease)
{
    DescriptorAllocator allocator(D3D12Device(), CbvSrvUav, 256);
    auto first = allocator.Allocate();
    // The raw address is saved now because the allocation that owns it is about to be moved from
    // and then replaced.
    const SIZE_T firstHandle = first.GetDescriptorHandle().ptr;

    // Moving hands the descriptor over and leaves the source null; if both still held it, the same
    // descriptor would be freed twice.
    DescriptorAllocation moved = std::move(first);
    EXPECT_TRUE(first.IsNull());
    moved = allocator.Allocate(); // frees what it held: stale, not reusable yet
    EXPECT_NE(moved.GetDescriptorHandle().ptr, firstHandle);
    // This allocation is a temporary that dies at the end of the statement, so it goes stale too.
    // It must not get the first descriptor, which is still waiting for the release.
    EXPECT_NE(allocator.Allocate().GetDescriptorHandle().ptr, firstHandle);

    // Three descriptors have been handed out by now: the first and the temporary one are stale,
    // and the one in the moved-to variable is live. After the release the next request is expected
    // to land on the first address again.
    allocator.ReleaseStaleDescriptors();
    EXPECT_EQ(allocator.Allocate().GetDescriptorHandle().ptr, firstHandle);
}

TEST_F(DescriptorTest, AllocatingNoDescriptorsIsRefused)
{
    // The failure line is reached only if the call returns normally. An exception of another type
    // isn't caught here and makes GoogleTest fail the test as well.
    try {
        TestDevice().AllocateDescriptors(CbvSrvUav, 0);
        ADD_FAILURE() << "0 descriptors were allocated";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Cannot allocate 0 descriptors.");
    }
}

// A command list from the direct queue, submitted (and so recycled) at the end.
class StagingTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        // The base class goes first because it creates the device on first use and empties the
        // message store, so messages from the setup below count against this test.
        FrameworkTest::SetUp();
        list = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT).GetCommandList();
        // Eight descriptors in one allocation, which the tests address by index 0 to 7 and copy in
        // runs of up to three.
        descriptors = TestDevice().AllocateDescriptors(CbvSrvUav, 8);
        // The views are made without a resource. D3D12 then needs a full description to know what
        // kind of null descriptor to write, and the staging code gets initialised descriptors to
        // copy from.
        D3D12_SHADER_RESOURCE_VIEW_DESC desc{};
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        desc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        desc.Texture2D.MipLevels = 1;
        for (uint32_t i = 0; i < 8; ++i)
            D3D12Device()->CreateShaderResourceView(nullptr, &desc, descriptors.GetDescriptorHandle(i));
    }
    // The list is submitted before the base class runs, because the base flushes the queues and
    // then reads the stored messages. In the other order, errors raised by this submission would
    // be missed.
    void TearDown() override
    {
        auto& queue = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
        queue.ExecuteCommandList(list);
        list.reset();
        FrameworkTest::TearDown();
    }

    // Builds the layout by hand, without a real root signature. {{0, 4}, {31, 1}} gives the bit
    // mask 0x80000001 with counts of 4 and 1 at those indices. An index has to stay below 32 for
    // the shift to be valid, and the parameter count is passed separately, not worked out from the
    // tables.
    static DescriptorTableLayout Layout(std::initializer_list<std::pair<uint32_t, uint32_t>> tables,
                                        uint32_t numParameters = 32)
    {
        DescriptorTableLayout layout;
        layout.numParameters = numParameters;
        for (const auto& [index, count] : tables) {
            layout.descriptorTableBitMask |= 1u << index;
            layout.numDescriptorsPerTable[index] = count;
        }
        return layout;
    }

    // One call of the bind callback: the root parameter index and the GPU address its table starts
    // at.
    struct Binding {
        UINT rootIndex;
        UINT64 gpu;
    };
    // Commits and returns the tables bound, in order.
    std::vector<Binding> Commit(DynamicDescriptorHeap& heap)
    {
        std::vector<Binding> bound;
        // The callback only notes what it is given and binds nothing on the command list, so these
        // tests need no real root signature.
        heap.CommitDescriptorTables(*list, [&](ID3D12GraphicsCommandList*, UINT index, D3D12_GPU_DESCRIPTOR_HANDLE h) {
            bound.push_back({index, h.ptr});
        });
        return bound;
    }
    // Drops the addresses, which differ from run to run, so that a test can compare just which
    // tables were bound and in what order.
    static std::vector<UINT> Indices(const std::vector<Binding>& bound)
    {
        std::vector<UINT> indices;
        for (const auto& b : bound)
            indices.push_back(b.rootIndex);
        return indices;
    }

    std::shared_ptr<CommandList> list;
    DescriptorAllocation descriptors;
};

TEST_F(StagingTest, StagingErrorsSurfaceFromTheCommandList)
{
    auto& heap = list->GetDynamicDescriptorHeap(CbvSrvUav);
    // Table 0 takes four descriptors and table 31, at the last root index, takes one. The offsets
    // staged below are the last valid ones, 3 and 0.
    heap.ParseRootSignature(Layout({{0, 4}, {31, 1}}));
    const auto srv = descriptors.GetDescriptorHandle();
    const ComPtr<ID3D12Resource> noResource;

    list->SetShaderResourceView(0, 3, noResource, srv, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    list->SetShaderResourceView(31, 0, noResource, srv, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    // Staging marks a table stale by setting the bit of its root index: bit 0 gives 0x1 and bit 31
    // gives 0x80000000.
    EXPECT_EQ(heap.GetStaleDescriptorTableBitMask(), 0x80000001u);

    struct Case {
        uint32_t rootIndex, offset;
        bool lengthError; // otherwise bad_alloc
    };
    // The first two cases are one past the end of their tables. Root index 1 has no table in the
    // layout, so even offset 0 is too far. Root index 32 is beyond the 32 possible parameters and
    // fails with a different exception.
    const Case cases[] = {{0, 4, true}, {31, 1, true}, {1, 0, true}, {32, 0, false}};
    for (const Case& c : cases) {
        try {
            list->SetShaderResourceView(c.rootIndex, c.offset, noResource, srv,
                                        D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
            ADD_FAILURE() << "staged at (" << c.rootIndex << ", " << c.offset << ")";
        } catch (const std::length_error& error) {
            EXPECT_TRUE(c.lengthError) << c.rootIndex;
            EXPECT_STREQ(error.what(),
                         "Number of descriptors exceeds the number of descriptors in the descriptor table.");
        } catch (const std::bad_alloc&) {
            EXPECT_FALSE(c.lengthError) << c.rootIndex;
        }
    }
}

// The limit is on the sum over the tables: 1000 + 24 = 1024 fits and 1000 + 25 = 1025 doesn't. The
// number of root parameters is checked as well, even when the tables themselves are tiny.
TEST_F(StagingTest, RootSignaturesBeyondTheCacheAreRefused)
{
    auto& heap = list->GetDynamicDescriptorHeap(CbvSrvUav);
    struct Case {
        const char* name;
        DescriptorTableLayout layout;
        const char* error; // null: accepted
    };
    const Case cases[] = {
        {"tables filling the cache exactly", Layout({{0, 1000}, {5, 24}}), nullptr},
        {"tables needing one more than the cache", Layout({{0, 1000}, {5, 25}}),
         "Descriptor tables of the root signature need more descriptors than the dynamic descriptor heap can stage."},
        {"33 root parameters", Layout({{0, 1}}, 33), "Root signature has more than 32 root parameters."},
    };
    // All cases go through the same heap, so the refused layouts arrive after one that was
    // accepted.
    for (const Case& c : cases) {
        try {
            heap.ParseRootSignature(c.layout);
            EXPECT_EQ(c.error, nullptr) << c.name << " was accepted";
        } catch (const std::length_error& error) {
            ASSERT_NE(c.error, nullptr) << c.name << ": " << error.what();
            EXPECT_STREQ(error.what(), c.error) << c.name;
        }
    }
}

TEST_F(StagingTest, OnlyStaleTablesAreCopied)
{
    auto& heap = list->GetDynamicDescriptorHeap(CbvSrvUav);
    heap.ParseRootSignature(Layout({{0, 2}, {2, 3}}));
    const UINT increment = D3D12Device()->GetDescriptorHandleIncrementSize(CbvSrvUav);
    // Table 0 takes source descriptors 0 and 1, and table 2 takes 2 to 4. Root index 1 is left
    // without a table to show that gaps are skipped.
    heap.StageDescriptors(0, 0, 2, descriptors.GetDescriptorHandle(0));
    heap.StageDescriptors(2, 0, 3, descriptors.GetDescriptorHandle(2));

    const auto first = Commit(heap);
    ASSERT_EQ(Indices(first), (std::vector<UINT>{0, 2}));
    // Tables are packed one after another in the shader-visible heap, so table 2 starts two
    // descriptors after table 0.
    EXPECT_EQ(first[1].gpu, first[0].gpu + 2 * increment);

    EXPECT_TRUE(Commit(heap).empty()) << "a draw with nothing changed copied descriptors";

    // Replacing one descriptor in the middle makes the whole of table 2 stale. It needs a fresh
    // copy, since earlier draws may still read the old one.
    heap.StageDescriptors(2, 1, 1, descriptors.GetDescriptorHandle(7));
    const auto third = Commit(heap);
    ASSERT_EQ(Indices(third), (std::vector<UINT>{2}));
    // The new copy goes after the 2 + 3 = 5 descriptors used by the first commit. Table 0 is
    // untouched and isn't bound again.
    EXPECT_EQ(third[0].gpu, first[0].gpu + 5 * increment);
}

TEST_F(StagingTest, AFullHeapIsReplacedAndEveryTableCopiedAgain)
{
    // A heap of just eight descriptors, made directly and not taken from the command list, so that
    // a second commit is enough to fill it. The first one uses 3 + 3 = 6.
    DynamicDescriptorHeap heap(D3D12Device(), CbvSrvUav, 8);
    heap.ParseRootSignature(Layout({{0, 3}, {1, 3}}));
    heap.StageDescriptors(0, 0, 3, descriptors.GetDescriptorHandle(0));
    heap.StageDescriptors(1, 0, 3, descriptors.GetDescriptorHandle(3));
    const auto first = Commit(heap);
    ASSERT_EQ(Indices(first), (std::vector<UINT>{0, 1}));

    // Two slots left, three needed: a new heap, and table 0 must be bound again too.
    heap.StageDescriptors(1, 0, 1, descriptors.GetDescriptorHandle(6));
    const auto second = Commit(heap);
    ASSERT_EQ(Indices(second), (std::vector<UINT>{0, 1}));
    // Table 0 was not staged again, so its new address shows that it was copied along into the
    // replacement heap.
    EXPECT_NE(second[0].gpu, first[0].gpu);
}

} // namespace
