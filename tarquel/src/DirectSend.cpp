#include "DirectSend.h"

#include <sys/socket.h>

namespace tarquel {

bool DirectSend::Try(const uint8_t* frame, size_t length, Clock::time_point deadline, bool timerArmed,
                     Clock::time_point timerAt, size_t* sent)
{
    *sent = 0;
    if (!ok_ || !timerArmed || timerAt > deadline)
        return false;
    ok_ = false;
    pending_ = true;
    deadline_ = deadline;
    const ssize_t n = ::send(fd_, frame, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n == static_cast<ssize_t>(length))
        return true;
    // Full socket buffer or a failing link: the I/O thread sends the rest and
    // meets the error the usual way.
    pending_ = false;
    *sent = n > 0 ? static_cast<size_t>(n) : 0;
    return false;
}

bool DirectSend::Take(Clock::time_point* deadline)
{
    if (!pending_)
        return false;
    pending_ = false;
    *deadline = deadline_;
    return true;
}

} // namespace tarquel
