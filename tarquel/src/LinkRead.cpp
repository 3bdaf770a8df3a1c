// Reading a plain TCP link's socket: the I/O thread after a readiness wait,
// or the thread that waits for the reply itself (TqTakeReply), both under the
// link's lock; which of them watches the socket; and the I/O thread's awake
// wait for the replies to requests it sent itself; and what is read made
// into the exchange's outcome.
#include "Link.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <asio/error.hpp>
#include <asio/post.hpp>

#include "Checksum.h"
#include "Library.h"
#include "PduCodec.h"

namespace tarquel {

int Link::WatchFd()
{
    std::lock_guard lock(mutex_);
    if (!up_ || closed_ || !direct_.Attached())
        return -1;
    return ::fcntl(direct_.Fd(), F_DUPFD_CLOEXEC, 0);
}

bool Link::AwaitOnIoThread(asio::io_context& io)
{
    const int64_t dueBy = ioWait_.DueBy();
    if (!ioSent_ || dueBy == 0)
        return false;
    unsigned turns = 0;
    const auto how = QuickReplyTiming::SpinUntil(dueBy, [&] {
        if (TakeReply(true) == 1 || !ioSent_)
            return true; // read here, or by a handler run below
        if (++turns % 16 == 0)
            io.poll(); // the other links' work goes on meanwhile
        return false;
    });
    ioWait_.AwakeWaitEnded(how);
    return how == QuickReplyTiming::Wait::Caught;
}

int Link::TakeReply(bool onIoThread)
{
    Announcement told;
    {
        std::lock_guard lock(mutex_);
        // While up_ holds under this lock the socket is open: a drop or a close
        // clears it here before the I/O thread closes the socket.
        if (!up_ || closed_ || !direct_.Pending())
            return 2;
        // A look that takes no lock of the socket's: a thread that asks again
        // and again must not hold up the bytes it waits for on their way in.
        pollfd ready{direct_.Fd(), POLLIN, 0};
        if (::poll(&ready, 1, 0) == 0)
            return 0;
        uint8_t buf[sizeof readBuf_];
        const ssize_t n = ::recv(direct_.Fd(), buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return 0; // nothing yet
        if (n <= 0) {
            AskToWatchLocked(); // the end of the stream or an error: the I/O thread's to meet
            return 2;
        }
        if (!directStarted_) {
            directStarted_ = true;
            accLen_ = 0;
            ResetTraffic();
            Record(tx_, txLen_, 0, directAt_);
        }
        TakeBytes(buf, static_cast<size_t>(n));
        Outcome out;
        bool gap = false;
        if (!Decode(out, &gap))
            return 0; // the rest comes here or wakes the I/O thread, which claims the exchange
        Clock::time_point deadline;
        direct_.Take(&deadline);
        directStarted_ = false;
        told = PublishLocked(out);
        accLen_ = 0;
        readyAt_ = Clock::now() + std::chrono::milliseconds(Library::Instance().PollDelay());
    }
    if (onIoThread && ioSent_) {
        // Before the callback, which may send the next request.
        ioSent_ = false;
        ioWait_.Replied(QuickReplyTiming::Now());
    }
    Announce(told);
    return 1;
}

void Link::StartReading()
{
    // A plain socket is read here, under mutex_, so that a caller's thread
    // may read a reply too (TakeReply); other transports read for us.
    if (!direct_.Attached()) {
        transport_->StartRead(readBuf_, sizeof readBuf_);
        return;
    }
    if (ioWatching_)
        return;
    ioWatching_ = transport_->StartWaitReadable();
    if (!ioWatching_)
        transport_->StartRead(readBuf_, sizeof readBuf_);
}

void Link::OnReadable(const std::error_code& ec)
{
    ioWatching_ = false;
    if (closed_ || state_ == State::Down)
        return;
    if (ec) {
        LinkLost();
        return;
    }
    ReadNow();
}

void Link::ReadNow()
{
    ssize_t n = 0;
    int error = 0;
    bool callerReads = false;
    {
        std::lock_guard lock(mutex_);
        n = ::recv(direct_.Fd(), readBuf_, sizeof readBuf_, MSG_DONTWAIT);
        error = n < 0 ? errno : 0;
        if (n > 0 && state_ == State::Idle)
            AdoptDirectLocked(); // the reply to a request sent from a caller's thread
        callerReads = callerReads_ && state_ == State::Idle;
        watchAsked_ = false;
    }
    if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)) {
        // A caller's thread read what woke us (TakeReply), or nothing came.
        // While the caller reads this link's replies itself, only it is woken
        // for them: we watch again for an exchange of our own, when it gives
        // one up, and at the link's timer.
        if (!callerReads)
            StartReading();
        else if (!ioWatching_ && !writing_)
            transport_->Park(); // not even woken for what comes (a pending wait would be cut off)
        return;
    }
    if (n == 0)
        return OnRead(asio::error::eof, 0);
    if (n < 0)
        return OnRead(std::error_code(error, asio::error::get_system_category()), 0);
    OnRead({}, static_cast<size_t>(n));
}

void Link::EnsureWatching()
{
    if (ioWatching_ || closed_ || state_ == State::Down || !direct_.Attached())
        return;
    StartReading(); // first, so that whatever comes from now on wakes us
    ReadNow();      // then what came while nobody watched
}

void Link::AskToWatchLocked()
{
    if (watchAsked_)
        return;
    watchAsked_ = true;
    auto self = std::static_pointer_cast<Link>(shared_from_this());
    asio::post(io_, Bind([self] { self->EnsureWatching(); }));
}

void Link::SetCallerReads(bool on)
{
    std::lock_guard lock(mutex_);
    callerReads_ = on;
    if (!on && up_ && !closed_)
        AskToWatchLocked();
}

// Bytes just read join the reply that is coming in, and its traffic.
void Link::TakeBytes(const uint8_t* data, size_t n)
{
    Record(data, n, 1);
    if (accLen_ + n > kAcc)
        accLen_ = 0; // a flood of noise: nothing in it can still be our frame
    std::memcpy(acc_ + accLen_, data, n);
    accLen_ += n;
}

void Link::TryDecode()
{
    if (state_ != State::Sending && state_ != State::Receiving)
        return;
    Outcome out;
    bool gap = false;
    if (Decode(out, &gap))
        Finish(out);
    else if (gap)
        ArmGap();
}

bool Link::Decode(Outcome& out, bool* gap)
{
    *gap = false;
    while (accLen_ > 0) {
        if (!expectValid_) {
            *gap = true; // a frame we cannot read ends with line silence
            return false;
        }
        const FrameResult r = framer_->Decode(acc_, accLen_, expect_, pdu_);
        switch (r.kind) {
        case FrameResult::NeedMore: *gap = RtuFraming() && (Serialish() || transparent_); return false;
        case FrameResult::Drop: Consume(r.consumed); break;
        case FrameResult::Error:
            out = Outcome{r.error, plan_.head};
            if (transparent_) {
                out.raw = acc_;
                out.rawLen = accLen_;
            } else if (r.error == TQ_INVALID_SLAVE) {
                out.head.node = r.unit;
            }
            return true;
        case FrameResult::Frame: TakeFrame(r, out); return true;
        }
    }
    return false;
}

void Link::TakeFrame(const FrameResult& r, Outcome& out)
{
    out = Outcome{TQ_OK, plan_.head};
    if (transparent_) {
        if (!MbapFraming()) {
            out.raw = acc_ + r.skipped;
            out.rawLen = r.consumed - r.skipped;
            return;
        }
        // Back in the shape the program built: unit, PDU, CRC.
        rawOut_[0] = r.unit;
        std::memcpy(rawOut_ + 1, pdu_, r.pduLen);
        const uint16_t crc = Checksum::Crc16(rawOut_, r.pduLen + 1);
        rawOut_[r.pduLen + 1] = static_cast<uint8_t>(crc);
        rawOut_[r.pduLen + 2] = static_cast<uint8_t>(crc >> 8);
        out.raw = rawOut_;
        out.rawLen = r.pduLen + 3;
        return;
    }
    out.head = RequestHead{};
    out.rc = PduCodec::Parse(plan_, pdu_, r.pduLen, out.head, words_, out.count);
    out.head.node = r.unit;
    out.words = words_;
}

void Link::Consume(size_t n)
{
    n = std::min(n, accLen_);
    std::memmove(acc_, acc_ + n, accLen_ - n);
    accLen_ -= n;
}

} // namespace tarquel
