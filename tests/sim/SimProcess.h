// Starts the kvsim executable as a child, reads its endpoint lines and stops
// it again (SIGTERM, then SIGKILL) however the test ends. Also small raw I/O
// helpers with deadlines for sockets and ptys.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

// Spaces are dropped before the digits are paired, so a table may group them freely: "04D2 0005"
// and "04 D2 00 05" both give the four bytes 04 D2 00 05. A last digit without a partner is
// ignored.
inline Bytes Hex(const std::string& text)
{
    Bytes out;
    std::string digits;
    for (char c : text) {
        if (c != ' ')
            digits += c;
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Gives one spelling for replies and expectations, however they were grouped: 0xD2 splits into 13
// and 2, giving "D2", with a space between bytes but none at the ends.
inline std::string ToHex(const Bytes& data)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i)
            out += ' ';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Copies by iterator range rather than as a C string, so zero bytes inside the text survive; the
// RTU frame sent through the modem needs that.
inline Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// write() may accept only part of the data, so the loop goes on from `done` until everything is
// handed over. An error or a zero return throws.
inline void SendAll(int fd, const Bytes& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            throw std::runtime_error("write failed");
        done += static_cast<std::size_t>(n);
    }
}

// Reads until `want` bytes came or the deadline passed; eof/error stop early.
inline Bytes ReadUpTo(int fd, std::size_t want, int timeoutMs, int* error = nullptr)
{
    Bytes out;
    // One deadline covers the whole read, not each chunk, so data that trickles in cannot extend
    // the wait. With `want` 0 the loop is skipped and the result is empty at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < want) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        std::uint8_t buf[4096];
        // Asks for no more than is still wanted. Surplus bytes stay in the descriptor for the next
        // call, which is how the tests notice bytes that follow a complete reply.
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, want - out.size()));
        if (n <= 0) {
            // A timeout leaves `*error` as it was, so the caller must set it first. An end of file
            // ends up as -1 and a failed read as its errno, for instance ECONNRESET.
            if (error)
                *error = n == 0 ? 0 : errno;
            if (error && n == 0)
                *error = -1; // orderly close
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

// `host` must be a numeric address of the chosen family, as inet_pton resolves no names. The
// caller owns the returned descriptor; on failure it is closed here before the throw.
inline int ConnectTcp(const char* host, std::uint16_t port, bool v6 = false)
{
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int rc = -1;
    if (v6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        ::inet_pton(AF_INET6, host, &a.sin6_addr);
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, host, &a.sin_addr);
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (rc != 0) {
        ::close(fd);
        throw std::runtime_error("connect failed");
    }
    // Without Nagle's algorithm small writes go out at once, so a request sent in two pieces is
    // not held back and merged.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// O_NOCTTY keeps the pty from becoming the test's controlling terminal. Raw mode switches off
// echo, CR/LF translation and signal characters, which would otherwise change binary frames and
// the "\r\n" endings.
inline int OpenPty(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Sole owner of a descriptor; copying is deleted because two owners would close the same number
// twice. -1 means empty. In fd.Reset(ConnectTcp(...)) the new connection is opened before the old
// one is closed.
class Fd
{
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(-1); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void Reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Constructing one returns only after kvsim has printed "ready", so its endpoint lines can be
// looked up straight away. The object owns the child, the read end of its stdout and the control
// connection.
class SimProcess
{
public:
    explicit SimProcess(std::vector<std::string> args)
    {
        int out[2];
        // Both ends are close-on-exec; the dup2 copy on descriptor 1 is not, so kvsim inherits
        // just its stdout. The parent closes its write end too, or the death of the child would
        // never show as end of file.
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        args.insert(args.begin(), std::string(KV_BUILD_DIR) + "/sim/kvsim");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive a test that crashed
            ::dup2(out[1], 1);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        ReadLines();
    }

    ~SimProcess()
    {
        if (control_ >= 0)
            ::close(control_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // Waits up to 100 times 20 ms, about two seconds, for the child to end after SIGTERM.
            for (int i = 0; i < 100 && ::waitpid(pid_, &status_, WNOHANG) == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Returns 0 only while the child still runs. If the loop above has already reaped it,
            // waitpid gives -1 and the SIGKILL is skipped.
            if (::waitpid(pid_, &status_, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status_, 0);
            }
        }
        if (out_ >= 0)
            ::close(out_);
    }

    // The words after `prefix` on its endpoint line, e.g. Field("listening tcp", 1) = port.
    std::string Field(const std::string& prefix, std::size_t index) const
    {
        for (const auto& line : lines_) {
            // The added space makes the prefix match whole words: "listening tcp" does not pick up
            // a "listening tcp6" line.
            if (line.rfind(prefix + " ", 0) != 0)
                continue;
            std::vector<std::string> words;
            std::size_t i = prefix.size() + 1;
            // For "pty /dev/pts/4" i starts at 4, no further space is found, so j is the length 14
            // and the word is "/dev/pts/4"; i becomes 15 and the loop ends.
            while (i <= line.size()) {
                const std::size_t j = std::min(line.find(' ', i), line.size());
                words.push_back(line.substr(i, j - i));
                i = j + 1;
            }
            if (index < words.size())
                return words[index];
        }
        throw std::runtime_error("no endpoint line " + prefix);
    }
    std::uint16_t Port(const std::string& prefix) const
    {
        // The control line has its port as the first word after the prefix; on the listening lines
        // the port is the second.
        return static_cast<std::uint16_t>(std::stoi(Field(prefix, prefix == "control" ? 0 : 1)));
    }

    // Connects on first use and keeps that connection, so kvsim must have been started with
    // --control. The answer comes back without its newline; if a byte takes longer than two
    // seconds, whatever arrived so far is returned.
    std::string Control(const std::string& command)
    {
        if (control_ < 0)
            control_ = ConnectTcp("127.0.0.1", Port("control"));
        SendAll(control_, Text(command + "\n"));
        std::string answer;
        for (;;) {
            const Bytes b = ReadUpTo(control_, 1, 2000);
            if (b.empty() || b[0] == '\n')
                break;
            answer += static_cast<char>(b[0]);
        }
        return answer;
    }

    const std::vector<std::string>& Lines() const { return lines_; }

private:
    // Reads one byte at a time and allows ten seconds for each. End of file, as after a failed
    // exec, throws just like a timeout. "ready" itself is not stored, and nothing reads the pipe
    // after it.
    void ReadLines()
    {
        std::string line;
        for (;;) {
            const Bytes b = ReadUpTo(out_, 1, 10000);
            if (b.empty())
                throw std::runtime_error("kvsim did not say ready");
            if (b[0] != '\n') {
                line += static_cast<char>(b[0]);
                continue;
            }
            if (line == "ready")
                return;
            lines_.push_back(line);
            line.clear();
        }
    }

    // -1 marks what does not exist yet, and the destructor skips it.
    pid_t pid_ = -1;
    int out_ = -1;
    int control_ = -1;
    int status_ = 0;
    std::vector<std::string> lines_;
};

} // namespace simtest
