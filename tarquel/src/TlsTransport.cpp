#include "TlsTransport.h"

#include <cstdlib>
#include <filesystem>

#include <asio/connect.hpp>
#include <asio/write.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

namespace tarquel {

namespace {

std::string OpensslReason()
{
    const unsigned long e = ERR_peek_last_error();
    if (e == 0)
        return {};
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    ERR_clear_error();
    return text;
}

bool IsAddressLiteral(const std::string& host)
{
    std::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

} // namespace

TlsTransport::TlsTransport(asio::io_context& io, TransportOwner& owner)
    : context_(asio::ssl::context::tls_client), io_(io), resolver_(io), deadline_(io), owner_(owner)
{
}

std::string TlsTransport::CaFileFor(const std::string& certPath)
{
    if (const char* env = std::getenv("TARQUEL_CA_FILE"); env && *env)
        return env;
    std::error_code ec;
    auto beside = std::filesystem::path(certPath).parent_path() / "ca.crt";
    if (std::filesystem::is_regular_file(beside, ec))
        return beside.string();
    return {};
}

bool TlsTransport::Prepare(const std::string& certPath, const std::string& keyPath, std::string& error)
{
    SSL_CTX* ctx = context_.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    ERR_clear_error();
    if (SSL_CTX_use_certificate_chain_file(ctx, certPath.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, keyPath.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1) {
        error = "Certificate or key not usable: " + OpensslReason();
        return false;
    }
    SSL_CTX_set_default_verify_paths(ctx);
    if (const std::string ca = CaFileFor(certPath);
        !ca.empty() && SSL_CTX_load_verify_locations(ctx, ca.c_str(), nullptr) != 1) {
        error = "CA file not usable (" + ca + "): " + OpensslReason();
        return false;
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    stream_ = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket>>(io_, context_);
    return true;
}

void TlsTransport::Connect(const std::string& host, const std::string& port, int timeoutMs)
{
    auto keep = owner_.shared_from_this();
    deadline_.expires_after(std::chrono::milliseconds(timeoutMs));
    deadline_.async_wait([this, keep](const std::error_code& ec) {
        if (ec)
            return;
        timedOut_ = true;
        resolver_.cancel();
        std::error_code ignored;
        stream_->lowest_layer().close(ignored);
    });
    resolver_.async_resolve(
        host, port,
        [this, keep, host](const std::error_code& ec, const asio::ip::tcp::resolver::results_type& results) {
            if (ec)
                return Fail(ec);
            asio::async_connect(stream_->lowest_layer(), results,
                                [this, keep, host](const std::error_code& cec, const asio::ip::tcp::endpoint&) {
                                    if (cec)
                                        return Fail(cec);
                                    Handshake(host);
                                });
        });
}

void TlsTransport::Handshake(const std::string& host)
{
    SSL* ssl = stream_->native_handle();
    if (!IsAddressLiteral(host)) {
        SSL_set_tlsext_host_name(ssl, host.c_str());
        SSL_set1_host(ssl, host.c_str());
    }
    std::error_code ignored;
    stream_->lowest_layer().set_option(asio::ip::tcp::no_delay(true), ignored);
    auto keep = owner_.shared_from_this();
    stream_->async_handshake(asio::ssl::stream_base::client, [this, keep](const std::error_code& ec) {
        if (ec)
            return Fail(ec);
        deadline_.cancel();
        owner_.OnConnected(ec);
    });
}

void TlsTransport::Fail(const std::error_code& ec)
{
    deadline_.cancel();
    std::string reason = OpensslReason();
    if (timedOut_)
        failure_ = "TLS connection timed out";
    else if (ec.category() == asio::error::get_ssl_category()) {
        const long verify = SSL_get_verify_result(stream_->native_handle());
        failure_ = verify != X509_V_OK
                       ? std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify)
                       : (reason.empty() ? ec.message() : reason);
    } else
        failure_ = ec.message();
    owner_.OnConnected(ec ? ec : asio::error::timed_out);
}

void TlsTransport::StartRead(uint8_t* buf, size_t cap)
{
    auto keep = owner_.shared_from_this();
    stream_->async_read_some(asio::buffer(buf, cap),
                             [this, keep](const std::error_code& ec, size_t n) { owner_.OnRead(ec, n); });
}

void TlsTransport::StartWrite(const uint8_t* buf, size_t len)
{
    auto keep = owner_.shared_from_this();
    asio::async_write(*stream_, asio::buffer(buf, len),
                      [this, keep](const std::error_code& ec, size_t n) { owner_.OnWritten(ec, n); });
}

void TlsTransport::Close()
{
    std::error_code ignored;
    if (!stream_)
        return;
    deadline_.cancel();
    resolver_.cancel();
    stream_->lowest_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    stream_->lowest_layer().close(ignored);
}

} // namespace tarquel
