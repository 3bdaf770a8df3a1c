// libFuzzer target: any bytes as what a master (or a person on the control
// port) sends to kvsim. The first byte picks the parser: 0 RTU, 1 ASCII,
// 2 Modbus/TCP, 3 TelNet then RTU, 4 control lines, 5 modem commands then
// RTU; the second picks PDU faults for the replies. Every request found is
// answered and framed as the simulator would, so the request parsers, the
// tables, the responder and the framers' wrapping all see hostile input.
#include "src/AsciiFramer.h"
#include "src/ControlInterpreter.h"
#include "src/DataTables.h"
#include "src/FaultPlan.h"
#include "src/MbapFramer.h"
#include "src/ModemEmulator.h"
#include "src/PduHandler.h"
#include "src/Responder.h"
#include "src/RtuFramer.h"
#include "src/SimContext.h"
#include "src/SimOptions.h"
#include "src/TelnetFilter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace kvsim;

namespace {

const char* const kFaultRules[] = {"quantity 65535", "address -65535",    "function",      "exception 255",
                                   "bytecount 255",  "bytecount-big 250", "echo-value -1", "quantity -8"};

Faults DrawFaults(uint8_t pick)
{
    FaultPlan plan;
    for (unsigned i = 0; i < 8; ++i)
        if (pick & (1u << i))
            plan.Add(kFaultRules[i]);
    return plan.Draw();
}

void Answer(SimContext& ctx, const ScanOutcome& found, const Faults& faults, Framing framing)
{
    if (found.pduSize > PduHandler::kMaxPdu + 1)
        std::abort(); // a framer handed out more than a PDU can be
    uint8_t reply[Responder::kReplyCapacity];
    const std::size_t length = ctx.responder.Respond(found.pdu, found.pduSize, faults, reply);
    if (length > sizeof reply)
        std::abort();
    uint8_t out[1024]; // as the session's send buffer
    switch (framing) {
    case Framing::Rtu: RtuFramer::Wrap(found.unit, reply, length, faults, out); break;
    case Framing::Ascii: AsciiFramer::Wrap(found.unit, reply, length, faults, out); break;
    case Framing::Mbap: MbapFramer::Wrap(found.unit, found.tid, reply, length, faults, out); break;
    }
}

// The session's receive loop over one buffer.
void Drain(SimContext& ctx, const uint8_t* data, std::size_t size, Framing framing, const Faults& faults)
{
    uint8_t scratch[AsciiFramer::kMaxBinary];
    for (int guard = 0; size > 0 && guard < 100000; ++guard) {
        ScanOutcome r = framing == Framing::Rtu     ? RtuFramer::Scan(data, size, ctx.tables)
                        : framing == Framing::Ascii ? AsciiFramer::Scan(data, size, scratch)
                                                    : MbapFramer::Scan(data, size);
        if (r.kind == ScanOutcome::NeedMore && framing == Framing::Rtu)
            r = RtuFramer::Flush(data, size, ctx.tables); // line silence after the bytes
        if (r.kind == ScanOutcome::NeedMore || r.kind == ScanOutcome::Broken)
            return;
        if (r.consumed == 0 || r.consumed > size)
            std::abort(); // no progress, or beyond the buffer
        if (r.kind == ScanOutcome::Request)
            Answer(ctx, r, faults, framing);
        data += r.consumed;
        size -= r.consumed;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static SimOptions options;
    SimContext ctx(options);
    ctx.quiet = true;
    ctx.stop = [] {};
    ctx.tables.daniel = data[0] & 0x80;
    const int parser = (data[0] & 0x7F) % 6;
    const Faults faults = DrawFaults(data[1]);
    std::vector<uint8_t> bytes(data + 2, data + size);
    switch (parser) {
    case 0: Drain(ctx, bytes.data(), bytes.size(), Framing::Rtu, faults); break;
    case 1: Drain(ctx, bytes.data(), bytes.size(), Framing::Ascii, faults); break;
    case 2: Drain(ctx, bytes.data(), bytes.size(), Framing::Mbap, faults); break;
    case 3: {
        TelnetFilter filter;
        TelnetFilter::Answer answer;
        const std::size_t kept = filter.Filter(bytes.data(), bytes.size(), answer);
        if (kept > bytes.size() || answer.size > sizeof answer.bytes)
            std::abort();
        Drain(ctx, bytes.data(), kept, Framing::Rtu, faults);
        std::vector<uint8_t> escaped(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept));
        escaped.resize(kept * 2 + 1);
        TelnetFilter::Escape(escaped.data(), kept, escaped.size());
        break;
    }
    case 4: {
        ControlInterpreter control(ctx);
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::size_t start = 0;
        for (int lines = 0; start <= text.size() && lines < 200; ++lines) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            bool quit = false;
            control.Execute(text.substr(start, end - start), quit);
            start = end + 1;
        }
        // The rules given take effect on the next request.
        const uint8_t read[] = {0x03, 0x00, 0x00, 0x00, 0x7D};
        for (int i = 0; i < 4; ++i) {
            const Faults drawn = ctx.faults.Draw();
            ScanOutcome r;
            r.kind = ScanOutcome::Request;
            r.unit = 1;
            r.pdu = read;
            r.pduSize = sizeof read;
            r.consumed = sizeof read;
            Answer(ctx, r, drawn, static_cast<Framing>(i % 3));
        }
        break;
    }
    default: {
        ModemEmulator modem;
        std::string reply;
        std::size_t taken = modem.Feed(bytes.data(), bytes.size(), ctx.modemAnswer, reply);
        if (taken > bytes.size())
            std::abort();
        Drain(ctx, bytes.data() + taken, bytes.size() - taken, Framing::Rtu, faults);
        break;
    }
    }
    return 0;
}
