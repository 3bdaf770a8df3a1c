/*
 * Turns an address text into an IPv4 address in network byte order. Dotted-decimal text is parsed
 * on the spot; any other text goes to the current look-up function on a detached thread. Resolve
 * and that thread share one Pending, and Resolve waits for it in a nested event loop on the
 * application's thread or on the condition variable elsewhere. What Pending holds once the wait is
 * over decides between the address and an error text.
 */
#include "link/HostResolver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

namespace {

constexpr int32_t kDefaultTimeout = 2000;

// Held while the current look-up is swapped or copied, not while it runs, so a slow name blocks
// neither SetLookup nor another Resolve.
std::mutex lookupMutex;

HostResolver::Lookup& CurrentLookup()
{
    static HostResolver::Lookup lookup = &HostResolver::SystemLookup;
    return lookup;
}

// Shared by the waiting thread and the look-up thread, which may outlive the
// wait (getaddrinfo cannot be cancelled): whoever is last frees it.
struct Pending
{
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    HostResolver::Answer answer;
    QEventLoop* waiting = nullptr; // set while a nested event loop waits
};

} // namespace

HostResolver::Lookup HostResolver::SetLookup(Lookup lookup)
{
    std::lock_guard lock(lookupMutex);
    Lookup old = std::move(CurrentLookup());
    // An empty function puts the system look-up back, so Resolve finds something callable here.
    CurrentLookup() = lookup ? std::move(lookup) : Lookup(&HostResolver::SystemLookup);
    return old;
}

HostResolver::Answer HostResolver::SystemLookup(const QByteArray& host)
{
    addrinfo hints{};
    // Both families are asked for, so a name with IPv6 addresses alone still succeeds and ends as
    // NoAddress; AF_INET alone would make it an error code.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.constData(), nullptr, &hints, &found);
    Answer answer;
#ifdef EAI_NODATA
    if (rc == EAI_NODATA) // the name exists but has no address
        answer.found = Found::NoAddress;
#endif
    if (rc != 0 || !found)
        return answer;
    answer.found = Found::NoAddress;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            answer.networkOrder = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            answer.found = Found::Address;
            break;
        }
    }
    freeaddrinfo(found);
    return answer;
}

QString HostResolver::Resolve(const QByteArray& address, int32_t timeoutMs, uint32_t* networkOrder)
{
    const QByteArray host = address.trimmed();
    in_addr parsed{};
    if (inet_pton(AF_INET, host.constData(), &parsed) == 1) {
        *networkOrder = parsed.s_addr;
        return {};
    }
    const QString noAnswer = QStringLiteral("Invalid IP Address");
    if (host.isEmpty() || host.contains('\0'))
        return noAnswer;
    Lookup lookup;
    {
        std::lock_guard lock(lookupMutex);
        lookup = CurrentLookup();
    }
    const int32_t timeout = timeoutMs > 0 ? timeoutMs : kDefaultTimeout;
    auto pending = std::make_shared<Pending>();
    // The thread owns copies of all it uses, since Resolve may have returned on a time-out before
    // the look-up ends.
    std::thread([pending, lookup = std::move(lookup), host] {
        const Answer answer = lookup(host);
        std::lock_guard lock(pending->mutex);
        pending->answer = answer;
        pending->done = true;
        // A non-null pointer read under the mutex means the loop still exists. The quit is queued
        // because it must run on the loop's own thread.
        if (pending->waiting)
            QMetaObject::invokeMethod(pending->waiting, &QEventLoop::quit, Qt::QueuedConnection);
        pending->doneChanged.notify_all();
    }).detach();

    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(timeout);
        bool wait = false;
        {
            // Testing done and publishing the loop are one locked step. If the answer came in
            // between the two, nobody would quit the loop and the wait would last until the
            // deadline.
            std::lock_guard lock(pending->mutex);
            wait = !pending->done;
            if (wait)
                pending->waiting = &loop;
        }
        if (wait)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        // From here on the look-up thread posts nothing to the loop, which
        // is about to go; a quit it posted before goes with it.
        std::lock_guard lock(pending->mutex);
        pending->waiting = nullptr;
    } else {
        std::unique_lock lock(pending->mutex);
        // The predicate covers an answer that came before the wait began, and spurious wake-ups.
        pending->doneChanged.wait_for(lock, std::chrono::milliseconds(timeout), [&] { return pending->done; });
    }

    // The wait may have ended by time-out, so done decides; an answer that slips in before this
    // lock still counts.
    std::lock_guard lock(pending->mutex);
    if (!pending->done || pending->answer.found == Found::NoAnswer)
        return noAnswer;
    if (pending->answer.found == Found::NoAddress)
        return QStringLiteral("Invalid Machine Name");
    *networkOrder = pending->answer.networkOrder;
    return {};
}
