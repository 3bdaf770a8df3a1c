/*
 * Runs one link of the simulator, over TCP, TLS or a serial descriptor, as a chain of Asio
 * callbacks. Received bytes pass the optional Telnet and modem stages into in_, Pump cuts frames
 * from it, and Process has the responder answer each accepted request and builds the outgoing
 * bytes in out_. One request is in progress at a time: busy_ stops Pump until FinishReply, which
 * then resumes both framing and reading. Handlers hold a shared pointer to the session, so it must
 * be owned by one before Start.
 */
#pragma once
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include "AsciiFramer.h"
#include "Frame.h"
#include "MbapFramer.h"
#include "ModemEmulator.h"
#include "RtuFramer.h"
#include "SimContext.h"
#include "TelnetFilter.h"

namespace kvsim {

struct LinkSetup
{
    // Selects the framer in Scan and Wrap. It also decides whether unit 0 is a broadcast (not for
    // Mbap) and whether line silence ends a frame (Rtu alone).
    Framing framing = Framing::Mbap;
    bool telnet = false; // Telnet commands and escaping on the byte stream
    bool modem = false;  // AT command mode before the Modbus frames
    bool socket = true;  // drop/reset close the link; on a serial line they act as no reply
    std::string name;
};

// A linger time of zero makes close abort the connection with a TCP reset and discard unsent data;
// otherwise shutdown ends it in the normal way. Errors are ignored because the peer may already be
// gone.
inline void CloseStream(asio::ip::tcp::socket& s, bool reset)
{
    asio::error_code ec;
    if (reset)
        s.set_option(asio::socket_base::linger(true, 0), ec);
    else
        s.shutdown(asio::socket_base::shutdown_both, ec);
    s.close(ec);
}
// Closes the TCP layer directly, without a TLS closing handshake.
inline void CloseStream(asio::ssl::stream<asio::ip::tcp::socket>& s, bool reset)
{
    CloseStream(s.next_layer(), reset);
}
// A descriptor has no counterpart to a TCP reset, so the flag has no effect.
inline void CloseStream(asio::posix::stream_descriptor& s, bool)
{
    asio::error_code ec;
    s.close(ec);
}

// One slave link: reads requests, answers them one at a time (a delayed or
// trickled reply holds back the next request, as a real device would), and
// applies the faults drawn for each request. All buffers are fixed, so a
// request costs no allocation; Asio recycles the small handler memory.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>>
{
public:
    // The timers take their executor from stream_, not from the moved-from parameter; this works
    // because stream_ is declared, and so initialised, first.
    Session(Stream stream, SimContext& ctx, LinkSetup setup)
        : stream_(std::move(stream)), ctx_(ctx), setup_(std::move(setup)), replyTimer_(stream_.get_executor()),
          silenceTimer_(stream_.get_executor()), retryTimer_(stream_.get_executor())
    {
    }

    // Counts the link as open, which Close undoes, so call it once and before Close. On TLS the
    // first read waits for the handshake.
    void Start()
    {
        ++ctx_.linksOpen;
        ++ctx_.linksOpened;
        ctx_.Log("link up: " + setup_.name);
        if constexpr (std::is_same_v<Stream, asio::ssl::stream<asio::ip::tcp::socket>>) {
            stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](auto ec) {
                if (ec) {
                    self->ctx_.Log("TLS handshake failed on " + self->setup_.name + ": " + ec.message());
                    self->Close(false);
                    return;
                }
                self->Read();
            });
        } else {
            Read();
        }
    }

    // Later calls do nothing, so linksOpen drops once per link. Cancelling does not recall a
    // handler that is already queued, which is why the handlers test closed_ themselves.
    void Close(bool reset)
    {
        if (closed_)
            return;
        closed_ = true;
        replyTimer_.cancel();
        silenceTimer_.cancel();
        retryTimer_.cancel();
        CloseStream(stream_, reset);
        --ctx_.linksOpen;
        ctx_.Log("link closed: " + setup_.name);
    }

private:
    using Ms = std::chrono::milliseconds;

    // Reads land in rx_ and are appended to in_ on completion, because in_
    // shifts (Consume) while a read is in flight.
    void Read()
    {
        // Several paths call Read after their work, so this check keeps a single read in flight on
        // rx_.
        if (reading_ || closed_)
            return;
        // A read may bring 1024 bytes, so that much must be free: reading pauses once in_ holds
        // more than 3072. While a reply is pending the bytes may be valid requests and are kept,
        // which also slows the sender down.
        if (in_.size() - inLen_ < rx_.size()) {
            if (busy_)
                return; // resumes when the current reply is out
            inLen_ = 0; // a buffer nobody could frame is noise
        }
        reading_ = true;
        stream_.async_read_some(
            asio::buffer(rx_),
            [self = this->shared_from_this()](const asio::error_code& ec, std::size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(const asio::error_code& ec, std::size_t n)
    {
        reading_ = false;
        if (closed_)
            return;
        if (ec) {
            // A socket error ends the link. On a serial line only a cancelled operation does.
            if (setup_.socket || ec == asio::error::operation_aborted) {
                Close(false);
                return;
            }
            // A pty whose other side is gone: try again later, it may come back.
            retryTimer_.expires_after(Ms(200));
            retryTimer_.async_wait([self = this->shared_from_this()](const asio::error_code& e) {
                if (!e)
                    self->Read();
            });
            return;
        }
        std::uint8_t* fresh = rx_.data();
        // Telnet commands are taken out first, so the modem and the framers see plain data. The
        // filter works in place and returns the new length.
        if (setup_.telnet) {
            TelnetFilter::Answer answer;
            n = telnet_.Filter(fresh, n, answer);
            Emit(answer.bytes, answer.size);
        }
        if (setup_.modem)
            n = ModemInput(fresh, n);
        n = std::min(n, in_.size() - inLen_);
        std::memcpy(in_.data() + inLen_, fresh, n);
        inLen_ += n;
        // Framing runs before the next read so that finished requests free their space in in_.
        Pump();
        Read();
    }

    // Command-mode bytes go to the modem; returns how many Modbus bytes are left at data.
    std::size_t ModemInput(std::uint8_t* data, std::size_t n)
    {
        std::string reply;
        if (modem_.Online()) {
            // The escape is looked for in one received chunk. It also discards a partly received
            // frame, since the data connection is suspended.
            if (!ModemEmulator::IsEscape(data, n))
                return n;
            modem_.Escape(reply);
            inLen_ = 0;
            EmitText(reply);
            return 0;
        }
        // If this input brings the modem online, the bytes after the command already belong to
        // Modbus and are moved to the front. While it stays offline nothing is passed on.
        const std::size_t used = modem_.Feed(data, n, ctx_.modemAnswer, reply);
        EmitText(reply);
        if (!modem_.Online())
            return 0;
        std::memmove(data, data + used, n - used);
        return n - used;
    }

    // The result may point into in_ or scratch_, so it is valid only until either buffer changes.
    ScanOutcome Scan()
    {
        switch (setup_.framing) {
        case Framing::Mbap: return MbapFramer::Scan(in_.data(), inLen_);
        case Framing::Rtu: return RtuFramer::Scan(in_.data(), inLen_, ctx_.tables);
        case Framing::Ascii: return AsciiFramer::Scan(in_.data(), inLen_, scratch_.data());
        }
        return {};
    }

    // Handles requests that arrived back to back. It stops when one starts a reply, and
    // FinishReply calls it again for the rest.
    void Pump()
    {
        while (!busy_ && !closed_ && inLen_ > 0) {
            const ScanOutcome found = Scan();
            if (found.kind == ScanOutcome::NeedMore) {
                ArmSilence();
                return;
            }
            if (found.kind == ScanOutcome::Broken) {
                ctx_.Log("bad MBAP header on " + setup_.name + ", closing");
                Close(false);
                return;
            }
            Take(found);
        }
    }

    // The PDU is copied out first because Consume moves the bytes it may point to. Skipped bytes
    // and PDUs that are empty or longer than kMaxPdu are consumed without an answer.
    void Take(const ScanOutcome& found)
    {
        const bool usable =
            found.kind == ScanOutcome::Request && found.pduSize >= 1 && found.pduSize <= PduHandler::kMaxPdu;
        if (usable)
            std::memcpy(request_.data(), found.pdu, found.pduSize);
        Consume(found.consumed);
        if (usable)
            Process(found.unit, found.tid, found.pduSize);
    }

    void Consume(std::size_t n)
    {
        n = std::min(n, inLen_);
        std::memmove(in_.data(), in_.data() + n, inLen_ - n);
        inLen_ -= n;
    }

    // RTU: bytes that no known frame length explains wait for line silence.
    void ArmSilence()
    {
        if (setup_.framing != Framing::Rtu)
            return;
        // Each new arming restarts the wait. An older handler that was already queued still runs
        // without an error, and the generation number lets it see that it is out of date.
        const unsigned generation = ++silenceGeneration_;
        silenceTimer_.expires_after(Ms(ctx_.silenceMs));
        silenceTimer_.async_wait([self = this->shared_from_this(), generation](const asio::error_code& ec) {
            if (ec || self->closed_ || self->busy_ || generation != self->silenceGeneration_)
                return;
            // Flush consumes at least one byte per round when it finds no frame, so the loop ends.
            // It also stops once a request starts a reply; the remaining bytes wait for
            // FinishReply.
            while (self->inLen_ > 0 && !self->busy_ && !self->closed_) {
                self->Take(RtuFramer::Flush(self->in_.data(), self->inLen_, self->ctx_.tables));
            }
            self->Pump();
            self->Read();
        });
    }

    // Runs one request and starts its reply. Requests for other units are counted but draw no
    // fault. It is called only while busy_ is false, so faults_ and reply_ are not replaced under
    // a reply still going out.
    void Process(std::uint8_t unit, std::uint16_t tid, std::size_t pduSize)
    {
        ++ctx_.requests;
        const bool broadcast = setup_.framing != Framing::Mbap && unit == 0;
        if (!broadcast && !ctx_.AcceptsUnit(unit))
            return;
        faults_ = ctx_.faults.Draw();
        // Comes before the responder, so a dropped request leaves the tables unchanged. With
        // NoReply or a broadcast, tested after it, a write still takes effect.
        if (faults_.Has(FaultKind::Drop) || faults_.Has(FaultKind::Reset)) {
            DropLink(faults_.Has(FaultKind::Reset));
            return;
        }
        const std::size_t replySize = ctx_.responder.Respond(request_.data(), pduSize, faults_, reply_.data());
        if (broadcast || faults_.Has(FaultKind::NoReply))
            return;
        // Set before any delay, so no further request is processed during the wait. The frame is
        // built now and holds the values from the time of the request.
        busy_ = true;
        BuildFrame(unit, tid, replySize);
        int delay = 0;
        if (faults_.Has(FaultKind::Delay))
            delay = faults_.Value(FaultKind::Delay);
        // The longer wait counts: Delay 300 with Late 1000 gives 1000 ms, not 1300.
        if (faults_.Has(FaultKind::Late))
            delay = std::max(delay, faults_.Value(FaultKind::Late));
        if (delay <= 0) {
            BeginSend();
            return;
        }
        replyTimer_.expires_after(Ms(delay));
        replyTimer_.async_wait([self = this->shared_from_this()](const asio::error_code& ec) {
            if (!ec && !self->closed_)
                self->BeginSend();
        });
    }

    // A serial line cannot be closed from this side, so an online modem hangs up instead; without
    // one the request just goes unanswered.
    void DropLink(bool reset)
    {
        if (setup_.socket) {
            Close(reset);
        } else if (setup_.modem && modem_.Online()) {
            std::string reply;
            modem_.HangUp(reply);
            inLen_ = 0;
            EmitText(reply);
        }
    }

    std::size_t Noise(std::uint8_t* at, int count)
    {
        // The cap of 256 bytes matches the room out_ reserves for noise on each side.
        const auto n = static_cast<std::size_t>(std::clamp(count, 0, 256));
        for (std::size_t i = 0; i < n; ++i)
            at[i] = static_cast<std::uint8_t>(ctx_.Random());
        return n;
    }

    std::size_t Wrap(std::uint8_t unit, std::uint16_t tid, std::size_t replySize, std::uint8_t* at)
    {
        switch (setup_.framing) {
        case Framing::Mbap: return MbapFramer::Wrap(unit, tid, reply_.data(), replySize, faults_, at);
        case Framing::Rtu: return RtuFramer::Wrap(unit, reply_.data(), replySize, faults_, at);
        case Framing::Ascii: return AsciiFramer::Wrap(unit, reply_.data(), replySize, faults_, at);
        }
        return 0;
    }

    // Applies the frame faults in a fixed order: noise in front, the frame, its copy, the cut,
    // noise behind and last the Telnet escaping. Escaping has to cover the noise too, or a random
    // 0xFF would read as a Telnet command.
    void BuildFrame(std::uint8_t unit, std::uint16_t tid, std::size_t replySize)
    {
        if (faults_.Has(FaultKind::Unit)) {
            const int value = faults_.Value(FaultKind::Unit);
            // A negative value means the next unit, so 1 becomes 2 and 255 wraps to 0.
            unit = static_cast<std::uint8_t>(value >= 0 ? value : unit + 1);
        }
        std::size_t n = 0;
        if (faults_.Has(FaultKind::GarbageBefore))
            n += Noise(out_.data(), faults_.Value(FaultKind::GarbageBefore));
        const std::size_t start = n;
        n += Wrap(unit, tid, replySize, out_.data() + n);
        if (faults_.Has(FaultKind::Double)) {
            std::memcpy(out_.data() + n, out_.data() + start, n - start);
            n += n - start;
        }
        if (faults_.Has(FaultKind::Partial)) {
            // The cut is counted from the start of the frame, not of the noise: 5 noise bytes, a
            // 9-byte frame and value 4 leave 9 bytes. A cut shorter than the frame also removes
            // the doubled copy.
            n = std::min(n, start + static_cast<std::size_t>(std::max(0, faults_.Value(FaultKind::Partial))));
        }
        if (faults_.Has(FaultKind::GarbageAfter))
            n += Noise(out_.data() + n, faults_.Value(FaultKind::GarbageAfter));
        if (setup_.telnet)
            n = TelnetFilter::Escape(out_.data(), n, out_.size());
        if (setup_.telnet && faults_.Has(FaultKind::TelnetSb) && n + 2 <= out_.size()) {
            // IAC SB (not escaped) ahead of the frame: a subnegotiation without its IAC SE.
            std::memmove(out_.data() + 2, out_.data(), n);
            out_[0] = TelnetFilter::kIac;
            out_[1] = 0xFA;
            n += 2;
        }
        outLen_ = n;
        outPos_ = 0;
    }

    void BeginSend()
    {
        sending_ = true;
        // A cut to zero bytes without noise leaves nothing to write, so no write completion would
        // ever clear busy_.
        if (outLen_ == 0) {
            FinishReply();
            return;
        }
        Flush();
    }

    // The flags are cleared first because Pump may start the next reply at once. Read resumes
    // reception if a full in_ had paused it.
    void FinishReply()
    {
        sending_ = false;
        busy_ = false;
        Pump();
        Read();
    }

    void EmitText(const std::string& text) { Emit(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }

    // Out-of-band bytes (Telnet answers, modem results) go out between frames.
    void Emit(const std::uint8_t* data, std::size_t n)
    {
        // Text beyond the free space in side_ is dropped. Appending is possible during a write,
        // since the bytes being sent stay in place.
        n = std::min(n, side_.size() - sideLen_);
        if (n == 0)
            return;
        std::memcpy(side_.data() + sideLen_, data, n);
        sideLen_ += n;
        Flush();
    }

    // Starts the next write unless one is running, as two overlapping writes could mix their
    // bytes. Side bytes go first. A normal frame is a single write and is not interrupted, but
    // under Trickle side bytes can slip into the gaps.
    void Flush()
    {
        if (writing_ || closed_)
            return;
        const std::uint8_t* data = nullptr;
        std::size_t n = 0;
        const bool side = sideLen_ > 0;
        if (side) {
            data = side_.data();
            n = sideLen_;
        } else if (sending_ && !gapWait_) {
            data = out_.data() + outPos_;
            n = faults_.Has(FaultKind::Trickle) ? 1 : outLen_ - outPos_;
        } else {
            return;
        }
        writing_ = true;
        asio::async_write(stream_, asio::buffer(data, n),
                          [self = this->shared_from_this(), side](const asio::error_code& ec, std::size_t written) {
                              self->OnWritten(ec, side, written);
                          });
    }

    void OnWritten(const asio::error_code& ec, bool side, std::size_t n)
    {
        writing_ = false;
        if (closed_)
            return;
        if (ec) {
            if (setup_.socket) {
                Close(false);
                return;
            }
            // On a serial line the link stays up: pending side bytes are discarded and the reply
            // counts as finished, so the next request can be served.
            sideLen_ = 0;
            if (sending_)
                FinishReply();
            return;
        }
        if (side) {
            // Removes only what was written, because Emit may have added bytes meanwhile. The
            // Flush below then sends those or continues a waiting frame.
            std::memmove(side_.data(), side_.data() + n, sideLen_ - n);
            sideLen_ -= n;
            Flush();
            return;
        }
        outPos_ += n;
        if (outPos_ >= outLen_) {
            FinishReply();
            return;
        }
        if (!faults_.Has(FaultKind::Trickle)) {
            Flush();
            return;
        }
        // Holds back the next frame byte until the timer fires. The last byte has no gap after it,
        // so 9 bytes with value 20 take at least 160 ms. replyTimer_ is free for this because the
        // reply delay is over before sending starts.
        gapWait_ = true;
        replyTimer_.expires_after(Ms(std::max(0, faults_.Value(FaultKind::Trickle))));
        replyTimer_.async_wait([self = this->shared_from_this()](const asio::error_code& e) {
            if (e || self->closed_)
                return;
            self->gapWait_ = false;
            self->Flush();
        });
    }

    Stream stream_;
    // Held by reference, so the context must outlive the session and its pending handlers.
    SimContext& ctx_;
    LinkSetup setup_;
    asio::steady_timer replyTimer_;
    asio::steady_timer silenceTimer_;
    asio::steady_timer retryTimer_;
    TelnetFilter telnet_;
    ModemEmulator modem_;
    Faults faults_;

    std::array<std::uint8_t, 1024> rx_{};
    std::array<std::uint8_t, 4096> in_{};
    std::size_t inLen_ = 0;
    // Room for a doubled ASCII frame with noise on both sides, all Telnet-escaped.
    std::array<std::uint8_t, 2 * (2 * AsciiFramer::kMaxText + 2 * 256)> out_{};
    std::size_t outLen_ = 0;
    std::size_t outPos_ = 0;
    std::array<std::uint8_t, 512> side_{};
    std::size_t sideLen_ = 0;
    // Holds the binary form of an ASCII frame, which needs its own space because in_ keeps the
    // text until it is consumed.
    std::array<std::uint8_t, AsciiFramer::kMaxBinary> scratch_{};
    std::array<std::uint8_t, PduHandler::kMaxPdu> request_{};
    std::array<std::uint8_t, Responder::kReplyCapacity> reply_{};

    bool reading_ = false;
    bool writing_ = false;
    // busy_ covers a reply from its building to its last byte, including the delay. sending_
    // starts only after the delay and lets Flush take bytes from out_.
    bool busy_ = false;
    bool sending_ = false;
    bool gapWait_ = false;
    bool closed_ = false;
    unsigned silenceGeneration_ = 0;
};

} // namespace kvsim
