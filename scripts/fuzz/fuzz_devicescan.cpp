// libFuzzer target: any bytes as the reply a device scan gets. The first byte
// picks the framing (RTU, Modbus/TCP, ASCII) and the probe, the second the
// slave asked; the rest is the reply as the link delivers it. Also the
// probe and slave-list texts a user types.
#include "scripts/DeviceScan.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const Framing framing(static_cast<Framing::Kind>(data[0] % 3));
    const auto kind = static_cast<DeviceScan::ProbeKind>((data[0] / 3) % 4);
    const std::vector<std::vector<uint8_t>> questions = {
        {data[1], 3, 0, 0, 0, 1}, {data[1], 17}, {data[1], 43, 14, 1, 0}, {data[1], 8, 0, 0, 0xA5, 0x5A}};
    const DeviceScan::Result r = DeviceScan::Interpret(framing, kind, questions[static_cast<size_t>(kind)], 0, data + 2,
                                                       static_cast<int>(size - 2));
    (void)DeviceScan::OutcomeText(r);
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
    DeviceScan::Probe probe;
    std::vector<int> slaves;
    QString error;
    (void)DeviceScan::ParseProbe(text, &probe, &error);
    (void)DeviceScan::ParseSlaves(text.left(64), &slaves, &error);
    return 0;
}
