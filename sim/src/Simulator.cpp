/*
 * Builds the running simulator from the parsed options and drives it on one asio io_context. Start
 * loads the fault rules, then opens listeners, serial devices, ptys and the control port, each
 * adding a line to the endpoint list. Network clients get their sessions from a TcpListener, while
 * serial links get one directly from ServeSerial. All of them share the one SimContext. Nothing
 * asynchronous completes until Run is called, and Stop ends Run.
 */
#include "Simulator.h"

#include <chrono>
#include <csignal>
#include <optional>

#include <unistd.h>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include "ControlServer.h"
#include "SerialEndpoint.h"
#include "Session.h"
#include "SimContext.h"
#include "SimOptions.h"
#include "TcpListener.h"

namespace kvsim {

using SerialStream = asio::posix::stream_descriptor;

// Member order matters. The io_context is declared before the timer, signal set and listeners
// built on it, so it is destroyed after them. The SimContext comes before the io_context and so
// outlives handlers that are still queued there and may refer to it.
struct Simulator::Impl
{
    explicit Impl(const SimOptions& o) : options(o), ctx(o), demoTimer(io), signals(io) {}

    std::string StartTcp();
    std::string StartTls();
    std::string StartSerial();
    std::string StartPty(Framing framing, bool modem, const std::string& link);
    std::string StartControl();
    std::string AddListener(const HostPort& at, bool v6, LinkSetup setup, asio::ssl::context* tls, const char* kind);
    void ServeSerial(int fd, LinkSetup setup);
    void DemoStep();

    SimOptions options;
    SimContext ctx;
    asio::io_context io;
    std::optional<asio::ssl::context> tls;
    std::vector<std::unique_ptr<TcpListener>> listeners;
    std::unique_ptr<ControlServer> control;
    asio::steady_timer demoTimer;
    asio::signal_set signals;
    std::vector<int> keepFds;
    std::vector<std::string> endpoints;
    std::chrono::steady_clock::time_point demoStart = std::chrono::steady_clock::now();

    ~Impl()
    {
        for (int fd : keepFds)
            ::close(fd);
    }
};

// Stores the listener only after Listen succeeded. The endpoint line asks the listener for its
// address instead of repeating the option, so a request for port 0 shows the port really bound.
// The heap allocation keeps the listener's address fixed while the vector grows, which its pending
// accept handler relies on.
std::string Simulator::Impl::AddListener(const HostPort& at, bool v6, LinkSetup setup, asio::ssl::context* tlsContext,
                                         const char* kind)
{
    auto listener = std::make_unique<TcpListener>(io, ctx, std::move(setup), tlsContext);
    if (auto error = listener->Listen(at.host, at.port, v6); !error.empty())
        return error;
    endpoints.push_back(std::string("listening ") + kind + " " + listener->Host() + " " +
                        std::to_string(listener->Port()));
    listeners.push_back(std::move(listener));
    return {};
}

std::string Simulator::Impl::StartTcp()
{
    for (const auto& at : options.tcp) {
        if (auto e = AddListener(at, false, {Framing::Mbap, false, false, true, "tcp"}, nullptr, "tcp"); !e.empty())
            return e;
    }
    for (const auto& at : options.tcp6) {
        if (auto e = AddListener(at, true, {Framing::Mbap, false, false, true, "tcp6"}, nullptr, "tcp6"); !e.empty())
            return e;
    }
    if (options.telnet) {
        const bool v6 = options.telnet->host.find(':') != std::string::npos;
        LinkSetup setup{options.telnetFraming, true, false, true, "telnet"};
        if (auto e = AddListener(*options.telnet, v6, setup, nullptr, "telnet"); !e.empty())
            return e;
    }
    if (options.raw) {
        const bool v6 = options.raw->host.find(':') != std::string::npos;
        // The raw link uses the same framing option as telnet and differs only in the first flag,
        // which is set for telnet alone.
        LinkSetup setup{options.telnetFraming, false, false, true, "raw"};
        if (auto e = AddListener(*options.raw, v6, setup, nullptr, "raw"); !e.empty())
            return e;
    }
    return {};
}

std::string Simulator::Impl::StartTls()
{
    if (!options.tls)
        return {};
    // Created in place because listeners keep a plain pointer to it; it must not be replaced while
    // they exist.
    tls.emplace(asio::ssl::context::tls_server);
    asio::error_code ec;
    tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    tls->use_certificate_chain_file(options.cert, ec);
    if (ec)
        return "cannot load certificate " + options.cert + ": " + ec.message();
    tls->use_private_key_file(options.key, asio::ssl::context::pem, ec);
    if (ec)
        return "cannot load key " + options.key + ": " + ec.message();
    if (!options.ca.empty()) {
        tls->load_verify_file(options.ca, ec);
        if (ec)
            return "cannot load CA file " + options.ca + ": " + ec.message();
        // With verify_peer alone a client may connect without a certificate, but one that it does
        // send must verify against the CA file. The extra flag also turns away clients that send
        // none.
        tls->set_verify_mode(options.requireClientCert ? asio::ssl::verify_peer | asio::ssl::verify_fail_if_no_peer_cert
                                                       : asio::ssl::verify_peer);
    }
    const bool v6 = options.tls->host.find(':') != std::string::npos;
    return AddListener(*options.tls, v6, {Framing::Mbap, false, false, true, "tls"}, &*tls, "tls");
}

// The stream takes over fd, so callers must not close it afterwards. No reference to the session
// is kept here; it has to stay alive through the work it starts.
void Simulator::Impl::ServeSerial(int fd, LinkSetup setup)
{
    std::make_shared<Session<SerialStream>>(SerialStream(io, fd), ctx, std::move(setup))->Start();
}

std::string Simulator::Impl::StartSerial()
{
    if (options.serialPath.empty())
        return {};
    std::string error;
    const int fd = SerialEndpoint::OpenDevice(options.serialPath, options.baud, options.parity, error);
    if (fd < 0)
        return error;
    ServeSerial(fd, {options.serialFraming, false, false, false, options.serialPath});
    endpoints.push_back("serial " + options.serialPath);
    return {};
}

std::string Simulator::Impl::StartPty(Framing framing, bool modem, const std::string& link)
{
    std::string error;
    std::string slavePath;
    int keep = -1;
    const int fd = SerialEndpoint::CreatePty(slavePath, keep, error);
    if (fd < 0)
        return error;
    // Recorded before anything else can fail, so the destructor closes it on every later path.
    keepFds.push_back(keep);
    if (!link.empty()) {
        // No stream owns fd yet, so this path closes it by hand.
        if (error = SerialEndpoint::Symlink(slavePath, link); !error.empty()) {
            ::close(fd);
            return error;
        }
    }
    ServeSerial(fd, {framing, false, modem, false, (modem ? "modem " : "pty ") + slavePath});
    endpoints.push_back((modem ? "modem " : "pty ") + slavePath);
    return {};
}

std::string Simulator::Impl::StartControl()
{
    if (!options.control)
        return {};
    control = std::make_unique<ControlServer>(io, ctx);
    if (auto error = control->Listen(options.control->host, options.control->port); !error.empty())
        return error;
    endpoints.push_back("control " + std::to_string(control->Port()));
    return {};
}

// Computes the demo values from the time elapsed since construction, not from a tick count, so
// late timer runs do not add up to drift. Each run arms the next one 100 ms ahead; a cancelled
// wait ends the chain.
void Simulator::Impl::DemoStep()
{
    const auto elapsed = std::chrono::steady_clock::now() - demoStart;
    ctx.tables.DemoTick(
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    demoTimer.expires_after(std::chrono::milliseconds(100));
    demoTimer.async_wait([this](const asio::error_code& ec) {
        if (!ec)
            DemoStep();
    });
}

Simulator::Simulator(const SimOptions& options) : impl_(std::make_unique<Impl>(options))
{
    impl_->ctx.stop = [this] { Stop(); };
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Simulator::~Simulator() = default;

// The fault rules go in first, so they apply from the first request. Each later step runs only if
// error is still empty, and the order fixes the order of the endpoint lines. After a failure,
// whatever was opened stays open until the Simulator is destroyed.
std::string Simulator::Start()
{
    auto& d = *impl_;
    for (const auto& ruleText : d.options.faults) {
        if (auto error = d.ctx.faults.Add(ruleText); !error.empty())
            return "--fault: " + error;
    }
    std::string error = d.StartTcp();
    if (error.empty())
        error = d.StartTls();
    if (error.empty())
        error = d.StartSerial();
    if (error.empty() && d.options.pty)
        error = d.StartPty(*d.options.pty, false, d.options.ptyLink);
    if (error.empty() && d.options.modemPty)
        error = d.StartPty(d.options.modemFraming, true, d.options.modemLink);
    if (error.empty())
        error = d.StartControl();
    if (error.empty() && d.options.demo)
        d.DemoStep();
    return error;
}

const std::vector<std::string>& Simulator::Endpoints() const
{
    return impl_->endpoints;
}

void Simulator::CatchSignals()
{
    // Writing to a connection the peer has closed would otherwise kill the process; ignored, it
    // comes back as an ordinary write error.
    std::signal(SIGPIPE, SIG_IGN);
    impl_->signals.add(SIGINT);
    impl_->signals.add(SIGTERM);
    impl_->signals.async_wait([this](const asio::error_code& ec, int) {
        if (!ec)
            Stop();
    });
}

void Simulator::Run()
{
    impl_->io.run();
}

// Leaves pending handlers unrun instead of waiting for links to finish. If called before Run, it
// makes Run return at once.
void Simulator::Stop()
{
    impl_->io.stop();
}

} // namespace kvsim
