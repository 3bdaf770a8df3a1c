#pragma once
#include <string>

#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>

#include "Transport.h"
#include "tarquel.h"

namespace tarquel {

// A serial device (or pty) configured from SerialParams. Modem-line
// operations that the device cannot do (a pty has no lines) are ignored.
class SerialTransport : public Transport
{
public:
    SerialTransport(asio::io_context& io, TransportOwner& owner);
    ~SerialTransport() override;
    // Opens and configures the device; false and a reason when it cannot.
    bool Open(const std::string& device, const SerialParams& params, std::string& error);
    // Longest wait for DSR/CTS before a send gives up.
    void SetWaitLimit(int ms) { waitLimitMs_ = ms; }
    void StartRead(uint8_t* buf, size_t cap) override;
    void StartWrite(const uint8_t* buf, size_t len) override;
    void Close() override;
    double CharMicros() const override { return charMicros_; }
    bool HasLine() const override { return hasLine_; }
    // Drops DTR (modem hang-up) or raises it again.
    void SetDtr(bool on);

private:
    static bool IsPty(int fd, const std::string& device);
    bool Configure(const SerialParams& params, std::string& error);
    void ApplyLines();
    void SetLine(int bit, bool on);
    bool LinesReady();
    void WaitLines(int waitedMs);
    void RaiseAndWrite();
    void WriteBody();
    void AfterBody(const std::error_code& ec, size_t n);

    asio::posix::stream_descriptor port_;
    asio::steady_timer timer_;
    TransportOwner& owner_;
    SerialParams params_{};
    double charMicros_ = 0.0;
    bool hasLine_ = true;
    int waitLimitMs_ = 2000;
    const uint8_t* out_ = nullptr;
    size_t outLen_ = 0;
};

} // namespace tarquel
