#pragma once
#include <optional>
#include <string>

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "Transport.h"

namespace tarquel {

// The endpoint of an address literal and a port number, without a lookup.
std::optional<asio::ip::tcp::endpoint> LiteralEndpoint(const std::string& host, const std::string& port);
// A connected socket's ends as the C API gives them.
bool SocketEndpoints(asio::ip::tcp::socket& socket, TqEndpoint* local, TqEndpoint* remote);

// Plain TCP; the base of the TelNet transport.
class TcpTransport : public Transport
{
public:
    TcpTransport(asio::io_context& io, TransportOwner& owner);
    // Resolves (names, IPv6) and connects without blocking; the owner hears OnConnected.
    void Connect(const std::string& host, const std::string& port, int timeoutMs);
    void StartRead(uint8_t* buf, size_t cap) override;
    bool StartWaitReadable() override;
    void StartWrite(const uint8_t* buf, size_t len) override;
    void Close() override;
    int PlainSocket() override;
    bool Endpoints(TqEndpoint* local, TqEndpoint* remote) override { return SocketEndpoints(socket_, local, remote); }

protected:
    void ConnectTo(const asio::ip::tcp::resolver::results_type& results);
    asio::ip::tcp::socket socket_;
    asio::ip::tcp::resolver resolver_;
    asio::steady_timer deadline_;
    TransportOwner& owner_;
    bool closed_ = false;
    bool timedOut_ = false; // the connect's deadline ended it
};

} // namespace tarquel
