#pragma once

#include <QString>

#include <array>
#include <cstdint>

// How often a window's polls really come back. A poll goes out at a tick of
// the scan rate only when the one before is back, and the link waits its
// delay between polls after every exchange on it, so a window with a short
// scan rate, or one of several on a link, polls more slowly than its rate
// says. The window shows the real interval when it falls short.
class PollPace
{
public:
    // A poll of the window came back at nowMs (a steady clock), with the scan
    // rate then in force; a change of rate starts the count again.
    void Reply(int64_t nowMs, int32_t scanRate);
    void Reset();

    // The shortest of the last intervals between replies (one long gap, the
    // window hidden a while, does not count as slow); 0 until there are
    // enough of them.
    int32_t IntervalMs() const;
    // True when the window really polls clearly more slowly than its rate.
    bool FallsShort() const;
    // What the window says then; empty while it keeps its rate.
    QString Note(int32_t pollDelay) const;

    static constexpr int kIntervals = 4;

private:
    std::array<int64_t, kIntervals> intervals{};
    int count = 0;
    int next = 0;
    int64_t last = -1;
    int32_t rate = 0;
};
