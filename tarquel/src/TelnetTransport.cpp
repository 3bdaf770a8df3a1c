/*
 * Runs a serial byte stream over the TCP base class, with or without Telnet handling. Reads land
 * in raw_, pass through the filter into the caller's buffer, and may leave refusals to send back.
 * Those refusals and the caller's frames share one socket, so writing_ and dataPending_ keep their
 * writes from interleaving.
 */
#include "TelnetTransport.h"

#include <algorithm>
#include <cstring>

#include <asio/write.hpp>

namespace tarquel {

void TelnetTransport::StartRead(uint8_t* buf, size_t cap)
{
    userBuf_ = buf;
    // Filtered data is no longer than the raw input, so this one limit protects both raw_ and the
    // caller's buffer.
    userCap_ = std::min(cap, kRaw);
    ReadRaw();
}

void TelnetTransport::ReadRaw()
{
    auto keep = owner_.shared_from_this();
    socket_.async_read_some(asio::buffer(raw_, userCap_),
                            owner_.Bind([this, keep](const std::error_code& ec, size_t n) { OnRaw(ec, n); }));
}

void TelnetTransport::OnRaw(const std::error_code& ec, size_t n)
{
    if (ec) {
        owner_.OnRead(ec, 0);
        return;
    }
    if (!telnet_) {
        std::memcpy(userBuf_, raw_, n);
        owner_.OnRead(ec, n);
        return;
    }
    size_t dataLen = 0;
    size_t answerLen = 0;
    uint8_t answer[3 * kRaw];
    filter_.Filter(raw_, n, userBuf_, dataLen, answer, answerLen);
    answerLen = std::min(answerLen, sizeof answers_ - answersLen_);
    std::memcpy(answers_ + answersLen_, answer, answerLen);
    answersLen_ += answerLen;
    if (!writing_)
        FlushAnswers();
    if (dataLen == 0) {
        ReadRaw(); // only commands: keep listening
        return;
    }
    owner_.OnRead(ec, dataLen);
}

void TelnetTransport::StartWrite(const uint8_t* buf, size_t len)
{
    // Each byte may double, so 1100 input bytes are the most that fit in the 2200 of escaped_.
    len = std::min(len, sizeof escaped_ / 2);
    if (telnet_) {
        // A new exchange: whatever half command the last reply left behind
        // (a stray IAC, an unfinished subnegotiation) must not swallow this one.
        filter_.Reset();
        escapedLen_ = TelnetFilter::Escape(buf, len, escaped_);
    } else {
        std::memcpy(escaped_, buf, len);
        escapedLen_ = len;
    }
    dataPending_ = true;
    // If refusals are on the wire, the frame stays in escaped_ until FlushAnswers has none left
    // and calls WriteNow.
    if (!writing_)
        WriteNow();
}

void TelnetTransport::FlushAnswers()
{
    if (answersLen_ == 0) {
        if (dataPending_)
            WriteNow();
        return;
    }
    // The write needs a stable buffer, while OnRaw may append new refusals to answers_ before it
    // ends.
    std::memcpy(answersOut_, answers_, answersLen_);
    const size_t len = answersLen_;
    answersLen_ = 0;
    writing_ = true;
    auto keep = owner_.shared_from_this();
    asio::async_write(socket_, asio::buffer(answersOut_, len), [this, keep](const std::error_code& ec, size_t) {
        writing_ = false;
        if (ec && dataPending_) {
            dataPending_ = false;
            owner_.OnWritten(ec, 0);
            return;
        }
        FlushAnswers();
    });
}

void TelnetTransport::WriteNow()
{
    dataPending_ = false;
    writing_ = true;
    auto keep = owner_.shared_from_this();
    asio::async_write(socket_, asio::buffer(escaped_, escapedLen_), [this, keep](const std::error_code& ec, size_t n) {
        writing_ = false;
        // n counts bytes on the wire: a 3-byte frame holding one 0xFF reports 4 in Telnet mode.
        owner_.OnWritten(ec, n);
        if (!ec && answersLen_ > 0)
            FlushAnswers();
    });
}

} // namespace tarquel
