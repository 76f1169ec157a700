// Free-list bookkeeping of a descriptor page: best fit, merging, stale release.

#include "d3d12/DescriptorFreeList.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Blocks = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(DescriptorFreeList, FreedBlocksMergeWithTheirNeighboursOnRelease)
{
    DescriptorFreeList list(256);
    const auto a = list.Allocate(10);
    const auto b = list.Allocate(20);
    const auto c = list.Allocate(30);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, 0u);
    EXPECT_EQ(*b, 10u);
    EXPECT_EQ(*c, 30u);

    struct Step {
        uint32_t offset, size;
        Blocks expected;
    };
    const Step steps[] = {
        {*b, 20, {{10, 20}, {60, 196}}},
        {*a, 10, {{0, 30}, {60, 196}}},
        {*c, 30, {{0, 256}}},
    };
    for (const Step& step : steps) {
        list.Free(step.offset, step.size);
        list.ReleaseStale();
        EXPECT_EQ(list.FreeBlocks(), step.expected) << "after freeing (" << step.offset << ", " << step.size << ")";
    }
    EXPECT_EQ(list.NumFreeHandles(), 256u);
}

TEST(DescriptorFreeList, FreedDescriptorsStayUnusableUntilReleased)
{
    DescriptorFreeList list(16);
    ASSERT_EQ(list.Allocate(16), 0u);
    list.Free(0, 16);
    EXPECT_EQ(list.NumFreeHandles(), 0u);
    EXPECT_FALSE(list.Allocate(1).has_value());
    list.ReleaseStale();
    EXPECT_EQ(list.Allocate(16), 0u);
}

TEST(DescriptorFreeList, PicksTheSmallestBlockThatFits)
{
    DescriptorFreeList list(100);
    // Carve free holes of 8 at 0, 4 at 20 and 6 at 40, separated by used ranges.
    ASSERT_EQ(list.Allocate(100), 0u);
    list.Free(0, 8);
    list.Free(20, 4);
    list.Free(40, 6);
    list.ReleaseStale();

    EXPECT_EQ(list.Allocate(5), 40u); // 6 is the smallest block of at least 5
    EXPECT_EQ(list.Allocate(4), 20u);
    EXPECT_EQ(list.Allocate(9), std::nullopt); // 9 free in total, but no block that large
    EXPECT_FALSE(list.HasSpace(9));
    EXPECT_EQ(list.FreeBlocks(), (Blocks{{0, 8}, {45, 1}}));
}

} // namespace
