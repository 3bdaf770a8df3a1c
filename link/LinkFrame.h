#pragma once

#include "tarquel/tarquel.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

// The connection a frame crossed, as it was then: frames outlive a
// connection (closed, reopened with another local port) and keep saying
// where they went.
struct FrameLink
{
    QByteArray connection; // its name
    int mode = 1;          // 0 ASCII, 1 RTU, 2 DANIEL ASCII, 3 DANIEL RTU (serial framings)
    bool mbap = false;     // Modbus/TCP framing: a TCP or TLS link
    bool secure = false;   // TLS: the bytes are what went inside it
    TqEndpoint local{};    // family 0: not a network link, or not known
    TqEndpoint remote{};
};

// One frame a connection sent or received: its bytes as they were on the
// line (for TLS, inside the TLS layer), when, which way and for whom.
struct LinkFrame
{
    int64_t timeUs = 0;    // wall clock, microseconds since 1970-01-01 UTC
    uint8_t direction = 0; // 0 sent, 1 received
    int32_t ownerId = 0;   // the requester whose exchange it was
    std::shared_ptr<const FrameLink> link;
    QByteArray bytes;
};

// The traffic words of one exchange (byte | direction << 8) cut into frames
// at every change of direction. times holds one time per run as the library
// gives them; a run without one takes the previous run's time, or
// fallbackUs for the first.
std::vector<LinkFrame> SplitIntoFrames(const uint16_t* words, int count, const int64_t* times, int timeCount,
                                       int64_t fallbackUs, int32_t ownerId,
                                       const std::shared_ptr<const FrameLink>& link);
