#include "TcpTransport.h"

#include <cstring>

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
            timedOut_ = true;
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
            if (ec && timedOut_)
                ec = asio::error::timed_out; // not aborted by anyone: out of time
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
    // At most five digits means at most 99999, so stoul below can neither throw nor overflow. A
    // service name such as "http", or 65536, yields nullopt and Connect hands it to the resolver.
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
    asio::async_connect(socket_, results, [this, keep](std::error_code ec, const asio::ip::tcp::endpoint&) {
        deadline_.cancel();
        if (ec && timedOut_)
            ec = asio::error::timed_out;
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
    // Completes with whatever has arrived, so n may be less than cap; buf must stay valid until
    // OnRead.
    socket_.async_read_some(asio::buffer(buf, cap),
                            owner_.Bind([this, keep](const std::error_code& ec, size_t n) { owner_.OnRead(ec, n); }));
}

bool TcpTransport::StartWaitReadable()
{
    auto keep = owner_.shared_from_this();
    socket_.async_wait(asio::socket_base::wait_read,
                       owner_.Bind([this, keep](const std::error_code& ec) { owner_.OnReadable(ec); }));
    return true;
}

void TcpTransport::StartWrite(const uint8_t* buf, size_t len)
{
    auto keep = owner_.shared_from_this();
    // Unlike the read, this completes after the full len bytes or an error.
    asio::async_write(socket_, asio::buffer(buf, len),
                      owner_.Bind([this, keep](const std::error_code& ec, size_t n) { owner_.OnWritten(ec, n); }));
}

int TcpTransport::PlainSocket()
{
    return socket_.is_open() ? socket_.native_handle() : -1;
}

void TcpTransport::Close()
{
    // Set before the cancels: a lookup that has already succeeded may have its handler queued, and
    // only this flag stops it from connecting.
    closed_ = true;
    std::error_code ignored;
    deadline_.cancel();
    resolver_.cancel();
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

} // namespace tarquel

namespace tarquel {

namespace {
TqEndpoint ToEndpoint(const asio::ip::tcp::endpoint& e)
{
    TqEndpoint out{};
    out.port = e.port();
    const asio::ip::address a = e.address();
    // A v4-mapped IPv6 address, which a dual-stack socket shows for an IPv4 peer, is reported as
    // family 4 with its last four bytes.
    if (a.is_v4() || (a.is_v6() && a.to_v6().is_v4_mapped())) {
        const auto bytes =
            a.is_v4() ? a.to_v4().to_bytes() : asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_bytes();
        out.family = 4;
        std::memcpy(out.address, bytes.data(), bytes.size());
    } else {
        const auto bytes = a.to_v6().to_bytes();
        out.family = 6;
        std::memcpy(out.address, bytes.data(), bytes.size());
    }
    return out;
}
} // namespace

bool SocketEndpoints(asio::ip::tcp::socket& socket, TqEndpoint* local, TqEndpoint* remote)
{
    std::error_code ec1, ec2;
    const auto l = socket.local_endpoint(ec1);
    const auto r = socket.remote_endpoint(ec2);
    // Both ends must be known before either output is written; on false the caller's records are
    // untouched.
    if (ec1 || ec2)
        return false;
    if (local)
        *local = ToEndpoint(l);
    if (remote)
        *remote = ToEndpoint(r);
    return true;
}

} // namespace tarquel
