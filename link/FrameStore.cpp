/*
 * Keeps the newest frames in a bounded queue and numbers them by one running count of additions.
 */
#include "link/FrameStore.h"

#include <algorithm>

FrameStore::FrameStore(size_t capacity) : capacity_(std::max<size_t>(1, capacity)) {}

void FrameStore::Add(LinkFrame frame)
{
    if (frames_.size() == capacity_)
        frames_.pop_front();
    frames_.push_back(std::move(frame));
    ++total_;
}

void FrameStore::Add(const std::vector<LinkFrame>& frames)
{
    for (const LinkFrame& f : frames)
        Add(f);
}

void FrameStore::Clear()
{
    frames_.clear();
}

const LinkFrame* FrameStore::ByNumber(uint64_t number) const
{
    // With capacity 3 and five frames added, 2 to 4 are kept, so number 3 is index 1.
    if (number < FirstNumber() || number >= total_)
        return nullptr;
    return &frames_[static_cast<size_t>(number - FirstNumber())];
}
