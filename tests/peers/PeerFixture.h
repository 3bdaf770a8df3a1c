// Fixtures that start real peers for tests: the pymodbus slave (Modbus/TCP,
// TLS, RTU, ASCII), a socat pty pair, kvsim, and a throw-away certificate set.
//
// Every peer is an RAII object: its process runs in its own process group,
// dies with the test process (PR_SET_PDEATHSIG), and is killed (TERM, then
// KILL after a short grace) when the object goes away. Every wait has a
// deadline, so a missing peer fails a test instead of hanging it.
//
// Usage:
//   #include "peers/PeerFixture.h"
//   using namespace kvpeers;
//
//   PymodbusSlave tcp(PymodbusSlave::Kind::Tcp);          // port 0, reads "PORT n"
//   ASSERT_TRUE(tcp.ok()) << tcp.log();
//   ConnectTCP2(htonl(INADDR_LOOPBACK), tcp.port(), &info);
//   EXPECT_EQ(wireHolding(0), 1);                          // the slave's known table
//
//   PtyPair pty;                                            // socat, waits for both links
//   PymodbusSlave rtu(PymodbusSlave::Kind::Rtu, {.serialPath = pty.slaveSide()});
//   TqSetComPort(7, pty.masterSide().c_str());
//
//   const Certs& certs = Certs::shared();                   // made once per test process
//   PymodbusSlave tls(PymodbusSlave::Kind::Tls, {.certs = &certs});
//   SecureConnect("localhost", std::to_string(tls.port()).c_str(), 0, &info,
//                 certs.clientCert.c_str(), certs.clientKey.c_str());  // ca.crt sits beside it
//
//   Kvsim sim({"--tcp", "0", "--fault", "crc next=1"});     // arguments as kvsim --help lists
//   ASSERT_TRUE(sim.ok()) << sim.log();                     // it printed "ready"
//   sim.port();  sim.portOf("tls");  sim.pathOf("pty");     // from its "listening ..." lines
//
//   Process p({"openssl", "s_server", ...});                // any other peer
//   p.waitFor("ACCEPT", 3s);
//
// The pymodbus slave's data table (wire addresses, 0-based, 0..65535):
//   holding register a = (a * 3 + 1) & 0xFFFF     input register a = (a * 7 + 2) & 0xFFFF
//   coil a = (a % 3 == 0)                          discrete input a = (a % 5 == 0) || (a % 7 == 3)
// It answers every unit id (1..247) with the same table.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kvpeers {

using namespace std::chrono_literals;

// The pymodbus slave's table, by 0-based wire address.
inline uint16_t wireHolding(uint32_t a)
{
    return static_cast<uint16_t>((a * 3 + 1) & 0xFFFF);
}
inline uint16_t wireInput(uint32_t a)
{
    return static_cast<uint16_t>((a * 7 + 2) & 0xFFFF);
}
inline bool wireCoil(uint32_t a)
{
    return a % 3 == 0;
}
inline bool wireDiscrete(uint32_t a)
{
    return a % 5 == 0 || a % 7 == 3;
}

// The Python interpreter that carries pymodbus (not whatever python3 is on PATH).
inline constexpr const char* kPython = "/usr/bin/python3";

// A child process with stdout and stderr on one pipe, read line by line in the background.
class Process
{
public:
    // argv[0] is looked up on PATH. env entries are "NAME=value", added to ours.
    explicit Process(std::vector<std::string> argv, std::vector<std::string> env = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    bool running();
    pid_t pid() const { return pid_; }

    // Waits for an output line that starts with prefix; returns the line without the prefix
    // (leading blanks trimmed). Lines already seen count.
    std::optional<std::string> waitFor(const std::string& prefix, std::chrono::milliseconds timeout);
    // Everything the process printed so far.
    std::string output() const;
    // TERM to the group, KILL after grace, reaped. Safe to call twice.
    void stop(std::chrono::milliseconds grace = 1500ms);
    // Closes the child's stdin (peers that watch stdin exit then).
    void closeStdin();
    // Sends a signal to the whole process group.
    void signal(int sig);

private:
    void readLoop();

    pid_t pid_ = 0; // 0 none, > 0 running leader, < 0 reaped leader of a group
    int outFd_ = -1;
    int inFd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::string out_;
    bool eof_ = false;
    bool stopping_ = false;
    std::vector<std::string> argv_;
};

// A fresh temporary directory, removed with everything in it on destruction.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Certificates made with the openssl command at test time:
//   ca.crt/ca.key           the test CA (clientCert's folder holds ca.crt, as the library looks there)
//   server.crt/.key         CN localhost, SAN DNS:localhost, IP:127.0.0.1, IP:::1, signed by the CA
//   client.crt/.key         signed by the CA
//   expired.crt/.key        server certificate signed by the CA, validity already over
//   untrusted.crt/.key      self-signed server certificate of another CA
class Certs
{
public:
    // One set per test process, made on first use.
    static const Certs& shared();
    Certs();
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    std::string dir;
    std::string caCert, caKey;
    std::string serverCert, serverKey;
    std::string clientCert, clientKey;
    std::string expiredCert, expiredKey;
    std::string untrustedCert, untrustedKey;

private:
    TempDir tmp_;
    bool ok_ = false;
    std::string error_;
};

// socat pty pair: two linked pseudo-terminals reachable through symlinks in a temp dir.
class PtyPair
{
public:
    PtyPair();
    bool ok() const { return ok_; }
    // Link paths (symlinks to /dev/pts/N). The names are only a convention: the pair is symmetric.
    const std::string& masterSide() const { return a_; }
    const std::string& slaveSide() const { return b_; }
    std::string log() const { return proc_ ? proc_->output() : std::string(); }

private:
    TempDir tmp_;
    std::string a_, b_;
    std::optional<Process> proc_;
    bool ok_ = false;
};

// A device server in raw TCP mode, made of socat: a TCP listener (host
// "127.0.0.1" or "::1", one connection) whose bytes go unchanged to and from a
// new pty; a serial slave opens serialSide().
class TcpPtyBridge
{
public:
    explicit TcpPtyBridge(const std::string& host = "127.0.0.1");
    bool ok() const { return ok_; }
    uint16_t port() const { return port_; }
    const std::string& serialSide() const { return link_; }
    std::string log() const { return proc_ ? proc_->output() : std::string(); }

private:
    TempDir tmp_;
    std::string link_;
    uint16_t port_ = 0;
    std::optional<Process> proc_;
    bool ok_ = false;
};

// ser2net (Debian's, an independent Telnet serial bridge) in telnet mode: a
// listener on host (127.0.0.1 or ::1) bridged to an existing serial device
// (a pty end), 19200 8N1, modem lines ignored, RFC 2217 off.
class Ser2net
{
public:
    Ser2net(const std::string& serialPath, const std::string& host = "127.0.0.1");
    bool ok() const { return ok_; }
    uint16_t port() const { return port_; }
    std::string log() const { return proc_ ? proc_->output() : std::string(); }

private:
    TempDir tmp_;
    uint16_t port_ = 0;
    std::optional<Process> proc_;
    bool ok_ = false;
};

// The pymodbus slave (tests/peers/pymodbus_slave.py).
class PymodbusSlave
{
public:
    enum class Kind
    {
        Tcp,
        Tls,
        Rtu,
        Ascii
    };
    struct Options
    {
        std::string host = "127.0.0.1";    // Tcp/Tls: bind address ("::1" for IPv6)
        const Certs* certs = nullptr;      // Tls: server certificate and the CA for client certs
        std::string serverCert, serverKey; // Tls: override the certificate pair (e.g. expired)
        bool requireClientCert = true;     // Tls
        std::string serialPath;            // Rtu/Ascii: the pty end the slave opens
        int baud = 19200;                  // Rtu/Ascii
        std::vector<std::string> extra;    // more arguments (pymodbus_slave.py --help)
        std::chrono::milliseconds startTimeout = 8000ms;
    };
    explicit PymodbusSlave(Kind kind) : PymodbusSlave(kind, Options{}) {}
    PymodbusSlave(Kind kind, Options options);

    bool ok() const { return ok_; }
    uint16_t port() const { return port_; } // Tcp/Tls
    std::string log() const { return proc_ ? proc_->output() : std::string(); }
    Process& process() { return *proc_; }

private:
    std::optional<Process> proc_;
    uint16_t port_ = 0;
    bool ok_ = false;
};

// kvsim with the given arguments (kvsim --help). Found as KV_BUILD_DIR/sim/kvsim unless
// KVSIM is set. ok() once it printed "ready"; its endpoints come from the lines before.
class Kvsim
{
public:
    explicit Kvsim(std::vector<std::string> args, std::chrono::milliseconds startTimeout = 5000ms);
    static std::string executable();

    bool ok() const { return ok_; }
    // Port of the first "listening ..." line.
    uint16_t port() const { return port_; }
    // Port of "listening <kind> HOST PORT" (kind: tcp, tcp6, tls, telnet) or "control PORT"; 0 if none.
    uint16_t portOf(const std::string& kind) const;
    // Path of "serial PATH", "pty PATH" or "modem PATH"; empty if none.
    std::string pathOf(const std::string& kind) const;
    std::string log() const { return proc_ ? proc_->output() : std::string(); }
    Process& process() { return *proc_; }
    // One command on the control port (start kvsim with "--control 0"); returns the answer
    // line ("ok ..." / "error ..."), empty on failure or after 2 s.
    std::string control(const std::string& command) const;

private:
    std::optional<Process> proc_;
    uint16_t port_ = 0;
    bool ok_ = false;
};

// A TCP listener that accepts connections and never says a word (stalled handshakes).
// Runs in the test process; accepted sockets stay open until destruction.
class SilentListener
{
public:
    explicit SilentListener(const std::string& host = "127.0.0.1");
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    bool ok() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread thread_;
    std::vector<int> accepted_;
};

// A loopback listener that never accepts, its one-slot queue filled: a
// further connect hangs (its SYNs are dropped) until its own deadline, like a
// connect to a host that does not answer.
class FullListener
{
public:
    FullListener();
    ~FullListener();
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    uint16_t port() const { return port_; }
    // True when a further connect does not complete within the wait.
    bool hangs(std::chrono::milliseconds wait) const;

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::vector<int> fillers_;
};

// Free TCP port on the loopback (bound and released; for peers that cannot take port 0).
uint16_t freeTcpPort();
// True when ::1 can be bound.
bool haveIpv6Loopback();
// True when a program is found on PATH.
bool haveProgram(const std::string& name);

} // namespace kvpeers
