// libFuzzer target: hostile records for the capture and export writers. The
// bytes become a reply (any slave, function, address, quantity, result code
// and data words) captured in any display format and mode, also folded into
// the running averages; then frames (any time, direction, protocol mode,
// ends of the link and bytes) written as a pcapng file. Nothing may crash or
// overflow, and every capture line is one whole line.
#include "link/CModbusMsg.h"
#include "link/FrameStore.h"
#include "link/LinkFrame.h"
#include "scan/CaptureRecord.h"
#include "scan/TrafficPcapng.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Reads the input front to back; past its end every value is 0.
struct Input
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    template <typename T>
    T Take()
    {
        T v{};
        const size_t n = std::min(sizeof v, size - at);
        std::memcpy(&v, data + at, n);
        at += n;
        return v;
    }
    QByteArray Bytes(size_t n)
    {
        n = std::min(n, size - at);
        QByteArray b(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(n));
        at += n;
        return b;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    CModbusMsg reply;
    reply.node = in.Take<uint8_t>();
    reply.function = in.Take<uint8_t>();
    reply.address = in.Take<uint16_t>();
    reply.quantity = in.Take<uint16_t>();
    reply.result = in.Take<int32_t>();
    const int displayFormat = in.Take<int32_t>();
    const int32_t mode = in.Take<int32_t>();
    const bool wide = in.Take<uint8_t>() & 1;
    const std::time_t when = in.Take<int64_t>();
    for (size_t i = 0; i < reply.data.size() && in.at < in.size && i < 512; ++i)
        reply.data[i] = in.Take<uint16_t>();

    std::vector<float> averages(CaptureRecord::kAverages, 0.0f);
    for (size_t i = 0; i < 16; ++i)
        averages[i] = in.Take<float>();
    int32_t samples = in.Take<int32_t>();
    if (samples < 0 || samples > 1000000)
        samples = 0;
    CaptureRecord::Fold(averages, samples, reply, displayFormat, wide);
    QByteArray line;
    CaptureRecord::Append(line, when, reply, displayFormat, wide, mode, averages);
    if (!line.endsWith("\r\n") || line.indexOf("\r\n") != line.size() - 2)
        std::abort(); // one whole record, nothing after it

    // The frames of a window, as File > Export writes them for Wireshark.
    FrameStore frames(64);
    while (in.at < in.size && frames.Size() < 64) {
        auto link = std::make_shared<FrameLink>();
        link->connection = in.Bytes(in.Take<uint8_t>() % 16);
        link->mode = in.Take<int8_t>();
        const uint8_t flags = in.Take<uint8_t>();
        link->mbap = flags & 1;
        link->secure = flags & 2;
        link->local = in.Take<TqEndpoint>();
        link->remote = in.Take<TqEndpoint>();
        LinkFrame frame;
        frame.timeUs = in.Take<int64_t>();
        frame.direction = in.Take<uint8_t>();
        frame.ownerId = in.Take<int32_t>();
        frame.link = link;
        frame.bytes = in.Bytes(in.Take<uint16_t>() % 600);
        frames.Add(std::move(frame));
    }
    const QByteArray pcapng = TrafficPcapng::Build(frames);
    if (pcapng.size() % 4 != 0)
        std::abort(); // pcapng blocks are 32-bit aligned
    return 0;
}
