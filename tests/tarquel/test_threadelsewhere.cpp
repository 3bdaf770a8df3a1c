// A thread started elsewhere runs its body, ends up free to run wherever its
// maker may (it is not left pinned away from the maker's core), and still
// starts when the maker may use one core only.
#include "tarquel/ThreadElsewhere.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <sched.h>

namespace {

cpu_set_t OwnMask()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    EXPECT_EQ(pthread_getaffinity_np(pthread_self(), sizeof mask, &mask), 0);
    return mask;
}

// Starts a thread elsewhere from a thread of its own (so that a mask the
// maker sets stays with it) after shaping the maker's mask; true when both
// ran and the started thread's mask, once its body ran, was the maker's.
template <typename ShapeMaker>
bool BodyRunsAsFreeAsItsMaker(ShapeMaker shape)
{
    bool same = false;
    std::thread([&] {
        shape();
        const cpu_set_t maker = OwnMask();
        cpu_set_t inBody;
        CPU_ZERO(&inBody);
        std::atomic<bool> ran{false};
        StartThreadElsewhere([&] {
            inBody = OwnMask();
            ran = true;
        }).join();
        same = ran && CPU_EQUAL(&inBody, &maker);
    }).join();
    return same;
}

TEST(ThreadElsewhere, RunsItsBodyAndIsThenAsFreeAsItsMaker)
{
    EXPECT_TRUE(BodyRunsAsFreeAsItsMaker([] {}));
}

TEST(ThreadElsewhere, StartsWhenTheMakerHasOneCoreOnly)
{
    EXPECT_TRUE(BodyRunsAsFreeAsItsMaker([] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    }));
}

} // namespace
