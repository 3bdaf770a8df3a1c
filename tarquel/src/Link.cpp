#include "Link.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>

#include <asio/error.hpp>
#include <asio/post.hpp>

#include "AsciiFramer.h"
#include "Library.h"
#include "MbapFramer.h"
#include "RtuFramer.h"
#include "SerialTransport.h"

namespace tarquel {

namespace {

const RtuFramer kRtu;
const AsciiFramer kAscii;
const MbapFramer kMbap;

const Framer* FramerFor(Link::Kind kind, int mode)
{
    if (kind == Link::Kind::Tcp || kind == Link::Kind::Tls)
        return &kMbap;
    return (mode == TQ_MODE_ASCII || mode == TQ_MODE_DANIEL_ASCII) ? static_cast<const Framer*>(&kAscii) : &kRtu;
}

} // namespace

Link::Link(asio::io_context& io, int64_t handle, const Setup& setup)
    : io_(io), handle_(handle), setup_(setup), framer_(FramerFor(setup.kind, setup.mode)), timer_(io)
{
}

Link::~Link() = default;

bool Link::RtuFraming() const
{
    return framer_ == &kRtu;
}

bool Link::MbapFraming() const
{
    return framer_ == &kMbap;
}

std::future<bool> Link::ConnectWaiter()
{
    connectPromise_ = std::make_shared<std::promise<bool>>();
    return connectPromise_->get_future();
}

// ---------------------------------------------------------------- any thread

int Link::Request(const RequestHead& head, const uint16_t* data)
{
    std::lock_guard lock(mutex_);
    if (closed_ || !up_)
        return TQ_NOT_AVAILABLE;
    if (busy_)
        return TQ_OVERRUN;
    size_t len = 0;
    uint8_t pdu[kMaxPdu];
    const bool wide = setup_.mode == TQ_MODE_DANIEL_ASCII || setup_.mode == TQ_MODE_DANIEL_RTU;
    if (int rc = PduCodec::Build(head, data, wide, plan_, pdu, len); rc != TQ_OK)
        return rc;
    ++tid_;
    txLen_ = framer_->Encode(head.node, tid_, pdu, len, tx_);
    expect_ = Expectation{head.node, plan_.wireFunction, tid_, &plan_};
    expectValid_ = true;
    transparent_ = false;
    return Queue();
}

int Link::Transparent(const uint8_t* frame, uint16_t length)
{
    std::lock_guard lock(mutex_);
    if (closed_ || !up_)
        return TQ_NOT_AVAILABLE;
    if (busy_)
        return TQ_OVERRUN;
    if (frame == nullptr || length == 0 || length > 540)
        return TQ_INVALID_LENGTH;
    ++tid_;
    if (framer_ == &kMbap) {
        // The program builds serial frames; the socket wants the PDU under an MBAP header.
        uint8_t raw[kMaxPdu + 3];
        size_t rawLen = 0;
        if (frame[0] == ':') {
            const uint8_t* end = static_cast<const uint8_t*>(std::memchr(frame, '\r', length));
            const size_t chars = (end ? static_cast<size_t>(end - frame) : length) - 1;
            if (chars < 6 || chars / 2 > sizeof raw || !AsciiFramer::FromHex(frame + 1, chars, raw))
                return TQ_CHECKSUM;
            rawLen = chars / 2 - 1; // the LRC goes
        } else {
            if (length < 4 || length - 2u > sizeof raw)
                return TQ_INVALID_LENGTH;
            rawLen = length - 2u; // the CRC goes
            std::memcpy(raw, frame, rawLen);
        }
        if (rawLen < 2 || rawLen - 1 > kMaxPdu)
            return TQ_INVALID_LENGTH;
        txLen_ = kMbap.Encode(raw[0], tid_, raw + 1, rawLen - 1, tx_);
        expect_ = Expectation{raw[0], raw[1], tid_, nullptr};
        expectValid_ = true;
    } else {
        std::memcpy(tx_, frame, length);
        txLen_ = length;
        uint8_t unit = 0, function = 0;
        expectValid_ = framer_->Peek(frame, length, unit, function);
        expect_ = Expectation{unit, function, tid_, nullptr};
    }
    transparent_ = true;
    return Queue();
}

int Link::Queue()
{
    busy_ = true;
    txSkip_ = 0;
    auto self = std::static_pointer_cast<Link>(shared_from_this());
    if (SendDirect()) {
        if (Library::Instance().OnIoThread()) {
            ioSent_ = true;
            ioWait_.Sent(QuickReplyTiming::Now());
            Library::Instance().AwaitOnIoThread(std::move(self));
        }
        return TQ_OK;
    }
    asio::post(io_, Bind([self] { self->Begin(); }));
    return TQ_OK;
}

// Under mutex_. The link is up (a close or drop clears up_ under this lock
// before the socket closes), the I/O thread is idle with a read pending and
// its timer fires no later than our deadline; then the bytes can leave here
// and the I/O thread takes the exchange over when the reply (or the timer)
// wakes it.
bool Link::SendDirect()
{
    if (Library::Instance().PollDelay() != 0)
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(setup_.timeoutMs);
    size_t sent = 0;
    directAt_ = WallMicros();
    if (direct_.Try(tx_, txLen_, deadline, timerArmed_, timerAt_, &sent))
        return true;
    txSkip_ = sent;
    return false;
}

// Under mutex_, on the I/O thread.
bool Link::DirectReady() const
{
    return up_ && direct_.Attached() && !writing_ && state_ == State::Idle && !closed_;
}

void Link::AdoptDirect()
{
    std::lock_guard lock(mutex_);
    AdoptDirectLocked();
}

void Link::AdoptDirectLocked()
{
    Clock::time_point deadline;
    if (!direct_.Take(&deadline))
        return;
    if (!directStarted_) {
        accLen_ = 0;
        ResetTraffic();
        Record(tx_, txLen_, 0, directAt_);
    }
    directStarted_ = false; // what a caller's thread read of the reply stays in acc_
    state_ = State::Receiving;
    responseBy_ = deadline;
}

int Link::Response(RequestHead* head, uint16_t* words, int32_t capacity)
{
    std::lock_guard lock(mutex_);
    if (head)
        *head = resultHead_;
    if (words && capacity > 0)
        std::memcpy(words, resultWords_,
                    sizeof(uint16_t) * std::min<size_t>(resultCount_, static_cast<size_t>(capacity)));
    return resultRc_;
}

int Link::TransparentResponse(int32_t* length, uint8_t* buffer, int32_t capacity)
{
    std::lock_guard lock(mutex_);
    const size_t n = buffer && capacity > 0 ? std::min(resultRawLen_, static_cast<size_t>(capacity)) : 0;
    if (n)
        std::memcpy(buffer, resultRaw_, n);
    if (length)
        *length = static_cast<int32_t>(n);
    return resultRc_;
}

void Link::SetCallback(ModbusCallback callback)
{
    std::lock_guard lock(callbackMutex_);
    if (closed_)
        return;
    callback_ = callback;
    if (callback_ && unannounced_) {
        unannounced_ = false;
        callback_(static_cast<uint32_t>(handle_), unannouncedSeq_, unannouncedTraffic_);
    }
}

void Link::MarkUp()
{
    std::lock_guard lock(mutex_);
    up_ = true;
}

// ---------------------------------------------------------------- I/O thread

void Link::Begin()
{
    if (closed_)
        return;
    if (state_ == State::Down) {
        // Accepted just before the link went down: it ends here, with its callback.
        ResetTraffic();
        FinishCode(TQ_NOT_AVAILABLE);
        return;
    }
    if (state_ != State::Idle)
        return;
    state_ = State::Pausing;
    if (writing_) {
        deferredSend_ = true;
        return;
    }
    auto wait = std::chrono::duration_cast<std::chrono::microseconds>(readyAt_ - Clock::now());
    if (Serialish() && framer_ == &kRtu) {
        // The line must be silent for 3.5 characters before a new frame.
        const auto gap = lastActivity_ + GapTime() - Clock::now();
        wait = std::max(wait, std::chrono::duration_cast<std::chrono::microseconds>(gap));
    }
    if (wait.count() <= 0)
        return Send();
    pauseUntil_ = Clock::now() + wait;
    Schedule();
}

std::chrono::microseconds Link::GapTime() const
{
    // A pty carries no line that must fall silent between frames.
    if (!transport_ || !transport_->HasLine())
        return std::chrono::microseconds(0);
    // 3.5 characters; above 19200 baud the usual fixed 1.75 ms.
    const double charUs = transport_->CharMicros();
    return std::chrono::microseconds(static_cast<long>(std::max(3.5 * charUs, 1750.0)));
}

void Link::Send()
{
    accLen_ = 0;
    ResetTraffic();
    Record(tx_, txLen_, 0);
    state_ = State::Sending;
    writing_ = true;
    pauseUntil_ = kNever;
    ArmDeadline(setup_.timeoutMs);
    const size_t skip = std::min(txSkip_, txLen_);
    transport_->StartWrite(tx_ + skip, txLen_ - skip);
    if (direct_.Attached())
        StartReading(); // our own exchange: we read its reply (other transports always read)
}

void Link::OnWritten(const std::error_code& ec, size_t)
{
    writing_ = false;
    lastActivity_ = Clock::now();
    if (closed_)
        return;
    if (state_ == State::Dialing)
        return;
    if (state_ != State::Sending) {
        // The exchange ended while its bytes were still going out.
        if (deferredSend_ && state_ == State::Pausing) {
            deferredSend_ = false;
            state_ = State::Idle;
            Begin();
        } else if (state_ == State::Idle) {
            std::lock_guard lock(mutex_);
            direct_.Allow(DirectReady());
        }
        return;
    }
    if (ec) {
        if (ec == asio::error::timed_out)
            FinishCode(TQ_TIMEOUT);
        else
            LinkLost(); // ends the exchange with 269
        return;
    }
    state_ = State::Receiving;
    // A slow line (or a wait for DSR/CTS) may take long to send: the slave's
    // time starts when the request has left. A socket takes it at once.
    if (Serialish())
        ArmDeadline(setup_.timeoutMs);
    if (Serialish() && !transparent_ && plan_.head.node == 0 && plan_.wireFunction >= 5) {
        // Broadcast: nobody answers a write to unit 0.
        FinishCode(TQ_OK);
        return;
    }
    TryDecode();
}

void Link::OnRead(const std::error_code& ec, size_t n)
{
    if (closed_ || state_ == State::Down)
        return;
    if (ec) {
        LinkLost();
        return;
    }
    lastActivity_ = Clock::now();
    if (state_ == State::Idle && direct_.Attached())
        AdoptDirect(); // the reply to a request sent from the caller's thread
    if (state_ == State::Dialing) {
        DialRead(n);
    } else if (setup_.kind == Kind::Modem && dialer_.WatchConnected(readBuf_, n) == HayesDialer::Outcome::CarrierLost) {
        // The modem says the far end hung up, between polls or in place of a
        // reply: the call is over either way (ends the exchange with 269).
        if (state_ == State::Sending || state_ == State::Receiving)
            Record(readBuf_, n, 1);
        Library::Instance().SetCallState(dialer_.State());
        LinkLost();
        return;
    } else if (state_ == State::Sending || state_ == State::Receiving) {
        TakeBytes(readBuf_, n);
        TryDecode();
    }
    if (!closed_ && state_ != State::Down)
        StartReading();
}

void Link::FinishCode(int rc)
{
    Finish(Outcome{rc, plan_.head});
}

void Link::FinishRaw(int rc)
{
    Outcome out{rc, plan_.head};
    out.raw = acc_;
    out.rawLen = accLen_;
    Finish(out);
}

void Link::Finish(const Outcome& out)
{
    pauseUntil_ = responseBy_ = silenceBy_ = kNever; // the timer may fire once more and find nothing
    if (state_ != State::Down)
        state_ = State::Idle;
    Announcement told;
    {
        std::lock_guard lock(mutex_);
        told = PublishLocked(out);
    }
    accLen_ = 0; // whatever follows the answer is garbage
    readyAt_ = Clock::now() + std::chrono::milliseconds(Library::Instance().PollDelay());
    if (ioSent_) {
        ioSent_ = false;
        ioWait_.Replied(QuickReplyTiming::Now());
    }
    Announce(told);
}

Link::Announcement Link::PublishLocked(const Outcome& out)
{
    const size_t words = out.words ? std::min<size_t>(out.count, kWords) : 0;
    resultRc_ = out.rc;
    resultHead_ = out.head;
    resultCount_ = static_cast<uint16_t>(words);
    if (words)
        std::memcpy(resultWords_, out.words, words * sizeof(uint16_t));
    resultRawLen_ = out.raw ? std::min(out.rawLen, kRaw) : 0;
    if (resultRawLen_)
        std::memcpy(resultRaw_, out.raw, resultRawLen_);
    std::memcpy(debugLast_, debugCur_, debugCurLen_ * sizeof(uint16_t));
    debugLastLen_ = debugCurLen_;
    std::memcpy(marksLast_, marksCur_, marksCurLen_ * sizeof(int64_t));
    marksLastLen_ = marksCurLen_;
    busy_ = false;
    direct_.Allow(DirectReady());
    return Announcement{++sequence_, static_cast<int32_t>(debugCurLen_)};
}

void Link::Announce(const Announcement& a)
{
    std::lock_guard lock(callbackMutex_);
    if (closed_)
        return;
    if (callback_) {
        callback_(static_cast<uint32_t>(handle_), a.sequence, a.traffic);
    } else {
        unannounced_ = true;
        unannouncedSeq_ = a.sequence;
        unannouncedTraffic_ = a.traffic;
    }
}

void Link::ArmDeadline(int ms)
{
    responseBy_ = Clock::now() + std::chrono::milliseconds(ms);
    Schedule();
}

void Link::Schedule()
{
    if (closed_ || state_ == State::Down)
        return;
    const Clock::time_point next = std::min({pauseUntil_, responseBy_, silenceBy_});
    if (next == kNever || (timerArmed_ && timerAt_ <= next))
        return;
    const uint64_t seq = ++timerSeq_;
    timer_.expires_at(next); // drops a later wait; its handler sees an old seq
    {
        std::lock_guard lock(mutex_);
        timerArmed_ = true;
        timerAt_ = next;
    }
    auto self = std::static_pointer_cast<Link>(shared_from_this());
    timer_.async_wait(Bind([self, seq](const std::error_code& ec) { self->OnTimer(ec, seq); }));
}

void Link::OnTimer(const std::error_code& ec, uint64_t seq)
{
    if (ec || seq != timerSeq_)
        return;
    {
        std::lock_guard lock(mutex_);
        timerArmed_ = false;
        if (state_ == State::Idle)
            AdoptDirectLocked(); // its deadline may be the one due
    }
    if (closed_ || state_ == State::Down)
        return;
    // A caller that reads its replies itself may have stopped: what it left
    // is read now, and we watch the socket again until it takes over anew.
    EnsureWatching();
    if (closed_ || state_ == State::Down)
        return;
    const auto now = Clock::now();
    if (state_ == State::Dialing) {
        if (responseBy_ <= now) {
            responseBy_ = kNever;
            dialer_.SetState("No Answer");
            Library::Instance().SetCallState(dialer_.State());
            LinkLost();
            return;
        }
    } else if (state_ == State::Pausing && pauseUntil_ <= now) {
        pauseUntil_ = kNever;
        Send();
    } else if (ExchangeActive() && responseBy_ <= now) {
        responseBy_ = kNever;
        OnDeadline();
    } else if (ExchangeActive() && silenceBy_ <= now) {
        silenceBy_ = kNever;
        OnGap();
    }
    Schedule();
}

void Link::OnDeadline()
{
    if (!ExchangeActive())
        return;
    if (transparent_ && accLen_ > 0)
        return FinishRaw(TQ_OK);
    FinishCode(TQ_TIMEOUT);
}

void Link::ArmGap()
{
    const double charUs = transport_->CharMicros();
    // Inside a frame a USB adapter or a pty may pause longer than the 1.5
    // characters of the standard; a frame is broken only after a clear pause.
    const auto wait = charUs > 0 ? std::chrono::microseconds(static_cast<long>(std::max(4 * charUs, 40000.0)))
                                 : std::chrono::microseconds(200000);
    silenceBy_ = Clock::now() + wait;
    Schedule();
}

void Link::OnGap()
{
    if (!ExchangeActive() || accLen_ == 0)
        return;
    if (transparent_)
        return FinishRaw(TQ_OK);
    FinishCode(TQ_CHECKSUM); // the frame broke off
}

void Link::LinkLost()
{
    if (state_ == State::Down)
        return;
    {
        // First: a request started from the callback below (or from a thread it
        // wakes) is refused with 269 instead of being taken by a dying link.
        std::lock_guard lock(mutex_);
        up_ = false;
        direct_.Allow(false);
        if (state_ == State::Idle)
            AdoptDirectLocked(); // a request sent from the caller's thread ends here too
    }
    if (ExchangeActive())
        FinishCode(TQ_NOT_AVAILABLE);
    const bool wasDialing = state_ == State::Dialing;
    state_ = State::Down;
    pauseUntil_ = responseBy_ = silenceBy_ = kNever;
    timer_.cancel();
    if (transport_)
        transport_->Close();
    if (closed_)
        return;
    if (setup_.kind == Kind::Modem) {
        if (!wasDialing && dialer_.State() == "Connected")
            Library::Instance().SetCallState("No Carrier");
        // A call that never connected has no connection that would close it:
        // it is over, and its handle goes before anyone hears of it
        // (GetCallState keeps the why).
        if (wasDialing)
            Library::Instance().Forget(handle_);
        Notify(TQ_EVENT_CALL_FAILED);
    } else if (setup_.kind != Kind::Serial) {
        Notify(TQ_EVENT_LINK_DOWN);
    }
    // The handle stays known (every request gets 269) so that the result and
    // traffic of the exchange the drop ended can still be read; CloseConnection
    // frees it.
}

void Link::Notify(int64_t event)
{
    if (!closed_)
        Library::Instance().Notify(setup_.target, setup_.message, event, handle_);
}

} // namespace tarquel
