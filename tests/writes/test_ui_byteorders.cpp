// Values in every byte order against the pymodbus slave: the test's own
// client puts a value's bytes into the slave's registers as the order's
// letters say, the scan window shows it, and the write dialog opened by a
// double-click writes a typed value back in the same order (read back on a
// socket of the test's own).
#include "writes/test_ui_writes_support.h"

#include "common/ui/ControlId.h"
#include "scan/ValueFormat.h"
#include "writes/ui/CScanWrites.h"
#include "writes/ui/CWrInt64Dlg.h"
#include "writes/ui/CWrTextDlg.h"

#include <QDir>

#include <QLineEdit>

#include <cstring>

namespace {
using namespace kvwrites;
using kvpeers::PymodbusSlave;
namespace F = DisplayFormat;

// Function 16 of words at wire address first, on a socket of our own.
bool WriteOwn(uint16_t port, uint16_t first, const std::vector<uint16_t>& words)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return false;
    }
    const auto n = static_cast<uint16_t>(words.size());
    // The length field counts what follows it: unit, function, address, quantity and byte count
    // make 7 bytes, plus two per register. Two registers give 11 and a byte count of 4. The byte
    // count is a single byte and the quantity's high byte is fixed at 0, so callers must pass a
    // short block.
    std::vector<uint8_t> req = {0,
                                9,
                                0,
                                0,
                                static_cast<uint8_t>((7 + 2 * n) >> 8),
                                static_cast<uint8_t>(7 + 2 * n),
                                1,
                                16,
                                static_cast<uint8_t>(first >> 8),
                                static_cast<uint8_t>(first),
                                0,
                                static_cast<uint8_t>(n),
                                static_cast<uint8_t>(2 * n)};
    for (uint16_t w : words) {
        // Modbus sends the high byte of a register first.
        req.push_back(static_cast<uint8_t>(w >> 8));
        req.push_back(static_cast<uint8_t>(w));
    }
    bool ok = ::write(fd, req.data(), req.size()) == static_cast<ssize_t>(req.size());
    uint8_t reply[12] = {};
    size_t got = 0;
    // TCP may deliver the reply in pieces, so reading goes on until all 12 bytes are there. A
    // timeout of two seconds, an error or a closed connection ends the loop with fewer bytes.
    while (ok && got < sizeof reply) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            break;
        const ssize_t r = ::read(fd, reply + got, sizeof reply - got);
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    // A normal reply is a 7 byte header followed by function, address and quantity, so byte 7 is
    // the function. An exception reply has only 9 bytes and therefore counts as a failure.
    return ok && got == sizeof reply && reply[7] == 16;
}

// The registers of a value given by its bits, laid out as the order's letters
// say (A the most significant byte): "BADC" puts B in the high half of the
// first register and A in its low half.
std::vector<uint16_t> Lay(uint64_t bits, const char* order)
{
    // The number of letters gives the size of the value: 4 for 32 bits, 8 for 64. It must be even,
    // because the letters are taken in pairs, one pair per register.
    const int bytes = static_cast<int>(std::strlen(order));
    std::vector<uint16_t> words;
    // A is shifted down by the most: 24 bits with four letters, 56 with eight. For 0x42F6E979 the
    // bytes A to D are 42, F6, E9 and 79, so BADC gives the registers 0xF642 and 0x79E9.
    const auto byte = [&](char letter) { return static_cast<uint8_t>(bits >> (8 * (bytes - 1 - (letter - 'A')))); };
    for (int k = 0; k < bytes; k += 2)
        words.push_back(static_cast<uint16_t>(byte(order[k]) << 8 | byte(order[k + 1])));
    return words;
}

// One round trip: shown is laid out and put into the slave, cell and preset are how the program
// must display it, and typed must come back as written. The order string must describe the same
// layout as format, since the test lays out both values with it.
struct OrderCase
{
    int format;
    const char* order;
    // Values are kept as raw bits, so floats, signed and unsigned integers share one field. For
    // 32-bit formats only the low 32 bits are used.
    uint64_t shown;     // the value the test's client puts there
    const char* cell;   // its text in the scan window
    const char* preset; // the dialog's value field
    const char* typed;
    uint64_t written; // the typed value's bits
    const char* dialog;
};

TEST(ByteOrdersEndToEnd, ShownAndWrittenBackInTheSameOrder)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    MessageLog log;
    CMainFrame frame;
    frame.show();
    ASSERT_NE(Open(frame, Tcp("plc", slave.port())), nullptr);
    // Eight registers from 1 are more than the four that a 64-bit value takes, so the value is
    // polled whole in each format.
    CChildFrame* f = Window(frame, 3, 1, 8, F::Unsigned);
    ASSERT_TRUE(kvui::WaitUntil([&] { return Polled(f); }));

    // 123.456f = 0x42F6E979, -2.5f = 0xC0200000, 123.456 = 0x405EDD2F1A9FBE77, 1.0 = 0x3FF0000000000000.
    const OrderCase cases[] = {
        {F::FloatMsrf, "ABCD", 0x42F6E979, "  123.4560", "123.456", "-2.5", 0xC0200000, "id127"},
        {F::FloatLsrf, "CDAB", 0x42F6E979, "  123.4560", "123.456", "-2.5", 0xC0200000, "id127"},
        {F::FloatBadc, "BADC", 0x42F6E979, "  123.4560", "123.456", "-2.5", 0xC0200000, "id127"},
        {F::FloatDcba, "DCBA", 0x42F6E979, "  123.4560", "123.456", "-2.5", 0xC0200000, "id127"},
        {F::LongBadc, "BADC", 0x12345678, " < 305419896>", "305419896", "-2", 0xFFFFFFFE, "id143"},
        {F::LongDcba, "DCBA", 0x80000000, " <-2147483648>", "-2147483648", "16909060", 0x01020304, "id143"},
        {F::ULongBadc, "BADC", 0xFFFFFFFF, " <4294967295>", "4294967295", "258", 0x00000102, "id140"},
        {F::ULongDcba, "DCBA", 0x00000102, " <       258>", "258", "4294967294", 0xFFFFFFFE, "id140"},
        {F::DoubleBadc, "BADCFEHG", 0x405EDD2F1A9FBE77, "  123.456000", "123.456", "1", 0x3FF0000000000000, "id127"},
        {F::DoubleDcba, "HGFEDCBA", 0x405EDD2F1A9FBE77, "  123.456000", "123.456", "1", 0x3FF0000000000000, "id127"},
        {F::Int64Abcd, "ABCDEFGH", 0x8000000000000000, " <-9223372036854775808>", "-9223372036854775808",
         "72623859790382856", 0x0102030405060708, "id160"},
        {F::Int64Cdab, "GHEFCDAB", 0x0102030405060708, " <   72623859790382856>", "72623859790382856", "-2",
         0xFFFFFFFFFFFFFFFE, "id160"},
        {F::Int64Badc, "BADCFEHG", 0x7FFFFFFFFFFFFFFF, " < 9223372036854775807>", "9223372036854775807", "-1",
         0xFFFFFFFFFFFFFFFF, "id160"},
        {F::Int64Dcba, "HGFEDCBA", 0xFFFFFFFFFFFFFFFE, " <                  -2>", "-2", "4294967296",
         0x0000000100000000, "id160"},
        {F::UInt64Abcd, "ABCDEFGH", 0xFFFFFFFFFFFFFFFF, " <18446744073709551615>", "18446744073709551615", "1",
         0x0000000000000001, "id160"},
        {F::UInt64Cdab, "GHEFCDAB", 0x0102030405060708, " <   72623859790382856>", "72623859790382856",
         "18446744073709551614", 0xFFFFFFFFFFFFFFFE, "id160"},
        {F::UInt64Badc, "BADCFEHG", 0x8000000000000000, " < 9223372036854775808>", "9223372036854775808", "0", 0,
         "id160"},
        {F::UInt64Dcba, "HGFEDCBA", 0x00000000DEADBEEF, " <          3735928559>", "3735928559", "12345678901234567890",
         0xAB54A98CEB1F0AD2, "id160"},
    };
    // The cases share one window and the same registers, so each starts from what the one before
    // it wrote and from its display format.
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(FindFormat(c.format)->name);
        const std::vector<uint16_t> shownWords = Lay(c.shown, c.order);
        ASSERT_TRUE(WriteOwn(slave.port(), 0, shownWords));
        CKestrov64Doc* doc = f->Document();
        doc->Display().SetFormat(c.format);
        // Setting the format changes the document only. The hint tells the views to show the
        // values anew.
        emit doc->updateViews(CKestrov64Doc::HintDisplay);
        ASSERT_TRUE(kvui::WaitUntil([&] {
            // The first two registers are a whole 32-bit value. The other half of a 64-bit value
            // arrives with the same poll, as the window reads its registers in one request.
            return doc->Poll().Request().data[0] == shownWords[0] && doc->Poll().Request().data[1] == shownWords[1];
        }));
        kvui::Settle();
        EXPECT_EQ(f->ScanView()->CellText(0), QStringLiteral("40001:") + QString::fromLatin1(c.cell));
        // A value is shown in the line of its first register, and the line of its second register
        // has the address alone.
        EXPECT_EQ(f->ScanView()->CellText(1), QStringLiteral("40002:"));
        // A double-click on the value's second register writes the whole value.
        QString preset;
        const QString opened = DoubleClick(f, 1, [&](QDialog* d) {
            // The pre-filled text is taken before it is typed over and compared after the dialog
            // has closed.
            preset = d->findChild<QLineEdit*>(ControlName(1014))->text();
            EXPECT_EQ(d->findChild<QLineEdit*>(ControlName(1025))->text(), QStringLiteral("1"));
            d->findChild<QLineEdit*>(ControlName(1014))->setText(QString::fromLatin1(c.typed));
            d->accept();
        });
        EXPECT_EQ(opened, QString::fromLatin1(c.dialog));
        EXPECT_EQ(preset, QString::fromLatin1(c.preset));
        ASSERT_TRUE(kvui::WaitUntil([&] { return !CScanWrites::Of(f->ScanView())->IsBusy(); }));
        EXPECT_EQ(f->ScanView()->writeRequest.result, 0);
        // The typed value goes through the same layout as the shown one: -2 in BADC order is
        // 0xFFFFFFFE and gives 0xFFFF and 0xFEFF. The size of the result, two or four registers,
        // also sets how many are read back.
        const std::vector<uint16_t> expected = Lay(c.written, c.order);
        // Reading starts at wire address 0 although the second register was clicked, so the write
        // has to begin at the value's first register.
        EXPECT_EQ(ReadBack(slave.port(), 3, 0, static_cast<uint16_t>(expected.size())), expected);
    }
    EXPECT_TRUE(log.messages.empty()) << log.Texts().join(QLatin1Char('|')).toStdString();
}

TEST(ByteOrdersEndToEnd, TextShownAndWrittenInBothByteOrders)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    MessageLog log;
    CMainFrame frame;
    frame.show();
    ASSERT_NE(Open(frame, Tcp("plc", slave.port())), nullptr);
    // The window starts at register 11, which is wire address 10 in the writes and reads below.
    CChildFrame* f = Window(frame, 3, 11, 6, F::Text);
    ASSERT_TRUE(kvui::WaitUntil([&] { return Polled(f); }));
    struct T
    {
        int format;
        std::vector<uint16_t> name; // "KV64 v2\x01" and a NUL register, laid by hand
        const char* cells[5];
        std::vector<uint16_t> written; // "Hi!" and the rest cleared by the test
    };
    // Both cases spell the same characters, so the cells must look alike while the registers have
    // their bytes exchanged: KV is 0x4B56 in one order and 0x564B in the other. The byte 0x01 and
    // the NULs appear as dots.
    const T cases[] = {
        {F::Text,
         {0x4B56, 0x3634, 0x2076, 0x3201, 0x0000, 0x0000},
         {" <KV>", " <64>", " < v>", " <2.>", " <..>"},
         {0x4869, 0x2100}},
        {F::TextSwapped,
         {0x564B, 0x3436, 0x7620, 0x0132, 0x0000, 0x0000},
         {" <KV>", " <64>", " < v>", " <2.>", " <..>"},
         {0x6948, 0x0021}},
    };
    for (const T& c : cases) {
        SCOPED_TRACE(FindFormat(c.format)->name);
        ASSERT_TRUE(WriteOwn(slave.port(), 10, c.name));
        CKestrov64Doc* doc = f->Document();
        doc->Display().SetFormat(c.format);
        emit doc->updateViews(CKestrov64Doc::HintDisplay);
        // One register is enough to see the new data, because the first register differs between
        // the two cases.
        ASSERT_TRUE(kvui::WaitUntil([&] { return doc->Poll().Request().data[0] == c.name[0]; }));
        kvui::Settle();
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(f->ScanView()->CellText(i),
                      QStringLiteral("4%1:").arg(11 + i, 4, 10, QLatin1Char('0')) + QString::fromLatin1(c.cells[i]));
        // The dialog opened on the second register shows the text from there on.
        QString preset;
        // Unlike a number, text has no fixed first register: the dialog starts at the line
        // clicked, here register 12, so KV is left out of its text.
        const QString opened = DoubleClick(f, 1, [&](QDialog* d) {
            auto* value = d->findChild<QLineEdit*>(ControlName(1014));
            preset = value->text();
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Write Text"));
            value->setText(QStringLiteral("Hi!"));
            d->accept();
        });
        EXPECT_EQ(opened, QStringLiteral("id161"));
        // The trailing NULs are dropped, but the control character 0x01 stays in the text,
        // although the window shows it as a dot.
        EXPECT_EQ(preset, QStringLiteral("64 v2\x01"));
        ASSERT_TRUE(kvui::WaitUntil([&] { return !CScanWrites::Of(f->ScanView())->IsBusy(); }));
        // Three characters need two registers, and the spare byte is filled with NUL: 0x4869
        // 0x2100, or 0x6948 0x0021 with the bytes swapped.
        EXPECT_EQ(f->ScanView()->writeRequest.quantity, 2);
        // Wire address 11 is register 12, the one that was clicked.
        EXPECT_EQ(ReadBack(slave.port(), 3, 11, 2), c.written);
    }
    // A character beyond eight bits is refused and nothing is written.
    ASSERT_TRUE(WriteOwn(slave.port(), 10, {0x4142, 0}));
    // The known value must have reached the window before the dialog is opened, and it is also
    // what the last check expects to find untouched.
    ASSERT_TRUE(kvui::WaitUntil([&] { return f->Document()->Poll().Request().data[0] == 0x4142; }));
    const QString opened = DoubleClick(f, 0, [&](QDialog* d) {
        // U+20AC is above 0xFF and does not fit into one byte of a register. The 5 after it would
        // fit, so a single such character is enough to refuse the whole text.
        d->findChild<QLineEdit*>(ControlName(1014))->setText(QStringLiteral("\u20AC5"));
        d->accept();
        EXPECT_TRUE(d->isVisible());
    });
    EXPECT_EQ(opened, QStringLiteral("id161"));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, QStringLiteral("Enter 8-bit characters only."));
    EXPECT_EQ(ReadBack(slave.port(), 3, 10, 2), (std::vector<uint16_t>{0x4142, 0}));
}

// The new dialogs as a person sees them, to KV_SCREENSHOTS; and their readings.
TEST(ByteOrderDialogs, SixtyFourBitAndTextDialogs)
{
    MessageLog log;
    WriteDlgValues v;
    v.node = 1;
    v.address = 1071;
    // The same 64 bits are read in two ways: the unsigned dialog must show 18446744073709551615
    // and the signed one -1.
    v.integer = -1; // the bits of 2^64 - 1
    CWrInt64Dlg u64(v, true);
    CWrInt64Dlg i64(v, false);
    v.text = "KESTROV64 SN-0042";
    CWrTextDlg text(v, 246);
    const QString folder = qEnvironmentVariable("KV_SCREENSHOTS");
    // The first pair names its type so that the braces of the other two can be deduced. The
    // dialogs are shown without exec, so the loop goes on with all three open.
    for (auto [dialog, name] : {std::pair<QDialog*, const char*>{&u64, "CWrInt64Dlg_unsigned"},
                                {&i64, "CWrInt64Dlg"},
                                {&text, "CWrTextDlg"}}) {
        dialog->show();
        kvui::Settle();
        // Pictures are saved only when KV_SCREENSHOTS names a folder. Without it the dialogs are
        // still shown, and the checks below run the same.
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(dialog->grab().save(QDir(folder).filePath(QString::fromLatin1(name) + ".png")));
        }
    }
    EXPECT_EQ(u64.findChild<QLineEdit*>(ControlName(1014))->text(), QStringLiteral("18446744073709551615"));
    EXPECT_EQ(i64.findChild<QLineEdit*>(ControlName(1014))->text(), QStringLiteral("-1"));
    EXPECT_EQ(text.findChild<QLineEdit*>(ControlName(1014))->text(), QStringLiteral("KESTROV64 SN-0042"));
    struct P
    {
        const char* typed;
        bool isUnsigned;
        bool ok;
        int64_t bits;
    };
    // The unsigned cases cover the largest value, one above it, and both signs, which are refused
    // even for +1. Spaces around the digits are ignored. The signed cases take the smallest value
    // and refuse one above the largest, an exponent and an empty text.
    const P parses[] = {
        {"18446744073709551615", true, true, -1},
        {"18446744073709551616", true, false, 0},
        {"-1", true, false, 0},
        {"+1", true, false, 0},
        {" 42 ", true, true, 42},
        {"-9223372036854775808", false, true, INT64_MIN},
        {"9223372036854775808", false, false, 0},
        {"1e3", false, false, 0},
        {"", false, false, 0},
    };
    for (const P& p : parses) {
        int64_t bits = 0;
        EXPECT_EQ(CWrInt64Dlg::Parse(QString::fromLatin1(p.typed), p.isUnsigned, bits), p.ok) << p.typed;
        // The bits are compared only after a successful parse, so the table's 0 for refused texts
        // says nothing about the output.
        if (p.ok)
            EXPECT_EQ(bits, p.bits) << p.typed;
    }
    // A refused value keeps the dialog open with the range in the message.
    u64.findChild<QLineEdit*>(ControlName(1014))->setText(QStringLiteral("-5"));
    // The dialog is still open from the loop above, which is what gives the visibility check its
    // meaning: an accepted value would have closed it.
    u64.accept();
    EXPECT_TRUE(u64.isVisible());
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, QStringLiteral("Enter an integer between 0 and 18446744073709551615."));
}

} // namespace
