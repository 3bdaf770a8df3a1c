#pragma once
#include <memory>
#include <string>

#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>

#include "Transport.h"

namespace tarquel {

// Modbus/TCP inside TLS 1.2 or later with a client certificate.
class TlsTransport : public Transport
{
public:
    TlsTransport(asio::io_context& io, TransportOwner& owner);
    // Loads certificate, key and trust; false and error text when they do not load.
    bool Prepare(const std::string& certPath, const std::string& keyPath, std::string& error);
    // Connect plus handshake under one deadline; the owner hears OnConnected.
    void Connect(const std::string& host, const std::string& port, int timeoutMs);
    void StartRead(uint8_t* buf, size_t cap) override;
    void StartWrite(const uint8_t* buf, size_t len) override;
    void Close() override;
    // OpenSSL's reason for the last failure of this connection.
    const std::string& FailureText() const { return failure_; }

private:
    void Handshake(const std::string& host);
    void Fail(const std::error_code& ec);
    static std::string CaFileFor(const std::string& certPath);

    asio::ssl::context context_;
    asio::io_context& io_;
    // Made after the context is configured: an SSL object copies its settings when created.
    std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket>> stream_;
    asio::ip::tcp::resolver resolver_;
    asio::steady_timer deadline_;
    TransportOwner& owner_;
    std::string failure_;
    bool timedOut_ = false;
};

} // namespace tarquel
