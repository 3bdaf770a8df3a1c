#include "TcpTransport.h"

#include <asio/connect.hpp>
#include <asio/write.hpp>

namespace tarquel {

TcpTransport::TcpTransport(asio::io_context& io, TransportOwner& owner)
    : socket_(io), resolver_(io), deadline_(io), owner_(owner)
{
}

void TcpTransport::Connect(const std::string& host, const std::string& port, int timeoutMs)
{
    auto keep = owner_.shared_from_this();
    deadline_.expires_after(std::chrono::milliseconds(timeoutMs));
    deadline_.async_wait([this, keep](const std::error_code& ec) {
        if (!ec) {
            resolver_.cancel();
            std::error_code ignored;
            socket_.close(ignored);
        }
    });
    // An address and a port number need no lookup: no resolver thread, no getaddrinfo.
    if (auto endpoint = LiteralEndpoint(host, port)) {
        asio::ip::tcp::endpoint one[] = {*endpoint};
        ConnectTo(asio::ip::tcp::resolver::results_type::create(std::begin(one), std::end(one), host, port));
        return;
    }
    resolver_.async_resolve(
        host, port, [this, keep](std::error_code ec, const asio::ip::tcp::resolver::results_type& results) {
            if (closed_)
                ec = asio::error::operation_aborted; // closed while the name was looked up: no connect now
            if (ec) {
                deadline_.cancel();
                owner_.OnConnected(ec);
                return;
            }
            ConnectTo(results);
        });
}

std::optional<asio::ip::tcp::endpoint> LiteralEndpoint(const std::string& host, const std::string& port)
{
    std::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long number = std::stoul(port);
    if (number > 65535)
        return std::nullopt;
    return asio::ip::tcp::endpoint(address, static_cast<unsigned short>(number));
}

void TcpTransport::ConnectTo(const asio::ip::tcp::resolver::results_type& results)
{
    auto keep = owner_.shared_from_this();
    asio::async_connect(socket_, results, [this, keep](const std::error_code& ec, const asio::ip::tcp::endpoint&) {
        deadline_.cancel();
        if (!ec) {
            std::error_code ignored;
            socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
        }
        owner_.OnConnected(ec);
    });
}

void TcpTransport::StartRead(uint8_t* buf, size_t cap)
{
    auto keep = owner_.shared_from_this();
    socket_.async_read_some(asio::buffer(buf, cap),
                            owner_.Bind([this, keep](const std::error_code& ec, size_t n) { owner_.OnRead(ec, n); }));
}

void TcpTransport::StartWrite(const uint8_t* buf, size_t len)
{
    auto keep = owner_.shared_from_this();
    asio::async_write(socket_, asio::buffer(buf, len),
                      owner_.Bind([this, keep](const std::error_code& ec, size_t n) { owner_.OnWritten(ec, n); }));
}

int TcpTransport::PlainSocket()
{
    return socket_.is_open() ? socket_.native_handle() : -1;
}

void TcpTransport::Close()
{
    closed_ = true;
    std::error_code ignored;
    deadline_.cancel();
    resolver_.cancel();
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

} // namespace tarquel
