#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// The IPv4 address of a host for the connects that take one (modbus/TCP,
// TelNet and raw TCP over IPv4). A name that no server answers for keeps the
// system resolver busy for many seconds, so the look-up runs on a thread of
// its own for at most the connection's time-out. Meanwhile the calling
// thread's event loop goes on (repaints, other links' replies, timers); user
// input waits until the answer is in, so that no command runs in between.
class HostResolver
{
public:
    enum class Found
    {
        Address,   // networkOrder holds the first IPv4 address
        NoAddress, // the name is known but has no IPv4 address
        NoAnswer,  // not known, or no answer
    };
    struct Answer
    {
        Found found = Found::NoAnswer;
        uint32_t networkOrder = 0;
    };
    // One blocking look-up of a name; runs on the look-up thread.
    using Lookup = std::function<Answer(const QByteArray& host)>;

    // Empty when address is a dotted-decimal address or a name with an IPv4
    // address (then in networkOrder); else "Invalid IP Address" (no answer,
    // also none within timeoutMs) or "Invalid Machine Name" (an answer
    // without an IPv4 address). A time-out of 0 or less waits 2000 ms.
    static QString Resolve(const QByteArray& address, int32_t timeoutMs, uint32_t* networkOrder);

    // The look-up Resolve uses: the system resolver unless replaced (tests
    // give one that never leaves the machine). Returns the one it replaced.
    static Lookup SetLookup(Lookup lookup);
    static Answer SystemLookup(const QByteArray& host);
};
