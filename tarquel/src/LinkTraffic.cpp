// The link's record of what crossed it: the traffic words and their times of
// each exchange, and the two ends of a network link.
#include "Link.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tarquel {

int Link::Debug(uint16_t* words, int32_t sequence, int32_t count)
{
    std::lock_guard lock(mutex_);
    if (!words || sequence != sequence_ || count <= 0)
        return 0;
    const size_t n = std::min(debugLastLen_, static_cast<size_t>(count));
    std::memcpy(words, debugLast_, n * sizeof(uint16_t));
    return static_cast<int>(n);
}

int Link::TrafficTimes(int64_t* times, int32_t sequence, int32_t capacity)
{
    std::lock_guard lock(mutex_);
    if (!times || sequence != sequence_ || capacity <= 0)
        return 0;
    const size_t n = std::min(marksLastLen_, static_cast<size_t>(capacity));
    std::memcpy(times, marksLast_, n * sizeof(int64_t));
    return static_cast<int>(n);
}

bool Link::Endpoints(TqEndpoint* local, TqEndpoint* remote)
{
    std::lock_guard lock(mutex_);
    if (!haveEndpoints_)
        return false;
    if (local)
        *local = local_;
    if (remote)
        *remote = remote_;
    return true;
}

int64_t Link::WallMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void Link::ResetTraffic()
{
    debugCurLen_ = 0;
    marksCurLen_ = 0;
}

void Link::Record(const uint8_t* data, size_t n, uint16_t direction, int64_t atUs)
{
    const size_t room = kDebug - debugCurLen_;
    n = std::min(n, room);
    const bool newRun = debugCurLen_ == 0 || (debugCur_[debugCurLen_ - 1] >> 8) != direction;
    if (n > 0 && newRun && marksCurLen_ < kMarks)
        marksCur_[marksCurLen_++] = atUs != 0 ? atUs : WallMicros();
    for (size_t i = 0; i < n; ++i)
        debugCur_[debugCurLen_++] = static_cast<uint16_t>(data[i] | direction << 8);
}

} // namespace tarquel
