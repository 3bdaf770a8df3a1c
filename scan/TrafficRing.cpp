#include "scan/TrafficRing.h"

#include <algorithm>

TrafficRing::TrafficRing() : data_(kSize, 0), direction_(kSize, 0) {}

int TrafficRing::Add(const uint16_t* words, int count)
{
    if (count <= 0)
        return 0;
    const int lengthBefore = Length();
    // Word by word in effect, but in runs up to the end of the ring: this is
    // on every reply's path and the plain loops vectorise.
    int i = 0;
    while (i < count) {
        const int run = std::min(count - i, kSize - next_);
        uint8_t* data = data_.data() + next_;
        uint8_t* direction = direction_.data() + next_;
        for (int j = 0; j < run; ++j) {
            data[j] = static_cast<uint8_t>(words[i + j] & 0xFF);
            direction[j] = static_cast<uint8_t>(words[i + j] >> 8);
        }
        next_ += run;
        i += run;
        if (next_ >= kSize) {
            next_ = 0;
            wrapped_ = true;
        }
    }
    if (wrapped_)
        oldest_ = next_;
    // Every byte beyond what the ring could take pushed the oldest one out
    // (also when one call brings more than a whole ring).
    const int64_t moved = int64_t{lengthBefore} + count - Length();
    return moved > 0 ? static_cast<int>(moved) : 0;
}

void TrafficRing::Clear()
{
    std::fill(data_.begin(), data_.end(), 0);
    std::fill(direction_.begin(), direction_.end(), 0);
    next_ = oldest_ = 0;
    wrapped_ = false;
    frames_.Clear();
}
