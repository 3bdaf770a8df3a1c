/*
 * Runs a TLS client with a client certificate over a non-blocking socket, using OpenSSL functions
 * loaded at run time. Prepare loads the library, certificate, key and CA file and must succeed
 * before Connect, which goes through lookup, TCP connect, handshake and, for TLS 1.3, a settling
 * wait. asio only reports when the socket is ready; OpenSSL does the reading and writing on the
 * descriptor, and a step that would block is run again after the wait. phase_ decides which late
 * handlers still count, and one deadline spans the whole connect. Reasons for dropped links go
 * into a process-wide record.
 */
#include "TlsTransport.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include "OpenSslLibrary.h"
#include "TcpTransport.h"

namespace tarquel {

namespace {

// Empties the error queue as well, so a later failure cannot pick up this one's text. The result
// is empty if nothing was queued, and OpenSSL's generic error text if the code has no reason
// string.
std::string OpensslReason(const OpenSslLibrary& ossl)
{
    const unsigned long e = ossl.ERR_peek_error(); // the first: the cause, not its consequences
    ossl.ERR_clear_error();
    if (e == 0)
        return {};
    const char* reason = ossl.ERR_reason_error_string(e);
    if (reason)
        return reason;
    char text[256];
    ossl.ERR_error_string_n(e, text, sizeof text);
    return text;
}

bool IsAddressLiteral(const std::string& host)
{
    std::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// Empty when the file can be read; otherwise what is wrong, naming the file.
std::string Unreadable(const char* what, const std::string& path)
{
    if (path.empty())
        return std::string(what) + " file not given";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR)
            return std::string(what) + " file \"" + path + "\" not found";
        return std::string(what) + " file \"" + path + "\" not readable (" + std::strerror(e) + ")";
    }
    // Opening a directory read-only succeeds, so one byte is read to find out. An empty file gives
    // n == 0 and passes here; loading it is what fails later.
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    const int e = errno;
    ::close(fd);
    if (n < 0)
        return std::string(what) + " file \"" + path + "\" not readable (" + std::strerror(e) + ")";
    return {};
}

// A non-empty environment setting wins even when its file is missing; Prepare then fails instead
// of falling back to ca.crt beside the certificate. An empty result leaves just the default verify
// paths.
std::string CaFileFor(const std::string& certPath)
{
    if (const char* env = std::getenv("TARQUEL_CA_FILE"); env && *env)
        return env;
    std::error_code ec;
    auto beside = std::filesystem::path(certPath).parent_path() / "ca.crt";
    // The overload with ec reports a file system error as false instead of throwing.
    if (std::filesystem::is_regular_file(beside, ec))
        return beside.string();
    return {};
}

std::atomic<uint64_t> failureNumber{0};
// Guards dropReason and dropNumber as a pair, so a reader gets the number that belongs to the
// text.
std::mutex dropMutex;
std::string dropReason;
uint64_t dropNumber = 0;

} // namespace

// Numbers start at 1 and rise across threads, so of two failures the one with the larger number
// was numbered later.
uint64_t NextTlsFailureNumber()
{
    return ++failureNumber;
}

void RecordTlsDrop(const std::string& reason)
{
    std::lock_guard lock(dropMutex);
    dropReason = reason;
    dropNumber = NextTlsFailureNumber();
}

// Before the first drop the text is empty and number is 0. The returned copy is made while the
// lock is still held.
std::string LastTlsDrop(uint64_t& number)
{
    std::lock_guard lock(dropMutex);
    number = dropNumber;
    return dropReason;
}

TlsTransport::TlsTransport(asio::io_context& io, TransportOwner& owner)
    : io_(io), owner_(owner), socket_(io), resolver_(io), deadline_(io), settle_(io)
{
}

TlsTransport::~TlsTransport()
{
    // Either pointer may be null, after a failed Prepare or a connect that never reached the
    // handshake. ossl_ is set before either can be.
    if (ssl_)
        ossl_->SSL_free(ssl_);
    if (ctx_)
        ossl_->SSL_CTX_free(ctx_);
}

// On false, error holds a message for the user. A context created before the failing step stays in
// ctx_ and is freed by the destructor.
bool TlsTransport::Prepare(const std::string& certPath, const std::string& keyPath, std::string& error)
{
    error = Unreadable("Certificate", certPath);
    if (error.empty())
        error = Unreadable("Key", keyPath);
    if (!error.empty())
        return false;
    // OpenSSL is loaded and set up on the first secure connect, not when the
    // program starts.
    ossl_ = OpenSslLibrary::Load(error);
    if (!ossl_)
        return false;
    const OpenSslLibrary& o = *ossl_;
    // Leftovers from earlier OpenSSL calls on this thread would otherwise be reported as the cause
    // of a failure below.
    o.ERR_clear_error();
    ctx_ = o.SSL_CTX_new(o.TLS_client_method());
    if (!ctx_) {
        error = "TLS not available: " + OpensslReason(o);
        return false;
    }
    o.SSL_CTX_ctrl(ctx_, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    // Lets a repeated SSL_write pass a different pointer, provided the bytes are the same. Partial
    // writes are not enabled, which TryWrite relies on.
    o.SSL_CTX_ctrl(ctx_, SSL_CTRL_MODE, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER, nullptr);
    if (o.SSL_CTX_use_certificate_chain_file(ctx_, certPath.c_str()) != 1) {
        error = "Certificate file \"" + certPath + "\" not usable: " + OpensslReason(o);
        return false;
    }
    if (o.SSL_CTX_use_PrivateKey_file(ctx_, keyPath.c_str(), SSL_FILETYPE_PEM) != 1) {
        error = "Key file \"" + keyPath + "\" not usable: " + OpensslReason(o);
        return false;
    }
    if (o.SSL_CTX_check_private_key(ctx_) != 1) {
        error = "Key file \"" + keyPath + "\" does not match the certificate: " + OpensslReason(o);
        return false;
    }
    // The CA file below adds to these default locations; it does not replace them.
    o.SSL_CTX_set_default_verify_paths(ctx_);
    if (const std::string ca = CaFileFor(certPath); !ca.empty()) {
        if (std::string why = Unreadable("CA", ca); !why.empty()) {
            error = why;
            return false;
        }
        if (o.SSL_CTX_load_verify_locations(ctx_, ca.c_str(), nullptr) != 1) {
            error = "CA file \"" + ca + "\" not usable: " + OpensslReason(o);
            return false;
        }
    }
    // In a client this makes the handshake fail when the server's chain does not verify. Without a
    // callback, OpenSSL's own verdict stands.
    o.SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    return true;
}

void TlsTransport::Connect(const std::string& host, const std::string& port, int timeoutMs)
{
    auto keep = owner_.shared_from_this();
    // Kept as a time point because Handshake also limits the settling wait by it.
    deadlineAt_ = Clock::now() + std::chrono::milliseconds(timeoutMs);
    deadline_.expires_at(deadlineAt_);
    deadline_.async_wait([this, keep](const std::error_code& ec) {
        if (ec || phase_ == Phase::Up || phase_ == Phase::Failed)
            return;
        if (phase_ == Phase::Settling) {
            // The server said nothing against us within the deadline.
            settled_ = true;
            std::error_code ignored;
            socket_.cancel(ignored);
            return;
        }
        // Set before the cancels so that Fail reports a timeout rather than the aborted
        // operation's own message.
        timedOut_ = true;
        resolver_.cancel();
        std::error_code ignored;
        socket_.close(ignored);
    });
    // host is captured by value, since the handlers run after Connect has returned and the
    // caller's string may be gone.
    auto connect = [this, keep, host](const asio::ip::tcp::resolver::results_type& results) {
        asio::async_connect(socket_, results,
                            [this, keep, host](const std::error_code& cec, const asio::ip::tcp::endpoint&) {
                                if (cec || closed_)
                                    return Fail(cec ? cec.message() : "closed");
                                StartHandshake(host);
                            });
    };
    if (auto endpoint = LiteralEndpoint(host, port)) {
        asio::ip::tcp::endpoint one[] = {*endpoint};
        return connect(asio::ip::tcp::resolver::results_type::create(std::begin(one), std::end(one), host, port));
    }
    resolver_.async_resolve(host, port,
                            [this, connect](std::error_code ec, const asio::ip::tcp::resolver::results_type& results) {
                                // A lookup that finished just before Close still arrives with
                                // success; turn it into a failure.
                                if (closed_)
                                    ec = asio::error::operation_aborted;
                                if (ec)
                                    return Fail(ec.message());
                                connect(results);
                            });
}

// Waits until the socket is ready in the direction OpenSSL asked for, then runs the same step
// again. No bytes pass through asio here. A failed or cancelled wait reaches the step as ec.
template <typename Step>
void TlsTransport::Await(int sslError, Step step)
{
    auto keep = owner_.shared_from_this();
    const auto what = sslError == SSL_ERROR_WANT_WRITE ? asio::socket_base::wait_write : asio::socket_base::wait_read;
    socket_.async_wait(what, owner_.Bind([this, keep, step](const std::error_code& ec) { (this->*step)(ec); }));
}

void TlsTransport::StartHandshake(const std::string& host)
{
    std::error_code ec;
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    // SSL calls must return WANT_READ or WANT_WRITE instead of blocking the io thread. This call
    // also overwrites ec, so a failed no_delay is forgiven but a failure here ends the connect.
    socket_.non_blocking(true, ec);
    const OpenSslLibrary& o = *ossl_;
    ssl_ = o.SSL_new(ctx_);
    if (ec || !ssl_ || o.SSL_set_fd(ssl_, socket_.native_handle()) != 1)
        return Fail("TLS setup failed: " + (ec ? ec.message() : OpensslReason(o)));
    // The server's certificate must name the host or address dialled.
    if (!IsAddressLiteral(host)) {
        // SNI carries host names, not addresses, so a literal skips it and is matched against the
        // certificate's IP entries instead.
        o.SSL_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(host.c_str()));
        o.SSL_set1_host(ssl_, host.c_str());
    } else {
        o.X509_VERIFY_PARAM_set1_ip_asc(o.SSL_get0_param(ssl_), host.c_str());
    }
    // Installed before the handshake so that a certificate request is not missed. The argument set
    // next is how the static callback finds its object.
    o.SSL_set_msg_callback(ssl_, &TlsTransport::OnMessage);
    o.SSL_ctrl(ssl_, SSL_CTRL_SET_MSG_CALLBACK_ARG, 0, this);
    o.SSL_set_connect_state(ssl_);
    // Handshake returns at once in any other phase, so this must come before the call.
    phase_ = Phase::Handshaking;
    handshakeFrom_ = Clock::now();
    Handshake({});
}

// Called by OpenSSL from inside SSL_do_handshake and SSL_read. It just sets flags, which Settle
// reads once the SSL call has returned. The first byte of a handshake message is its type, hence
// the check for an empty one.
void TlsTransport::OnMessage(int writing, int, int contentType, const void* buf, size_t len, ssl_st*, void* arg)
{
    if (writing || contentType != SSL3_RT_HANDSHAKE || len == 0)
        return;
    auto* self = static_cast<TlsTransport*>(arg);
    const uint8_t type = static_cast<const uint8_t*>(buf)[0];
    if (type == SSL3_MT_NEWSESSION_TICKET)
        self->ticketSeen_ = true;
    else if (type == SSL3_MT_CERTIFICATE_REQUEST)
        self->certificateRequested_ = true;
}

void TlsTransport::Handshake(const std::error_code& ec)
{
    // A wait that ends after Fail has reported must not start the handshake again.
    if (phase_ != Phase::Handshaking)
        return;
    if (ec || closed_)
        return Fail(ec ? ec.message() : "closed");
    // SSL_get_error also looks at this thread's error queue, so an old entry would make a plain
    // WANT_READ look like a failure. The same clearing precedes the other SSL reads and writes.
    ossl_->ERR_clear_error();
    const int r = ossl_->SSL_do_handshake(ssl_);
    if (r == 1) {
        if (ossl_->SSL_version(ssl_) != TLS1_3_VERSION)
            return Established(); // TLS 1.2: the server checked our certificate before its Finished
        // TLS 1.3: our side is done before the server has looked at our
        // certificate. It answers with session tickets when it takes it, with
        // an alert when not; wait a few handshake times for either (within
        // the deadline; a server that sends nothing costs that wait).
        phase_ = Phase::Settling;
        const auto took = Clock::now() - handshakeFrom_;
        // A 30 ms handshake gives 120 ms, raised to 200; a 100 ms one gives 400. With 250 ms left
        // until the deadline, the 400 shrinks to 250.
        const auto wait = std::max<Clock::duration>(std::chrono::milliseconds(200), 4 * took);
        settle_.expires_at(std::min(deadlineAt_, Clock::now() + wait));
        auto keep = owner_.shared_from_this();
        settle_.async_wait([this, keep](const std::error_code& tec) {
            if (tec || phase_ != Phase::Settling)
                return;
            settled_ = true;
            std::error_code ignored;
            socket_.cancel(ignored);
        });
        // Try at once: the tickets may already have arrived, and then no wait is needed.
        return Settle({});
    }
    const int e = ossl_->SSL_get_error(ssl_, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
        return Await(e, &TlsTransport::Handshake);
    Fail(Reason(e, "handshake"));
}

// Decides whether a TLS 1.3 server took the client certificate. A ticket, application data or a
// quiet wait counts as yes; an alert or a closed connection counts as no.
void TlsTransport::Settle(const std::error_code& ec)
{
    if (phase_ != Phase::Settling)
        return;
    // Must come before the ec test, because the timers end the wait by cancelling it, which
    // arrives as an error.
    if (settled_ || ticketSeen_)
        return Established();
    if (ec || closed_)
        return Fail(ec ? ec.message() : "closed");
    ossl_->ERR_clear_error();
    uint8_t buf[512];
    const int n = ossl_->SSL_read(ssl_, buf, sizeof buf);
    if (n > 0) {
        // Application data also proves acceptance. It has left the TLS stream, so it is kept for
        // StartRead to deliver first.
        early_.insert(early_.end(), buf, buf + n);
        return Established();
    }
    const int e = ossl_->SSL_get_error(ssl_, n);
    // SSL_read handles tickets internally and returns no data for them, so the flag may have been
    // set during the call above.
    if (ticketSeen_)
        return Established();
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
        return Await(e, &TlsTransport::Settle);
    // An alert, or (servers that drop the alert) the connection closed at once.
    const unsigned long code = e == SSL_ERROR_SSL ? ossl_->ERR_peek_last_error() : 0;
    // A close shows up in three ways: as a close_notify, as a system error with errno 0, or as
    // OpenSSL's unexpected EOF reason.
    const bool closed = e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && errno == 0) ||
                        (code != 0 && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING);
    // Reason clears the error queue on its own path, so the closed case has to do it here.
    std::string why = closed ? (ossl_->ERR_clear_error(), std::string("it closed the connection after the handshake"))
                             : Reason(e, "handshake");
    // The certificate is blamed only if the server asked for one.
    Fail(certificateRequested_ ? "the server did not accept the client certificate: " + why
                               : "the server refused the TLS session: " + why);
}

void TlsTransport::Established()
{
    // Changed before the cancels and the callback: a timer handler already queued then sees Up and
    // returns without touching the socket.
    phase_ = Phase::Up;
    deadline_.cancel();
    settle_.cancel();
    owner_.OnConnected({});
}

// The first failure wins; later calls, or calls once the link is up, are ignored, so the owner
// gets one OnConnected. The text goes into failure_ before that call, as the error code tells just
// a timeout from the rest.
void TlsTransport::Fail(std::string why)
{
    if (phase_ == Phase::Up || phase_ == Phase::Failed)
        return;
    phase_ = Phase::Failed;
    deadline_.cancel();
    settle_.cancel();
    failure_ = timedOut_ ? "TLS connection timed out" : std::move(why);
    owner_.OnConnected(timedOut_ ? asio::error::timed_out : asio::error::connection_aborted);
}

// Call it right after SSL_get_error, because it depends on errno and the error queue as the failed
// call left them.
std::string TlsTransport::Reason(int sslError, const char* during)
{
    if (sslError == SSL_ERROR_SSL) {
        const long verify = ossl_->SSL_get_verify_result(ssl_);
        // During the handshake a bad verify result names the problem with the server's certificate
        // more exactly than the queued error does.
        if (phase_ == Phase::Handshaking && verify != X509_V_OK) {
            ossl_->ERR_clear_error();
            return std::string("certificate verify failed: ") + ossl_->X509_verify_cert_error_string(verify);
        }
        std::string reason = OpensslReason(*ossl_);
        return reason.empty() ? std::string("TLS error during the ") + during : reason;
    }
    if (sslError == SSL_ERROR_ZERO_RETURN)
        return std::string("the server closed the TLS session during the ") + during;
    // Read before ERR_clear_error, which might change it.
    const int e = errno;
    ossl_->ERR_clear_error();
    if (sslError == SSL_ERROR_SYSCALL && e != 0)
        return std::strerror(e);
    return std::string("the server closed the connection during the ") + during;
}

void TlsTransport::StartRead(uint8_t* buf, size_t cap)
{
    readBuf_ = buf;
    readCap_ = cap;
    // Bytes caught while settling come first, to keep the stream in order. With 300 held and a cap
    // of 256, this read gets 256 and the next one 44.
    if (!early_.empty()) {
        const size_t n = std::min(cap, early_.size());
        std::memcpy(buf, early_.data(), n);
        early_.erase(early_.begin(), early_.begin() + static_cast<std::ptrdiff_t>(n));
        return CompleteRead({}, n, true);
    }
    // true means we are still on the caller's stack, so the result has to be posted.
    TryRead({}, true);
}

void TlsTransport::TryRead(const std::error_code& ec, bool fromStart)
{
    if (ec || closed_ || !ssl_)
        return CompleteRead(ec ? ec : asio::error::operation_aborted, 0, fromStart);
    ossl_->ERR_clear_error();
    // SSL_read takes an int; the limit of 1048576 keeps the conversion in range.
    const int n = ossl_->SSL_read(ssl_, readBuf_, static_cast<int>(std::min<size_t>(readCap_, 1 << 20)));
    if (n > 0)
        return CompleteRead({}, static_cast<size_t>(n), fromStart);
    const int e = ossl_->SSL_get_error(ssl_, n);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        auto keep = owner_.shared_from_this();
        // A read can need the socket to be writable, since TLS may have to send a protocol message
        // before it goes on.
        const auto what = e == SSL_ERROR_WANT_WRITE ? asio::socket_base::wait_write : asio::socket_base::wait_read;
        socket_.async_wait(what, owner_.Bind([this, keep](const std::error_code& wec) { TryRead(wec, false); }));
        return;
    }
    if (e == SSL_ERROR_SSL) {
        // Usually an alert: the reason the link drops, for GetLastSSLError.
        RecordTlsDrop("TLS link dropped: " + Reason(e, "session"));
        return CompleteRead(asio::error::connection_aborted, 0, fromStart);
    }
    // What remains, an orderly TLS close or a connection that just ended, is reported as eof and
    // not recorded as a drop.
    ossl_->ERR_clear_error();
    CompleteRead(asio::error::eof, 0, fromStart);
}

// Posting keeps OnRead from running inside StartRead, where the owner may still be in the middle
// of its own work. A retry comes from the event loop and may call straight through.
void TlsTransport::CompleteRead(const std::error_code& ec, size_t n, bool post)
{
    if (!post)
        return owner_.OnRead(ec, n);
    auto keep = owner_.shared_from_this();
    asio::post(io_, owner_.Bind([this, keep, ec, n] { owner_.OnRead(ec, n); }));
}

void TlsTransport::StartWrite(const uint8_t* buf, size_t len)
{
    // Just the pointer is kept, so buf must stay valid and unchanged until OnWritten.
    writeBuf_ = buf;
    writeLen_ = len;
    TryWrite({}, true);
}

void TlsTransport::TryWrite(const std::error_code& ec, bool fromStart)
{
    if (ec || closed_ || !ssl_)
        return CompleteWrite(ec ? ec : asio::error::operation_aborted, 0, fromStart);
    ossl_->ERR_clear_error();
    // After WANT_READ or WANT_WRITE, OpenSSL expects the same bytes and length again, which the
    // unchanged members provide.
    const int n = ossl_->SSL_write(ssl_, writeBuf_, static_cast<int>(writeLen_));
    if (n > 0)
        return CompleteWrite({}, static_cast<size_t>(n), fromStart); // whole: no partial writes
    const int e = ossl_->SSL_get_error(ssl_, n);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        auto keep = owner_.shared_from_this();
        const auto what = e == SSL_ERROR_WANT_WRITE ? asio::socket_base::wait_write : asio::socket_base::wait_read;
        socket_.async_wait(what, owner_.Bind([this, keep](const std::error_code& wec) { TryWrite(wec, false); }));
        return;
    }
    if (e == SSL_ERROR_SSL)
        RecordTlsDrop("TLS link dropped: " + Reason(e, "session"));
    ossl_->ERR_clear_error();
    // Unlike a read, a write that meets an orderly close also ends in connection_aborted.
    CompleteWrite(asio::error::connection_aborted, 0, fromStart);
}

void TlsTransport::CompleteWrite(const std::error_code& ec, size_t n, bool post)
{
    if (!post)
        return owner_.OnWritten(ec, n);
    auto keep = owner_.shared_from_this();
    asio::post(io_, owner_.Bind([this, keep, ec, n] { owner_.OnWritten(ec, n); }));
}

void TlsTransport::Close()
{
    // Set first, so that handlers running after the cancels see a closed transport. ssl_ stays
    // allocated until the destructor, so they do not meet a freed pointer.
    closed_ = true;
    std::error_code ignored;
    deadline_.cancel();
    settle_.cancel();
    resolver_.cancel();
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

bool TlsTransport::Endpoints(TqEndpoint* local, TqEndpoint* remote)
{
    return SocketEndpoints(socket_, local, remote);
}

} // namespace tarquel
