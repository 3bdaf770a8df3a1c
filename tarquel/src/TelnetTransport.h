#pragma once
#include "TcpTransport.h"
#include "TelnetFilter.h"

namespace tarquel {

// RTU or ASCII frames through a TelNet terminal server, or, with telnet
// false, through a device server in raw TCP mode: the same stream without the
// Telnet layer (no doubling, no commands, every byte is data).
class TelnetTransport : public TcpTransport
{
public:
    TelnetTransport(asio::io_context& io, TransportOwner& owner, bool telnet = true)
        : TcpTransport(io, owner), telnet_(telnet)
    {
    }
    void StartRead(uint8_t* buf, size_t cap) override;
    void StartWrite(const uint8_t* buf, size_t len) override;
    int PlainSocket() override { return -1; }           // bytes go out escaped
    bool StartWaitReadable() override { return false; } // bytes come in escaped

private:
    static constexpr size_t kRaw = 512;
    void ReadRaw();
    void OnRaw(const std::error_code& ec, size_t n);
    void FlushAnswers();
    void WriteNow();

    const bool telnet_;
    TelnetFilter filter_;
    uint8_t raw_[kRaw]{};
    uint8_t* userBuf_ = nullptr;
    size_t userCap_ = 0;
    uint8_t escaped_[2 * 1100]{};
    size_t escapedLen_ = 0;
    bool dataPending_ = false; // a frame waits for the answers on the wire
    bool writing_ = false;
    uint8_t answers_[3 * kRaw]{};
    size_t answersLen_ = 0;
    uint8_t answersOut_[3 * kRaw]{};
};

} // namespace tarquel
