/*
 * Accepts TCP clients and runs their command lines through one shared ControlInterpreter. Listen
 * starts the accept loop; an accepted socket moves into a ControlClient, which reads a line,
 * executes it, writes the answer and only then reads again. Pending handlers hold a shared_ptr to
 * the client, so it lives until its chain of operations ends. Clients refer to the server's
 * interpreter, so the server must outlive them.
 */
#include "ControlServer.h"

#include <memory>

#include "SimContext.h"

namespace kvsim {
namespace {

using asio::ip::tcp;

// One control client. Lines longer than 4 KiB are refused and the link closed.
class ControlClient : public std::enable_shared_from_this<ControlClient>
{
public:
    ControlClient(tcp::socket socket, ControlInterpreter& interpreter)
        : socket_(std::move(socket)), interpreter_(interpreter), input_(4096)
    {
    }

    // shared_from_this needs an owning shared_ptr, so this is called after make_shared and cannot
    // move into the constructor.
    void Read()
    {
        asio::async_read_until(
            socket_, input_, '\n',
            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) { self->OnLine(ec, n); });
    }

private:
    void OnLine(const asio::error_code& ec, std::size_t n)
    {
        // not_found means input_ reached its 4096 bytes without a line feed. After other errors no
        // new operation starts, which releases the client and its socket.
        if (ec) {
            if (ec == asio::error::not_found)
                Reply("error line too long", true);
            return;
        }
        // n includes the line feed. The read may have fetched more than one line; consume drops
        // just this one and the next Read finds the rest in input_.
        std::string line(asio::buffers_begin(input_.data()), asio::buffers_begin(input_.data()) + static_cast<long>(n));
        input_.consume(n);
        bool quit = false;
        const std::string answer = interpreter_.Execute(line, quit);
        Reply(answer, quit);
    }

    void Reply(const std::string& answer, bool quit)
    {
        // async_write does not copy the text, so it must stay in a member until the handler runs.
        output_ = answer + "\n";
        asio::async_write(socket_, asio::buffer(output_),
                          [self = shared_from_this(), quit](const asio::error_code& ec, std::size_t) {
                              if (ec || quit) {
                                  asio::error_code ignored;
                                  self->socket_.close(ignored);
                                  return;
                              }
                              self->Read();
                          });
    }

    tcp::socket socket_;
    ControlInterpreter& interpreter_;
    asio::streambuf input_;
    std::string output_;
};

} // namespace

ControlServer::ControlServer(asio::io_context& io, SimContext& ctx) : acceptor_(io), interpreter_(ctx) {}

std::string ControlServer::Listen(const std::string& host, std::uint16_t port)
{
    asio::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec)
        return "bad control address " + host;
    const tcp::endpoint endpoint(address, port);
    acceptor_.open(endpoint.protocol(), ec);
    // Each step runs only if the one before succeeded, so ec keeps the first failure. The option
    // has to be set before bind to take effect.
    if (!ec)
        acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor_.bind(endpoint, ec);
    if (!ec)
        acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return "cannot listen for control on port " + std::to_string(port) + ": " + ec.message();
    Accept();
    return {};
}

std::uint16_t ControlServer::Port() const
{
    // If Listen was given port 0, this is the port the system chose; without a local endpoint the
    // result is 0.
    asio::error_code ec;
    return acceptor_.local_endpoint(ec).port();
}

void ControlServer::Close()
{
    asio::error_code ec;
    acceptor_.close(ec);
}

void ControlServer::Accept()
{
    acceptor_.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        // Close ends the pending accept with operation_aborted, and the loop must stop there.
        // Other errors only cost that one connection.
        if (ec == asio::error::operation_aborted || !acceptor_.is_open())
            return;
        if (!ec) {
            asio::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<ControlClient>(std::move(socket), interpreter_)->Read();
        }
        Accept();
    });
}

} // namespace kvsim
