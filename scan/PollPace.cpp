/*
 * Keeps the latest intervals between replies in a small ring and judges the real poll rate by the
 * shortest of them.
 */
#include "scan/PollPace.h"

#include <algorithm>

void PollPace::Reply(int64_t nowMs, int32_t scanRate)
{
    if (scanRate != rate) {
        // Reset also forgets the last time, so the first reply after a change only starts the
        // clock and the fifth fills the ring.
        Reset();
        rate = scanRate;
    }
    if (last >= 0 && nowMs >= last) {
        intervals[static_cast<size_t>(next)] = nowMs - last;
        next = (next + 1) % kIntervals;
        count = std::min(count + 1, kIntervals);
    }
    last = nowMs;
}

void PollPace::Reset()
{
    intervals.fill(0);
    count = 0;
    next = 0;
    last = -1;
}

int32_t PollPace::IntervalMs() const
{
    if (count < kIntervals)
        return 0;
    return static_cast<int32_t>(*std::min_element(intervals.begin(), intervals.end()));
}

bool PollPace::FallsShort() const
{
    const int32_t interval = IntervalMs();
    // A timer tick late by a few milliseconds is no slower poll.
    return rate > 0 && interval > rate + std::max(rate / 4, 30);
}

QString PollPace::Note(int32_t pollDelay) const
{
    if (!FallsShort())
        return {};
    const QString shown = QStringLiteral("Polls every %1 ms, not %2").arg(IntervalMs()).arg(rate);
    return pollDelay > 0 ? shown + QStringLiteral(": the link waits %1 ms between polls").arg(pollDelay) : shown;
}
