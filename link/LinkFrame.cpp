/*
 * Cuts the words of one exchange into frames in a single pass, one per run of equal direction
 * bytes.
 */
#include "link/LinkFrame.h"

std::vector<LinkFrame> SplitIntoFrames(const uint16_t* words, int count, const int64_t* times, int timeCount,
                                       int64_t fallbackUs, int32_t ownerId,
                                       const std::shared_ptr<const FrameLink>& link)
{
    std::vector<LinkFrame> frames;
    int64_t time = fallbackUs;
    for (int i = 0; i < count;) {
        const uint8_t direction = static_cast<uint8_t>(words[i] >> 8);
        int end = i;
        // The scan takes at least the word at i, so the outer loop advances. Words 0x0001, 0x0003,
        // 0x0101 give a sent frame of bytes 01 03 and a received frame of 01.
        while (end < count && static_cast<uint8_t>(words[end] >> 8) == direction)
            ++end;
        const int run = static_cast<int>(frames.size());
        if (times && run < timeCount)
            time = times[run];
        LinkFrame f;
        f.timeUs = time;
        f.direction = direction;
        f.ownerId = ownerId;
        f.link = link;
        f.bytes.resize(end - i);
        for (int k = i; k < end; ++k)
            f.bytes[k - i] = static_cast<char>(words[k] & 0xFF);
        frames.push_back(std::move(f));
        i = end;
    }
    return frames;
}
