// kvdemo PORT: polls holding registers 1-10 of the slave on 127.0.0.1:PORT
// once per second through the master library and prints them, until Ctrl-C.
#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tarquel.h"

namespace {

// Set by the signal handlers and polled by the main loop, so a handler does no more than store a
// flag.
std::atomic<bool> stopRequested{false};

// Library notifications arrive on its I/O thread; the main thread waits here.
struct Mailbox
{
    std::mutex mutex;
    std::condition_variable changed;
    int linkState = 0; // 0 pending, 3 up, 4 down
    int replies = 0;

    // Returns false on timeout. The condition is tested before sleeping, so a change made before
    // the call is not missed. It runs with the mutex held and must not lock it again.
    bool Wait(const std::function<bool()>& ready, int ms)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), ready);
    }
};

Mailbox mailbox;

void OnLinkEvent(void*, uint32_t, int64_t event, int64_t)
{
    std::lock_guard lock(mailbox.mutex);
    // Other events leave the state as it is; a waiter they wake tests its condition again and goes
    // on waiting.
    if (event == TQ_EVENT_LINK_UP || event == TQ_EVENT_LINK_DOWN)
        mailbox.linkState = static_cast<int>(event);
    mailbox.changed.notify_all();
}

void OnReply(uint32_t, int32_t, int32_t)
{
    std::lock_guard lock(mailbox.mutex);
    ++mailbox.replies;
    mailbox.changed.notify_all();
}

void PrintPoll(int64_t handle)
{
    // The count is taken before the request goes out. If it is 4 and the reply arrives before the
    // wait begins, the counter is already 5 and the wait ends at once.
    int before = 0;
    {
        std::lock_guard lock(mailbox.mutex);
        before = mailbox.replies;
    }
    RequestHead head{1, 3, 1, 10};
    if (int32_t rc = PollMODBUS(handle, &head); rc != TQ_OK) {
        std::printf("poll not started: result %d\n", rc);
        return;
    }
    // A dropped link ends the wait too, so the poll does not sit out the full five seconds.
    if (!mailbox.Wait([&] { return mailbox.replies != before || mailbox.linkState == 4; }, 5000)) {
        std::printf("no callback within 5 s\n");
        return;
    }
    uint16_t words[2000] = {};
    RequestHead reply{};
    const int32_t result = MODBUSResponse(handle, &reply, words, 2000);
    if (result != TQ_OK) {
        std::printf("holding registers 1-10: result %d\n", result);
        return;
    }
    std::string line = "holding registers 1-10:";
    for (int i = 0; i < 10; ++i)
        line += " " + std::to_string(words[i]);
    std::printf("%s\n", line.c_str());
    // Makes each line appear at once even when the output goes to a pipe or file.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // A wrong argument count and a text without digits both give 0, which the range check below
    // rejects.
    const long port = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (port < 1 || port > 65535) {
        std::fprintf(stderr, "usage: kvdemo PORT   (polls 127.0.0.1:PORT)\n");
        return 2;
    }
    std::signal(SIGINT, [](int) { stopRequested = true; });
    std::signal(SIGTERM, [](int) { stopRequested = true; });

    // Registered before connecting, because the connection is told where to send its link events
    // through this id.
    const uint64_t target = TqRegisterNotifyTarget(OnLinkEvent, nullptr);
    ConnectInfo info{};
    info.window = target;
    info.message = TQ_MSG_LINK_EVENT;
    info.mode = 1;
    info.timeout = 1000;
    const int64_t handle = ConnectTCP2(htonl(INADDR_LOOPBACK), static_cast<uint16_t>(port), &info);
    // A negative handle skips the wait. The wait ends on link up or link down alike, so the last
    // test is what tells them apart.
    if (handle < 0 || !mailbox.Wait([] { return mailbox.linkState != 0; }, 5000) || mailbox.linkState != 3) {
        std::fprintf(stderr, "kvdemo: cannot connect to 127.0.0.1:%ld\n", port);
        TqShutdown();
        return 1;
    }
    // PrintPoll counts on this callback to learn of replies, so it is enabled before the first
    // poll.
    EnableModbusCallback(handle, OnReply);
    std::printf("connected to 127.0.0.1:%ld, polling once per second (Ctrl-C stops)\n", port);
    while (!stopRequested && mailbox.linkState == 3) {
        PrintPoll(handle);
        // The one-second pause is cut into ten slices so that a stop request is noticed within
        // about 100 ms.
        for (int i = 0; i < 10 && !stopRequested; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (mailbox.linkState == 4)
        std::printf("link dropped\n");
    // The connection is closed before the target of its events is removed.
    CloseConnection(handle);
    TqUnregisterNotifyTarget(target);
    TqShutdown();
    return 0;
}
