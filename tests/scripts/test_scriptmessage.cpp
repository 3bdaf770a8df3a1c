#include "scripts/Framing.h"
#include "scripts/ScriptMessage.h"
#include "scripts/ScriptReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using K = Framing::Kind;

Bytes Of(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Out(const ScriptEntry& e)
{
    return Bytes(e.outFrame.begin(), e.outFrame.begin() + e.outLength);
}

Bytes Expected(const ScriptEntry& e)
{
    return Bytes(e.expectedFrame.begin(), e.expectedFrame.begin() + e.expectedLength);
}

// Parses one entry line and builds its frames.
ScriptEntry Entry(const char* line, K kind)
{
    ScriptEntry e;
    ScriptReader::ParseLine(QByteArray(line), e);
    if (e.result == StepResult::Passed)
        ScriptMessage::Build(e, Framing(kind));
    return e;
}

// Bytes with the CRC appended.
Bytes Crc(Bytes b)
{
    const uint16_t crc = Framing::Crc16(b.data(), b.size());
    b.push_back(uint8_t(crc));
    b.push_back(uint8_t(crc >> 8));
    return b;
}

struct Case
{
    const char* line;
    K kind;
    Bytes request;
    Bytes expected;
};

TEST(ScriptMessage, RequestsAndExpectedReplies)
{
    const Case cases[] = {
        // The read of two registers at address 1, in the three framings.
        {"r,1,3,1,2,0x00020001,", K::Rtu, {1, 3, 0, 0, 0, 2, 0xC4, 0x0B}, Crc({1, 3, 4, 0, 1, 0, 2})},
        {"r,1,3,1,2,0x00020001,", K::Tcp, {1, 3, 0, 0, 0, 2, 0xC4, 0x0B}, {1, 3, 4, 0, 1, 0, 2}},
        {"r,1,3,1,2,0x00020001,", K::Ascii, Of(":010300000002FA\r\n"), Of(":01030400010002F5\r\n")},
        // Function 5: the first byte taken decides.
        {"c,1,5,1,,256,", K::Rtu, Crc({1, 5, 0, 0, 0, 0}), Crc({1, 5, 0, 0, 0, 0})},
        {"c,1,5,1,,1,", K::Rtu, Crc({1, 5, 0, 0, 0xFF, 0}), Crc({1, 5, 0, 0, 0xFF, 0})},
        {"c,1,5,1,,0x1,", K::Rtu, Crc({1, 5, 0, 0, 0xFF, 0}), Crc({1, 5, 0, 0, 0xFF, 0})},
        // The echo of 5 and 6 on modbus/TCP loses the CRC; in ASCII it is the request text.
        {"c,1,5,1,,1,", K::Tcp, Crc({1, 5, 0, 0, 0xFF, 0}), {1, 5, 0, 0, 0xFF, 0}},
        // Function 16: registers 0001 0002 0005; a float 1.5 is 0000 3FC0.
        {"w,1,16,100,3,0x00020001,5,R", K::Rtu, Crc({1, 16, 0, 99, 0, 3, 6, 0, 1, 0, 2, 0, 5}), {}},
        {"w,1,16,1,2,1.5,", K::Rtu, Crc({1, 16, 0, 0, 0, 2, 4, 0, 0, 0x3F, 0xC0}), Crc({1, 16, 0, 0, 0, 2})},
        // Function 15: ten coils from 0x0305.
        {"f,1,15,1,10,0x0305,", K::Rtu, Crc({1, 15, 0, 0, 0, 10, 2, 5, 3}), Crc({1, 15, 0, 0, 0, 10})},
        // Function 7: the status byte is the first register's high byte.
        {"s,1,7,,,0x5500,", K::Rtu, Crc({1, 7}), Crc({1, 7, 0x55})},
        {"s,1,7,,,0x55,", K::Rtu, Crc({1, 7}), Crc({1, 7, 0x00})},
        // Function 17: bytes 1, 5, 11, 8 and 9 of the three fields.
        {"id,1,17,0x11,0xFF,0x010203,", K::Rtu, Crc({1, 17}), Crc({1, 17, 5, 0x11, 0xFF, 1, 2, 3})},
        // Address 0 goes out as FFFF; node -1 as FF.
        {"a,1,3,0,1,,", K::Rtu, Crc({1, 3, 0xFF, 0xFF, 0, 1}), Crc({1, 3, 2, 0, 0})},
        {"n,-1,3,1,1,,", K::Rtu, Crc({0xFF, 3, 0, 0, 0, 1}), Crc({0xFF, 3, 2, 0, 0})},
        // Function 0 is a bit read; bits low byte first.
        {"b,1,0,1,16,0x8001,", K::Rtu, Crc({1, 0, 0, 0, 0, 16}), Crc({1, 0, 2, 1, 0x80})},
        {"b,1,2,0x10,9,0x1FF,", K::Rtu, Crc({1, 2, 0, 15, 0, 9}), Crc({1, 2, 2, 0xFF, 1})},
        // Diagnostics: sub-function 0 echoes its data, 10 answers 0000, others expect their field.
        {"d,1,8,0,,0x1234,", K::Rtu, Crc({1, 8, 0, 0, 0x12, 0x34}), Crc({1, 8, 0, 0, 0x12, 0x34})},
        {"d,1,8,10,,0x1234,", K::Rtu, Crc({1, 8, 0, 10, 0, 0}), Crc({1, 8, 0, 10, 0, 0})},
        {"d,1,8,12,,7,", K::Rtu, Crc({1, 8, 0, 12, 0, 0}), Crc({1, 8, 0, 12, 0, 7})},
        // Function 67: the index as written, q bytes expected.
        {"x,1,67,5,3,0x030201,", K::Rtu, Crc({1, 67, 0, 5, 0, 3}), Crc({1, 67, 3, 2, 1, 0})},
        // Exceptions, and nothing expected with R and C; LengthOnly builds the data.
        {"e,1,3,1,1,,2", K::Rtu, Crc({1, 3, 0, 0, 0, 1}), Crc({1, 0x83, 2})},
        {"e,1,3,1,1,,6", K::Tcp, Crc({1, 3, 0, 0, 0, 1}), {1, 0x83, 6}},
        {"e,1,16,1,1,,1", K::Ascii, Of(":011000000001020000EC\r\n"), Of(":0190016E\r\n")},
        {"e,1,3,1,1,,R", K::Rtu, Crc({1, 3, 0, 0, 0, 1}), {}},
        {"e,1,3,1,1,,C", K::Rtu, Crc({1, 3, 0, 0, 0, 1}), {}},
        {"e,1,3,1,2,,D", K::Rtu, Crc({1, 3, 0, 0, 0, 2}), Crc({1, 3, 4, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " " + Framing(c.kind).Name());
        const ScriptEntry e = Entry(c.line, c.kind);
        ASSERT_EQ(e.result, StepResult::Passed) << e.errorText.toStdString();
        EXPECT_EQ(Out(e), c.request);
        EXPECT_EQ(Expected(e), c.expected);
    }
}

TEST(ScriptMessage, EchoOfASingleWriteInAscii)
{
    const ScriptEntry e = Entry("w,1,6,2,,0x1234,", K::Ascii);
    const uint8_t body[] = {1, 6, 0, 1, 0x12, 0x34};
    uint8_t frame[32];
    const int n = Framing(K::Ascii).BuildRequest(body, 6, frame, sizeof frame);
    EXPECT_EQ(Out(e), Bytes(frame, frame + n));
    EXPECT_EQ(Expected(e), Out(e));
}

TEST(ScriptMessage, FieldValues)
{
    struct Field
    {
        const char* text;
        bool bitOrder;
        std::array<uint8_t, 4> bytes;
    };
    const Field fields[] = {
        {"", false, {0, 0, 0, 0}},
        {"0x1F", false, {0, 0x1F, 0, 0}},
        {"x1F", false, {0, 0x1F, 0, 0}},
        {"12x1F", false, {0, 0x1F, 0, 0}},
        {"0x00020001", false, {0, 1, 0, 2}},
        {"0x00020001", true, {1, 0, 2, 0}},
        {"-1", false, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"65536", false, {0, 0, 0, 1}},
        {"4294967295", false, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"99999999999", false, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"12abc", false, {0, 12, 0, 0}},
        {"abc", false, {0, 0, 0, 0}},
        {"1.5", false, {0, 0, 0x3F, 0xC0}},
        {"1.5", true, {0, 0, 0x3F, 0xC0}}, // floats keep register order in bit functions too
        {"-2.0", false, {0, 0, 0xC0, 0}},
        {"0x1.8", false, {0, 0, 0, 0}}, // no hexadecimal floats
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(ScriptMessage::FieldBytes(QByteArray(f.text), f.bitOrder), f.bytes);
    }
    EXPECT_EQ(ScriptMessage::TakeBytes({"0x01020304"}, 6, false), QByteArray("\x03\x04\x01\x02\x00\x00", 6));
    EXPECT_EQ(ScriptMessage::TakeBytes({}, 3, true), QByteArray(3, '\0'));
}

TEST(ScriptMessage, EntriesWhoseFramesCannotBeBuiltAreRefused)
{
    struct Refused
    {
        const char* line;
        K kind;
        const char* text;
    };
    const Refused cases[] = {
        {"w,1,16,1,128,,", K::Rtu, "Invalid data Length, (128)"},   // byte count 256
        {"w,1,15,1,2041,,", K::Rtu, "Invalid data Length, (2041)"}, // byte count 256
        {"r,1,3,1,128,,", K::Rtu, "Invalid data Length, (128)"},    // reply byte count 256
        {"r,1,1,1,2041,,D", K::Rtu, "Invalid data Length, (2041)"},
        {"x,1,67,1,256,,", K::Rtu, "Invalid Number of Bytes, (256)"},
        {"w,1,16,1,127,,", K::Ascii, "Frame Too Long, (527)"}, // fits 8 bits, not 512 bytes
        {"r,1,3,1,127,,", K::Ascii, "Frame Too Long, (519)"},
        // Point numbers the frame's 16 bits cannot carry (the lowest once
        // overflowed working out the frame address).
        {"a,1,3,-2147483648,1,,", K::Rtu, "Invalid Address, (-2147483648)"},
        {"a,1,3,x80000000,1,,", K::Rtu, "Invalid Address, (-2147483648)"},
        {"a,1,6,65537,,1,", K::Rtu, "Invalid Address, (65537)"},
        {"a,1,15,-1,1,1,", K::Ascii, "Invalid Address, (-1)"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.line);
        const ScriptEntry e = Entry(c.line, c.kind);
        EXPECT_EQ(e.result, StepResult::ParseError);
        EXPECT_EQ(e.errorText.toStdString(), c.text);
        EXPECT_EQ(e.outLength, 0);
    }
    // What fits is built: the largest register write in binary and in ASCII,
    // and a read beyond the byte count when only an exception is expected.
    EXPECT_EQ(Entry("w,1,16,1,127,,", K::Rtu).outLength, 9 + 254);
    EXPECT_EQ(Entry("w,1,16,1,123,,", K::Ascii).outLength, 2 * 246 + 19);
    const ScriptEntry tooMany = Entry("r,1,3,1,200,,3", K::Rtu);
    EXPECT_EQ(tooMany.result, StepResult::Passed);
    EXPECT_EQ(Expected(tooMany), Crc({1, 0x83, 3}));
    // The ends of the range: 65536 and its stand-in 0 address the last point.
    EXPECT_EQ(Out(Entry("a,1,3,65536,1,,", K::Rtu)), Crc({1, 3, 0xFF, 0xFF, 0, 1}));
    EXPECT_EQ(Out(Entry("a,1,3,x10000,1,,", K::Rtu)), Crc({1, 3, 0xFF, 0xFF, 0, 1}));
    // Function 67 sends its index as written, whatever its size.
    EXPECT_EQ(Entry("x,1,67,-2147483648,4,,", K::Rtu).result, StepResult::Passed);
}

struct Verdict
{
    const char* line;
    K kind;
    Bytes reply;
    StepResult result;
};

TEST(ScriptMessage, CheckingReplies)
{
    const StepResult P = StepResult::Passed;
    const StepResult U = StepResult::UnexpectedResponse;
    const Verdict cases[] = {
        {"r,1,3,1,2,0x00020001,", K::Rtu, Crc({1, 3, 4, 0, 1, 0, 2}), P},
        {"r,1,3,1,2,0x00020001,", K::Rtu, Crc({1, 3, 4, 0, 1, 0, 3}), U},
        {"r,1,3,1,2,0x00020001,", K::Rtu, {}, U},
        // modbus/TCP: the library's appended CRC is dropped before comparing.
        {"r,1,3,1,2,0x00020001,", K::Tcp, Crc({1, 3, 4, 0, 1, 0, 2}), P},
        {"r,1,3,1,2,0x00020001,", K::Tcp, {1, 3, 4, 0, 1, 0, 2}, P},
        {"r,1,3,1,2,0x00020001,", K::Ascii, Of(":01030400010002F5\r\n"), P},
        {"r,1,3,1,2,0x00020001,", K::Ascii, Of(":0103040001000374\r\n"), U},
        // Tolerance 10 on 100: 90 to 110; on 0 only 0.
        {"t,1,3,1,2,0x00000064,%10", K::Rtu, Crc({1, 3, 4, 0, 90, 0, 0}), P},
        {"t,1,3,1,2,0x00000064,%10", K::Rtu, Crc({1, 3, 4, 0, 110, 0, 0}), P},
        {"t,1,3,1,2,0x00000064,%10", K::Rtu, Crc({1, 3, 4, 0, 89, 0, 0}), U},
        {"t,1,3,1,2,0x00000064,%10", K::Rtu, Crc({1, 3, 4, 0, 111, 0, 0}), U},
        {"t,1,3,1,2,0x00000064,%10", K::Rtu, Crc({1, 3, 4, 0, 100, 0, 1}), U},
        {"t,1,3,1,2,0x00000064,%10", K::Tcp, Crc({1, 3, 4, 0, 105, 0, 0}), P},
        {"t,1,3,1,2,0x00000064,%10", K::Ascii, Of(":010304006E0000"), U}, // length differs
        {"t,1,4,1,1,100,%10", K::Ascii, Of(":010402006E8B\r\n"), P},
        {"t,1,4,1,1,100,%10", K::Ascii, Of(":010402006F8A\r\n"), U},
        // A tolerance only for registers: a coil read compares exactly.
        {"t,1,1,1,8,100,%10", K::Rtu, Crc({1, 1, 1, 101}), U},
        // No reply expected: passes exactly when nothing came.
        {"n,1,3,1,1,,R", K::Rtu, {}, P},
        {"n,1,3,1,1,,R", K::Rtu, Crc({1, 3, 2, 0, 0}), U},
        {"n,1,3,1,1,,C", K::Ascii, {}, P},
        // Length only.
        {"l,1,3,1,2,,D", K::Rtu, Crc({1, 3, 4, 9, 9, 9, 9}), P},
        {"l,1,3,1,2,,D", K::Rtu, Crc({1, 3, 2, 9, 9}), U},
        // Exceptions.
        {"e,1,3,1,200,,3", K::Rtu, Crc({1, 0x83, 3}), P},
        {"e,1,3,1,200,,3", K::Rtu, Crc({1, 0x83, 2}), U},
        {"e,1,3,1,200,,3", K::Tcp, Crc({1, 0x83, 3}), P},
    };
    for (const Verdict& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " " + Framing(c.kind).Name() + " " + std::to_string(c.reply.size()));
        const ScriptEntry e = Entry(c.line, c.kind);
        ASSERT_EQ(e.result, StepResult::Passed);
        EXPECT_EQ(ScriptMessage::Check(e, Framing(c.kind), c.reply.data(), int(c.reply.size())), c.result);
    }
    ScriptEntry failed = Entry("x,300,3,1,1,,", K::Rtu);
    EXPECT_EQ(ScriptMessage::Check(failed, Framing(K::Rtu), nullptr, 0), StepResult::ParseError);
}

TEST(ScriptMessage, ByteLists)
{
    const uint8_t b[] = {1, 3, 0, 0xC4, 0x0B, 255};
    EXPECT_EQ(ScriptMessage::HexList(b, 6), QByteArray("01,03,00,C4,0B,FF"));
    EXPECT_EQ(ScriptMessage::DecimalList(b, 6), QByteArray("1,3,0,196,11,255"));
    EXPECT_EQ(ScriptMessage::HexList(b, 0), QByteArray());
}

} // namespace
