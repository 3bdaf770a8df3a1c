/*
 * Listens on one address and turns each accepted connection into a Session of its own, plain or
 * TLS. Listen resolves, binds and starts the first accept; Accept then re-arms itself after each
 * connection. The handlers hold a plain pointer to the listener, so it must outlive them.
 */
#include "TcpListener.h"

#include "SimContext.h"

namespace kvsim {

using asio::ip::tcp;

TcpListener::TcpListener(asio::io_context& io, SimContext& ctx, LinkSetup setup, asio::ssl::context* tls)
    : acceptor_(io), ctx_(ctx), setup_(std::move(setup)), tls_(tls)
{
}

std::string TcpListener::Listen(const std::string& host, std::uint16_t port, bool v6)
{
    asio::error_code ec;
    tcp::resolver resolver(acceptor_.get_executor());
    const auto results = resolver.resolve(v6 ? tcp::v6() : tcp::v4(), host, std::to_string(port),
                                          tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || results.empty())
        return "cannot resolve " + host + ": " + ec.message();
    const tcp::endpoint endpoint = results.begin()->endpoint();
    acceptor_.open(endpoint.protocol(), ec);
    // Keeps an IPv6 wildcard listener from also claiming the IPv4 port, so both families can
    // listen on the same number. Each step is skipped once ec is set, so the message names the
    // first failure.
    if (!ec && v6)
        acceptor_.set_option(asio::ip::v6_only(true), ec);
    if (!ec)
        acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor_.bind(endpoint, ec);
    if (!ec)
        acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return "cannot listen on " + host + " port " + std::to_string(port) + ": " + ec.message();
    Accept();
    return {};
}

// Gives the port actually bound, which matters when 0 was requested, or 0 if the socket has no
// address.
std::uint16_t TcpListener::Port() const
{
    asio::error_code ec;
    return acceptor_.local_endpoint(ec).port();
}

std::string TcpListener::Host() const
{
    asio::error_code ec;
    return acceptor_.local_endpoint(ec).address().to_string();
}

void TcpListener::Close()
{
    asio::error_code ec;
    acceptor_.close(ec);
}

void TcpListener::Accept()
{
    acceptor_.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        // The second test catches an accept that had already completed when Close ran.
        if (ec == asio::error::operation_aborted || !acceptor_.is_open())
            return;
        if (!ec)
            Serve(std::move(socket));
        Accept();
    });
}

void TcpListener::Serve(tcp::socket socket)
{
    asio::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    LinkSetup setup = setup_;
    const auto peer = socket.remote_endpoint(ec);
    setup.name += " from " + peer.address().to_string() + ":" + std::to_string(peer.port());
    if (tls_) {
        using TlsStream = asio::ssl::stream<tcp::socket>;
        std::make_shared<Session<TlsStream>>(TlsStream(std::move(socket), *tls_), ctx_, setup)->Start();
    } else {
        std::make_shared<Session<tcp::socket>>(std::move(socket), ctx_, setup)->Start();
    }
}

} // namespace kvsim
