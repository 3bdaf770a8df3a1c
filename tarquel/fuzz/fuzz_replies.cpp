// Feeds arbitrary bytes to every reply parser. The first byte picks the
// parser and the mode of the request the reply is judged against.
#include <cstddef>
#include <cstdint>

#include "AsciiFramer.h"
#include "MbapFramer.h"
#include "PduCodec.h"
#include "RtuFramer.h"
#include "TelnetFilter.h"

using namespace tarquel;

namespace {

// The selector byte picks entries by position, so reordering or inserting one changes which
// request a stored fuzz input is judged against.
const RequestHead kHeads[] = {{1, 3, 1, 10},   {1, 1, 1, 19},  {1, 65, 1, 4},    {1, 3, 5001, 3},
                              {1, 6, 5001, 1}, {1, 16, 10, 2}, {1, 5, 3, 1},     {1, 22, 20, 1},
                              {1, 15, 1, 10},  {1, 4, 0, 1},   {1, 2, 65535, 2}, {1, 6, 7, 1}};

// Results are thrown away on purpose; only crashes and sanitizer reports matter here.
void Drain(const Framer& framer, const uint8_t* data, size_t size, const Expectation& expect)
{
    uint8_t pdu[kMaxPdu];
    RequestHead head{};
    uint16_t words[2000];
    uint16_t count = 0;
    // The link's loop: drop what is not ours, judge the first frame.
    while (size > 0) {
        const FrameResult r = framer.Decode(data, size, expect, pdu);
        // Zero consumed would loop forever, and more than size would wrap the unsigned subtraction
        // below.
        if (r.kind == FrameResult::NeedMore || r.consumed == 0 || r.consumed > size)
            return;
        if (r.kind == FrameResult::Frame && expect.plan)
            PduCodec::Parse(*expect.plan, pdu, r.pduLen, head, words, count);
        data += r.consumed;
        size -= r.consumed;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    // Selector 0x45 gives 17 % 12 = 5, the {1, 16, 10, 2} request; bit 6 turns wide on and the low
    // bits 01 pick AsciiFramer. Bit 6 also takes part in the index.
    const RequestHead& head = kHeads[(selector >> 2) % (sizeof kHeads / sizeof kHeads[0])];
    const uint16_t values[2000] = {1, 2, 3, 4};
    ExchangePlan plan;
    uint8_t request[kMaxPdu];
    size_t len = 0;
    const bool wide = (selector & 0x40) != 0;
    // A head that Build refuses leaves no plan to judge a reply against.
    if (PduCodec::Build(head, values, wide, plan, request, len) != 0)
        return 0;
    const Expectation expect{head.node, plan.wireFunction, 7, &plan};
    switch (selector & 3) {
    case 0: Drain(RtuFramer(), data, size, expect); break;
    case 1: Drain(AsciiFramer(), data, size, expect); break;
    case 2: Drain(MbapFramer(), data, size, expect); break;
    default: {
        RequestHead back{};
        uint16_t words[2000];
        uint16_t count = 0;
        // Hands the bytes to the parser without a frame, because random input seldom carries a
        // valid checksum and would rarely get past the framers.
        PduCodec::Parse(plan, data, size, back, words, count);
        static uint8_t out[1 << 16];
        static uint8_t answer[3 << 16];
        if (size <= (1u << 16)) {
            TelnetFilter filter;
            size_t outLen = 0, answerLen = 0;
            filter.Filter(data, size, out, outLen, answer, answerLen);
        }
        break;
    }
    }
    return 0;
}
