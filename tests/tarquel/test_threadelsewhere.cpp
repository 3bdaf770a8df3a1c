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

// Runs in a thread of its own, so that a mask it sets stays with it.
template <typename Body>
void InAThread(Body body)
{
    std::thread(body).join();
}

TEST(ThreadElsewhere, RunsItsBodyAndIsThenAsFreeAsItsMaker)
{
    InAThread([] {
        const cpu_set_t maker = OwnMask();
        cpu_set_t inBody;
        std::atomic<bool> ran{false};
        std::thread t = StartThreadElsewhere([&] {
            inBody = OwnMask();
            ran = true;
        });
        t.join();
        ASSERT_TRUE(ran);
        EXPECT_TRUE(CPU_EQUAL(&inBody, &maker));
    });
}

TEST(ThreadElsewhere, StartsWhenTheMakerHasOneCoreOnly)
{
    InAThread([] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
        cpu_set_t inBody;
        std::atomic<bool> ran{false};
        std::thread t = StartThreadElsewhere([&] {
            inBody = OwnMask();
            ran = true;
        });
        t.join();
        ASSERT_TRUE(ran);
        EXPECT_TRUE(CPU_EQUAL(&inBody, &one));
    });
}

} // namespace
