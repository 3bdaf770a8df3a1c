// Byte-exact cases for the PDU codec, the three framers and the TelNet layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarquel/src/AsciiFramer.h"
#include "tarquel/Checksum.h"
#include "tarquel/src/HayesDialer.h"
#include "tarquel/src/MbapFramer.h"
#include "tarquel/src/PduCodec.h"
#include "tarquel/src/RtuFramer.h"
#include "tarquel/src/TelnetFilter.h"

using namespace tarquel;

namespace {

// Turns "01 FF" style text into bytes. Blanks are stepped over one at a time and any other
// position is read as two hex digits, so "0A 02" gives 10 and 2. An empty string gives an empty
// vector, which the tables use for "nothing expected". The loop bound drops a lone last digit, and
// std::stoi throws if a pair doesn't start like a number.
std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Takes the characters as they are, because the ASCII framer's input is itself text and the hex
// digits must reach the decoder undecoded.
std::vector<uint8_t> Text(const std::string& text)
{
    return {text.begin(), text.end()};
}

// One request and the exact PDU it must become. The last three values of head are function,
// address and quantity; data holds the words to write and stays empty for reads.
struct BuildCase
{
    const char* name;
    RequestHead head;
    bool wide;
    std::vector<uint16_t> data;
    const char* pdu;
};

} // namespace

TEST(PduCodec, BuildsRequestsByteExact)
{
    // Addresses count from 1 and go out less one, so 20 is sent as 00 13 and 65536, held as 0 in
    // 16 bits, as FF FF. Function 65 travels as function 3 with twice the quantity. The ten coils
    // 1,0,1,1,0,0,0,0,1,1 set bits 0, 2 and 3 of the first byte (0D) and bits 0 and 1 of the
    // second (03). In wide mode 5000 is still a 16-bit register and 5001 a 32-bit one, whose data
    // comes low word first but is sent high word first.
    const BuildCase cases[] = {
        {"read holding", {1, 3, 1, 5}, false, {}, "03 00 00 00 05"},
        {"read inputs at 65536", {1, 2, 0, 1}, false, {}, "02 FF FF 00 01"},
        {"function 65 doubles the registers", {1, 65, 1, 2}, false, {}, "03 00 00 00 04"},
        {"coil on is FF00", {1, 5, 3, 1}, false, {7}, "05 00 02 FF 00"},
        {"coil off", {1, 5, 3, 1}, false, {0}, "05 00 02 00 00"},
        {"single register", {1, 6, 20, 1}, false, {0x1234}, "06 00 13 12 34"},
        {"coils packed LSB first", {1, 15, 1, 10}, false, {1, 0, 1, 1, 0, 0, 0, 0, 1, 1}, "0F 00 00 00 0A 02 0D 03"},
        {"registers", {1, 16, 10, 2}, false, {0x000B, 0x0016}, "10 00 09 00 02 04 00 0B 00 16"},
        {"mask write", {1, 22, 20, 1}, false, {0x00F2, 0x0025}, "16 00 13 00 F2 00 25"},
        {"wide mode at 5000 stays 16-bit", {1, 3, 5000, 2}, true, {}, "03 13 87 00 02"},
        {"wide read counts points", {1, 3, 5001, 2}, true, {}, "03 13 88 00 02"},
        {"wide single write sends 32 bits", {1, 6, 5001, 1}, true, {0x5678, 0x1234}, "06 13 88 12 34 56 78"},
        {"wide multiple write", {1, 16, 7001, 1}, true, {0x0000, 0x4049}, "10 1B 58 00 01 04 40 49 00 00"},
        {"coils are never wide", {1, 15, 6000, 1}, true, {1}, "0F 17 6F 00 01 01 01"},
    };
    for (const auto& c : cases) {
        ExchangePlan plan;
        uint8_t pdu[kMaxPdu];
        size_t len = 0;
        // ASSERT rather than EXPECT: after a refused build neither pdu nor len is worth comparing,
        // so the test stops at that row.
        ASSERT_EQ(PduCodec::Build(c.head, c.data.data(), c.wide, plan, pdu, len), 0) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(pdu, pdu + len), Hex(c.pdu)) << c.name;
    }
}

// Pins both sides of each limit. In this table 260 goes with a quantity out of range, 258 with a
// range running past address 65536, and 261 with a function the codec doesn't build.
TEST(PduCodec, RefusesBeforeSending)
{
    // Function 65 and wide points take two registers each, so their limits follow from the plain
    // ones: 62 points read are 124 registers and fit into 125, while 63 would need 126. Likewise
    // 61 wide points written are 122 of the 123 allowed. From 65535 two points fit and a third
    // doesn't; address 0 is the last one, so only a single point fits there. The last row shows
    // that a single write ignores its quantity.
    struct Case
    {
        RequestHead head;
        bool wide;
        int rc;
    } cases[] = {
        {{1, 1, 1, 2000}, false, 0},    {{1, 1, 1, 2001}, false, 260},  {{1, 3, 1, 125}, false, 0},
        {{1, 3, 1, 126}, false, 260},   {{1, 4, 1, 0}, false, 260},     {{1, 15, 1, 1968}, false, 0},
        {{1, 15, 1, 1969}, false, 260}, {{1, 16, 1, 123}, false, 0},    {{1, 16, 1, 124}, false, 260},
        {{1, 65, 1, 62}, false, 0},     {{1, 65, 1, 63}, false, 260},   {{1, 3, 5001, 62}, true, 0},
        {{1, 3, 5001, 63}, true, 260},  {{1, 16, 5001, 61}, true, 0},   {{1, 16, 5001, 62}, true, 260},
        {{1, 3, 65535, 2}, false, 0},   {{1, 3, 65535, 3}, false, 258}, {{1, 3, 0, 1}, false, 0},
        {{1, 3, 0, 2}, false, 258},     {{1, 7, 1, 1}, false, 261},     {{1, 23, 1, 1}, false, 261},
        {{1, 6, 0, 9}, false, 0},
    };
    // Must hold the words of the longest write tried, which is 1969 coils at one word each; a
    // shorter array could be read past its end if the limit check broke.
    const uint16_t data[2000] = {};
    for (const auto& c : cases) {
        ExchangePlan plan;
        uint8_t pdu[kMaxPdu];
        size_t len = 0;
        // The rows have no names, so the message is built from the request. The cast makes the
        // function print as a number even if it is held in a character-sized type.
        EXPECT_EQ(PduCodec::Build(c.head, data, c.wide, plan, pdu, len), c.rc)
            << int(c.head.function) << " @" << c.head.address << " x" << c.head.quantity;
    }
}

TEST(PduCodec, JudgesReplies)
{
    // words is what Parse must hand out and back is the head it must report. The error rows expect
    // no words at all, so a bad reply can't pass on partial data.
    struct Case
    {
        const char* name;
        RequestHead head;
        bool wide;
        std::vector<uint16_t> data;
        const char* reply;
        int rc;
        std::vector<uint16_t> words;
        // Usually equal to the request, but where the reply names another function, address or
        // quantity, back shows the reply's value: an echo of 00 14 gives address 21. Function 65
        // is reported as 65 although the reply carries 3.
        RequestHead back;
    } cases[] = {
        {"registers", {1, 3, 1, 2}, false, {}, "03 04 00 64 00 65", 0, {100, 101}, {1, 3, 1, 2}},
        {"byte count short", {1, 3, 1, 2}, false, {}, "03 02 00 64", 260, {}, {1, 3, 1, 2}},
        {"truncated", {1, 3, 1, 2}, false, {}, "03 04 00 64 00", 260, {}, {1, 3, 1, 2}},
        {"over-long", {1, 3, 1, 2}, false, {}, "03 04 00 64 00 65 00", 260, {}, {1, 3, 1, 2}},
        {"empty", {1, 3, 1, 2}, false, {}, "", 256, {}, {1, 3, 1, 2}},
        {"exception", {1, 3, 1, 2}, false, {}, "83 02", 2, {}, {1, 3, 1, 2}},
        {"exception code 0", {1, 3, 1, 2}, false, {}, "83 00", 256, {}, {1, 3, 1, 2}},
        {"exception cut", {1, 3, 1, 2}, false, {}, "83", 256, {}, {1, 3, 1, 2}},
        {"exception 255", {1, 4, 1, 2}, false, {}, "84 FF", 255, {}, {1, 4, 1, 2}},
        {"other function", {1, 3, 1, 2}, false, {}, "04 04 00 64 00 65", 261, {}, {1, 4, 1, 2}},
        {"coils", {1, 1, 1, 4}, false, {}, "01 01 04", 0, {0, 0, 1, 0}, {1, 1, 1, 4}},
        {"function 65 gives two words a point",
         {1, 65, 1, 1},
         false,
         {},
         "03 04 00 01 00 02",
         0,
         {1, 2},
         {1, 65, 1, 1}},
        {"wide point low half first",
         {1, 3, 5001, 1},
         true,
         {},
         "03 04 12 34 56 78",
         0,
         {0x5678, 0x1234},
         {1, 3, 5001, 1}},
        {"wide byte count of 16-bit reply", {1, 3, 5001, 2}, true, {}, "03 04 00 01 00 02", 260, {}, {1, 3, 5001, 2}},
        {"write echo", {1, 6, 20, 1}, false, {0x1234}, "06 00 13 12 34", 0, {}, {1, 6, 20, 1}},
        {"echo of another address", {1, 6, 20, 1}, false, {0x1234}, "06 00 14 12 34", 258, {}, {1, 6, 21, 1}},
        {"echo of another value", {1, 6, 20, 1}, false, {0x1234}, "06 00 13 12 35", 268, {}, {1, 6, 20, 1}},
        {"echo of another quantity", {1, 16, 10, 2}, false, {1, 2}, "10 00 09 00 03", 268, {}, {1, 16, 10, 3}},
        {"write echo cut", {1, 16, 10, 2}, false, {1, 2}, "10 00 09 00", 260, {}, {1, 16, 10, 2}},
        {"coil echo", {1, 5, 3, 1}, false, {1}, "05 00 02 FF 00", 0, {}, {1, 5, 3, 1}},
        {"coil echo off", {1, 5, 3, 1}, false, {1}, "05 00 02 00 00", 268, {}, {1, 5, 3, 1}},
        {"wide single write echo",
         {1, 6, 5001, 1},
         true,
         {0x5678, 0x1234},
         "06 13 88 12 34 56 78",
         0,
         {},
         {1, 6, 5001, 1}},
        {"mask write echo", {1, 22, 20, 1}, false, {0xF2, 0x25}, "16 00 13 00 F2 00 25", 0, {}, {1, 22, 20, 1}},
        {"address 65536 echo", {1, 6, 0, 1}, false, {9}, "06 FF FF 00 09", 0, {}, {1, 6, 0, 1}},
    };
    for (const auto& c : cases) {
        ExchangePlan plan;
        uint8_t pdu[kMaxPdu];
        size_t len = 0;
        // Parse judges a reply against the plan that Build filled in, so each row has to build its
        // request first, and a failure here makes the rest of the row meaningless.
        ASSERT_EQ(PduCodec::Build(c.head, c.data.data(), c.wide, plan, pdu, len), 0) << c.name;
        const auto reply = Hex(c.reply);
        // Starts as zeros while even the empty reply expects the full request head, so Parse has
        // to fill it on its error paths too.
        RequestHead back{};
        // One word for each coil or register, so the size has to cover the longest read, 2000
        // coils.
        uint16_t words[2000];
        uint16_t count = 0;
        // An exception reply returns its own code, such as 2 or 255. Code 0 would look like
        // success, so it becomes 256, as do a missing code and an empty reply. A length that
        // doesn't fit the request gives 260, and a write echo that differs in value or quantity
        // gives 268.
        EXPECT_EQ(PduCodec::Parse(plan, reply.data(), reply.size(), back, words, count), c.rc) << c.name;
        EXPECT_EQ(std::vector<uint16_t>(words, words + count), c.words) << c.name;
        // Compares the whole struct byte by byte, so a field added to RequestHead is covered at
        // once. This relies on the struct having no padding, whose content would be undefined.
        EXPECT_EQ(std::memcmp(&back, &c.back, sizeof back), 0)
            << c.name << ": " << int(back.function) << " @" << back.address << " x" << back.quantity;
    }
}

TEST(PduCodec, LongestReadsFitTheirByteCount)
{
    // 125 registers = 250 bytes; the byte count is an unsigned octet.
    ExchangePlan plan;
    uint8_t pdu[kMaxPdu];
    size_t len = 0;
    // A read sends no data words, so a null data pointer is allowed here.
    ASSERT_EQ(PduCodec::Build({1, 3, 1, 125}, nullptr, false, plan, pdu, len), 0);
    std::vector<uint8_t> reply = {3, 250};
    // Each register holds its own index, high byte first, so the check of words[124] shows that
    // the last register was reached and none was shifted.
    for (int i = 0; i < 125; ++i) {
        reply.push_back(0);
        reply.push_back(static_cast<uint8_t>(i));
    }
    RequestHead back{};
    uint16_t words[2000];
    uint16_t count = 0;
    EXPECT_EQ(PduCodec::Parse(plan, reply.data(), reply.size(), back, words, count), 0);
    EXPECT_EQ(count, 125);
    EXPECT_EQ(words[124], 124);
}

TEST(Checksum, KnownValues)
{
    const auto frame = Hex("01 03 00 00 00 0A");
    // The value is 0xCDC5, while the RTU encoding test expects C5 CD on the line: the swap belongs
    // to the framer and not to the checksum.
    EXPECT_EQ(Checksum::Crc16(frame.data(), frame.size()), 0xCDC5);
    const auto reply = Hex("01 03 02 00 05");
    EXPECT_EQ(Checksum::Crc16(reply.data(), reply.size()), 0x4778);
    // The LRC is the negated sum of the bytes, kept to 8 bits: 01+03+02+00+05 is 0B, and 100 hex
    // less 0B is F5.
    EXPECT_EQ(Checksum::Lrc(reply.data(), reply.size()), 0xF5);
    const auto request = Hex("01 03 00 00 00 02");
    EXPECT_EQ(Checksum::Lrc(request.data(), request.size()), 0xFA);
}

namespace {

// One input buffer and the verdict expected from a framer. error counts only for Error rows and
// pdu only for Frame rows; elsewhere they are fillers.
struct DecodeCase
{
    const char* name;
    std::vector<uint8_t> in;
    FrameResult::Kind kind;
    // How many bytes at the front of the input are finished with. A Frame includes the noise
    // before it, and NeedMore has 0, since the bytes must still be there when more arrive.
    size_t consumed;
    int error;
    const char* pdu; // for frames
};

// Works through the Framer base, so the three framers are held to the same contract. Each row is a
// single Decode call on a complete buffer, with nothing carried over from the row before.
void RunDecode(const Framer& framer, const Expectation& expect, const std::vector<DecodeCase>& cases)
{
    for (const auto& c : cases) {
        uint8_t pdu[kMaxPdu];
        const FrameResult r = framer.Decode(c.in.data(), c.in.size(), expect, pdu);
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(r.consumed, c.consumed) << c.name;
        if (c.kind == FrameResult::Error) {
            EXPECT_EQ(r.error, c.error) << c.name;
        }
        if (c.kind == FrameResult::Frame) {
            EXPECT_EQ(std::vector<uint8_t>(pdu, pdu + r.pduLen), Hex(c.pdu)) << c.name;
        }
    }
}

} // namespace

TEST(RtuFramer, EncodesWithCrcLowByteFirst)
{
    const auto pdu = Hex("03 00 00 00 0A");
    uint8_t out[520];
    // The second argument is the transaction number, which only the MBAP header carries; the RTU
    // frame is just unit, PDU and CRC, here 1 + 5 + 2 bytes.
    const size_t n = RtuFramer().Encode(1, 0, pdu.data(), pdu.size(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), Hex("01 03 00 00 00 0A C5 CD"));
}

TEST(RtuFramer, DecodesByExpectedLength)
{
    // Unit 1, function 3 and transaction 0 are what the reply must match.
    const Expectation expect{1, 3, 0, nullptr};
    // RTU has no end mark, so the length comes from the content: byte count 02 makes 3 + 2 + 2 = 7
    // bytes, and an exception is 5. Until the byte count is in, the answer is NeedMore. Bytes that
    // can't start our reply are dropped, but a frame whose CRC is right and whose unit is wrong is
    // reported as 259, apart from 265 for a bad CRC.
    RunDecode(RtuFramer(), expect,
              {
                  {"whole", Hex("01 03 02 00 05 78 47"), FrameResult::Frame, 7, 0, "03 02 00 05"},
                  {"trailing bytes stay", Hex("01 03 02 00 05 78 47 00 00"), FrameResult::Frame, 7, 0, "03 02 00 05"},
                  {"exception", Hex("01 83 02 C0 F1"), FrameResult::Frame, 5, 0, "83 02"},
                  {"unit only", Hex("01"), FrameResult::NeedMore, 0, 0, ""},
                  {"before byte count", Hex("01 03"), FrameResult::NeedMore, 0, 0, ""},
                  {"truncated", Hex("01 03 02 00 05 78"), FrameResult::NeedMore, 0, 0, ""},
                  {"noise then frame start", Hex("FF 00 01 03 02"), FrameResult::Drop, 2, 0, ""},
                  {"only noise", Hex("FF 00 7E"), FrameResult::Drop, 3, 0, ""},
                  {"bad CRC", Hex("01 03 02 00 05 78 48"), FrameResult::Error, 7, 265, ""},
                  {"sound frame of another unit", Hex("02 03 02 00 05 3C 47"), FrameResult::Error, 7, 259, ""},
              });
    // Noise that looks like our unit and function is skipped by the CRC.
    uint8_t pdu[kMaxPdu];
    // Read from the first byte, the byte count is 01 and the frame would be 01 03 01 03 02 00,
    // whose last two bytes aren't its CRC. The real frame starts at offset 2, which is the skipped
    // count expected below.
    const auto noisy = Hex("01 03 01 03 02 00 05 78 47");
    const FrameResult r = RtuFramer().Decode(noisy.data(), noisy.size(), expect, pdu);
    EXPECT_EQ(r.kind, FrameResult::Frame);
    EXPECT_EQ(r.skipped, 2u);
}

// A byte count of 255 with a correct CRC makes a frame longer than any PDU:
// it must never be copied into the PDU buffer (found by the fuzzer).
TEST(RtuFramer, RefusesFramesLongerThanAnyPdu)
{
    // Unit, function and byte count, then 255 data bytes. With the CRC that makes a frame of 260
    // bytes and a PDU of 257.
    std::vector<uint8_t> frame = {0x01, 0x03, 0xFF};
    frame.insert(frame.end(), 255, 0x11);
    const uint16_t crc = Checksum::Crc16(frame.data(), frame.size());
    // Low byte first, as on the line. The CRC has to be right, or the frame would be turned down
    // for that and the length check would go untested.
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    const Expectation expect{1, 3, 0, nullptr};
    uint8_t pdu[kMaxPdu];
    const FrameResult r = RtuFramer().Decode(frame.data(), frame.size(), expect, pdu);
    // Leaves open which other verdict is given; what counts is that no Frame is reported and that
    // the caller isn't told to remove more bytes than it passed in.
    EXPECT_NE(r.kind, FrameResult::Frame);
    EXPECT_LE(r.consumed, frame.size());
}

TEST(AsciiFramer, EncodesHexWithLrc)
{
    const auto pdu = Hex("03 00 00 00 02");
    uint8_t out[520];
    // Seven bytes (unit, PDU and LRC) become 14 upper-case digits, which with the colon, CR and LF
    // makes 17 characters.
    const size_t n = AsciiFramer().Encode(1, 0, pdu.data(), pdu.size(), out);
    EXPECT_EQ(std::string(out, out + n), ":010300000002FA\r\n");
}

TEST(AsciiFramer, DecodesLines)
{
    const Expectation expect{1, 3, 0, nullptr};
    // A line runs from the last colon to LF, and consumed covers all that came before it too: 5
    // abandoned characters plus a line of 15 give 20. A damaged line is consumed whole with error
    // 265, so that decoding can go on behind it. The line from the other unit has a correct LRC
    // and therefore gets 259.
    RunDecode(AsciiFramer(), expect,
              {
                  {"whole", Text(":0103020005F5\r\n"), FrameResult::Frame, 15, 0, "03 02 00 05"},
                  {"lower-case hex", Text(":0103020005f5\r\n"), FrameResult::Frame, 15, 0, "03 02 00 05"},
                  {"colon restarts", Text(":0103:0103020005F5\r\n"), FrameResult::Frame, 20, 0, "03 02 00 05"},
                  {"noise before", Text("xx:0103020005F5\r\n"), FrameResult::Frame, 17, 0, "03 02 00 05"},
                  {"truncated", Text(":0103020005"), FrameResult::NeedMore, 0, 0, ""},
                  {"no colon", Text("0103"), FrameResult::Drop, 4, 0, ""},
                  {"bad LRC", Text(":0103020005F6\r\n"), FrameResult::Error, 15, 265, ""},
                  {"not hex", Text(":01030200G5F5\r\n"), FrameResult::Error, 15, 265, ""},
                  {"odd digits", Text(":0103020005F\r\n"), FrameResult::Error, 14, 265, ""},
                  {"LF without CR", Text(":0103020005F5\n"), FrameResult::Error, 14, 265, ""},
                  {"other unit", Text(":0203020005F4\r\n"), FrameResult::Error, 15, 259, ""},
                  {"too short", Text(":01\r\n"), FrameResult::Error, 5, 265, ""},
              });
    // A colon followed by digits that never reach a line end. Answering NeedMore for ever would
    // let the caller's buffer grow without limit, so past some length the decoder has to give up
    // with 265.
    std::vector<uint8_t> endless(600, '0');
    endless[0] = ':';
    uint8_t pdu[kMaxPdu];
    EXPECT_EQ(AsciiFramer().Decode(endless.data(), endless.size(), expect, pdu).error, 265);
}

TEST(MbapFramer, DecodesByTransaction)
{
    // Here the transaction number, 7, decides which reply belongs to the request.
    const Expectation expect{1, 3, 7, nullptr};
    // The length field counts the unit and the PDU, so 5 means 6 + 5 = 11 bytes in all. A reply to
    // transaction 6 is dropped by exactly its own length, which keeps the start of the next one.
    // Lengths 0, 1 and 261 can't belong to a valid reply, and with no usable length the next
    // header can't be found, so the whole input is consumed.
    RunDecode(MbapFramer(), expect,
              {
                  {"whole", Hex("00 07 00 00 00 05 01 03 02 00 05"), FrameResult::Frame, 11, 0, "03 02 00 05"},
                  {"trailing garbage left over", Hex("00 07 00 00 00 05 01 03 02 00 05 AA"), FrameResult::Frame, 11, 0,
                   "03 02 00 05"},
                  {"late reply dropped", Hex("00 06 00 00 00 05 01 03 02 00 05 00 07"), FrameResult::Drop, 11, 0, ""},
                  {"other protocol dropped", Hex("00 07 00 01 00 05 01 03 02 00 05"), FrameResult::Drop, 11, 0, ""},
                  {"other unit", Hex("00 07 00 00 00 05 02 03 02 00 05"), FrameResult::Error, 11, 259, ""},
                  {"header cut", Hex("00 07 00 00 00"), FrameResult::NeedMore, 0, 0, ""},
                  {"body cut", Hex("00 07 00 00 00 05 01 03 02"), FrameResult::NeedMore, 0, 0, ""},
                  {"length 0", Hex("00 07 00 00 00 00 01 03"), FrameResult::Error, 8, 260, ""},
                  {"length 1", Hex("00 07 00 00 00 01 01"), FrameResult::Error, 7, 260, ""},
                  {"length 261", Hex("00 07 00 00 01 05 01 03"), FrameResult::Error, 8, 260, ""},
              });
}

TEST(MbapFramer, EncodesHeader)
{
    const auto pdu = Hex("03 00 00 00 05");
    uint8_t out[520];
    // The transaction goes out high byte first, and the length is 6: one unit byte and five PDU
    // bytes.
    const size_t n = MbapFramer().Encode(1, 0x0102, pdu.data(), pdu.size(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), Hex("01 02 00 00 00 06 01 03 00 00 00 05"));
}

TEST(TelnetFilter, EscapesAndRefuses)
{
    uint8_t out[16];
    const auto raw = Hex("01 FF 02");
    // Escape runs while the constructor's arguments are evaluated, so out is filled before the
    // vector copies from it. Output can be twice as long as the input if every byte is FF.
    EXPECT_EQ(std::vector<uint8_t>(out, out + TelnetFilter::Escape(raw.data(), raw.size(), out)), Hex("01 FF FF 02"));

    // data is what remains for the framer, and answer is what has to be sent back to the peer. A
    // refusal repeats the option byte, so DO 18 is answered with WONT 18.
    struct Case
    {
        const char* name;
        const char* in;
        const char* data;
        const char* answer;
    } cases[] = {
        {"doubled IAC is data", "01 FF FF 02", "01 FF 02", ""},
        {"DO refused with WONT", "FF FD 18 41", "41", "FF FC 18"},
        {"WILL refused with DONT", "FF FB 01", "", "FF FE 01"},
        {"WONT needs no answer", "FF FC 01 42", "42", ""},
        {"subnegotiation skipped", "FF FA 18 01 FF F0 41", "41", ""},
        {"NOP skipped", "FF F1 43", "43", ""},
    };
    for (const auto& c : cases) {
        // The filter keeps state between calls, so each row needs a fresh one.
        TelnetFilter f;
        const auto in = Hex(c.in);
        uint8_t data[64], answer[64];
        size_t dataLen = 0, answerLen = 0;
        f.Filter(in.data(), in.size(), data, dataLen, answer, answerLen);
        EXPECT_EQ(std::vector<uint8_t>(data, data + dataLen), Hex(c.data)) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(answer, answer + answerLen), Hex(c.answer)) << c.name;
    }
    // A command split across two reads.
    TelnetFilter f;
    uint8_t data[8], answer[8];
    size_t dataLen = 0, answerLen = 0;
    // The lone FF could be the start of a command or half of a doubled FF, so only 10 is handed
    // out until the next read decides.
    const uint8_t first[] = {0x10, 0xFF};
    f.Filter(first, 2, data, dataLen, answer, answerLen);
    EXPECT_EQ(dataLen, 1u);
    const uint8_t second[] = {0xFF, 0x11};
    // The lengths are set anew by each call and not added to: data now holds just FF 11, without
    // the 10 of the first read.
    f.Filter(second, 2, data, dataLen, answer, answerLen);
    EXPECT_EQ(std::vector<uint8_t>(data, data + dataLen), Hex("FF 11"));
}

// A subnegotiation that never ends (data that happened to hold FF FA) costs
// at most 64 bytes, and a reset at the start of an exchange forgets it.
TEST(TelnetFilter, SubnegotiationsAreBounded)
{
    // Takes the filter by reference so that several runs can act as successive reads of one
    // connection. The answer buffer allows a three-byte refusal for each input byte and one more;
    // its content isn't checked here.
    auto run = [](TelnetFilter& f, const std::vector<uint8_t>& in) {
        std::vector<uint8_t> data(in.size()), answer(3 * in.size() + 3);
        size_t dataLen = 0, answerLen = 0;
        f.Filter(in.data(), in.size(), data.data(), dataLen, answer.data(), answerLen);
        data.resize(dataLen);
        return data;
    };
    auto sub = [](size_t n) { // IAC SB, then n bytes of option text
        std::vector<uint8_t> v = {0xFF, 0xFA};
        v.insert(v.end(), n, 0x18);
        return v;
    };
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    {
        // 62 bytes and IAC SE: 64 bytes, a whole subnegotiation, hidden.
        TelnetFilter f;
        // The bound counts what follows IAC SB, including the closing IAC SE: 62 + 2 is just
        // within it, so only 41 comes out.
        EXPECT_EQ(run(f, join(sub(62), Hex("FF F0 41"))), Hex("41"));
    }
    {
        // 64 bytes without an end: the next byte is data again.
        TelnetFilter f;
        // The doubled FF comes out single, which shows that normal filtering resumes after the
        // bound and that the bytes aren't passed through raw.
        EXPECT_EQ(run(f, join(sub(64), Hex("01 03 02 FF FF 12"))), Hex("01 03 02 FF 12"));
    }
    {
        // The same split across reads.
        TelnetFilter f;
        // 40 + 24 reaches 64, so the count has to survive from one call to the next.
        EXPECT_TRUE(run(f, sub(40)).empty());
        EXPECT_TRUE(run(f, std::vector<uint8_t>(24, 0x18)).empty());
        EXPECT_EQ(run(f, Hex("42 43")), Hex("42 43"));
    }
    {
        // Reset drops a pending subnegotiation and a pending IAC.
        TelnetFilter f;
        EXPECT_TRUE(run(f, Hex("FF FA 18 01")).empty());
        f.Reset();
        EXPECT_EQ(run(f, Hex("01 03")), Hex("01 03"));
        EXPECT_TRUE(run(f, Hex("FF")).empty());
        f.Reset();
        // Without the reset, the FF held from the read before and this F0 would be taken as a
        // command, and the F0 would be lost from the data.
        EXPECT_EQ(run(f, Hex("F0 44")), Hex("F0 44"));
    }
}

// Once connected, the modem's own "NO CARRIER" line ends the call, also when
// it is split over reads; the same letters inside reply data do not.
TEST(HayesDialer, CarrierLossIsTheModemsResultLineOnly)
{
    struct Case
    {
        // Each string is one read. They are built from plain literals, so a zero byte would cut
        // the string short.
        std::vector<std::string> reads;
        bool lost;
    };
    // The words count only as a complete line: a letter before them, a letter after them or a
    // comma makes them data, while a bare CR is enough to end the line. The first literal of the
    // second case is split because "ab" would otherwise be read as more digits of the \x04 escape.
    const Case cases[] = {
        {{"\r\nNO CARRIER\r\n"}, true},
        {{"\x01\x03\x04"
          "ab\r\nNO CAR",
          "RIER\r\n"},
         true},
        {{"\r\nNO CARRIER", "\r"}, true},
        {{"\x01\x03\x14NO CARRIER, SITE 4\x12\x34"}, false},
        {{"xNO CARRIER\r\n"}, false},
        {{"\r\nNO CARRIERS\r\n"}, false},
    };
    for (const Case& c : cases) {
        // A new dialer for each row, since part of a line is remembered between reads. No dialling
        // is needed before WatchConnected can be called.
        tarquel::HayesDialer dialer;
        bool lost = false;
        for (const std::string& r : c.reads)
            lost |= dialer.WatchConnected(reinterpret_cast<const uint8_t*>(r.data()), r.size()) ==
                    tarquel::HayesDialer::Outcome::CarrierLost;
        // The result is gathered over all reads of the row, so it doesn't matter which of them
        // completes the line.
        EXPECT_EQ(lost, c.lost) << c.reads[0];
        if (c.lost) {
            EXPECT_EQ(dialer.State(), "No Carrier");
        }
    }
}
