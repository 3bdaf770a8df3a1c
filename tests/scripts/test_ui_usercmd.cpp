// The User Defined Command dialog: its typing rules as tables, the dialog
// driven offscreen with a recording sender, and the whole road from the
// Setup > Extended menu to a real slave over an RTU pty, an ASCII pty and
// Modbus/TCP, checked from the traffic ring and from the line itself.
#include "tests/scripts/test_ui_scripts_support.h"

#include "common/ui/ControlId.h"
#include "scan/RequestKind.h"
#include "scan/ValueFormat.h"
#include "scripts/ui/CScanScripts.h"
#include "scripts/ui/CUserCmd.h"
#include "scripts/ui/UserCmdEntry.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
using kvscripts::Bytes;
using kvwrites::MessageLog;
namespace F = DisplayFormat;

// --- typing rules -----------------------------------------------------------

struct DataCase
{
    // Typed as Latin-1 text into ReadData; the field's separators, such as the blank, comma,
    // semicolon and minus used in the table, are part of the text.
    const char* text;
    bool hex;
    // The bytes expected back, even when the read fails: values completed before the bad spot are
    // kept, so "7 1FF" in hex gives 07 together with an error.
    QByteArray bytes;
    // Empty means the text is accepted. A null QString compares equal to an empty one, so ReadData
    // may return either for success.
    const char* error;
};

TEST(UserCmdEntry, DataFieldInBothBases)
{
    // Exactly one separator may stand between two values and one may trail. "1,2,,3" fails at the
    // second comma and keeps 1 and 2; "1, 2" fails too, because the comma and the blank count as
    // two separators. Size is judged by value and not by digit count, so a long run of zeros
    // before 12 is still 12.
    const DataCase cases[] = {
        {"00 00 00 02", true, Bytes({0, 0, 0, 2}), ""},
        {"0 0 0 2", false, Bytes({0, 0, 0, 2}), ""},
        {"1,2,3,", false, Bytes({1, 2, 3}), ""},
        {"ff;A0-7", true, Bytes({255, 0xA0, 7}), ""},
        {"", false, {}, ""},
        {"255", false, Bytes({255}), ""},
        {"1,2,,3", false, Bytes({1, 2}), UserCmdEntry::kInvalidCharacter},
        {",1", false, {}, UserCmdEntry::kInvalidCharacter},
        {"1, 2", false, Bytes({1}), UserCmdEntry::kInvalidCharacter},
        {"300", false, {}, UserCmdEntry::kValueTooLarge},
        {"7 1FF", true, Bytes({7}), UserCmdEntry::kValueTooLarge},
        {"A", false, {}, UserCmdEntry::kInvalidCharacter}, // a hex digit is no digit in decimal
        {"0000000000000000000000012", false, Bytes({12}), ""},
    };
    for (const DataCase& c : cases) {
        const UserCmdEntry::DataResult r = UserCmdEntry::ReadData(QString::fromLatin1(c.text), true, c.hex);
        EXPECT_EQ(r.data, c.bytes) << c.text;
        EXPECT_EQ(r.error, QString::fromLatin1(c.error)) << c.text;
    }
    // Text entry takes the characters as they are, at most 512 of them.
    EXPECT_EQ(UserCmdEntry::ReadData(QStringLiteral("00000002"), false, true).data, QByteArray("00000002"));
    EXPECT_EQ(UserCmdEntry::ReadData(QString(600, QLatin1Char('7')), false, true).data.size(), 512);
    // A long run of bytes stops at the room of the data, not past it.
    QString many;
    // 499 values of two characters each make a text of 998 characters, and one byte must come back
    // for each value.
    for (int i = 0; i < 499; ++i)
        many += QStringLiteral("1,");
    EXPECT_EQ(UserCmdEntry::ReadData(many, true, false).data.size(), 499);
}

TEST(UserCmdEntry, SlaveAndFunctionFields)
{
    // A missing value means the field is refused. The two bases follow different rules: decimal
    // needs a number from 0 to 255 at the start and ignores what follows it ("17abc" is 17), while
    // hex skips characters that are no digits ("G3" is 3), takes at most two digits ("1FF" is 1F)
    // and reads an empty field as 0.
    struct Case
    {
        const char* text;
        bool hex;
        std::optional<uint8_t> value;
    } const cases[] = {
        {"255", false, 255},
        {"256", false, std::nullopt},
        {"0", false, 0},
        {"17abc", false, 17},
        {" 9", false, 9},
        {"", false, std::nullopt},
        {"x", false, std::nullopt},
        {"-1", false, std::nullopt},
        {"01", true, 1},
        {"FF", true, 255},
        {"1FF", true, 0x1F},
        {"3", true, 3},
        {"3G", true, 3},
        {"G3", true, 3},
        {"", true, 0},
        {"a", true, 10},
    };
    // Comparing the optional itself keeps a valid 0 apart from a refusal, which a plain number
    // could not do.
    for (const Case& c : cases)
        EXPECT_EQ(UserCmdEntry::ReadByteField(QString::fromLatin1(c.text), c.hex), c.value) << c.text << c.hex;
}

// --- the dialog with a recording sender ---------------------------------------

QLineEdit* Field(QDialog* d, int id)
{
    // Controls are found by object name, made from the numeric id. An id without such a line edit
    // gives a null pointer, which the callers use unchecked.
    return d->findChild<QLineEdit*>(ControlName(id));
}

// Types text into a field as the user does and leaves it (the field is read
// when it loses the focus).
void Type(QDialog* d, int id, const QString& text)
{
    QLineEdit* edit = Field(d, id);
    edit->setFocus();
    // Selecting and deleting first makes the old content go even when text is empty; the empty
    // function field in RefusedEntries depends on this.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Real key events are used instead of setText, so whatever the field does with single keys
    // takes part in the test.
    QTest::keyClicks(edit, text);
    // The Cancel button only serves as a place for the focus to go; it is not pressed, so the
    // dialog stays open while the field is read and redisplayed.
    d->findChild<QPushButton*>(QStringLiteral("IDCANCEL"))->setFocus();
    kvui::Settle();
}

// Takes the place of the queue behind the dialog: it keeps each frame passed to it and answers
// with accept, so a test can play a refused send by setting accept to false.
struct Recorder
{
    std::vector<QByteArray> frames;
    bool accept = true;
    CUserCmd::Sender Sender()
    {
        // The function holds a pointer to this recorder, so the recorder must stay where it is and
        // outlive the dialog that got the function.
        return [this](const QByteArray& f) {
            frames.push_back(f);
            return accept;
        };
    }
};

// The recorder and the message log belong to the fixture, while the dialog belongs to the test
// body. The dialog is therefore destroyed first, and its sender never points at a dead recorder.
class UserCmdDialog : public ::testing::Test
{
protected:
    std::unique_ptr<CUserCmd> Open(const UserCmdValues& v)
    {
        auto d = std::make_unique<CUserCmd>(v, recorder.Sender());
        d->show();
        d->activateWindow();
        // Focus changes take effect only in the active window. Without this wait Type could move
        // on without the field ever losing the focus, and its text would not be read.
        EXPECT_TRUE(QTest::qWaitForWindowActive(d.get()));
        return d;
    }
    Recorder recorder;
    MessageLog log;
};

TEST_F(UserCmdDialog, HexEntryShowsTheCrcAndSendsTheFrame)
{
    auto d = Open({.showHex = true, .byteEntry = true, .slave = 1});
    // The first field starts selected: what the user types replaces it.
    EXPECT_EQ(Field(d.get(), CUserCmd::kSlave)->selectedText(), QStringLiteral("01"));
    Type(d.get(), CUserCmd::kSlave, QStringLiteral("01"));
    Type(d.get(), CUserCmd::kFunction, QStringLiteral("03"));
    Type(d.get(), CUserCmd::kData, QStringLiteral("00 00 00 02"));
    // The checksum is shown in the order it is sent, low byte first: the CRC of 01 03 00 00 00 02
    // is 0x0BC4, which appears as C4,0B.
    EXPECT_EQ(Field(d.get(), CUserCmd::kChecksum)->text(), QStringLiteral("C4,0B"));
    // Leaving the field rewrites it from the bytes that were read, so the typed blanks come back
    // as commas.
    EXPECT_EQ(Field(d.get(), CUserCmd::kData)->text(), QStringLiteral("00,00,00,02"));
    d->findChild<QPushButton*>(ControlName(CUserCmd::kSend))->click();
    ASSERT_EQ(recorder.frames.size(), 1u);
    EXPECT_EQ(recorder.frames[0], Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
    // An accepted send leaves the dialog waiting with Send disabled until TakeReply is called, so
    // a second frame cannot be started from the button in between.
    EXPECT_TRUE(d->Waiting());
    EXPECT_FALSE(d->findChild<QPushButton*>(ControlName(CUserCmd::kSend))->isEnabled());

    // A reply of 7 bytes: seven two-digit groups; the response box comes alive.
    EXPECT_FALSE(d->findChild<QGroupBox*>(ControlName(CUserCmd::kReplyGroup))->isEnabled());
    // The reply is handed over directly, in place of the connection. It carries no CRC here, and
    // the box shows just the bytes it was given.
    d->TakeReply(Bytes({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x04}));
    EXPECT_FALSE(d->Waiting());
    EXPECT_EQ(d->findChild<QPlainTextEdit*>(ControlName(CUserCmd::kReply))->toPlainText(),
              QStringLiteral("01,03,04,00,01,00,04"));
    EXPECT_TRUE(d->findChild<QGroupBox*>(ControlName(CUserCmd::kReplyGroup))->isEnabled());

    // Decimal shows the same frame in the other base.
    d->findChild<QRadioButton*>(ControlName(CUserCmd::kDecimal))->click();
    // The bytes stay the same and only their display changes: C4 is 196 and 0B is 11, and the
    // leading zeros of the hex groups disappear.
    EXPECT_EQ(Field(d.get(), CUserCmd::kChecksum)->text(), QStringLiteral("196,11"));
    EXPECT_EQ(Field(d.get(), CUserCmd::kData)->text(), QStringLiteral("0,0,0,2"));
    EXPECT_EQ(d->findChild<QPlainTextEdit*>(ControlName(CUserCmd::kReply))->toPlainText(),
              QStringLiteral("1,3,4,0,1,0,4"));
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(UserCmdDialog, DecimalEntryOfTheSameMessage)
{
    // Starting from slave 7 shows that decimal display does not pad to two digits, and that the 1
    // typed next really replaces the initial value.
    auto d = Open({.showHex = false, .byteEntry = true, .slave = 7});
    EXPECT_EQ(Field(d.get(), CUserCmd::kSlave)->text(), QStringLiteral("7"));
    Type(d.get(), CUserCmd::kSlave, QStringLiteral("1"));
    Type(d.get(), CUserCmd::kFunction, QStringLiteral("3"));
    Type(d.get(), CUserCmd::kData, QStringLiteral("0 0 0 2"));
    EXPECT_EQ(Field(d.get(), CUserCmd::kChecksum)->text(), QStringLiteral("196,11"));
    // Same bytes as in the hex test: the base affects typing and display, not the frame.
    EXPECT_EQ(d->Frame(), Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
}

TEST_F(UserCmdDialog, RefusedEntries)
{
    auto d = Open({.showHex = false, .byteEntry = true, .slave = 1});
    Type(d.get(), CUserCmd::kData, QStringLiteral("1,2,,3"));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].caption, QStringLiteral("PARSING ERROR IN DATA STRING"));
    EXPECT_EQ(log.messages[0].text, QStringLiteral("Invalid Character in String"));
    EXPECT_EQ(d->Values().data, Bytes({1, 2})); // what was read before stays

    log.messages.clear();
    Type(d.get(), CUserCmd::kData, QStringLiteral("300"));
    EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("Value Too Large")});

    log.messages.clear();
    Type(d.get(), CUserCmd::kSlave, QStringLiteral("256"));
    EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("Invalid Slave Address")});
    EXPECT_EQ(d->Values().slave, 1);
    EXPECT_EQ(Field(d.get(), CUserCmd::kSlave)->text(), QStringLiteral("1")); // shown again
    Type(d.get(), CUserCmd::kSlave, QStringLiteral("255"));
    EXPECT_EQ(d->Values().slave, 255);
    Type(d.get(), CUserCmd::kFunction, QStringLiteral("999"));
    Type(d.get(), CUserCmd::kFunction, QString());
    EXPECT_EQ(log.Texts(), (QStringList{QStringLiteral("Invalid Slave Address"), QStringLiteral("Invalid Function"),
                                        QStringLiteral("Invalid Function")}));

    // Hex: 1FF is too large as data. (The refused decimal text is corrected
    // first: a base change reads it again.)
    log.messages.clear();
    Type(d.get(), CUserCmd::kData, QStringLiteral("1"));
    d->findChild<QRadioButton*>(ControlName(CUserCmd::kHex))->click();
    Type(d.get(), CUserCmd::kData, QStringLiteral("1FF"));
    EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("Value Too Large")});

    // A send the queue refuses.
    Type(d.get(), CUserCmd::kData, QStringLiteral("01"));
    log.messages.clear();
    recorder.accept = false;
    d->findChild<QPushButton*>(ControlName(CUserCmd::kSend))->click();
    EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("Custom Cmd Write Failure")});
    EXPECT_FALSE(d->Waiting());
}

// A data text that does not parse is no frame: Send says so again and sends
// nothing (not the frame before it), the text stays for correcting.
TEST_F(UserCmdDialog, AParseErrorLeavesNoFrameToSend)
{
    auto d = Open({.showHex = true, .byteEntry = true, .slave = 1});
    auto* send = d->findChild<QPushButton*>(ControlName(CUserCmd::kSend));
    Type(d.get(), CUserCmd::kFunction, QStringLiteral("03"));
    Type(d.get(), CUserCmd::kData, QStringLiteral("00 00 00 02"));
    EXPECT_EQ(Field(d.get(), CUserCmd::kChecksum)->text(), QStringLiteral("C4,0B"));
    Type(d.get(), CUserCmd::kData, QStringLiteral("00,,02"));
    EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("Invalid Character in String")});
    EXPECT_EQ(Field(d.get(), CUserCmd::kData)->text(), QStringLiteral("00,,02"));
    EXPECT_TRUE(Field(d.get(), CUserCmd::kChecksum)->text().isEmpty());
    log.messages.clear();
    send->click();
    EXPECT_TRUE(recorder.frames.empty());
    EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("Invalid Character in String")});
    EXPECT_EQ(Field(d.get(), CUserCmd::kData)->text(), QStringLiteral("00,,02"));
    EXPECT_EQ(d->focusWidget(), Field(d.get(), CUserCmd::kData));
    // Corrected, it goes; the focus comes back to Send with the reply.
    Type(d.get(), CUserCmd::kData, QStringLiteral("00,02"));
    EXPECT_EQ(Field(d.get(), CUserCmd::kChecksum)->text(), d->ChecksumText());
    send->click();
    ASSERT_EQ(recorder.frames.size(), 1u);
    EXPECT_EQ(recorder.frames[0].left(4), Bytes({0x01, 0x03, 0x00, 0x02}));
    d->TakeReply(Bytes({0x01, 0x03}));
    EXPECT_EQ(d->focusWidget(), send);
    // A send that got nothing back says so instead of an empty box.
    send->click();
    ASSERT_EQ(recorder.frames.size(), 2u);
    d->TakeReply({});
    EXPECT_EQ(d->findChild<QPlainTextEdit*>(ControlName(CUserCmd::kReply))->toPlainText(),
              QStringLiteral("** MODBUS Message TIME-OUT **"));
    EXPECT_EQ(d->focusWidget(), send);
    // A send the queue refuses keeps the focus on Send as well.
    recorder.accept = false;
    log.messages.clear();
    send->click();
    EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("Custom Cmd Write Failure")});
    EXPECT_EQ(d->focusWidget(), send);
}

TEST_F(UserCmdDialog, TextEntryFramesInAscii)
{
    auto d = Open({.showHex = false, .byteEntry = false, .slave = 1});
    // Text entry fixes the display: the choice of base is disabled and the slave appears as two
    // hex digits, although showHex is false.
    EXPECT_FALSE(d->findChild<QGroupBox*>(ControlName(CUserCmd::kShowGroup))->isEnabled());
    EXPECT_FALSE(d->findChild<QRadioButton*>(ControlName(CUserCmd::kHex))->isEnabled());
    EXPECT_EQ(Field(d.get(), CUserCmd::kSlave)->text(), QStringLiteral("01"));
    Type(d.get(), CUserCmd::kFunction, QStringLiteral("03"));
    Type(d.get(), CUserCmd::kData, QStringLiteral("00000002"));
    // The LRC is the two's complement of the byte sum: 01 + 03 + 00 + 00 + 00 + 02 is 06, and
    // 0x100 - 0x06 is FA.
    EXPECT_EQ(Field(d.get(), CUserCmd::kChecksum)->text(), QStringLiteral("FA"));
    d->findChild<QPushButton*>(ControlName(CUserCmd::kSend))->click();
    ASSERT_EQ(recorder.frames.size(), 1u);
    EXPECT_EQ(recorder.frames[0], QByteArray(":010300000002FA\r\n"));
    d->TakeReply(QByteArray(":0103040001000AEB\r\n"));
    EXPECT_EQ(d->findChild<QPlainTextEdit*>(ControlName(CUserCmd::kReply))->toPlainText().trimmed(),
              QStringLiteral(":0103040001000AEB"));

    // An odd text: the last pair is completed with a 0 (":0103" + "ABC" + LRC of 01 03 AB C0).
    Type(d.get(), CUserCmd::kData, QStringLiteral("ABC"));
    // The added 0 counts only for the checksum and is not sent. 01 + 03 + AB + C0 is 0x16F, its
    // low byte is 6F, and 0x100 - 0x6F is 91.
    EXPECT_EQ(d->Frame(), QByteArray(":0103ABC91\r\n"));
    EXPECT_EQ(Field(d.get(), CUserCmd::kChecksum)->text(), QStringLiteral("91"));
}

} // namespace

// --- from the menu to a real slave ----------------------------------------------

namespace E2E {
using kvscripts::Bytes;
using kvscripts::PymodbusSlave;
using kvscripts::TapPtyPair;

// All fields stay empty when no user command dialog appears, so the comparisons in the tests fail
// instead of passing on leftovers.
struct Sent
{
    QByteArray frame; // what the dialog built
    QByteArray shown; // the response box afterwards
    QByteArray reply; // the reply bytes it got
    QString checksum; // the checksum box before Send
    QString opened;   // object name of the dialog that came
};

// Setup > Extended > User Msg on the active window: types the fields, presses
// Send and waits for the reply notice.
Sent UserMsg(CMainFrame& frame, const QString& slave, const QString& function, const QString& data)
{
    Sent s;
    // Must be queued before the action is triggered: trigger() does not return while the modal
    // dialog is open, so this code runs inside the dialog's own event loop. Capturing s by
    // reference works because UserMsg is still on the stack then.
    QTimer::singleShot(0, &frame, [&] {
        auto* d = qobject_cast<CUserCmd*>(QApplication::activeModalWidget());
        if (!d)
            return;
        s.opened = d->objectName();
        d->activateWindow();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(d);
        Type(d, CUserCmd::kSlave, slave);
        Type(d, CUserCmd::kFunction, function);
        Type(d, CUserCmd::kData, data);
        s.checksum = Field(d, CUserCmd::kChecksum)->text();
        s.frame = d->Frame();
        d->findChild<QPushButton*>(ControlName(CUserCmd::kSend))->click();
        // The result of the wait is not checked here; after 5 seconds without an answer the reply
        // stays as it is and the caller's comparison shows the failure.
        kvui::WaitUntil([&] { return !d->Waiting(); }, 5000);
        s.reply = d->Values().reply;
        s.shown = d->findChild<QPlainTextEdit*>(ControlName(CUserCmd::kReply))->toPlainText().toLatin1();
        kvscripts::Shoot(d, d->Values().byteEntry ? "CUserCmd_bytes" : "CUserCmd_text");
        // Closing the dialog ends its event loop, which lets trigger() below return.
        d->reject();
    });
    // Brings the enabled state of the actions up to date first, since triggering a disabled action
    // does nothing and the dialog would not open.
    frame.UpdateCommandUi();
    EXPECT_TRUE(frame.Action(CMainFrame::ID_USER_MSG)->isEnabled());
    frame.Action(CMainFrame::ID_USER_MSG)->trigger();
    return s;
}

// Works out the Modbus RTU checksum on its own, so the expected frames do not rest on the code
// being tested. The argument is a copy that is extended and returned.
QByteArray WithCrc(QByteArray bytes)
{
    uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte such as 0x84 would otherwise be
        // sign-extended and flip the upper half of the CRC as well.
        crc ^= static_cast<uint8_t>(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    // The low byte goes first, as on an RTU line: 0x0BC4 is appended as C4 0B.
    bytes.append(static_cast<char>(crc & 0xFF));
    bytes.append(static_cast<char>(crc >> 8));
    return bytes;
}

// The serial tests tie this port number to the master side of their pty before a connection opens
// it, and undo that once the frame is gone.
constexpr int kCom = 11;

TEST(UserMsgEndToEnd, RtuLineCarriesExactlyTheTypedFrame)
{
    // Declared first so that it is destroyed last, after the slave and the frame that have its two
    // ends open.
    TapPtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.log();
    PymodbusSlave slave(PymodbusSlave::Kind::Rtu, {.serialPath = pty.slaveSide()});
    ASSERT_TRUE(slave.ok()) << slave.log();
    TqSetComPort(kCom, pty.masterSide().c_str());
    MessageLog log;
    {
        // The inner block destroys the frame, and with it the connection, before the messages are
        // checked and the port name is reset.
        CMainFrame frame;
        frame.show();
        ASSERT_NE(frame.Core().OpenConnection(kvscripts::Serial("COMM11", kCom, 1)), nullptr);
        CChildFrame* f = kvscripts::QuietWindow(frame, F::Hex);
        // The window's single poll has to be over before the user command goes out; otherwise its
        // bytes could follow the typed frame and the check of the line's end would fail.
        ASSERT_TRUE(kvui::WaitUntil([&] { return kvwrites::Polled(f); }));
        const Sent s = UserMsg(frame, QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("00 00 00 02"));
        EXPECT_EQ(s.opened, QStringLiteral("id114"));
        const QByteArray expected = Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B});
        EXPECT_EQ(s.checksum, QStringLiteral("C4,0B"));
        EXPECT_EQ(s.frame, expected);
        EXPECT_EQ(kvscripts::FromTraffic(kvwrites::LastSent(f->Document())), expected);
        // Only the end is compared because the window's first poll went down the same line
        // earlier. The check before this one reads the program's own record of traffic; this one
        // reads what socat saw.
        EXPECT_TRUE(pty.SentToSlave().endsWith(expected)) << pty.SentToSlave().toHex(' ').toStdString();
        // Holding registers 0 and 1 of the slave are 1 and 4.
        EXPECT_EQ(s.reply, WithCrc(Bytes({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x04})));
        // The trailing comma shows that more groups follow: unlike the reply in the dialog test,
        // this one still has its CRC, and the box shows it too.
        EXPECT_TRUE(s.shown.startsWith("01,03,04,00,01,00,04,")) << s.shown.toStdString();
        EXPECT_EQ(f->ScanView()->commandRequest.kind, RequestKind::UserCommand);
    }
    EXPECT_TRUE(log.messages.empty()) << log.Texts().join(QLatin1Char('|')).toStdString();
    TqSetComPort(kCom, "");
}

TEST(UserMsgEndToEnd, AsciiLineCarriesTheTypedText)
{
    TapPtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.log();
    PymodbusSlave slave(PymodbusSlave::Kind::Ascii, {.serialPath = pty.slaveSide()});
    ASSERT_TRUE(slave.ok()) << slave.log();
    TqSetComPort(kCom, pty.masterSide().c_str());
    MessageLog log;
    {
        CMainFrame frame;
        frame.show();
        // Mode 0 selects ASCII, and with it the dialog's text entry: the data below is typed as
        // eight characters without separators and goes into the frame unchanged.
        ASSERT_NE(frame.Core().OpenConnection(kvscripts::Serial("COMM11", kCom, 0)), nullptr);
        CChildFrame* f = kvscripts::QuietWindow(frame, F::Unsigned);
        ASSERT_TRUE(kvui::WaitUntil([&] { return kvwrites::Polled(f); }));
        const Sent s = UserMsg(frame, QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("00000002"));
        const QByteArray expected(":010300000002FA\r\n");
        EXPECT_EQ(s.checksum, QStringLiteral("FA"));
        EXPECT_EQ(s.frame, expected);
        EXPECT_EQ(kvscripts::FromTraffic(kvwrites::LastSent(f->Document())), expected);
        EXPECT_TRUE(pty.SentToSlave().endsWith(expected)) << pty.SentToSlave().toStdString();
        // The slave's own LRC is part of the reply: 01 + 03 + 04 + 00 + 01 + 00 + 04 is 0D, and
        // 0x100 - 0x0D is F3.
        EXPECT_EQ(s.reply, QByteArray(":01030400010004F3\r\n"));
        EXPECT_EQ(s.shown.trimmed(), QByteArray(":01030400010004F3"));
    }
    EXPECT_TRUE(log.messages.empty()) << log.Texts().join(QLatin1Char('|')).toStdString();
    TqSetComPort(kCom, "");
}

TEST(UserMsgEndToEnd, ModbusTcpAndAClosedConnection)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    MessageLog log;
    CMainFrame frame;
    frame.show();
    ASSERT_NE(kvwrites::Open(frame, kvwrites::Tcp("Local", slave.port())), nullptr);
    CChildFrame* f = kvscripts::QuietWindow(frame, F::Unsigned);
    ASSERT_TRUE(kvui::WaitUntil([&] { return kvwrites::Polled(f); }));
    // Decimal entry: function 6 writes register 5 (wire 4) with 258.
    const Sent s = UserMsg(frame, QStringLiteral("1"), QStringLiteral("6"), QStringLiteral("0,4,1,2"));
    EXPECT_EQ(s.frame, WithCrc(Bytes({1, 6, 0, 4, 1, 2})));
    // The library hands the reply back with a CRC, like an RTU frame.
    EXPECT_EQ(s.reply, WithCrc(Bytes({1, 6, 0, 4, 1, 2})));
    EXPECT_EQ(kvscripts::FromTraffic(kvwrites::LastSent(f->Document())).right(6), Bytes({1, 6, 0, 4, 1, 2}));
    EXPECT_EQ(kvwrites::ReadBack(slave.port(), 3, 4, 1), std::vector<uint16_t>{258});
    EXPECT_TRUE(log.messages.empty()) << log.Texts().join(QLatin1Char('|')).toStdString();

    // The connection goes: the menu entry is disabled, and a dialog still open
    // when it went reports the refused send.
    frame.Core().DisconnectByName(QByteArray("Local"));
    frame.UpdateCommandUi();
    EXPECT_FALSE(frame.Action(CMainFrame::ID_USER_MSG)->isEnabled());
    bool sent = true;
    CUserCmd d({}, [&](const QByteArray& frameBytes) {
        sent = CScanScripts::SendFrame(*f->Document(), *f->ScanView(), "Local", RequestKind::UserCommand, frameBytes);
        return sent;
    });
    d.findChild<QPushButton*>(ControlName(CUserCmd::kSend))->click();
    EXPECT_FALSE(sent);
    EXPECT_EQ(f->ScanView()->commandRequest.result, 266);
    EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("Custom Cmd Write Failure")});
}
// A slave that never answers: the response box says so.
TEST(UserMsgEndToEnd, ASilentSlaveShowsTheTimeOut)
{
    kvpeers::SilentListener silent;
    ASSERT_TRUE(silent.ok());
    CMainFrame frame;
    frame.show();
    ASSERT_NE(kvwrites::Open(frame, kvwrites::Tcp("Mute", silent.port(), 500)), nullptr);
    kvscripts::QuietWindow(frame, F::Hex);
    const Sent s = UserMsg(frame, QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("00 00 00 01"));
    EXPECT_TRUE(s.reply.isEmpty());
    EXPECT_EQ(s.shown, QByteArray("** MODBUS Message TIME-OUT **"));
}

// The record of the user command and the script runner is still queued (a
// dialog closed before its reply): it is not queued a second time.
TEST(UserMsgEndToEnd, ARecordStillQueuedIsNotSentAgain)
{
    kvpeers::SilentListener silent;
    ASSERT_TRUE(silent.ok());
    CMainFrame frame;
    frame.show();
    CConnect* c = kvwrites::Open(frame, kvwrites::Tcp("Mute", silent.port(), 800));
    ASSERT_NE(c, nullptr);
    CChildFrame* f = kvscripts::QuietWindow(frame, F::Hex);
    CKestrov64Doc& doc = *f->Document();
    CKestrov64View& view = *f->ScanView();
    const QByteArray frameBytes = Bytes({1, 3, 0, 0, 0, 1, 0x84, 0x0A});
    ASSERT_TRUE(CScanScripts::SendFrame(doc, view, "Mute", RequestKind::UserCommand, frameBytes));
    EXPECT_TRUE(CScanScripts::Pending(doc, view.commandRequest));
    EXPECT_FALSE(CScanScripts::SendFrame(doc, view, "Mute", RequestKind::ScriptStep, frameBytes));
    EXPECT_EQ(std::count_if(c->queue.begin(), c->queue.end(),
                            [&](const CConnect::Entry& e) { return e.record == &view.commandRequest; }),
              1);
    EXPECT_EQ(view.commandRequest.kind, RequestKind::UserCommand);
    // Back after its time-out, it can go again.
    ASSERT_TRUE(kvui::WaitUntil([&] { return !CScanScripts::Pending(doc, view.commandRequest); }, 5000));
    EXPECT_NE(view.commandRequest.result, 0);
    EXPECT_TRUE(CScanScripts::SendFrame(doc, view, "Mute", RequestKind::ScriptStep, frameBytes));
}
} // namespace E2E
