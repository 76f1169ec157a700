// The adapter rule on made-up adapter lists.

#include "d3d12/AdapterReader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs AdapterReader::ChooseAdapter over a table of adapter lists and checks which entry it picks.
// Each row describes its adapters as plain values, which the test turns into shared AdapterData
// objects in the same order, so that the expected index addresses the list passed in. A negative
// index means that the call must throw.
struct Candidate {
    bool isHardware;
    bool supportsDirect3D12;
    uint64_t dedicatedVideoMemory;
};

struct AdapterCase {
    const char* name;
    std::vector<Candidate> adapters;
    int expectedIndex; // -1: no adapter qualifies
};

// The unsigned 64-bit type matters: 16 * GiB is 2^34, which does not fit in 32 bits.
const uint64_t GiB = 1ull << 30;

const AdapterCase adapterCases[] = {
    {"largest memory wins", {{true, true, 2 * GiB}, {true, true, 8 * GiB}, {true, true, 4 * GiB}}, 1},
    {"tie goes to the first", {{true, true, 4 * GiB}, {true, true, 4 * GiB}}, 0},
    {"software with more memory is ignored", {{false, true, 16 * GiB}, {true, true, 1 * GiB}}, 1},
    {"adapter without 12.1 is ignored", {{true, false, 16 * GiB}, {true, true, 1 * GiB}}, 1},
    {"a qualifying adapter with no dedicated memory is still chosen", {{true, true, 0}}, 0},
    {"only software", {{false, true, 16 * GiB}}, -1},
    {"no adapters", {}, -1},
};

TEST(AdapterChoice, FollowsTheAdapterRule)
{
    for (const AdapterCase& c : adapterCases) {
        std::vector<std::shared_ptr<AdapterData>> adapters;
        for (const Candidate& candidate : c.adapters) {
            auto data = std::make_shared<AdapterData>();
            data->isHardware = candidate.isHardware;
            data->supportsDirect3D12 = candidate.supportsDirect3D12;
            data->dedicatedVideoMemory = candidate.dedicatedVideoMemory;
            adapters.push_back(data);
        }
        if (c.expectedIndex < 0) {
            try {
                AdapterReader::ChooseAdapter(adapters);
                // Reached only if the call returned instead of throwing.
                ADD_FAILURE() << c.name << ": expected no adapter";
            } catch (const std::runtime_error& error) {
                EXPECT_NE(std::string(error.what()).find("No graphics adapter qualifies"), std::string::npos) << c.name;
            }
        } else {
            // Shared pointers compare by address, not by content. That is what tells the two
            // entries of the tie apart, since their values are equal.
            EXPECT_EQ(AdapterReader::ChooseAdapter(adapters), adapters[c.expectedIndex]) << c.name;
        }
    }
}

} // namespace
