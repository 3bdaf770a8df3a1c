// Host names looked up off the calling thread, within the connection's
// time-out, with the same failure texts; the look-up itself is the test's own
// (LoopbackResolver.h), so nothing asks the machine's resolver.
#include "link/test_connect_support.h"

#include "link/CConnectCommand.h"
#include "link/HostResolver.h"

#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace kvtest;
using Found = HostResolver::Found;

// A look-up that answers only when released (or after a minute): the name
// server that does not answer.
struct Silent
{
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::atomic<int> asked{0};

    HostResolver::Lookup Lookup(std::shared_ptr<Silent> self)
    {
        return [self](const QByteArray&) {
            ++self->asked;
            std::unique_lock lock(self->mutex);
            self->released.wait_for(lock, std::chrono::minutes(1), [&] { return self->open; });
            return HostResolver::Answer{Found::Address, htonl(0x0A000001)};
        };
    }
    void Release()
    {
        std::lock_guard lock(mutex);
        open = true;
        released.notify_all();
    }
};

class SilentResolver
{
public:
    SilentResolver() : silent_(std::make_shared<Silent>()) { old_ = HostResolver::SetLookup(silent_->Lookup(silent_)); }
    ~SilentResolver()
    {
        silent_->Release();
        HostResolver::SetLookup(old_);
    }
    int asked() const { return silent_->asked; }

private:
    std::shared_ptr<Silent> silent_;
    HostResolver::Lookup old_;
};

TEST(HostResolver, AnswersAndTheirTexts)
{
    const ScopedHost plc("plc.test", {Found::Address, htonl(0x0A010203)});
    const ScopedHost bare("v6only.test", {Found::NoAddress, 0});
    struct Case
    {
        const char* address;
        const char* problem;
        uint32_t ip; // host order
    };
    const Case cases[] = {
        {"10.1.2.3", "", 0x0A010203},
        {" 192.168.1.5 ", "", 0xC0A80105},
        {"plc.test", "", 0x0A010203},
        {"localhost", "", 0x7F000001},
        {"v6only.test", "Invalid Machine Name", 0},
        {"no-such-host.invalid", "Invalid IP Address", 0},
        {"", "Invalid IP Address", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        uint32_t ip = 0;
        EXPECT_EQ(HostResolver::Resolve(c.address, 1000, &ip).toStdString(), c.problem);
        EXPECT_EQ(ntohl(ip), c.ip);
        EXPECT_EQ(CConnectCommand::AddressProblem(c.address, 1000).toStdString(), c.problem);
    }
}

// A name nobody answers for fails with "Invalid IP Address" once the time-out
// is over, and the calling thread's event loop turns meanwhile.
TEST(HostResolver, AnUnansweredNameEndsAtTheTimeOutWithTheLoopTurning)
{
    SilentResolver silent;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    uint32_t ip = 0;
    EXPECT_EQ(HostResolver::Resolve("silent.test", 400, &ip), QStringLiteral("Invalid IP Address"));
    const qint64 waited = clock.elapsed();
    EXPECT_GE(waited, 350);
    EXPECT_LT(waited, 5000);
    EXPECT_EQ(silent.asked(), 1);
    EXPECT_GE(ticks, 5) << "the event loop stood still for " << waited << " ms";
    EXPECT_EQ(ip, 0u);

    // The same off an event loop's thread: the wait alone bounds it.
    std::string problem;
    std::thread other([&] { problem = HostResolver::Resolve("silent.test", 200, &ip).toStdString(); });
    other.join();
    EXPECT_EQ(problem, "Invalid IP Address");
}

// The Connect command and a restore go the same way: bounded by the
// connection's own time-out, same message and detail as before, nothing opened.
TEST(HostResolver, AConnectToAnUnansweredNameFailsWithinItsTimeOut)
{
    SilentResolver silent;
    CAppCore app;
    QStringList texts;
    QObject::connect(&app, &CLinkHub::message,
                     [&](const QString&, const QString& text, const QString&) { texts << text; });
    ConnectionSettings s = TcpSettings("plc", 502, 300);
    s.address = "silent.test";
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(app.OpenConnection(s), nullptr);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(texts, QStringList{QStringLiteral("Invalid IP Address")});
    EXPECT_TRUE(app.connections.empty());
}

} // namespace
