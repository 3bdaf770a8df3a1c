#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>
#include <utility>

#include <asio/bind_allocator.hpp>

#include "HandlerArena.h"
#include "tarquel.h"

namespace tarquel {

// Receives the completions of a transport. Every asio handler of a transport
// holds a reference to its owner, so the owner (and the transport it owns)
// outlives every pending operation.
class TransportOwner : public std::enable_shared_from_this<TransportOwner>
{
public:
    virtual ~TransportOwner() = default;
    virtual void OnConnected(const std::error_code& ec) = 0;
    virtual void OnRead(const std::error_code& ec, size_t n) = 0;
    // Bytes (or the end) can be read from the socket; the owner reads them.
    virtual void OnReadable(const std::error_code& /*ec*/) {}
    virtual void OnWritten(const std::error_code& ec, size_t n) = 0;

    // Handlers of this owner take their memory from its arena. Asio frees that
    // memory before it runs (or drops) the handler, and the handler keeps the
    // owner alive, so the arena outlives every block handed out.
    template <typename Handler>
    auto Bind(Handler&& handler)
    {
        return asio::bind_allocator(ArenaAllocator<void>(arena_), std::forward<Handler>(handler));
    }

private:
    HandlerArena arena_;
};

// The small table of operations every byte carrier offers. Called only on
// the I/O thread; at most one read and one write are pending at a time.
class Transport
{
public:
    virtual ~Transport() = default;
    virtual void StartRead(uint8_t* buf, size_t cap) = 0;
    // Waits until the socket can be read and tells the owner (OnReadable),
    // which reads it itself; false when this transport cannot (only a plain
    // socket can: others must decrypt or unescape what they read).
    virtual bool StartWaitReadable() { return false; }
    virtual void StartWrite(const uint8_t* buf, size_t len) = 0;
    virtual void Close() = 0;
    // Duration of one character on a serial line, 0 on a network.
    virtual double CharMicros() const { return 0.0; }
    // A line whose silence separates frames. A pty has no line: bytes arrive
    // as they are written, there is nothing to keep quiet.
    virtual bool HasLine() const { return false; }
    // The connected socket where bytes can go out as they are (plain TCP),
    // otherwise -1.
    virtual int PlainSocket() { return -1; }
    // The connected socket's two ends; false when not a socket.
    virtual bool Endpoints(TqEndpoint* /*local*/, TqEndpoint* /*remote*/) { return false; }
};

} // namespace tarquel
