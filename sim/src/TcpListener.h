#pragma once
#include <cstdint>
#include <string>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include "Session.h"

namespace kvsim {

class SimContext;

// Accepts TCP clients and gives each its own session: Modbus/TCP, Modbus/TCP
// over TLS (when a TLS context is given) or a TelNet terminal-server link.
class TcpListener
{
public:
    TcpListener(asio::io_context& io, SimContext& ctx, LinkSetup setup, asio::ssl::context* tls);

    // Binds and starts accepting; returns an error text, empty on success.
    std::string Listen(const std::string& host, std::uint16_t port, bool v6);
    std::uint16_t Port() const;
    std::string Host() const;
    void Close();

private:
    void Accept();
    void Serve(asio::ip::tcp::socket socket);

    asio::ip::tcp::acceptor acceptor_;
    SimContext& ctx_;
    LinkSetup setup_;
    asio::ssl::context* tls_;
};

} // namespace kvsim
