/*
 * Starts and supervises the other ends that the link tests talk to: simulators, serial bridges and
 * bare sockets. Process is the base for the external programs. It runs a command in its own
 * process group, and a reader thread collects the output, in which waitFor looks for whole lines.
 * The peers built on it pick or learn a port or path, start the program and set ok_ once its
 * output or the system shows that it is ready. A constructor that fails returns early with ok_
 * unset, so a test has to check that before using a peer. Destruction stops the whole group and
 * joins the reader.
 */
#include "peers/PeerFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#ifndef KV_PEERS_DIR
#error "KV_PEERS_DIR must name tests/peers"
#endif
#ifndef KV_BUILD_DIR
#error "KV_BUILD_DIR must name the build directory"
#endif

namespace kvpeers {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- Process

Process::Process(std::vector<std::string> argv, std::vector<std::string> env) : argv_(std::move(argv))
{
    if (argv_.empty())
        return;
    int outPipe[2];
    int inPipe[2];
    // Close-on-exec keeps these ends out of other children started meanwhile. A stray copy of the
    // write end would hold back the end of output.
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return;
    if (pipe2(inPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return;
    }
    // Everything the child needs is built before fork: between fork and exec only
    // async-signal-safe calls are allowed (the library's I/O thread may hold locks).
    std::vector<char*> cargv;
    for (auto& a : argv_)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    for (auto& e : env)
        envStore.push_back(e);
    // The pointers are taken after envStore is complete, since a later push_back could move the
    // strings they point to.
    std::vector<char*> cenv;
    for (auto& e : envStore)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    // Read before the fork, so that the child can tell whether its parent is still the same one.
    const pid_t parent = getpid();

    pid_t pid = fork();
    if (pid == 0) {
        // A group of its own lets signal() and stop() reach the child's own children as well,
        // without touching the test runner.
        setpgid(0, 0);
        // The kernel kills the child when the thread that forked it ends, so a Process must be
        // created on a thread that lives as long as the peer is needed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before the prctl call, no signal will come any more; a changed parent
        // id reveals that case.
        if (getppid() != parent)
            _exit(127);
        // The duplicates do not inherit close-on-exec, so descriptors 0 to 2 survive the exec.
        // Standard error joins standard output, so waitFor sees log lines too.
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(outPipe[1], 2);
        // Restore default signal handling the test runner may have changed.
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        // A blocked-signal mask survives exec, so it is cleared here; a blocked SIGTERM would make
        // stop() wait out its full grace period.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execvpe(cargv[0], cargv.data(), cenv.data());
        const char msg[] = "exec failed\n";
        (void)!write(2, msg, sizeof msg - 1);
        // _exit skips the exit handlers and stdio buffers copied from the parent, which must not
        // run or be written twice.
        _exit(127);
    }
    // The parent has to drop the child's ends: with its own copy of the write end open, the reader
    // would not see the end of the output.
    close(outPipe[1]);
    close(inPipe[0]);
    if (pid < 0) {
        close(outPipe[0]);
        close(inPipe[1]);
        return;
    }
    setpgid(pid, pid); // both sides, so the group exists whoever runs first
    pid_ = pid;
    outFd_ = outPipe[0];
    inFd_ = inPipe[1];
    // Started last, because the loop uses outFd_ from its first pass.
    reader_ = std::thread([this] { readLoop(); });
}

Process::~Process()
{
    // Also joins the reader; destroying a std::thread that is still joinable would terminate the
    // program.
    stop();
}

// Runs on the reader thread, appending output to out_ under the mutex and waking waitFor. It ends
// at the end of the pipe, on a read error, or once stopping_ is set and nothing more is ready.
void Process::readLoop()
{
    char buf[4096];
    for (;;) {
        // The 100 ms limit lets the loop notice stopping_ even when some process still holds the
        // pipe open and silent.
        pollfd p{outFd_, POLLIN, 0};
        int r = ::poll(&p, 1, 100);
        {
            std::lock_guard lk(mutex_);
            // Ready data is read first even while stopping, so the last output is not lost.
            if (stopping_ && r <= 0)
                break;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            continue;
        ssize_t n = ::read(outFd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        std::lock_guard lk(mutex_);
        if (n <= 0) {
            eof_ = true;
            cv_.notify_all();
            break;
        }
        out_.append(buf, static_cast<size_t>(n));
        cv_.notify_all();
    }
    // Leaving through stopping_ has not set eof_ yet. Without this, a waiter would sleep until its
    // deadline.
    std::lock_guard lk(mutex_);
    eof_ = true;
    cv_.notify_all();
}

// Asks without blocking, and reaps the child if it has ended. pid_ then turns negative, which
// makes signal() do nothing but still tells stop() which group to clear up.
bool Process::running()
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0)
        return true;
    if (r == pid_) {
        // Reaped here: the group may live on, but the leader is gone.
        pid_ = -pid_;
    }
    return false;
}

// Gives the text after prefix, without leading blanks, from the first matching line: "PORT 15020"
// with prefix "PORT " gives "15020". The search covers all output since the start and consumes
// nothing, so the same line can be asked for again, and a timeout of 0 checks what has already
// arrived. A line equal to the prefix gives an empty string, which still counts as found.
std::optional<std::string> Process::waitFor(const std::string& prefix, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lk(mutex_);
    for (;;) {
        size_t pos = 0;
        while (pos < out_.size()) {
            size_t nl = out_.find('\n', pos);
            if (nl == std::string::npos)
                break; // only whole lines count
            std::string line = out_.substr(pos, nl - pos);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.compare(0, prefix.size(), prefix) == 0) {
                std::string rest = line.substr(prefix.size());
                rest.erase(0, rest.find_first_not_of(" \t"));
                return rest;
            }
            pos = nl + 1;
        }
        // Checked after the search, so a line that arrived just before the program ended is still
        // found.
        if (eof_)
            return std::nullopt;
        // The wait releases the mutex, so the reader can append. A wake-up before the deadline
        // leads to a new search.
        if (cv_.wait_until(lk, deadline) == std::cv_status::timeout && std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
    }
}

std::string Process::output() const
{
    std::lock_guard lk(mutex_);
    return out_;
}

void Process::closeStdin()
{
    if (inFd_ >= 0) {
        close(inFd_);
        inFd_ = -1;
    }
}

// The negative id addresses the whole group. Nothing is sent once the child has been reaped.
void Process::signal(int sig)
{
    if (pid_ > 0)
        ::kill(-pid_, sig);
}

// Asks the group to end with SIGTERM, waits up to grace for the leader, then kills whatever is
// left. A second call finds pid_ at 0 and skips the signals.
void Process::stop(std::chrono::milliseconds grace)
{
    // pid_ < 0 means the leader was reaped but its group may live on; 0 means
    // nothing to stop. Never signal group 1: kill(-1) reaches every process.
    const pid_t group = pid_ > 0 ? pid_ : -pid_;
    if (group > 1) {
        ::kill(-group, SIGTERM);
        // A program that waits for the end of its input can finish by itself now.
        closeStdin();
        if (pid_ > 0) {
            const auto deadline = std::chrono::steady_clock::now() + grace;
            int status = 0;
            for (;;) {
                pid_t r = waitpid(pid_, &status, WNOHANG);
                // ECHILD means that the child was already reaped elsewhere, as runCommand does
                // with its own waitpid.
                if (r == pid_ || (r < 0 && errno == ECHILD))
                    break;
                if (std::chrono::steady_clock::now() >= deadline) {
                    ::kill(-group, SIGKILL);
                    waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(10ms);
            }
        }
        // Anything left in the group (children of the child) goes too.
        ::kill(-group, SIGKILL);
        pid_ = 0;
    }
    closeStdin();
    {
        // Set after the group has been killed, so the reader can collect the remaining output
        // before it leaves.
        std::lock_guard lk(mutex_);
        stopping_ = true;
    }
    if (reader_.joinable())
        reader_.join();
    // The descriptor is closed after the join because the reader polls it until then; a number
    // closed earlier could be reused for another file.
    if (outFd_ >= 0) {
        close(outFd_);
        outFd_ = -1;
    }
}

// ---------------------------------------------------------------- TempDir

TempDir::TempDir()
{
    // An empty TMPDIR counts as unset.
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kvpeers-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated buffer.
    // If it fails, path_ stays empty, which is what the users of TempDir test for.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()))
        path_ = buf.data();
}

TempDir::~TempDir()
{
    if (!path_.empty()) {
        // With an error_code remove_all reports failures there instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
}

// ---------------------------------------------------------------- helpers

namespace {

// Runs a command to completion with a deadline; returns its exit status (-1 on failure).
int runCommand(std::vector<std::string> argv, std::string* output, std::chrono::milliseconds timeout = 20000ms)
{
    Process p(std::move(argv));
    if (!p.started())
        return -1;
    // A command that reads its input gets the end of file at once instead of hanging until the
    // deadline.
    p.closeStdin();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = -1;
    for (;;) {
        // Reaps the child directly, because the exit status is needed and running() would discard
        // it.
        pid_t r = waitpid(p.pid(), &status, WNOHANG);
        if (r == p.pid())
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (output)
                *output = p.output() + "\n(timed out)";
            return -1;
        }
        std::this_thread::sleep_for(5ms);
    }
    // The reader drains what is left once the pipe closes.
    p.waitFor("\x01never", 200ms);
    if (output)
        *output = p.output();
    // A command ended by a signal has no exit status and gives -1, like one that timed out.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream f(path);
    f << text;
    return bool(f);
}

} // namespace

// Looks for an executable file in each PATH folder. Empty entries are skipped, and an unset PATH
// falls back to the two usual folders.
bool haveProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Binds to port 0 so that the kernel picks a port, reads the choice back and closes the socket.
// The port is unbound again on return, so the program it is meant for has to bind it itself. 0
// means failure.
uint16_t freeTcpPort()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    uint16_t port = 0;
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// Binding ::1 tests whether the address is usable, which a successful socket call alone does not
// show.
bool haveIpv6Loopback()
{
    int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// ---------------------------------------------------------------- Certs

const Certs& Certs::shared()
{
    // Made on first use and then shared, as generating the keys takes several openssl runs. The
    // files go away with the temporary folder at program exit.
    static Certs certs;
    return certs;
}

Certs::Certs()
{
    dir = tmp_.path().string();
    if (dir.empty()) {
        error_ = "no temp dir";
        return;
    }
    auto f = [&](const char* n) { return tmp_.file(n); };
    caCert = f("ca.crt");
    caKey = f("ca.key");
    serverCert = f("server.crt");
    serverKey = f("server.key");
    clientCert = f("client.crt");
    clientKey = f("client.key");
    expiredCert = f("expired.crt");
    expiredKey = f("expired.key");
    untrustedCert = f("untrusted.crt");
    untrustedKey = f("untrusted.key");

    // The alternative names cover localhost and both loopback addresses, so a name check passes
    // whichever of them the client dials.
    writeFile(f("server.ext"), "basicConstraints=CA:FALSE\n"
                               "keyUsage=digitalSignature,keyEncipherment\n"
                               "extendedKeyUsage=serverAuth\n"
                               "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n");
    writeFile(f("client.ext"), "basicConstraints=CA:FALSE\n"
                               "keyUsage=digitalSignature,keyEncipherment\n"
                               "extendedKeyUsage=clientAuth\n");
    // An expired certificate needs a start date in the past: `openssl ca` takes one, x509 -req does not.
    writeFile(f("index.txt"), "");
    writeFile(f("serial"), "1000\n");
    writeFile(f("ca.cnf"), "[ca]\ndefault_ca=tca\n[tca]\ndir=" + dir +
                               "\ndatabase=$dir/index.txt\nserial=$dir/serial\nnew_certs_dir=$dir\n"
                               "certificate=$dir/ca.crt\nprivate_key=$dir/ca.key\ndefault_md=sha256\n"
                               "policy=pol\nunique_subject=no\ncopy_extensions=none\n"
                               "[pol]\ncommonName=supplied\n[ext]\nbasicConstraints=CA:FALSE\n"
                               "extendedKeyUsage=serverAuth\n"
                               "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n");

    using V = std::vector<std::string>;
    // The order matters: the CA comes first because it signs the others, and each request precedes
    // the certificate made from it. The untrusted certificate signs itself but carries the same
    // names as the server's, so the issuer is what sets it apart.
    const std::vector<V> steps = {
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", caKey, "-out", caCert, "-days", "2",
         "-subj", "/CN=kvpeers test CA"},
        {"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", serverKey, "-out", f("server.csr"), "-subj",
         "/CN=localhost"},
        {"openssl", "x509", "-req", "-in", f("server.csr"), "-CA", caCert, "-CAkey", caKey, "-CAcreateserial", "-out",
         serverCert, "-days", "2", "-extfile", f("server.ext")},
        {"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", clientKey, "-out", f("client.csr"), "-subj",
         "/CN=kvpeers client"},
        {"openssl", "x509", "-req", "-in", f("client.csr"), "-CA", caCert, "-CAkey", caKey, "-CAcreateserial", "-out",
         clientCert, "-days", "2", "-extfile", f("client.ext")},
        {"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", expiredKey, "-out", f("expired.csr"), "-subj",
         "/CN=localhost"},
        {"openssl", "ca", "-batch", "-config", f("ca.cnf"), "-in", f("expired.csr"), "-out", expiredCert, "-startdate",
         "20200101000000Z", "-enddate", "20200201000000Z", "-extensions", "ext", "-notext"},
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", untrustedKey, "-out", untrustedCert,
         "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1"},
    };
    // Stops at the first failing step, since later ones need its files. error_ then holds the
    // command and its output, and ok_ stays unset.
    for (const auto& s : steps) {
        std::string out;
        if (runCommand(s, &out) != 0) {
            error_ = "failed: " + s[0] + " " + s[1] + ": " + out;
            return;
        }
    }
    ok_ = true;
}

// ---------------------------------------------------------------- PtyPair

PtyPair::PtyPair()
{
    if (tmp_.path().empty())
        return;
    a_ = tmp_.file("ptyA");
    b_ = tmp_.file("ptyB");
    // Raw mode without echo passes binary frames through unchanged. The two -d options raise the
    // log level so that the line awaited below is printed.
    proc_.emplace(
        std::vector<std::string>{"socat", "-d", "-d", "pty,raw,echo=0,link=" + a_, "pty,raw,echo=0,link=" + b_});
    if (!proc_->started())
        return;
    // socat creates both links, then logs "starting data transfer loop": bytes written
    // before that could be lost, so wait for the line, not only for the links.
    if (!proc_->waitFor("", 0ms) && !proc_->running())
        return;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        if (fs::exists(a_, ec) && fs::exists(b_, ec) &&
            proc_->output().find("starting data transfer loop") != std::string::npos) {
            ok_ = true;
            return;
        }
        // Gives up at once when socat has ended, rather than waiting out the five seconds.
        if (!proc_->running())
            return;
        std::this_thread::sleep_for(5ms);
    }
}

// ---------------------------------------------------------------- TcpPtyBridge

TcpPtyBridge::TcpPtyBridge(const std::string& host)
{
    if (tmp_.path().empty())
        return;
    link_ = tmp_.file("serial");
    port_ = freeTcpPort();
    // A colon can occur in an IPv6 address but not in an IPv4 one. The IPv6 form needs brackets to
    // keep its colons apart from the option syntax.
    const bool v6 = host.find(':') != std::string::npos;
    const std::string listen = v6 ? "TCP6-LISTEN:" + std::to_string(port_) + ",bind=[" + host + "],reuseaddr"
                                  : "TCP4-LISTEN:" + std::to_string(port_) + ",bind=" + host + ",reuseaddr";
    // The pty comes first, so that it exists (for the slave) while socat waits for the master.
    proc_.emplace(std::vector<std::string>{"socat", "-d", "-d", "pty,raw,echo=0,link=" + link_, listen});
    if (!proc_->started())
        return;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        // Readiness is read from the log because a trial connection would use up the single one
        // that socat accepts here.
        if (fs::exists(link_, ec) && proc_->output().find("listening on") != std::string::npos) {
            ok_ = true;
            return;
        }
        if (!proc_->running())
            return;
        std::this_thread::sleep_for(5ms);
    }
}

// ---------------------------------------------------------------- Ser2net

namespace {
// True once a TCP socket listens on port (the kernel's table, so no probe
// connection disturbs the peer).
bool Listening(uint16_t port, bool v6)
{
    std::ifstream table(v6 ? "/proc/net/tcp6" : "/proc/net/tcp");
    char hexPort[8];
    // The table shows ports as four upper-case hex digits, so 502 becomes ":01F6".
    std::snprintf(hexPort, sizeof hexPort, ":%04X", port);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // State 0A is a listening socket. Comparing the end of the local address leaves the host
        // part out, so a listener on any address matches.
        if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, hexPort) == 0)
            return true;
    }
    return false;
}
} // namespace

Ser2net::Ser2net(const std::string& serialPath, const std::string& host)
{
    if (tmp_.path().empty())
        return;
    port_ = freeTcpPort();
    const std::string config = tmp_.file("ser2net.yaml");
    {
        // The stream is closed at the end of this block, so the whole configuration is on disk
        // before ser2net starts.
        std::ofstream out(config);
        out << "%YAML 1.1\n---\nconnection: &bridge\n"
            << "  accepter: telnet(rfc2217=false),tcp," << host << "," << port_ << "\n"
            << "  connector: serialdev," << serialPath << ",19200n81,local\n";
        if (!out)
            return;
    }
    // With -n ser2net stays in the foreground, so the process started here is the one that
    // running() and stop() deal with.
    proc_.emplace(std::vector<std::string>{"ser2net", "-n", "-d", "-c", config, "-P", tmp_.file("ser2net.pid")});
    if (!proc_->started())
        return;
    const bool v6 = host.find(':') != std::string::npos;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Listening(port_, v6)) {
            ok_ = true;
            return;
        }
        if (!proc_->running())
            return;
        std::this_thread::sleep_for(10ms);
    }
}

// ---------------------------------------------------------------- PymodbusSlave

PymodbusSlave::PymodbusSlave(Kind kind, Options o)
{
    std::vector<std::string> argv{kPython, std::string(KV_PEERS_DIR) + "/pymodbus_slave.py"};
    switch (kind) {
    // With port 0 the script chooses the port and reports it in its PORT line, which is read
    // below.
    case Kind::Tcp: argv.insert(argv.end(), {"--tcp", "--host", o.host, "--port", "0"}); break;
    case Kind::Tls: {
        argv.insert(argv.end(), {"--tls", "--host", o.host, "--port", "0"});
        // A certificate or key named in the options wins; certs fills in whichever is empty and
        // supplies the CA.
        std::string cert = o.serverCert, key = o.serverKey;
        if (o.certs) {
            if (cert.empty())
                cert = o.certs->serverCert;
            if (key.empty())
                key = o.certs->serverKey;
            argv.insert(argv.end(), {"--ca", o.certs->caCert});
        }
        argv.insert(argv.end(), {"--cert", cert, "--key", key});
        if (!o.requireClientCert)
            argv.push_back("--no-client-cert");
        break;
    }
    case Kind::Rtu:
    case Kind::Ascii:
        argv.insert(argv.end(), {kind == Kind::Rtu ? "--rtu" : "--ascii", "--serial", o.serialPath, "--baud",
                                 std::to_string(o.baud)});
        break;
    }
    argv.insert(argv.end(), o.extra.begin(), o.extra.end());
    // Unbuffered output matters because Python otherwise holds back text written to a pipe, and
    // the PORT line would arrive late.
    proc_.emplace(argv, std::vector<std::string>{"PYTHONUNBUFFERED=1", "PYTHONDONTWRITEBYTECODE=1"});
    if (!proc_->started())
        return;
    if (auto line = proc_->waitFor("PORT ", o.startTimeout)) {
        port_ = static_cast<uint16_t>(std::atoi(line->c_str()));
        // A serial slave has no port, so its PORT line is enough; for TCP and TLS a port of 0
        // counts as a failed start.
        ok_ = kind == Kind::Rtu || kind == Kind::Ascii || port_ != 0;
    }
}

// ---------------------------------------------------------------- Kvsim

std::string Kvsim::executable()
{
    // KVSIM overrides the simulator from the build folder unless it is empty.
    if (const char* e = std::getenv("KVSIM"); e && *e)
        return e;
    return std::string(KV_BUILD_DIR) + "/sim/kvsim";
}

Kvsim::Kvsim(std::vector<std::string> args, std::chrono::milliseconds startTimeout)
{
    std::vector<std::string> argv{executable()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (access(argv[0].c_str(), X_OK) != 0)
        return;
    proc_.emplace(argv);
    if (!proc_->started())
        return;
    ok_ = proc_->waitFor("ready", startTimeout).has_value();
    if (auto line = proc_->waitFor("listening ", 0ms)) {
        // "<kind> HOST PORT": the port is the last field
        port_ = static_cast<uint16_t>(std::atoi(line->substr(line->find_last_of(' ') + 1).c_str()));
    }
}

// Finds the port by searching the collected output again, so it can be called repeatedly. It gives
// 0 when the simulator is not running or has printed no such line.
uint16_t Kvsim::portOf(const std::string& kind) const
{
    if (!proc_)
        return 0;
    auto& p = const_cast<Process&>(*proc_);
    std::optional<std::string> line =
        kind == "control" ? p.waitFor("control ", 0ms) : p.waitFor("listening " + kind + " ", 0ms);
    if (!line)
        return 0;
    // If the rest is a single field, find_last_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is converted.
    return static_cast<uint16_t>(std::atoi(line->substr(line->find_last_of(' ') + 1).c_str()));
}

std::string Kvsim::pathOf(const std::string& kind) const
{
    if (!proc_)
        return {};
    auto line = const_cast<Process&>(*proc_).waitFor(kind + " ", 0ms);
    return line ? *line : std::string();
}

// Opens a connection for one command and returns the first line of the answer without its line
// ending. An empty string stands for an empty answer as well as for a missing control port or a
// failed connection.
std::string Kvsim::control(const std::string& command) const
{
    const uint16_t port = portOf("control");
    if (port == 0)
        return {};
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    // Two seconds limit each send and receive, so a stuck simulator cannot hang the test. A
    // receive that times out ends the loop with what has come so far.
    timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    const std::string line = command + "\n";
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size())) {
        char c;
        while (::recv(fd, &c, 1, 0) == 1 && c != '\n')
            answer += c;
        if (!answer.empty() && answer.back() == '\r')
            answer.pop_back();
    }
    close(fd);
    return answer;
}

// ---------------------------------------------------------------- SilentListener

SilentListener::SilentListener(const std::string& host)
{
    const bool v6 = host.find(':') != std::string::npos;
    int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // Large enough for either address family, and zeroed, so the port is 0 and the kernel picks
    // one.
    sockaddr_storage ss{};
    socklen_t len;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        inet_pton(AF_INET6, host.c_str(), &a->sin6_addr);
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        inet_pton(AF_INET, host.c_str(), &a->sin_addr);
        len = sizeof *a;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
        close(fd);
        return;
    }
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    fd_ = fd;
    // Accepts connections and keeps them open without reading or answering, so a client sees a
    // peer that is connected but mute. The thread ends when a byte arrives in the wake pipe.
    thread_ = std::thread([this] {
        for (;;) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 && errno != EINTR)
                return;
            if (p[1].revents)
                return;
            if (p[0].revents & POLLIN) {
                int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0)
                    accepted_.push_back(c);
            }
        }
    });
}

SilentListener::~SilentListener()
{
    // If the constructor gave up early there is no thread to wake. After the join accepted_ can be
    // read without a lock, as its only writer is gone.
    if (thread_.joinable()) {
        (void)!write(wake_[1], "x", 1);
        thread_.join();
    }
    for (int c : accepted_)
        close(c);
    for (int w : wake_)
        if (w >= 0)
            close(w);
    if (fd_ >= 0)
        close(fd_);
}

namespace {

// Starts a connection without waiting for it. The result of connect is ignored because a
// non-blocking call normally reports that it is still in progress. The caller closes the
// descriptor, which is -1 if no socket could be made.
int dialLoopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0)
        (void)connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    return fd;
}

} // namespace

// Listens with the smallest backlog and does not accept. The fillers occupy the queue, so that a
// later connection attempt stays unanswered instead of being accepted or refused.
FullListener::FullListener()
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 0) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return;
    port_ = ntohs(a.sin_port);
    for (int i = 0; i < 3; ++i)
        fillers_.push_back(dialLoopback(port_));
}

// The fillers have to stay open until here, as they are what keeps the queue full.
FullListener::~FullListener()
{
    for (int fd : fillers_)
        if (fd >= 0)
            close(fd);
    if (fd_ >= 0)
        close(fd_);
}

// Checks that the queue really is full. A connection that succeeds or is refused makes the socket
// ready and poll returns above 0; a return of 0 means that nothing happened for the whole wait.
bool FullListener::hangs(std::chrono::milliseconds wait) const
{
    const int fd = dialLoopback(port_);
    if (fd < 0)
        return false;
    pollfd p{fd, POLLOUT, 0};
    const bool hung = poll(&p, 1, static_cast<int>(wait.count())) == 0;
    close(fd);
    return hung;
}

} // namespace kvpeers
