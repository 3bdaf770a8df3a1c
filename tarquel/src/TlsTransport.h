#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "Transport.h"

// OpenSSL stays out of this header: nothing of it runs before the first
// secure connect.
struct ssl_st;
struct ssl_ctx_st;

namespace tarquel {

struct OpenSslLibrary;

// Modbus/TCP inside TLS 1.2 or later with a client certificate. OpenSSL works
// straight on the non-blocking socket; the I/O thread waits on the socket for
// whatever OpenSSL asks for.
class TlsTransport : public Transport
{
public:
    TlsTransport(asio::io_context& io, TransportOwner& owner);
    ~TlsTransport() override;
    // Loads certificate, key and trust; false and error text when they do not load.
    bool Prepare(const std::string& certPath, const std::string& keyPath, std::string& error);
    // Connect plus handshake under one deadline; the owner hears OnConnected.
    void Connect(const std::string& host, const std::string& port, int timeoutMs);
    void StartRead(uint8_t* buf, size_t cap) override;
    void StartWrite(const uint8_t* buf, size_t len) override;
    void Close() override;
    bool Endpoints(TqEndpoint* local, TqEndpoint* remote) override;
    // The reason for the last failure of this connection.
    const std::string& FailureText() const { return failure_; }

private:
    using Clock = std::chrono::steady_clock;
    enum class Phase
    {
        Connecting,
        Handshaking,
        Settling, // TLS 1.3: waiting for the server's verdict on our certificate
        Up,
        Failed
    };
    template <typename Step>
    void Await(int sslError, Step step);
    void StartHandshake(const std::string& host);
    void Handshake(const std::error_code& ec);
    void Settle(const std::error_code& ec);
    void Established();
    void Fail(std::string why);
    void TryRead(const std::error_code& ec, bool fromStart);
    void TryWrite(const std::error_code& ec, bool fromStart);
    void CompleteRead(const std::error_code& ec, size_t n, bool post);
    void CompleteWrite(const std::error_code& ec, size_t n, bool post);
    std::string Reason(int sslError, const char* during);
    static void OnMessage(int writing, int version, int contentType, const void* buf, size_t len, ssl_st* ssl,
                          void* arg);

    asio::io_context& io_;
    TransportOwner& owner_;
    const OpenSslLibrary* ossl_ = nullptr; // loaded by Prepare
    ssl_ctx_st* ctx_ = nullptr;
    ssl_st* ssl_ = nullptr;
    asio::ip::tcp::socket socket_;
    asio::ip::tcp::resolver resolver_;
    asio::steady_timer deadline_;
    asio::steady_timer settle_;
    Phase phase_ = Phase::Connecting;
    Clock::time_point deadlineAt_{};
    Clock::time_point handshakeFrom_{};
    bool timedOut_ = false;
    bool settled_ = false;
    bool ticketSeen_ = false;
    bool certificateRequested_ = false;
    bool closed_ = false;
    std::string failure_;
    // Application data that came while settling, handed to the first read.
    std::vector<uint8_t> early_;
    uint8_t* readBuf_ = nullptr;
    size_t readCap_ = 0;
    const uint8_t* writeBuf_ = nullptr;
    size_t writeLen_ = 0;
};

// TLS failures for GetLastSSLError: each gets a number from one counter, so
// that the newest of a thread's SecureConnect failure and a later drop wins.
uint64_t NextTlsFailureNumber();
// The reason a secure link met after it was up (an alert from the server,
// usually its refusal of our certificate).
void RecordTlsDrop(const std::string& reason);
std::string LastTlsDrop(uint64_t& number);

} // namespace tarquel
