// When a reply is worth waiting for awake: back-to-back and quick links only.
#include "tarquel/QuickReplyTiming.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr int64_t us = 1000;

// One exchange: the gap between the previous reply and this send, and the
// round trip of this exchange.
struct Exchange
{
    int64_t gap;
    int64_t roundTrip;
};

// Runs the exchanges and gives DueBy (relative to the send) while the last one is out.
int64_t DueAfter(const std::vector<Exchange>& exchanges)
{
    QuickReplyTiming t;
    int64_t now = 1'000'000'000;
    int64_t due = 0;
    for (size_t i = 0; i < exchanges.size(); ++i) {
        now += exchanges[i].gap;
        t.Sent(now);
        due = t.DueBy();
        due = due == 0 ? 0 : due - now;
        if (i + 1 < exchanges.size()) {
            now += exchanges[i].roundTrip;
            t.Replied(now);
        }
    }
    return due;
}

TEST(QuickReplyTiming, OnlyQuickBackToBackLinksAreWaitedForAwake)
{
    struct Case
    {
        const char* what;
        std::vector<Exchange> exchanges;
        int64_t due; // after the send of the last exchange, 0 = sleep
    };
    const Case cases[] = {
        {"the first exchange: nothing known yet", {{0, 0}}, 0},
        {"quick and back to back", {{0, 100 * us}, {10 * us, 0}}, 200 * us},
        {"smoothed over exchanges", {{0, 100 * us}, {10 * us, 180 * us}, {10 * us, 0}}, 2 * ((3 * 100 + 180) / 4) * us},
        {"quick but after a pause (a scan rate)", {{0, 100 * us}, {50'000 * us, 0}}, 0},
        {"back to back at the edge of 1 ms", {{0, 100 * us}, {QuickReplyTiming::kBackToBackNs, 0}}, 0},
        {"back to back but slow (a serial line)", {{0, 20'000 * us}, {10 * us, 0}}, 0},
        {"at the quick limit", {{0, 200 * us}, {10 * us, 0}}, 400 * us},
        {"just beyond the quick limit", {{0, 201 * us}, {10 * us, 0}}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DueAfter(c.exchanges), c.due) << c.what;
}

TEST(QuickReplyTiming, NothingIsDueOnceTheReplyIsInOrWhenSwitchedOff)
{
    QuickReplyTiming t;
    t.Sent(1000);
    t.Replied(1000 + 100 * us);
    t.Sent(1000 + 110 * us);
    EXPECT_GT(t.DueBy(), 0);
    QuickReplyTiming::SetQuickRoundTripNs(0);
    EXPECT_EQ(t.DueBy(), 0);
    QuickReplyTiming::SetQuickRoundTripNs(QuickReplyTiming::kDefaultQuickNs);
    t.Replied(1000 + 210 * us);
    EXPECT_EQ(t.DueBy(), 0);
}

// A wait that missed its reply (or lost its core) sends the next exchanges to
// sleep, twice as many after each further miss up to a limit; one that caught
// its reply lets every exchange wait awake again.
TEST(QuickReplyTiming, AfterAMissTheNextExchangesSleepBackingOff)
{
    QuickReplyTiming t;
    int64_t now = 1'000'000'000;
    // One quick back-to-back exchange; returns whether its reply was due awake.
    const auto exchange = [&](std::optional<bool> wait) {
        now += 10 * us;
        t.Sent(now);
        const bool due = t.DueBy() > 0;
        if (due && wait)
            t.AwakeWaitEnded(*wait ? QuickReplyTiming::Wait::Caught : QuickReplyTiming::Wait::Missed);
        if (wait && !*wait) {
            EXPECT_EQ(t.DueBy(), 0) << "the rest of a missed exchange is slept through";
        }
        now += 100 * us;
        t.Replied(now);
        return due;
    };
    exchange(std::nullopt);
    ASSERT_TRUE(exchange(true));
    // Misses in a row: 1, 2, 4, 8 exchanges slept through before the next try.
    for (int expected : {1, 2, 4, 8}) {
        ASSERT_TRUE(exchange(false));
        EXPECT_EQ(t.SleepsLeft(), expected);
        for (int i = 0; i < expected; ++i)
            EXPECT_FALSE(exchange(true)) << "sleep " << i << " of " << expected;
    }
    // A try that pays off: every exchange is waited for awake again.
    ASSERT_TRUE(exchange(true));
    EXPECT_EQ(t.SleepsLeft(), 0);
    ASSERT_TRUE(exchange(false));
    EXPECT_EQ(t.SleepsLeft(), 1) << "the backoff starts over after a hit";
    // However many misses, the link is tried again within the limit.
    for (int i = 0; i < 40; ++i)
        t.AwakeWaitEnded(QuickReplyTiming::Wait::Missed);
    EXPECT_EQ(t.SleepsLeft(), QuickReplyTiming::kMaxBackoff);
}

TEST(QuickReplyTiming, AfterALostCoreTheLongestStretchIsSleptAndLaterHitsOnlyShortenIt)
{
    QuickReplyTiming t;
    int64_t now = 1'000'000'000;
    const auto exchange = [&](bool lostCore) {
        now += 10 * us;
        t.Sent(now);
        const bool due = t.DueBy() > 0;
        if (due) {
            t.AwakeWaitEnded(lostCore ? QuickReplyTiming::Wait::LostCore : QuickReplyTiming::Wait::Caught);
        }
        now += 100 * us;
        t.Replied(now);
        return due;
    };
    exchange(false);
    ASSERT_TRUE(exchange(false));
    ASSERT_TRUE(exchange(true));
    EXPECT_EQ(t.SleepsLeft(), QuickReplyTiming::kMaxBackoff);
    // Within a second of the lost core, a try that pays off leaves the stretch as it is.
    while (t.SleepsLeft() > 0)
        ASSERT_FALSE(exchange(false));
    ASSERT_TRUE(exchange(false));
    EXPECT_EQ(t.SleepsLeft(), QuickReplyTiming::kMaxBackoff);
    now += QuickReplyTiming::kContendedNs;
    // Then each try that pays off halves the stretch slept through after it.
    for (int stretch = QuickReplyTiming::kMaxBackoff / 2; stretch >= 1; stretch /= 2) {
        while (t.SleepsLeft() > 0)
            ASSERT_FALSE(exchange(false));
        ASSERT_TRUE(exchange(false));
        EXPECT_EQ(t.SleepsLeft(), stretch);
    }
    while (t.SleepsLeft() > 0)
        ASSERT_FALSE(exchange(false));
    ASSERT_TRUE(exchange(false));
    EXPECT_EQ(t.SleepsLeft(), 0);
    EXPECT_TRUE(exchange(false)) << "every exchange is waited for awake again";
    // A lost core in the middle of that starts the longest stretch again.
    EXPECT_TRUE(exchange(true));
    EXPECT_EQ(t.SleepsLeft(), QuickReplyTiming::kMaxBackoff);
}

} // namespace
