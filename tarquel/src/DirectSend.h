#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tarquel {

// A request that goes straight onto an idle plain TCP socket from the caller's
// thread, without waking the I/O thread: the bytes leave at once and the I/O
// thread takes the exchange over when the reply (or its timer) wakes it. The
// link owns one and calls it under its own lock.
class DirectSend
{
public:
    using Clock = std::chrono::steady_clock;

    // The socket requests may go out on; -1 for none (not a plain TCP link).
    void Attach(int fd) { fd_ = fd; }
    bool Attached() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // A request went out here and no thread has claimed its reply yet.
    bool Pending() const { return pending_; }
    // Whether the I/O thread is idle with a read pending, as the link last
    // found it; never true without a socket.
    void Allow(bool idle) { ok_ = idle && fd_ >= 0; }

    // Sends the frame when allowed and the link's one timer fires no later than
    // deadline (so that a lost reply still times out). True when every byte
    // left: the exchange is then pending until Take. False otherwise, with
    // *sent the bytes that did leave (a full socket buffer), for the I/O
    // thread to send the rest. Either way a second request waits for Allow.
    bool Try(const uint8_t* frame, size_t length, Clock::time_point deadline, bool timerArmed,
             Clock::time_point timerAt, size_t* sent);
    // On the I/O thread: takes over an exchange that went out here; its
    // deadline in *deadline. False when none is pending.
    bool Take(Clock::time_point* deadline);

private:
    int fd_ = -1;
    bool ok_ = false;
    // Set before the bytes leave, so that a reply always finds it.
    bool pending_ = false;
    Clock::time_point deadline_{};
};

} // namespace tarquel
