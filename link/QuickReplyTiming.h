#pragma once

#include <cstdint>

// Whether a link's reply is worth waiting for awake instead of sleeping: the
// link is driven back to back (each request leaves right after the previous
// reply was handled) and its smoothed round trip is quick (at most 200 us by
// default: a device on a fast network, a slave on this machine). A sleeping
// thread takes longer to wake than such a reply takes to come; anything slower
// (serial lines, remote devices, a scan rate's pause between polls) never
// qualifies. Times are steady-clock nanoseconds, given by the caller.
class QuickReplyTiming
{
public:
    // A request that leaves within this time of the previous reply counts as
    // back to back.
    static constexpr int64_t kBackToBackNs = 1'000'000;
    static constexpr int64_t kDefaultQuickNs = 200'000;

    // The longest smoothed round trip that still counts as quick, for every
    // link; 0 turns the awake wait off.
    static void SetQuickRoundTripNs(int64_t ns);
    static int64_t Now();

    void Sent(int64_t now);
    void Replied(int64_t now);
    // While an exchange is out: the time until which its reply is worth
    // waiting for awake; 0 when it is not.
    int64_t DueBy() const;

private:
    int64_t sentAt_ = 0;
    int64_t repliedAt_ = 0;
    int64_t roundTrip_ = 0; // smoothed send-to-handled time
    bool backToBack_ = false;
    bool out_ = false;
};
