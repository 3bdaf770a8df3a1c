/*
 * Turns send and reply times into a waiting deadline; the quick limit is one atomic shared by
 * every object.
 */
#include "link/QuickReplyTiming.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<int64_t> quickRoundTripNs{QuickReplyTiming::kDefaultQuickNs};
} // namespace

void QuickReplyTiming::SetQuickRoundTripNs(int64_t ns)
{
    quickRoundTripNs.store(ns, std::memory_order_relaxed);
}

int64_t QuickReplyTiming::Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void QuickReplyTiming::Sent(int64_t now)
{
    sentAt_ = now;
    backToBack_ = repliedAt_ != 0 && now - repliedAt_ < kBackToBackNs;
    out_ = true;
}

void QuickReplyTiming::Replied(int64_t now)
{
    out_ = false;
    repliedAt_ = now;
    const int64_t roundTrip = now - sentAt_;
    // Zero means no sample yet, so the first is taken whole; 100 us followed by 200 us gives 125
    // us.
    roundTrip_ = roundTrip_ == 0 ? roundTrip : (3 * roundTrip_ + roundTrip) / 4;
}

int64_t QuickReplyTiming::DueBy() const
{
    if (!out_ || !backToBack_ || roundTrip_ == 0 || roundTrip_ > quickRoundTripNs.load(std::memory_order_relaxed))
        return 0;
    // Twice the average leaves slack: sent at 1000 with an average of 100, due by 1200.
    return sentAt_ + 2 * roundTrip_;
}
