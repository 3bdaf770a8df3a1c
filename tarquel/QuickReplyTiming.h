#pragma once

#include <cstdint>

// Whether a link's reply is worth waiting for awake instead of sleeping: the
// link is driven back to back (each request leaves right after the previous
// reply was handled) and its smoothed round trip is quick (at most 200 us by
// default: a device on a fast network, a slave on this machine). A sleeping
// thread takes longer to wake than such a reply takes to come; anything slower
// (serial lines, remote devices, a scan rate's pause between polls) never
// qualifies. Times are steady-clock nanoseconds, given by the caller.
//
// Whether waiting awake really pays is learnt per link: a wait that ended
// without the reply, or during which the thread lost its core (a machine whose
// cores are all wanted), makes the next exchanges sleep instead, twice as many
// after each further miss; one wait that catches its reply makes every
// exchange worth it again.
class QuickReplyTiming
{
public:
    // A request that leaves within this time of the previous reply counts as
    // back to back.
    static constexpr int64_t kBackToBackNs = 1'000'000;
    static constexpr int64_t kDefaultQuickNs = 200'000;
    // The most exchanges slept through after misses, before trying again.
    static constexpr int kMaxBackoff = 1024;
    // After a lost core, tries that pay off shorten the stretch slept through
    // only once this long has passed without another.
    static constexpr int64_t kContendedNs = 1'000'000'000;
    // A turn of an awake wait takes well under a microsecond; one that took
    // this long means the thread was descheduled (another thread had its
    // core for a time slice, milliseconds), not merely interrupted.
    static constexpr int64_t kLostCoreTurnNs = 500'000;

    // The longest smoothed round trip that still counts as quick, for every
    // link; 0 turns the awake wait off.
    static void SetQuickRoundTripNs(int64_t ns);
    static int64_t Now();

    // How an awake wait ended.
    enum class Wait
    {
        Caught,  // the reply came within it
        Missed,  // its time ran out
        LostCore // a turn took so long that the thread was descheduled
    };
    // Waits awake until turn() says the reply is in or dueBy passes, never
    // yielding: a thread that yields on a machine whose cores are all wanted
    // stays runnable behind the others for a whole time slice, where a
    // sleeping one would be woken when its reply comes.
    template <typename Turn>
    static Wait SpinUntil(int64_t dueBy, Turn&& turn)
    {
        int64_t last = Now();
        for (;;) {
            if (turn())
                return Wait::Caught;
            const int64_t now = Now();
            if (now - last > kLostCoreTurnNs)
                return Wait::LostCore;
            if (now >= dueBy)
                return Wait::Missed;
            last = now;
        }
    }
    // How an awake wait for the exchange that is out ended, and so what the
    // exchanges after it do.
    void AwakeWaitEnded(Wait how);

    void Sent(int64_t now);
    void Replied(int64_t now);
    // While an exchange is out: the time until which its reply is worth
    // waiting for awake; 0 when it is not.
    int64_t DueBy() const;
    // While an exchange is out: it left right after the previous reply.
    bool BackToBack() const { return out_ && backToBack_; }
    // Exchanges still to be slept through after the last miss.
    int SleepsLeft() const { return skip_; }

private:
    // The wait caught its reply (paidOff) or ran out of time.
    void AwakeWaitEnded(bool paidOff);
    // An awake wait during which the thread lost its core: the machine has
    // more work than cores, where a thread that waits awake is descheduled
    // for whole time slices and one that sleeps is woken first. The longest
    // stretch is slept through, with single tries between; once a second has
    // passed without another lost core, each try that pays off halves the
    // stretch after it, back to waiting awake for every exchange.
    void AwakeWaitLostCore();
    // While an exchange is out: the link is driven back to back and answers
    // quickly, whether or not its awake waits are backing off just now.
    bool Quick() const;

    int64_t sentAt_ = 0;
    int64_t repliedAt_ = 0;
    int64_t roundTrip_ = 0; // smoothed send-to-handled time
    bool backToBack_ = false;
    bool out_ = false;
    bool sleepThis_ = false; // this exchange is slept through (backing off)
    int backoff_ = 0;        // exchanges slept through after the last miss
    int skip_ = 0;           // of those, still to come
    bool contended_ = false; // backing off after a lost core: hits shorten the stretch, not end it
    int64_t lostCoreAt_ = 0;
};
