#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>

namespace tarquel {

// Receives the completions of a transport. Every asio handler of a transport
// holds a reference to its owner, so the owner (and the transport it owns)
// outlives every pending operation.
class TransportOwner : public std::enable_shared_from_this<TransportOwner> {
public:
    virtual ~TransportOwner() = default;
    virtual void OnConnected(const std::error_code &ec) = 0;
    virtual void OnRead(const std::error_code &ec, size_t n) = 0;
    virtual void OnWritten(const std::error_code &ec, size_t n) = 0;
};

// The small table of operations every byte carrier offers. Called only on
// the I/O thread; at most one read and one write are pending at a time.
class Transport {
public:
    virtual ~Transport() = default;
    virtual void StartRead(uint8_t *buf, size_t cap) = 0;
    virtual void StartWrite(const uint8_t *buf, size_t len) = 0;
    virtual void Close() = 0;
    // Duration of one character on a serial line, 0 on a network.
    virtual double CharMicros() const { return 0.0; }
};

} // namespace tarquel
