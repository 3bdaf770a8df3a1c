#include "QuickReplyTiming.h"

#include <algorithm>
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
    sleepThis_ = skip_ > 0;
    if (sleepThis_)
        --skip_;
}

void QuickReplyTiming::Replied(int64_t now)
{
    out_ = false;
    repliedAt_ = now;
    const int64_t roundTrip = now - sentAt_;
    roundTrip_ = roundTrip_ == 0 ? roundTrip : (3 * roundTrip_ + roundTrip) / 4;
}

bool QuickReplyTiming::Quick() const
{
    return out_ && backToBack_ && roundTrip_ != 0 && roundTrip_ <= quickRoundTripNs.load(std::memory_order_relaxed);
}

int64_t QuickReplyTiming::DueBy() const
{
    if (sleepThis_ || !Quick())
        return 0;
    return sentAt_ + 2 * roundTrip_;
}

void QuickReplyTiming::AwakeWaitEnded(bool paidOff)
{
    if (paidOff && contended_) {
        if (sentAt_ - lostCoreAt_ < kContendedNs) {
            skip_ = backoff_; // the core was lost lately: the machine is still busy
            return;
        }
        backoff_ /= 2;
        skip_ = backoff_;
        contended_ = backoff_ > 0;
        return;
    }
    if (paidOff) {
        backoff_ = 0;
        skip_ = 0;
        return;
    }
    backoff_ = backoff_ == 0 ? 1 : std::min(2 * backoff_, kMaxBackoff);
    skip_ = backoff_;
    // The rest of this exchange is waited for asleep too.
    sleepThis_ = true;
}

void QuickReplyTiming::AwakeWaitEnded(Wait how)
{
    if (how == Wait::LostCore)
        AwakeWaitLostCore();
    else
        AwakeWaitEnded(how == Wait::Caught);
}

void QuickReplyTiming::AwakeWaitLostCore()
{
    contended_ = true;
    lostCoreAt_ = sentAt_;
    backoff_ = kMaxBackoff;
    skip_ = backoff_;
    sleepThis_ = true;
}
