// Which dialog a double-click opens, what it shows and which words the typed
// value becomes: every point type, display format, register order and
// DANIEL/ENRON/OMNI address area as one table.
#include "link/CModbusMsg.h"
#include "scan/ValueFormat.h"
#include "writes/HexEntry.h"
#include "writes/PointWrite.h"
#include "writes/RegisterOrder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using PointWrite::Dialog;
using PointWrite::Operation;
namespace F = DisplayFormat;

// One row is a polled block, the point double-clicked in it, the plan expected for that point and
// the words a typed value must turn into. The rows are filled by position, so a field added or
// moved here shifts every row of kCases.
struct Case
{
    const char* what;
    int function;
    // The start of the poll also selects the area when wide32 is set: with start 5000 and index 1
    // the point is 5001, yet it is still treated as a 16-bit register, while a poll starting at
    // 5001 gives 32-bit elements.
    uint16_t start; // 0 stands for 65536
    bool wide32;
    int format;
    // Zero-based offset from start. For values of several registers it may point into the middle
    // of one: index 5 of a float poll from 100 opens the pair at offset 4, so address 104.
    int index;
    // With 32-bit elements, element i takes words 2i (low) and 2i+1 (high), so index 1 reads the
    // third and fourth word here.
    std::vector<uint16_t> data; // from word 0 on
    // expected plan
    Dialog dialog;
    Operation operation;
    // Counts registers for Operation::Registers (2 for a float, 4 for a double), but elements for
    // Operation::LongRegisters, where 1 still means two words to send.
    int count;
    // Wider than start because 65536 must be representable: start 0 with index 0 is expected to
    // give 65536.
    uint32_t address;
    // Signed 64 bits hold both a sign-extended -1 and the unsigned 0x80000000 without one being
    // mistaken for the other.
    int64_t shownInteger;
    float shownNumber;
    // the write of a typed value
    int64_t typedInteger;
    // Single precision also for the double formats. 0.1f widened is 0x3FB99999A0000000, hence the
    // words 3FB9 9999 A000 0000, not those of the double 0.1.
    float typedNumber;
    // In the order they are sent. A coil is one word, 0 or 1; a 16-bit register keeps the low half
    // of what was typed, so 70000 becomes 70000 - 65536 = 4464.
    std::vector<uint16_t> words;
};

// With wide32 set, the rows sit on both sides of the area bounds: a poll from 5000 is 16-bit, from
// 5001 and still from 7000 it is 32-bit integer, and from 7001 it is float whatever the format
// says. Coils ignore the areas, and functions 2 and 4 open no dialog.
const Case kCases[] = {
    {"coil on shows On",
     1,
     10,
     false,
     F::Unsigned,
     2,
     {0, 0, 1},
     Dialog::Coil,
     Operation::Coil,
     1,
     12,
     1,
     0,
     0,
     0,
     {0}},
    {"coil off writes on", 1, 10, false, F::Hex, 1, {1, 0}, Dialog::Coil, Operation::Coil, 1, 11, 0, 0, 1, 0, {1}},
    {"coil on a DANIEL connection",
     1,
     7001,
     true,
     F::Hex,
     0,
     {1},
     Dialog::Coil,
     Operation::Coil,
     1,
     7001,
     1,
     0,
     1,
     0,
     {1}},
    {"unsigned 70000 keeps the low 16 bits",
     3,
     1,
     false,
     F::Unsigned,
     0,
     {7},
     Dialog::Register,
     Operation::Register,
     1,
     1,
     7,
     0,
     70000,
     0,
     {4464}},
    {"integer shown sign-extended",
     3,
     1,
     false,
     F::Integer,
     1,
     {0, 0xFFFF},
     Dialog::Integer,
     Operation::Register,
     1,
     2,
     -1,
     0,
     -2,
     0,
     {0xFFFE}},
    {"binary",
     3,
     1,
     false,
     F::Binary,
     0,
     {0x8001},
     Dialog::Bits,
     Operation::Register,
     1,
     1,
     0x8001,
     0,
     0x0102,
     0,
     {0x0102}},
    {"hex", 3, 1, false, F::Hex, 0, {0xBEEF}, Dialog::Hex, Operation::Register, 1, 1, 0xBEEF, 0, 0x2345, 0, {0x2345}},
    {"an unknown format writes hex", 3, 1, false, 42, 0, {3}, Dialog::Hex, Operation::Register, 1, 1, 3, 0, 4, 0, {4}},
    {"float msrf, offset 5 opens the pair at 4",
     3,
     100,
     false,
     F::FloatMsrf,
     5,
     {0, 0, 0, 0, 0x4000, 0},
     Dialog::Float,
     Operation::Registers,
     2,
     104,
     0,
     2.0f,
     0,
     1.0f,
     {0x3F80, 0x0000}},
    {"float lsrf 1.0",
     3,
     100,
     false,
     F::FloatLsrf,
     1,
     {0, 0x4000},
     Dialog::Float,
     Operation::Registers,
     2,
     100,
     0,
     2.0f,
     0,
     1.0f,
     {0x0000, 0x3F80}},
    {"double msrf 0.1 is the single 0.1 widened",
     3,
     1,
     false,
     F::DoubleMsrf,
     6,
     {0, 0, 0, 0, 0x3FF0, 0, 0, 0},
     Dialog::Float,
     Operation::Registers,
     4,
     5,
     0,
     1.0f,
     0,
     0.1f,
     {0x3FB9, 0x9999, 0xA000, 0x0000}},
    {"double lsrf 0.1",
     3,
     1,
     false,
     F::DoubleLsrf,
     3,
     {0, 0, 0, 0x3FF0},
     Dialog::Float,
     Operation::Registers,
     4,
     1,
     0,
     1.0f,
     0,
     0.1f,
     {0x0000, 0xA000, 0x9999, 0x3FB9}},
    {"long lsrf -2",
     3,
     1,
     false,
     F::LongLsrf,
     1,
     {0xFFFF, 0xFFFF},
     Dialog::Integer,
     Operation::Registers,
     2,
     1,
     -1,
     0,
     -2,
     0,
     {0xFFFE, 0xFFFF}},
    {"long msrf",
     3,
     1,
     false,
     F::LongMsrf,
     2,
     {0, 0, 0x0001, 0x0002},
     Dialog::Integer,
     Operation::Registers,
     2,
     3,
     0x10002,
     0,
     0x10002,
     0,
     {0x0001, 0x0002}},
    {"unsigned long msrf 65536",
     3,
     1,
     false,
     F::ULongMsrf,
     0,
     {0x8000, 0},
     Dialog::ULong,
     Operation::Registers,
     2,
     1,
     0x80000000LL,
     0,
     65536,
     0,
     {0x0001, 0x0000}},
    {"unsigned long lsrf 65536",
     3,
     1,
     false,
     F::ULongLsrf,
     0,
     {0, 0x8000},
     Dialog::ULong,
     Operation::Registers,
     2,
     1,
     0x80000000LL,
     0,
     65536,
     0,
     {0x0000, 0x0001}},
    {"start 65536", 3, 0, false, F::Unsigned, 0, {5}, Dialog::Register, Operation::Register, 1, 65536, 5, 0, 5, 0, {5}},
    {"DANIEL 5000 unsigned: 16-bit",
     3,
     5000,
     true,
     F::Unsigned,
     1,
     {0, 9},
     Dialog::Register,
     Operation::Register,
     1,
     5001,
     9,
     0,
     70000,
     0,
     {4464}},
    {"DANIEL 5000 integer",
     3,
     5000,
     true,
     F::Integer,
     0,
     {0xFFFF},
     Dialog::Integer,
     Operation::Register,
     1,
     5000,
     -1,
     0,
     -1,
     0,
     {0xFFFF}},
    {"DANIEL 5000 float format falls to hex",
     3,
     5000,
     true,
     F::FloatMsrf,
     0,
     {0x1234},
     Dialog::Hex,
     Operation::Register,
     1,
     5000,
     0x1234,
     0,
     0x1234,
     0,
     {0x1234}},
    {"DANIEL 5001 unsigned: 32-bit element",
     3,
     5001,
     true,
     F::Unsigned,
     1,
     {0, 0, 0x0002, 0x0001},
     Dialog::ULong,
     Operation::LongRegisters,
     1,
     5002,
     0x10002,
     0,
     65536,
     0,
     {0x0000, 0x0001}},
    {"DANIEL 7000 hex: 32-bit hex",
     3,
     7000,
     true,
     F::Hex,
     0,
     {0x5678, 0x1234},
     Dialog::LongHex,
     Operation::LongRegisters,
     1,
     7000,
     0x12345678,
     0,
     0x12345,
     0,
     {0x2345, 0x0001}},
    {"DANIEL 7001: float",
     3,
     7001,
     true,
     F::Unsigned,
     0,
     {0x0000, 0x4000},
     Dialog::Float,
     Operation::LongRegisters,
     1,
     7001,
     0,
     2.0f,
     0,
     1.0f,
     {0x0000, 0x3F80}},
    {"input status is read-only",
     2,
     1,
     false,
     F::Unsigned,
     0,
     {1},
     Dialog::None,
     Operation::Register,
     1,
     1,
     0,
     0,
     0,
     0,
     {0}},
    {"input register is read-only",
     4,
     1,
     true,
     F::Unsigned,
     0,
     {1},
     Dialog::None,
     Operation::Register,
     1,
     1,
     0,
     0,
     0,
     0,
     {0}},
};

// Each row goes the way of a double-click: Choose turns the scan and the index into a plan, then
// Words turns that plan and the typed value into the words to write.
TEST(PointWrite, DispatchShownValueAndWordsPerCase)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CModbusMsg scan;
        scan.node = 17;
        scan.function = static_cast<uint8_t>(c.function);
        scan.address = c.start;
        // More than any row needs: the highest index is 6, whose double covers offsets 4 to 7.
        scan.quantity = 20;
        std::copy(c.data.begin(), c.data.end(), scan.data.begin());
        const PointWrite::Plan p = PointWrite::Choose(scan, c.index, c.format, c.wide32);
        EXPECT_EQ(p.dialog, c.dialog);
        // Without a dialog nothing is written, so the remaining fields of such a row are fillers
        // and are not compared.
        if (c.dialog == Dialog::None)
            continue;
        EXPECT_EQ(p.node, 17u);
        EXPECT_EQ(p.operation, c.operation);
        EXPECT_EQ(p.count, c.count);
        EXPECT_EQ(p.address, c.address);
        // A plan carries its shown value in number for the float dialog and in integer for the
        // others; the row's unused field is just 0.
        if (c.dialog == Dialog::Float) {
            // Exact comparison holds because the values shown, 1.0 and 2.0, have exact binary
            // forms.
            EXPECT_EQ(p.number, c.shownNumber);
        } else {
            EXPECT_EQ(p.integer, c.shownInteger);
        }
        EXPECT_STREQ(p.failureText, c.function == 1 ? "Coil Write Failure" : "Register Write Failure");
        // Both typed values are passed and the plan decides which one counts: the float rows leave
        // typedInteger at 0 and still expect the words of typedNumber.
        EXPECT_EQ(PointWrite::Words(p, c.typedInteger, c.typedNumber), c.words);
    }
}

// The round trip alone would also pass if Split and Join shared the same wrong order, so the end
// words are checked as well.
TEST(RegisterOrder, SplitAndJoinAreInverse)
{
    // Sized for the 64-bit case and reused by the 32-bit one, so each Join must come before the
    // next Split overwrites the words.
    uint16_t w[4];
    for (bool msrf : {false, true}) {
        RegisterOrder::Split32(0xA1B2C3D4, msrf, w);
        EXPECT_EQ(w[0], msrf ? 0xA1B2 : 0xC3D4);
        EXPECT_EQ(RegisterOrder::Join32(w, msrf), 0xA1B2C3D4u);
        RegisterOrder::Split64(0x0102030405060708ULL, msrf, w);
        EXPECT_EQ(w[0], msrf ? 0x0102 : 0x0708);
        EXPECT_EQ(w[3], msrf ? 0x0708 : 0x0102);
        EXPECT_EQ(RegisterOrder::Join64(w, msrf), 0x0102030405060708ULL);
    }
}

TEST(PointWrite, TextPresetAndWords)
{
    CModbusMsg scan;
    scan.function = 3;
    scan.address = 100;
    // The limit matters to the text read from offset 2: it has no NUL of its own and ends with the
    // fourth register.
    scan.quantity = 4;
    const uint16_t words[] = {0x4142, 0x4300, 0x4445, 0x4647}; // "AB", "C" NUL, "DE", "FG"
    std::copy(std::begin(words), std::end(words), scan.data.begin());
    PointWrite::Plan p = PointWrite::Choose(scan, 0, F::Text, false);
    EXPECT_EQ(p.dialog, Dialog::Text);
    EXPECT_EQ(p.address, 100u);
    EXPECT_EQ(p.text, "ABC"); // up to the NUL
    p = PointWrite::Choose(scan, 2, F::Text, false);
    EXPECT_EQ(p.address, 102u);
    EXPECT_EQ(p.text, "DEFG"); // up to the end of the poll
    // Low byte first, 0x4142 reads "BA" and 0x4300 begins with the NUL, so the "C" behind it is
    // not shown.
    p = PointWrite::Choose(scan, 0, F::TextSwapped, false);
    EXPECT_EQ(p.text, "BA"); // the low byte 0x00 of register 1 comes first
    EXPECT_EQ(PointWrite::Choose(scan, 0, F::Text, true).dialog, Dialog::Hex) << "16-bit areas of DANIEL keep theirs";

    struct W
    {
        int format;
        std::string typed;
        std::vector<uint16_t> words;
    };
    // Two characters fill a register, and an odd last one is paired with a NUL: "!" is 0x2100, or
    // 0x0021 when swapped. 300 characters would need 150 registers; the text is cut to 123, which
    // is 246 characters.
    const W table[] = {
        {F::Text, "Hi!", {0x4869, 0x2100}},
        {F::TextSwapped, "Hi!", {0x6948, 0x0021}},
        {F::Text, "", {0x0000}}, // clearing writes one NUL register
        {F::Text, std::string("\xE9\x01", 2), {0xE901}},
        {F::Text, std::string(300, 'x'), std::vector<uint16_t>(123, 0x7878)}, // function 16's 123 registers
    };
    for (const W& w : table) {
        // The byte order comes from the plan, so every row needs a plan chosen with its own
        // format.
        const PointWrite::Plan plan = PointWrite::Choose(scan, 0, w.format, false);
        EXPECT_EQ(PointWrite::TextWords(plan, w.typed), w.words) << w.typed.size();
    }
}

TEST(RegisterOrder, ByteSwappedOrders)
{
    uint16_t w[4];
    // The last argument swaps the bytes inside each register and leaves the register order alone:
    // A1B2 C3D4 becomes B2A1 D4C3.
    RegisterOrder::Split32(0xA1B2C3D4, true, w, true); // BADC
    EXPECT_EQ(w[0], 0xB2A1);
    EXPECT_EQ(w[1], 0xD4C3);
    EXPECT_EQ(RegisterOrder::Join32(w, true, true), 0xA1B2C3D4u);
    // Both reversals together: the lowest word 0708 comes first and is sent as 0807, and the
    // highest, 0102, comes last as 0201.
    RegisterOrder::Split64(0x0102030405060708ULL, false, w, true); // HGFEDCBA
    EXPECT_EQ(w[0], 0x0807);
    EXPECT_EQ(w[3], 0x0201);
    EXPECT_EQ(RegisterOrder::Join64(w, false, true), 0x0102030405060708ULL);
    EXPECT_TRUE(RegisterOrder::BytesSwapped(F::FloatDcba));
    EXPECT_FALSE(RegisterOrder::BytesSwapped(F::FloatLsrf));
    // Register order is judged apart from byte order: BADC still puts the most significant
    // register first, although its bytes are swapped.
    EXPECT_TRUE(RegisterOrder::MostSignificantFirst(F::Int64Badc));
    EXPECT_FALSE(RegisterOrder::MostSignificantFirst(F::Int64Dcba));
    EXPECT_FALSE(RegisterOrder::MostSignificantFirst(F::Text));
}

TEST(HexEntry, SixteenAndThirtyTwoBitTexts)
{
    struct Hex
    {
        const char* text;
        bool ok16;
        uint16_t v16;
        bool ok32;
        uint32_t v32;
    };
    // The 16-bit reading keeps the last four digits of a longer text, while the 32-bit one refuses
    // more than eight significant digits: "123456789" gives 0x6789 in the first and fails in the
    // second. Empty text counts as 0 in both.
    const Hex cases[] = {
        {"12345", true, 0x2345, true, 0x12345},
        {"12G4", false, 0, false, 0},
        {"", true, 0, true, 0},
        {"ffff", true, 0xFFFF, true, 0xFFFF},
        {"FFFFFFFF", true, 0xFFFF, true, 0xFFFFFFFF},
        {"123456789", true, 0x6789, false, 0},
        {"000000001", true, 1, true, 1},              // leading zeros are not significant
        {"0000000000000000001", true, 1, true, 1},    // 19 characters
        {"00000000000000000001", false, 0, false, 0}, // 20 characters
        {" 12", false, 0, false, 0},
        {"-1", false, 0, false, 0},
    };
    for (const Hex& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects 0xAAAA, so a parse that reports success without storing a value is
        // noticed.
        uint16_t v16 = 0xAAAA;
        uint32_t v32 = 0xAAAA;
        EXPECT_EQ(HexEntry::Parse16(QString::fromLatin1(c.text), v16), c.ok16);
        EXPECT_EQ(HexEntry::Parse32(QString::fromLatin1(c.text), v32), c.ok32);
        // For refused text the row's value is a filler; only the refusal itself is checked.
        if (c.ok16) {
            EXPECT_EQ(v16, c.v16);
        }
        if (c.ok32) {
            EXPECT_EQ(v32, c.v32);
        }
    }
    // Shown in upper case and padded with zeros to the full width, four digits here and eight for
    // 32 bits.
    EXPECT_EQ(HexEntry::Text16(0x2a), QStringLiteral("002A"));
    EXPECT_EQ(HexEntry::Text32(0x12345), QStringLiteral("00012345"));
}
} // namespace
