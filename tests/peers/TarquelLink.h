// Test-side wrapper of one tarquel link: opens it, collects its reply
// callbacks and link events, runs one exchange to the end and returns what
// came back (result, reply head, words, traffic). Header-only: tests that
// include it link tarquel themselves.
//
//   TqLink link = TqLink::tcp(slave.port(), {.timeout = 300});
//   ASSERT_TRUE(link.waitUp()) << link.describe();
//   Exchange x = link.read(1, 3, 1, 10);      // node, function, address (1-based), quantity
//   EXPECT_EQ(x.result, 0);
//   Exchange w = link.write(1, 16, 5, 3, {7, 8, 9});
#pragma once

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tarquel/tarquel.h"

namespace kvpeers {

// One reply callback as CallbackHub stores it. seq and count are the two raw callback values;
// TqLink::finish hands them to ReadDebugData as the place and the number of traffic words to
// fetch.
struct CallbackRecord
{
    uint32_t handle = 0;
    int32_t seq = 0;
    int32_t count = 0;
    std::thread::id thread;
};

// Reply callbacks come with no context: one process-wide table sorts them by handle.
class CallbackHub
{
public:
    // The function-local static is built on first use, and C++ makes that thread-safe, so a
    // callback may be the first caller on any thread.
    static CallbackHub& instance()
    {
        static CallbackHub hub;
        return hub;
    }
    // Signature required by EnableModbusCallback. It stores the record under its handle and wakes
    // the waiters. Waiters for different handles share one condition variable, hence notify_all:
    // waking a single one could pick a thread whose handle got nothing.
    static void callback(uint32_t handle, int32_t value1, int32_t value2)
    {
        auto& hub = instance();
        std::lock_guard lk(hub.mutex_);
        hub.records_[handle].push_back({handle, value1, value2, std::this_thread::get_id()});
        ++hub.total_;
        hub.cv_.notify_all();
    }
    // Waits for the next callback of handle.
    bool next(uint32_t handle, std::chrono::milliseconds timeout, CallbackRecord& out)
    {
        std::unique_lock lk(mutex_);
        // The predicate is tested before sleeping, so a callback that came before this call counts
        // at once. operator[] makes an empty queue for a handle not seen yet.
        if (!cv_.wait_for(lk, timeout, [&] { return !records_[handle].empty(); }))
            return false;
        // The oldest record goes first and is removed, so each callback satisfies one wait only.
        out = records_[handle].front();
        records_[handle].pop_front();
        return true;
    }
    size_t pending(uint32_t handle)
    {
        std::lock_guard lk(mutex_);
        return records_[handle].size();
    }
    // Drops records nobody collected. Without it a later link given the same handle number would
    // take them for its own replies.
    void forget(uint32_t handle)
    {
        std::lock_guard lk(mutex_);
        records_.erase(handle);
    }
    // Callbacks of all handles since the process started; neither next nor forget lowers it.
    uint64_t total()
    {
        std::lock_guard lk(mutex_);
        return total_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<uint32_t, std::deque<CallbackRecord>> records_;
    uint64_t total_ = 0;
};

struct LinkEvent
{
    uint32_t message;
    int64_t event;
    int64_t value;
};

// Link events of one notification target (a ConnectInfo's window slot).
class EventSink
{
public:
    // The body runs after all members are built, so notify may arrive before the registration call
    // returns. The library keeps this address, which is why the sink can be neither copied nor
    // moved.
    EventSink() { token_ = TqRegisterNotifyTarget(&EventSink::notify, this); }
    // Unregistering comes first, while the mutex and the vector that notify uses still exist.
    ~EventSink() { TqUnregisterNotifyTarget(token_); }
    EventSink(const EventSink&) = delete;
    EventSink& operator=(const EventSink&) = delete;
    uint64_t token() const { return token_; }

    // Waits for an event of that kind for handle (any handle when handle < 0).
    bool waitFor(int64_t event, int64_t handle, std::chrono::milliseconds timeout)
    {
        // Looks at the whole history, not just at new events: one that arrived earlier ends the
        // wait at once, and because events are never removed, a second wait for the same event
        // also succeeds immediately.
        std::unique_lock lk(mutex_);
        return cv_.wait_for(lk, timeout, [&] { return has(event, handle); });
    }
    // Takes no lock itself, because waitFor calls it with mutex_ already held and a std::mutex
    // must not be locked twice by one thread.
    bool has(int64_t event, int64_t handle) const
    {
        return std::any_of(events_.begin(), events_.end(),
                           [&](const LinkEvent& e) { return e.event == event && (handle < 0 || e.value == handle); });
    }
    // Returns a copy made under the lock, so the caller can walk it while notify keeps appending.
    std::vector<LinkEvent> events()
    {
        std::lock_guard lk(mutex_);
        return events_;
    }

private:
    static void notify(void* context, uint32_t message, int64_t event, int64_t value)
    {
        auto* self = static_cast<EventSink*>(context);
        std::lock_guard lk(self->mutex_);
        self->events_.push_back({message, event, value});
        self->cv_.notify_all();
    }
    uint64_t token_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<LinkEvent> events_;
};

// Three outcomes: started not 0 means refused, with result repeating that code; started 0 and
// called false means no callback came in time and result stays -1; called true means result is
// what MODBUSResponse returned.
struct Exchange
{
    int32_t started = -1; // what PollMODBUS / WriteMODBUS returned
    int32_t result = -1;  // MODBUSResponse, or the refusal code when not started
    bool called = false;  // a reply callback arrived
    RequestHead head{};
    std::vector<uint16_t> words; // 2000, as MODBUSResponse filled them
    CallbackRecord cb;
    std::vector<uint16_t> traffic; // ReadDebugData
    std::vector<uint8_t> sent() const { return dir(0); }
    std::vector<uint8_t> received() const { return dir(1); }
    // A traffic word holds the direction in its high byte and the wire byte in its low byte:
    // 0x0103 is the byte 0x03 in direction 1, received. The cast keeps the low byte.
    std::vector<uint8_t> dir(int d) const
    {
        std::vector<uint8_t> out;
        for (uint16_t w : traffic)
            if ((w >> 8) == d)
                out.push_back(static_cast<uint8_t>(w));
        return out;
    }
};

// Prints each byte as two nibbles so that leading zeros stay: 10 and 255 give "0a ff". The shift
// and the mask promote to int, so the stream prints numbers and not characters.
inline std::string hex(const std::vector<uint8_t>& bytes)
{
    std::ostringstream s;
    for (size_t i = 0; i < bytes.size(); ++i)
        s << (i ? " " : "") << std::hex << (bytes[i] >> 4) << (bytes[i] & 15);
    return s.str();
}

// What an exchange did, for a failing check's message.
inline std::string context(const Exchange& x)
{
    return "started " + std::to_string(x.started) + " result " + std::to_string(x.result) +
           (x.called ? "" : " (no callback in time)") + "\nsent     " + hex(x.sent()) + "\nreceived " +
           hex(x.received());
}

struct LinkOptions
{
    uint16_t mode = 1;      // MBAP links ignore it; TelNet: 0 ASCII, 1 RTU; Daniel 2/3
    uint32_t timeout = 500; // slave response timeout, ms
};

inline SerialParams serialParams(uint32_t baud = 19200)
{
    SerialParams p{};
    p.baud = baud;
    p.dataBits = 8;
    return p;
}

class TqLink
{
public:
    // The sink exists before any connect call, because info needs its token.
    TqLink() : sink_(std::make_unique<EventSink>()) {}
    // The member defaults (no sink, handle -1) are in place before the assignment runs, so its
    // close() has nothing to do.
    TqLink(TqLink&& o) noexcept { *this = std::move(o); }
    // Closes the link held so far while its own sink is still registered, then takes over the
    // other. The source is left with handle -1, so its destructor closes nothing, and with no
    // sink, so info, events and waitUp must not be used on it. The sink object itself stays at its
    // registered address.
    TqLink& operator=(TqLink&& o) noexcept
    {
        if (this != &o) {
            close();
            sink_ = std::move(o.sink_);
            handle_ = std::exchange(o.handle_, -1);
            timeout_ = o.timeout_;
            upAtOnce_ = o.upAtOnce_;
            sslError_ = std::move(o.sslError_);
        }
        return *this;
    }
    // Runs before sink_ is destroyed, so the connection is closed while its notification target is
    // still registered.
    ~TqLink() { close(); }

    ConnectInfo info(const LinkOptions& o) const
    {
        ConnectInfo ci{};
        ci.window = sink_->token();
        ci.message = TQ_MSG_LINK_EVENT;
        ci.mode = o.mode;
        ci.timeout = o.timeout;
        return ci;
    }

    // All factories work alike: info puts the sink's token into the connect data, so no early
    // event is missed, and adopt takes the handle. The address is passed in network byte order,
    // the port as a plain number. A failed connect yields a link that is not valid().
    static TqLink tcp(uint16_t port, LinkOptions o = {})
    {
        TqLink l;
        auto ci = l.info(o);
        l.adopt(ConnectTCP2(htonl(INADDR_LOOPBACK), port, &ci), o);
        return l;
    }
    static TqLink tcp6(const std::string& host, uint16_t port, LinkOptions o = {})
    {
        TqLink l;
        auto ci = l.info(o);
        l.adopt(ConnectIP6(host.c_str(), std::to_string(port).c_str(), &ci), o);
        return l;
    }
    static TqLink telnet(uint16_t port, LinkOptions o = {})
    {
        TqLink l;
        auto ci = l.info(o);
        l.adopt(ConnectTelNet(htonl(INADDR_LOOPBACK), port, &ci), o);
        return l;
    }
    static TqLink telnet6(const std::string& host, uint16_t port, LinkOptions o = {})
    {
        TqLink l;
        auto ci = l.info(o);
        l.adopt(ConnectTelNetIP6(host.c_str(), std::to_string(port).c_str(), &ci), o);
        return l;
    }
    // A device server in raw TCP mode: RTU/ASCII frames, no Telnet.
    static TqLink raw(uint16_t port, LinkOptions o = {})
    {
        TqLink l;
        auto ci = l.info(o);
        l.adopt(ConnectRawTCP(htonl(INADDR_LOOPBACK), port, &ci), o);
        return l;
    }
    static TqLink raw6(const std::string& host, uint16_t port, LinkOptions o = {})
    {
        TqLink l;
        auto ci = l.info(o);
        l.adopt(ConnectRawTCPIP6(host.c_str(), std::to_string(port).c_str(), &ci), o);
        return l;
    }
    static TqLink tls(const std::string& host, uint16_t port, const std::string& cert, const std::string& key,
                      LinkOptions o = {}, bool ipv6 = false)
    {
        TqLink l;
        auto ci = l.info(o);
        l.adopt(SecureConnect(host.c_str(), std::to_string(port).c_str(), ipv6 ? 1 : 0, &ci, cert.c_str(), key.c_str()),
                o);
        // Read whatever the outcome; describe shows the text when it is not empty.
        l.sslError_ = GetLastSSLError();
        l.upAtOnce_ = true; // SecureConnect returns after the handshake
        return l;
    }
    // Serial: COM n is pointed at path first. mode 0 ASCII, 1 RTU, 2 Daniel ASCII, 3 Daniel RTU.
    static TqLink serial(int32_t com, const std::string& path, LinkOptions o = {}, uint32_t baud = 19200)
    {
        TqLink l;
        TqSetComPort(com, path.c_str());
        SerialParams p = serialParams(baud);
        // Stays -1 for a mode outside 0 to 3, which leaves the link invalid.
        int64_t h = -1;
        switch (o.mode) {
        case 0: h = ConnectASCII(com, static_cast<int32_t>(o.timeout), &p); break;
        case 1: h = ConnectRTU(com, static_cast<int32_t>(o.timeout), &p); break;
        case 2: h = ConnectDanielsASCII(com, static_cast<int32_t>(o.timeout), &p); break;
        case 3: h = ConnectDanielsRTU(com, static_cast<int32_t>(o.timeout), &p); break;
        default: break;
        }
        l.adopt(h, o);
        l.upAtOnce_ = true;
        return l;
    }

    int64_t handle() const { return handle_; }
    bool valid() const { return handle_ != -1; }
    EventSink& events() { return *sink_; }
    const std::string& sslError() const { return sslError_; }
    std::string describe() const
    {
        std::ostringstream s;
        s << "handle " << handle_;
        if (!sslError_.empty())
            s << ", TLS: " << sslError_;
        return s.str();
    }

    // Network links come up in the background (event 3); serial and TLS links are up at once.
    bool waitUp(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000))
    {
        // Tested before upAtOnce_, which the serial and TLS factories set even when the connect
        // failed.
        if (!valid())
            return false;
        if (upAtOnce_)
            return true;
        return sink_->waitFor(TQ_EVENT_LINK_UP, handle_, timeout);
    }

    int32_t start(const RequestHead& h, const std::vector<uint16_t>& data = {})
    {
        // Functions 1 to 4 and 65 are polled and the rest go out as writes: 3 uses PollMODBUS, 16
        // uses WriteMODBUS. data is ignored for a poll.
        const bool read = h.function < 5 || h.function == 65;
        if (read)
            return PollMODBUS(handle_, &h);
        std::vector<uint16_t> d = data;
        // WriteMODBUS gets a pointer without a length. Padding the copy with zeros to at least
        // 4000 words keeps a quantity larger than the given data from reading past the vector.
        d.resize(std::max<size_t>(d.size(), 4000));
        return WriteMODBUS(handle_, &h, d.data());
    }

    // Waits for the callback of the exchange in flight and collects its outcome.
    Exchange finish(int32_t started, std::chrono::milliseconds wait = std::chrono::milliseconds(0))
    {
        Exchange x;
        x.started = started;
        // The filler pattern lets a test see which words the response left untouched.
        x.words.assign(2000, 0xEEEE);
        // A refused request gets no callback, so waiting would only use up the time limit.
        if (started != 0) {
            x.result = started;
            return x;
        }
        // Zero stands for the default wait: the slave timeout plus 3 seconds, 3500 ms with the
        // default 500, so that the library can report its own time-out first.
        if (wait.count() == 0)
            wait = std::chrono::milliseconds(timeout_ + 3000);
        x.called = CallbackHub::instance().next(static_cast<uint32_t>(handle_), wait, x.cb);
        if (!x.called)
            return x;
        x.result = MODBUSResponse(handle_, &x.head, x.words.data(), 2000);
        // The bounds matter because a negative count turned into size_t would ask for a gigantic
        // vector.
        if (x.cb.count > 0 && x.cb.count < 65536) {
            x.traffic.assign(static_cast<size_t>(x.cb.count), 0);
            int32_t n = ReadDebugData(handle_, x.traffic.data(), x.cb.seq, x.cb.count);
            // Keeps just the words delivered; a zero or negative return leaves the traffic empty.
            x.traffic.resize(n > 0 ? static_cast<size_t>(n) : 0);
        }
        return x;
    }

    Exchange run(const RequestHead& h, const std::vector<uint16_t>& data = {}) { return finish(start(h, data)); }
    // The same while this thread waits awake and reads the reply itself
    // whenever the library lets it (TqTakeReply); *here says whether it did.
    Exchange runHere(const RequestHead& h, const std::vector<uint16_t>& data = {}, bool* here = nullptr)
    {
        const int32_t started = start(h, data);
        bool took = false;
        if (started == 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ + 3000);
            while (CallbackHub::instance().pending(static_cast<uint32_t>(handle_)) == 0 &&
                   std::chrono::steady_clock::now() < until)
                took = TqTakeReply(handle_) == 1 || took;
        }
        if (here)
            *here = took;
        return finish(started);
    }
    Exchange read(uint8_t node, uint8_t function, uint16_t address, uint16_t quantity)
    {
        return run(RequestHead{node, function, address, quantity});
    }
    Exchange write(uint8_t node, uint8_t function, uint16_t address, uint16_t quantity,
                   const std::vector<uint16_t>& data)
    {
        return run(RequestHead{node, function, address, quantity}, data);
    }

    // May be called repeatedly: without an open handle it returns TQ_NOT_AVAILABLE. forget follows
    // CloseConnection so that callbacks arriving up to the close are discarded too.
    int32_t close()
    {
        int32_t rc = TQ_NOT_AVAILABLE;
        if (handle_ != -1) {
            rc = CloseConnection(handle_);
            CallbackHub::instance().forget(static_cast<uint32_t>(handle_));
            handle_ = -1;
        }
        return rc;
    }

private:
    // Enables the callback before the caller can start an exchange; otherwise finish would sit out
    // its whole wait.
    void adopt(int64_t h, const LinkOptions& o)
    {
        handle_ = h;
        timeout_ = o.timeout;
        if (h != -1)
            EnableModbusCallback(h, &CallbackHub::callback);
    }

    // Held by pointer so that moving the link leaves the registered sink where it is.
    std::unique_ptr<EventSink> sink_;
    int64_t handle_ = -1;
    uint32_t timeout_ = 500;
    bool upAtOnce_ = false;
    std::string sslError_;
};

} // namespace kvpeers
