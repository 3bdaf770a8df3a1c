/*
 * Drives Modbus TCP over plain blocking sockets: each link's thread sends one request and reads
 * the whole reply before the next. Start connects every socket before it starts a thread, so a
 * failed connect leaves no thread behind. A thread works on its own socket and counter slot until
 * the shared stop flag is set or its socket fails. Stop raises the flag, joins, and only then
 * closes the sockets.
 */
#include "RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace kvbench {

RawClient::RawClient(Target target, int links) : target_(std::move(target)), counters_(size_t(links))
{
    // -1 marks a socket that is not open, so Stop can run after a partial Start, or twice.
    sockets_.assign(size_t(links), -1);
}

RawClient::~RawClient()
{
    Stop();
}

bool RawClient::Start(std::string& error)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(target_.tcpPort);
    if (inet_pton(AF_INET, target_.host.c_str(), &addr.sin_addr) != 1) {
        error = "bad IPv4 address " + target_.host;
        return false;
    }
    for (int& fd : sockets_) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            error = std::string("raw connect: ") + std::strerror(errno);
            Stop();
            return false;
        }
        // Same footing as the libraries: no Nagle, and a stuck slave cannot
        // hold Stop() for ever.
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval tv{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    stop_ = false;
    for (size_t i = 0; i < sockets_.size(); ++i)
        threads_.emplace_back([this, i] { Run(i); });
    return true;
}

void RawClient::Run(size_t link)
{
    const int fd = sockets_[link];
    LinkCounter& counter = counters_[link];
    // The wire counts from 0: point 1 goes out as address 0.
    const uint16_t wireAddress = uint16_t(target_.address - 1);
    // MBAP + read holding registers, built once; only the transaction id moves.
    std::array<uint8_t, 12> request{0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    6,
                                    target_.unit,
                                    3,
                                    uint8_t(wireAddress >> 8),
                                    uint8_t(wireAddress),
                                    uint8_t(target_.quantity >> 8),
                                    uint8_t(target_.quantity)};
    // Seven MBAP bytes, the function, the byte count, then two bytes per register: 10 registers
    // make 29.
    const size_t expected = 9 + 2 * size_t(target_.quantity);
    std::array<uint8_t, 260> reply{};
    uint16_t tid = 0;
    while (!stop_.load(std::memory_order_relaxed)) {
        ++tid;
        request[0] = uint8_t(tid >> 8);
        request[1] = uint8_t(tid);
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
            counter.failed.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        // Read until the MBAP length says the frame is whole.
        size_t have = 0;
        // Six bytes reach the end of the length field. For 10 registers it holds 23, so want grows
        // to 6 + 23 = 29, capped at the buffer size.
        size_t want = 6;
        while (have < want) {
            ssize_t n = recv(fd, reply.data() + have, reply.size() - have, 0);
            // Zero means the peer closed, negative an error or the receive timeout. Either ends
            // the link, as a late reply would be taken for the answer to the next request.
            if (n <= 0) {
                counter.failed.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            have += size_t(n);
            if (want == 6 && have >= 6)
                want = std::min<size_t>(6 + ((size_t(reply[4]) << 8) | reply[5]), reply.size());
        }
        // An exception reply is too short to pass, so it counts as failed, but the link carries
        // on.
        const bool ok = have == expected && reply[0] == request[0] && reply[1] == request[1] && reply[7] == 3 &&
                        reply[8] == 2 * target_.quantity;
        (ok ? counter.done : counter.failed).fetch_add(1, std::memory_order_relaxed);
    }
}

void RawClient::Stop()
{
    stop_ = true;
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
    for (int& fd : sockets_) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

} // namespace kvbench
