/*
 * Stop signals are turned into ordinary event loop work: the constructor arms a pipe and a
 * notifier on its read end, the destructor takes both down again. The pipe and the saved handlers
 * are file-wide because a signal handler receives no object, so one instance at a time can be
 * armed.
 */
#include "scripts/StopSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int stopPipe[2] = {-1, -1};
struct sigaction oldInt = {};
struct sigaction oldTerm = {};

void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
}
} // namespace

StopSignals::StopSignals(std::function<void()> stop) : stop_(std::move(stop))
{
    if (stopPipe[0] >= 0 || ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &oldInt);
    ::sigaction(SIGTERM, &action, &oldTerm);
    armed_ = true;
    notice_ = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(notice_.get(), &QSocketNotifier::activated, [this] {
        char byte;
        // Draining the pipe first makes several signals waiting together end in one stop call.
        while (::read(stopPipe[0], &byte, 1) > 0) {}
        if (stop_)
            stop_();
    });
}

StopSignals::~StopSignals()
{
    if (!armed_)
        return;
    notice_.reset();
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
    stopPipe[0] = stopPipe[1] = -1;
}
