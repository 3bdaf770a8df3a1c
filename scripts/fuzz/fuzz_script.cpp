// libFuzzer target: any bytes as a test script and the replies a slave sends
// back. The first byte picks the framing (RTU, Modbus/TCP, ASCII), the second
// where the script ends and the reply bytes begin. Entries are read as the
// runner reads them (with and without stepping over end lines), their frames
// built, and each reply checked against them, also the expected reply itself.
#include "scripts/Framing.h"
#include "scripts/ScriptEntry.h"
#include "scripts/ScriptMessage.h"
#include "scripts/ScriptReader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const Framing framing(static_cast<Framing::Kind>(data[0] % 3));
    const size_t scriptSize = std::min<size_t>(size - 2, size_t(data[1]) * 16);
    const QByteArray script(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(scriptSize));
    const uint8_t* reply = data + 2 + scriptSize;
    const int replySize = static_cast<int>(std::min<size_t>(size - 2 - scriptSize, ScriptEntry::kFrameRoom));

    ScriptReader reader(framing);
    reader.SetText(script);
    ScriptEntry e;
    for (int step = 0; step < 64; ++step) {
        const ScriptReader::Outcome outcome = reader.ReadEntry(step % 3 == 0, e);
        if (outcome != ScriptReader::Outcome::Entry)
            continue;
        if (e.outLength < 0 || e.outLength > ScriptEntry::kFrameRoom || e.expectedLength < 0 ||
            e.expectedLength > ScriptEntry::kFrameRoom)
            std::abort(); // frames beyond their buffers
        (void)ScriptMessage::Check(e, framing, reply, replySize);
        (void)ScriptMessage::Check(e, framing, e.expectedFrame.data(), e.expectedLength);
        (void)ScriptMessage::HexList(e.outFrame.data(), e.outLength);
        (void)ScriptMessage::DecimalList(reply, replySize);
        ScriptEntry corrupted = e;
        framing.CorruptCheck(corrupted.outFrame.data(), corrupted.outLength);
    }
    // One line parsed on its own, as the user command's entry is.
    ScriptEntry line;
    ScriptReader::ParseLine(script.left(1023), line);
    if (line.result == StepResult::Passed)
        ScriptMessage::Build(line, framing);
    return 0;
}
