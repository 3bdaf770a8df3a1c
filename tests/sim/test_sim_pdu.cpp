// Byte-exact checks of the slave's PDU handling, the reply faults, the
// framers and the fault rules, without any transport.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "src/AsciiFramer.h"
#include "src/Checksum.h"
#include "src/DataTables.h"
#include "src/FaultPlan.h"
#include "src/PduHandler.h"
#include "src/Responder.h"
#include "src/RtuFramer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Spaces are dropped before the digits are paired, so the grouping in a test string is only for
// the reader: "03 0009 0002" gives the five bytes 03 00 09 00 02. An odd last digit is ignored.
Bytes Hex(const std::string& text)
{
    Bytes out;
    std::string digits;
    for (char c : text) {
        if (c != ' ')
            digits += c;
    }
    // The test is i + 1 < size, so an empty string gives no bytes and substr always has a full
    // pair to take.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Writes upper-case pairs with one space between them and none at the end. Expected replies that
// are compared directly must be spelled exactly so.
std::string ToHex(const std::uint8_t* data, std::size_t size)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        if (i)
            out += ' ';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Both sides are bare PDUs: no unit number and no checksum.
struct Case
{
    const char* request;
    const char* reply;
};

// Each test gets fresh tables, but the rows inside one test share them, so a write in one row is
// seen by the rows after it.
class SlavePdu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The indexes are wire addresses: holding[9] answers a request for address 0009, and 1234
        // reads back as 04 D2.
        tables.holding[9] = 1234;
        tables.holding[10] = 5;
        tables.holding[4] = 0x0012;
        // Coils 0 and 2 pack into the first data byte as binary 101, the 05 of the coil read
        // below.
        tables.coils[0] = tables.coils[2] = 1;
        tables.holdingWide[5000] = 0x12345678;
    }

    // Sends one PDU through the responder and returns the reply as text; without a second argument
    // no fault is applied.
    std::string Run(const char* request, const kvsim::Faults& faults = {})
    {
        const Bytes req = Hex(request);
        std::uint8_t reply[kvsim::Responder::kReplyCapacity];
        const std::size_t n = responder.Respond(req.data(), req.size(), faults, reply);
        return ToHex(reply, n);
    }

    // Members are built in the order they are declared, and each takes the one before it, so these
    // three must stay in this order.
    kvsim::DataTables tables;
    kvsim::PduHandler handler{tables};
    kvsim::Responder responder{handler};
};

TEST_F(SlavePdu, AnswersEachFunctionByteExact)
{
    // The order of the rows matters. The reads of register 9 and of the coils come before the rows
    // that write them; moved to the end they would see ABCD and coil 3 set.
    const Case cases[] = {
        {"03 0009 0002", "03 04 04 D2 00 05"},
        {"04 0009 0001", "04 02 00 00"},
        {"03 0000 007E", "83 03"}, // 126 registers
        {"03 0000 0000", "83 03"},
        {"03 FFFF 0002", "83 02"}, // runs past 65536
        {"03 0009", "83 03"},      // truncated
        {"01 0000 000A", "01 02 05 00"},
        {"02 0000 07D1", "82 03"}, // 2001 inputs
        {"05 0003 FF00", "05 00 03 FF 00"},
        {"05 0003 1234", "85 03"},
        {"06 0001 ABCD", "06 00 01 AB CD"},
        {"0F 0010 000A 02 FF 03", "0F 00 10 00 0A"},
        {"0F 0010 000A 01 FF", "8F 03"}, // byte count short
        {"10 0020 0002 04 0001 0002", "10 00 20 00 02"},
        {"10 0020 0002 03 0001 00", "90 03"},
        {"10 FFFF 0002 04 0001 0002", "90 02"},
        {"16 0004 00F2 0025", "16 00 04 00 F2 00 25"},
        {"17 0009 0002 0009 0001 02 ABCD", "17 04 AB CD 00 05"}, // write happens first
        {"2B 0E 01 00", "AB 01"},
        {"07", "87 01"},
    };
    // The expected reply goes through Hex and ToHex to give it the same spelling as the result.
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.request), ToHex(Hex(c.reply).data(), Hex(c.reply).size())) << c.request;
    // Coil 3 was set with FF00 and then sent the refused value 1234, which must leave it on.
    EXPECT_EQ(tables.coils[3], 1);
    EXPECT_EQ(tables.holding[1], 0xABCD);
    // Data FF 03 fills ten coils from 0x10, lowest bit first: 0x18 is bit 0 of the second byte,
    // and 0x1A is the first coil past the end.
    EXPECT_EQ(tables.coils[0x10], 1);
    EXPECT_EQ(tables.coils[0x18], 1);
    EXPECT_EQ(tables.coils[0x1A], 0);
    EXPECT_EQ(tables.holding[0x21], 2);
    // In numbers: 0x12 | 0x05 = 0x17.
    EXPECT_EQ(tables.holding[4], 0x0017); // (0x12 & 0xF2) | (0x25 & ~0xF2)
}

// The flag is changed on live tables and takes effect with the next request. The quantity counts
// points, so one wide point returns four data bytes.
TEST_F(SlavePdu, ThirtyTwoBitAreasInDanielMode)
{
    tables.daniel = true;
    EXPECT_EQ(Run("03 1388 0001"), "03 04 12 34 56 78");          // register 5001
    EXPECT_EQ(Run("10 1389 0001 04 DEADBEEF"), "10 13 89 00 01"); // register 5002
    EXPECT_EQ(tables.holdingWide[5001], 0xDEADBEEFu);
    EXPECT_EQ(Run("06 1B58 3FC00000"), "06 1B 58 3F C0 00 00"); // register 7001 = 1.5f
    EXPECT_EQ(tables.holdingWide[7000], 0x3FC00000u);
    // 63 * 4 = 252 data bytes, with function and byte count 254, one more than the 253 a Modbus
    // PDU may hold.
    EXPECT_EQ(Run("03 1B58 003F"), "83 03");       // 63 points of 4 bytes
    EXPECT_EQ(Run("03 1770 0001"), "03 02 00 00"); // 6001 stays 16-bit
    tables.daniel = false;
    // With the flag off the same address reads the 16-bit table, which is still zero there.
    EXPECT_EQ(Run("03 1388 0001"), "03 02 00 00");
}

// A rule without a number bends its field by one: "address" reads register 10 instead of 9 and
// returns 00 05, "quantity" returns two registers for one.
TEST_F(SlavePdu, ReplyFaultsBendTheRightField)
{
    struct FaultCase
    {
        const char* rule;
        const char* request;
        const char* reply;
    };
    const FaultCase cases[] = {
        {"exception 0x20", "03 0009 0001", "83 20"},      {"bad-exception", "03 0009 0001", "83"},
        {"function", "03 0009 0001", "04 02 04 D2"},      {"bytecount", "03 0009 0001", "03 03 04 D2"},
        {"address", "03 0009 0001", "03 02 00 05"},       {"quantity", "03 0009 0001", "03 04 04 D2 00 05"},
        {"address", "06 0001 0001", "06 00 02 00 01"},    {"echo-value", "06 0001 0001", "06 00 01 00 02"},
        {"echo-value", "05 0001 FF00", "05 00 01 00 00"}, {"quantity 2", "10 0020 0001 02 0007", "10 00 20 00 03"},
    };
    for (const auto& c : cases) {
        // A new plan for each row keeps a rule from acting on the rows after it.
        kvsim::FaultPlan plan;
        ASSERT_EQ(plan.Add(c.rule), "");
        EXPECT_EQ(Run(c.request, plan.Draw()), c.reply) << c.rule;
    }
    kvsim::FaultPlan plan;
    ASSERT_EQ(plan.Add("kind=bytecount-big value=130"), "");
    const std::string big = Run("03 0009 0001", plan.Draw());
    // 2 head bytes and 130 data bytes make 132; each takes three characters, less the space
    // missing after the last.
    EXPECT_EQ(big.size(), 132u * 3 - 1);
    EXPECT_EQ(big.substr(0, 11), "03 82 04 D2");
}

// Add returns an empty string when it accepts a rule and a message when it refuses one.
TEST(SlaveFaultPlan, ScopesAndErrors)
{
    kvsim::FaultPlan plan;
    ASSERT_EQ(plan.Add("crc next=2"), "");
    ASSERT_EQ(plan.Add("kind=delay value=100 every=3"), "");
    std::string fired;
    for (int i = 0; i < 6; ++i) {
        const auto f = plan.Draw();
        fired += f.Has(kvsim::FaultKind::Crc) ? 'c' : '-';
        fired += f.Has(kvsim::FaultKind::Delay) ? std::to_string(f.Value(kvsim::FaultKind::Delay)) : "-";
    }
    // The six draws give "c-", "c-", "-100", "--", "--", "-100": crc fires on the first two, the
    // delay on the third and sixth.
    EXPECT_EQ(fired, "c-c--100-----100");
    EXPECT_NE(plan.Add("bogus"), "");
    EXPECT_NE(plan.Add("crc next=0"), "");
    EXPECT_NE(plan.Add("next=3"), "");
    EXPECT_NE(plan.Add("delay value=abc"), "");
    // Bends wider than the 16-bit field are refused (eight times the largest
    // once overflowed on a coil read); the widest that fits still works.
    EXPECT_NE(plan.Add("quantity 268435456"), "");
    EXPECT_NE(plan.Add("quantity value=-65536"), "");
    EXPECT_NE(plan.Add("address 1000000"), "");
    kvsim::FaultPlan wide;
    ASSERT_EQ(wide.Add("quantity 65535"), "");
    EXPECT_EQ(wide.Draw().Value(kvsim::FaultKind::Quantity), 65535);
}

TEST(SlaveFramers, RtuResyncsAfterNoiseAndAsciiChecksLrc)
{
    kvsim::DataTables tables;
    Bytes rtu = Hex("AA 01 03 0009 0002");
    // The checksum starts after the noise byte AA and is appended low byte first.
    const auto crc = kvsim::Crc16(rtu.data() + 1, rtu.size() - 1);
    rtu.push_back(static_cast<std::uint8_t>(crc));
    rtu.push_back(static_cast<std::uint8_t>(crc >> 8));
    auto found = kvsim::RtuFramer::Scan(rtu.data(), rtu.size(), tables);
    EXPECT_EQ(found.kind, kvsim::ScanOutcome::Skip);
    // Only the noise byte is given up, so the frame behind it is found by the next scan.
    EXPECT_EQ(found.consumed, 1u);
    found = kvsim::RtuFramer::Scan(rtu.data() + 1, rtu.size() - 1, tables);
    ASSERT_EQ(found.kind, kvsim::ScanOutcome::Request);
    EXPECT_EQ(ToHex(found.pdu, found.pduSize), "03 00 09 00 02");
    EXPECT_EQ(kvsim::RtuFramer::Scan(rtu.data() + 1, 5, tables).kind, kvsim::ScanOutcome::NeedMore);

    std::uint8_t scratch[kvsim::AsciiFramer::kMaxBinary];
    // The bytes 01 03 00 09 00 02 add up to 0F; F1 is its two's complement, the LRC.
    const std::string good = "xx:010300090002F1\r\n";
    found = kvsim::AsciiFramer::Scan(reinterpret_cast<const std::uint8_t*>(good.data()), good.size(), scratch);
    EXPECT_EQ(found.kind, kvsim::ScanOutcome::Skip);
    EXPECT_EQ(found.consumed, 2u);
    found = kvsim::AsciiFramer::Scan(reinterpret_cast<const std::uint8_t*>(good.data()) + 2, good.size() - 2, scratch);
    ASSERT_EQ(found.kind, kvsim::ScanOutcome::Request);
    EXPECT_EQ(found.unit, 1);
    EXPECT_EQ(ToHex(found.pdu, found.pduSize), "03 00 09 00 02");
    // In turn: a wrong LRC, a character that is no hex digit, and a second colon inside the frame.
    for (const std::string bad : {":010300090002F2\r\n", ":0103000G0002F1\r\n", ":01030:0090002F1\r\n"}) {
        found = kvsim::AsciiFramer::Scan(reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size(), scratch);
        EXPECT_EQ(found.kind, kvsim::ScanOutcome::Skip) << bad;
    }
}

} // namespace
