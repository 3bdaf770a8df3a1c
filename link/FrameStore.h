#pragma once

#include "link/LinkFrame.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// A bounded store of frames in arrival order: when full, the oldest frame
// goes. Every frame ever added has a number (0, 1, ...), which Clear does not
// reset, so a reader that remembers the last number it took finds what came
// after it.
class FrameStore
{
public:
    explicit FrameStore(size_t capacity);

    void Add(LinkFrame frame);
    void Add(const std::vector<LinkFrame>& frames);
    void Clear();

    size_t Size() const { return frames_.size(); }
    size_t Capacity() const { return capacity_; }
    bool Empty() const { return frames_.empty(); }
    // 0 is the oldest frame kept.
    const LinkFrame& At(size_t i) const { return frames_[i]; }
    // The number the next frame will get.
    uint64_t Total() const { return total_; }
    // Number of the oldest frame kept (Total() when empty).
    uint64_t FirstNumber() const { return total_ - frames_.size(); }
    // The frame with that number, or null when it is gone or not yet there.
    const LinkFrame* ByNumber(uint64_t number) const;

private:
    size_t capacity_;
    std::deque<LinkFrame> frames_;
    uint64_t total_ = 0;
};
