#pragma once

#include "link/FrameStore.h"

#include <cstdint>
#include <vector>

// A document's traffic: the ring of the last bytes sent and received (each
// with its direction) that the traffic display and the export read, and
// beside it the frames of the same exchanges with their times and connection
// for the pcapng export. Both are emptied together.
class TrafficRing
{
public:
    static constexpr int kSize = 1024;
    static constexpr size_t kFrameStoreSize = 4096;

    TrafficRing();

    // Words as the link hands them over: the byte in the low half, its
    // direction in the high half. Returns how many of the oldest bytes were
    // pushed out (never more than count).
    int Add(const uint16_t* words, int count);
    void AddFrames(const std::vector<LinkFrame>& frames) { frames_.Add(frames); }
    void Clear();

    // Logical sequence, 0 = oldest.
    int Length() const { return wrapped_ ? kSize : next_; }
    uint8_t Byte(int k) const { return data_[Index(k)]; }
    uint8_t Dir(int k) const { return direction_[Index(k)]; }
    // The ring has been filled once: from now on every byte replaces the oldest.
    bool Wrapped() const { return wrapped_; }

    const FrameStore& Frames() const { return frames_; }

private:
    size_t Index(int k) const { return static_cast<size_t>(wrapped_ ? (oldest_ + k) % kSize : k); }

    std::vector<uint8_t> data_;
    std::vector<uint8_t> direction_;
    int next_ = 0;
    int oldest_ = 0;
    bool wrapped_ = false;
    FrameStore frames_{kFrameStoreSize};
};
