// The model cache without a device: a failed load is tried again by the next user, and its
// failure is told once however many users meet it.

#include "actors/ModelCache.h"
#include "scene/SceneNode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(ModelCacheTest, ARepeatedFailureIsToldOnceAndLoadedAgainEachTime)
{
    ModelCache cache;
    int loads = 0;
    std::string failure = "MeshComponent: the model \"m.obj\" could not be loaded: bad texture";
    const auto failing = [&] {
        ++loads;
        return ModelLoad{nullptr, failure};
    };

    testing::internal::CaptureStderr();
    for (int user = 0; user < 3; ++user)
        EXPECT_FALSE(cache.Acquire("m.obj", failing));
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loads, 3) << "each user tries the file again";
    EXPECT_EQ(Count(told, failure), 1u) << told;
    EXPECT_EQ(cache.GetUsers("m.obj"), 0u);

    // Another cause is news; so is the old cause after the model loaded once in between.
    failure = "MeshComponent: the model \"m.obj\" could not be loaded: bad mesh";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache.Acquire("m.obj", failing));
    EXPECT_FALSE(cache.Acquire("m.obj", failing));
    told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(told, failure), 1u) << told;

    ASSERT_TRUE(cache.Acquire("m.obj", [] { return ModelLoad{std::make_shared<SceneNode>("root"), {}}; }));
    EXPECT_TRUE(cache.Release("m.obj"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache.Acquire("m.obj", failing));
    told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(told, failure), 1u) << told;
}

} // namespace
