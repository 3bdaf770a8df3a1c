/*
 * Drives the connection dialogs through their widgets and compares what they show, enable and hand
 * back. A test builds a dialog from a values struct, edits controls found by numeric id, then
 * accepts it and reads the values or the result. Refused entries land in the fixture's message log
 * as text to compare. Modal dialogs are driven from a timer that is queued before the call that
 * opens them. Hooks set through static setters are shared by the whole process, so a test that
 * sets one puts the previous one back at its end. The last two tests check number parsing without
 * a dialog.
 */
#include "link/test_ui_support.h"

#include "link/ui/CCertDlg.h"
#include "link/ui/CConnStatus.h"
#include "link/ui/CConnectDlg.h"
#include "link/ui/CDisconnectDlg.h"
#include "link/ui/CProtoDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
using D = CConnectDlg;

// Two modem lines, so COM1 is index 5.
ConnectDlgValues Preset(int selected)
{
    ConnectDlgValues v;
    // Agrees with the two names passed to the list builder, which land at indices 3 and 4 after
    // the three network entries.
    v.lineDevices = 2;
    v.connections = CConnectDlg::BuildConnectionList({QStringLiteral("Modem A"), QStringLiteral("Modem B")});
    v.selected = selected;
    v.address = "10.0.0.7";
    v.servicePort = 1502;
    v.serial = {.baud = 19200, .dataBits = 8};
    return v;
}
constexpr int kCom1 = 5;
constexpr int kModem = 3;

// A widget inside a disabled parent counts as disabled too, because isEnabled takes the ancestors
// into account. The id must exist in the dialog, since findChild gives null for an unknown one.
bool Enabled(QWidget& d, int id)
{
    return Control<QWidget>(d, id)->isEnabled();
}
QString Current(QWidget& d, int id)
{
    return Control<QComboBox>(d, id)->currentText();
}

class ConnectDlgTest : public ::testing::Test
{
protected:
    // Qt needs a QApplication before the first widget is built. The dialogs are built in the test
    // bodies, which run after this.
    void SetUp() override { UiApp(); }
    // Each test gets a fresh fixture and so a fresh log. While it lives, a refused entry adds a
    // line here instead of opening a box that would block the test.
    MessageLog log;
};

TEST_F(ConnectDlgTest, ListOrderAndPresetIndexBeyondListSelectsLast)
{
    ConnectDlgValues v = Preset(999);
    // Three network entries, two modems and 32 COM ports make 37. This is an assertion because the
    // checks below index the list.
    ASSERT_EQ(v.connections.size(), 3 + 2 + 32);
    EXPECT_EQ(v.connections[0], "Remote modbusTCP Server");
    EXPECT_EQ(v.connections[1], "SECURE modbusTCP Server");
    EXPECT_EQ(v.connections[2], "Remote TELNET Server");
    EXPECT_EQ(v.connections[3], "Modem A");
    EXPECT_EQ(v.connections[kCom1], "Direct Connection to COM1");
    CConnectDlg d(v);
    // 999 lies past the last index, 36, so the dialog falls back to entry 36.
    EXPECT_EQ(Current(d, D::kConnectUsing), "Direct Connection to COM32");
}

// Serial values given to the dialog, and the text each combo box should then show.
struct SerialPresetCase
{
    SerialParams serial;
    const char* baud;
    const char* word;
    const char* parity;
    const char* stop;
    const char* rts;
    const char* dtr;
};

TEST_F(ConnectDlgTest, SerialPresetFallsBackForUnknownValues)
{
    // The first row holds values without an entry of their own: 1000 baud shows 9600, 5 data bits
    // show 8, parity 3 shows NONE and the two control codes show Disable. stopBits is a code and
    // not a count, since 0 shows 1 while both 1 and 2 show 2. The other two rows are known values
    // that must be kept.
    const SerialPresetCase cases[] = {
        {{.baud = 1000, .parity = 3, .stopBits = 1, .dataBits = 5, .rtsControl = 4, .dtrControl = 3},
         "9600",
         "8",
         "NONE",
         "2",
         "Disable",
         "Disable"},
        {{.baud = 110, .parity = 1, .stopBits = 0, .dataBits = 7, .rtsControl = 65535, .dtrControl = 2},
         "110",
         "7",
         "ODD",
         "1",
         "Manual",
         "Handshake"},
        {{.baud = 256000, .parity = 2, .stopBits = 2, .dataBits = 8, .rtsControl = 3, .dtrControl = 1},
         "256000",
         "8",
         "EVEN",
         "2",
         "Toggle",
         "Enable"},
    };
    for (const SerialPresetCase& c : cases) {
        ConnectDlgValues v = Preset(kCom1);
        v.serial = c.serial;
        CConnectDlg d(v);
        SCOPED_TRACE(c.baud);
        EXPECT_EQ(Current(d, D::kBaud), c.baud);
        EXPECT_EQ(Current(d, D::kWordLength), c.word);
        EXPECT_EQ(Current(d, D::kParity), c.parity);
        EXPECT_EQ(Current(d, D::kStopBits), c.stop);
        EXPECT_EQ(Current(d, D::kDtrControl), c.dtr);
        EXPECT_EQ(Current(d, D::kRtsControl), c.rts);
    }
}

TEST_F(ConnectDlgTest, UnknownBaudIsStoredAs9600OnOk)
{
    ConnectDlgValues v = Preset(kCom1);
    v.serial.baud = 1000;
    CConnectDlg d(v);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The fallback is stored as well as shown: accept writes back the selected entry, so 1000
    // becomes 9600 although nothing was touched.
    EXPECT_EQ(d.Values().serial.baud, 9600u);
}

TEST_F(ConnectDlgTest, ManualRtsEnablesTheDelaysOnlyWhileChosen)
{
    CConnectDlg d(Preset(kCom1));
    // The labels and units are listed too, because they have to follow the two edit fields.
    const int delayIds[] = {D::kLeadDelay,     D::kTailDelay, D::kLeadLabel,
                            D::kLeadUnitLabel, D::kTailLabel, D::kTailUnitLabel};
    for (int id : delayIds)
        EXPECT_FALSE(Enabled(d, id)) << id;
    auto* rts = Control<QComboBox>(d, D::kRtsControl);
    // Looking the entry up by its text keeps the test independent of the order of the list.
    rts->setCurrentIndex(rts->findText(QStringLiteral("Manual")));
    for (int id : delayIds)
        EXPECT_TRUE(Enabled(d, id)) << id;
    rts->setCurrentIndex(rts->findText(QStringLiteral("Toggle")));
    for (int id : delayIds)
        EXPECT_FALSE(Enabled(d, id)) << id;
    // 3 is the stored code of Toggle, the same pairing as in the preset cases above.
    EXPECT_EQ(d.Values().serial.rtsControl, 3u);
}

TEST_F(ConnectDlgTest, ComPortDisablesNetworkControls)
{
    CConnectDlg d(Preset(kCom1));
    for (int id : {int(D::kIpv4), int(D::kIpv6), int(D::kServicePort), int(D::kAddress), int(D::kAddressLabel),
                   int(D::kSecurity)})
        EXPECT_FALSE(Enabled(d, id)) << id;
    // This label has an object name of its own instead of the numbered pattern, so Control cannot
    // find it.
    EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("servicePortLabel"))->isEnabled());
    for (int id :
         {int(D::kBaud), int(D::kWordLength), int(D::kParity), int(D::kStopBits), int(D::kWaitDsr), int(D::kWaitCts),
          int(D::kDtrControl), int(D::kRtsControl), int(D::kBaudLabel), int(D::kDtrLabel), int(D::kRtsLabel)})
        EXPECT_TRUE(Enabled(d, id)) << id;
    EXPECT_TRUE(Enabled(d, D::kProtocol));
}

TEST_F(ConnectDlgTest, ModemLineAsksForAPhoneNumber)
{
    CConnectDlg d(Preset(kModem));
    // The address field serves both kinds of link; for a modem only its label changes and the
    // field stays usable.
    EXPECT_EQ(Control<QLabel>(d, D::kAddressLabel)->text(), "Phone Number:");
    EXPECT_TRUE(Enabled(d, D::kAddress));
    for (int id :
         {int(D::kServicePort), int(D::kIpv4), int(D::kIpv6), int(D::kSecurity), int(D::kBaud), int(D::kRtsControl)})
        EXPECT_FALSE(Enabled(d, id)) << id;
    // Disabling the port field does not clear it: the preset 1502 is still there for a later
    // switch to a network entry.
    EXPECT_EQ(Control<QLineEdit>(d, D::kServicePort)->text(), "1502");
}

TEST_F(ConnectDlgTest, SwitchingTheListSetsWellKnownPorts)
{
    // Starting on COM1 makes the switch to index 1 a real change. QComboBox signals a new index
    // only when it differs from the current one.
    CConnectDlg d(Preset(kCom1));
    auto* list = Control<QComboBox>(d, D::kConnectUsing);
    auto* port = Control<QLineEdit>(d, D::kServicePort);

    list->setCurrentIndex(1);
    // The switch replaces the preset 1502 with the port of the chosen entry; index 0 does the same
    // with 502 below.
    EXPECT_EQ(port->text(), "802");
    EXPECT_TRUE(Enabled(d, D::kSecurity));
    EXPECT_TRUE(Enabled(d, D::kServicePort));
    EXPECT_EQ(Control<QLabel>(d, D::kAddressLabel)->text(), "IP Address:");
    EXPECT_FALSE(Enabled(d, D::kBaud));

    list->setCurrentIndex(0);
    EXPECT_EQ(port->text(), "502");
    EXPECT_FALSE(Enabled(d, D::kSecurity));

    // Typed while index 0 is selected, so 1234 would be lost if index 2 set a port of its own.
    SetText(d, D::kServicePort, QStringLiteral("1234"));
    list->setCurrentIndex(2); // TelNet keeps what is typed
    EXPECT_EQ(port->text(), "1234");
    EXPECT_FALSE(Enabled(d, D::kSecurity));
}

// "Raw TCP (no TelNet)" is an option of "Remote TELNET Server" only; the list
// keeps its entries and indices.
TEST_F(ConnectDlgTest, RawTcpIsAnOptionOfTheTelnetEntry)
{
    ConnectDlgValues v = Preset(2);
    v.rawTcp = 1;
    CConnectDlg d(v);
    // The dialog is shown so that it is laid out: ClickIndicator works out its click point from
    // the height of the button.
    d.show();
    auto* raw = Control<QCheckBox>(d, D::kRawTcp);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->text(), "Raw TCP (no TelNet)");
    EXPECT_TRUE(raw->isChecked());
    EXPECT_TRUE(raw->isEnabled());
    auto* list = Control<QComboBox>(d, D::kConnectUsing);
    EXPECT_EQ(list->itemText(2), "Remote TELNET Server");
    EXPECT_EQ(list->itemText(kModem), "Modem A");
    EXPECT_EQ(list->itemText(kCom1), "Direct Connection to COM1");
    for (int index : {0, 1, kModem, kCom1}) {
        list->setCurrentIndex(index);
        EXPECT_FALSE(raw->isEnabled()) << index;
    }
    list->setCurrentIndex(2);
    EXPECT_TRUE(raw->isEnabled());
    // One click leaves the box unchecked, which also proves that the tick survived the trip
    // through the other entries.
    ClickIndicator(raw);
    EXPECT_FALSE(raw->isChecked());
    d.accept();
    EXPECT_EQ(d.Values().rawTcp, 0);
    EXPECT_EQ(d.Values().selected, 2);

    // The opposite direction: the box starts unchecked without rawTcp, and one click must store 1.
    CConnectDlg again(Preset(2));
    again.show();
    ClickIndicator(Control<QCheckBox>(again, D::kRawTcp));
    again.accept();
    EXPECT_EQ(again.Values().rawTcp, 1);
}

TEST_F(ConnectDlgTest, Ipv6FlagChecksItsRadio)
{
    ConnectDlgValues v = Preset(0);
    v.isIpv6 = 1;
    CConnectDlg d(v);
    d.show();
    EXPECT_TRUE(Control<QRadioButton>(d, D::kIpv6)->isChecked());
    // The two radio buttons exclude each other, so choosing IPv4 clears the preset IPv6 flag and
    // accept stores 0.
    ClickIndicator(Control<QRadioButton>(d, D::kIpv4));
    d.accept();
    EXPECT_EQ(d.Values().isIpv6, 0);
}

// A text typed into the field with this id, and the message that should refuse it.
struct RefusedCase
{
    int id;
    const char* text;
    const char* message;
};

TEST_F(ConnectDlgTest, OutOfRangeEntriesKeepTheDialogOpen)
{
    // Text that is no integer gets the short message, and an integer outside the range gets the
    // one with the limits. So 5o2, with a letter o, fails to parse, while 70000 parses but exceeds
    // 65535 and 256 exceeds 255.
    const RefusedCase cases[] = {
        {D::kServicePort, "0", "Enter an integer between 1 and 65535."},
        {D::kServicePort, "70000", "Enter an integer between 1 and 65535."},
        {D::kServicePort, "5o2", "Enter an integer."},
        {D::kServicePort, "", "Enter an integer."},
        {D::kLeadDelay, "256", "Enter an integer between 0 and 255."},
        {D::kTailDelay, "-1", "Enter an integer between 0 and 255."},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.text);
        ConnectDlgValues v = Preset(kCom1);
        // The delay fields accept typing only while RTS is Manual.
        v.serial.rtsControl = CConnectDlg::kManualRts;
        // The port field needs a network entry to be enabled and the delay fields need a serial
        // port, so the row decides where the dialog starts.
        v.selected = c.id == D::kServicePort ? 0 : kCom1;
        CConnectDlg d(v);
        d.show();
        log.entries.clear();
        SetText(d, c.id, QString::fromLatin1(c.text));
        QTest::mouseClick(Control<QPushButton>(d, 1), Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(d.result(), QDialog::Accepted);
        // Exactly one message means that checking stops at the bad field. It is asserted because
        // the next line reads entry 0.
        ASSERT_EQ(log.entries.size(), 1);
        EXPECT_EQ(log.entries[0], QStringLiteral("Kestrov64|") + QString::fromLatin1(c.message));
        // The refused text must be focused and fully selected, so that typing replaces it.
        // focusWidget of the dialog gives its own focus child and does not depend on the window
        // being active.
        EXPECT_EQ(d.focusWidget(), Control<QWidget>(d, c.id));
        EXPECT_EQ(Control<QLineEdit>(d, c.id)->selectedText(), QString::fromLatin1(c.text));
    }
}

TEST_F(ConnectDlgTest, OkReadsTheTypedFields)
{
    ConnectDlgValues v = Preset(kCom1);
    v.serial.rtsControl = CConnectDlg::kManualRts;
    CConnectDlg d(v);
    d.show();
    SetText(d, D::kLeadDelay, QStringLiteral("255"));
    SetText(d, D::kTailDelay, QStringLiteral("0"));
    // List positions are not stored codes: index 12 is stored as 115200 baud, and parity index 1
    // is stored as 2.
    Control<QComboBox>(d, D::kBaud)->setCurrentIndex(12);
    Control<QComboBox>(d, D::kParity)->setCurrentIndex(1);
    Control<QCheckBox>(d, D::kWaitCts)->setChecked(true);
    // The delays are typed before this switch, while COM1 keeps them enabled. The port is typed
    // after it, because selecting index 0 puts 502 into the field.
    Control<QComboBox>(d, D::kConnectUsing)->setCurrentIndex(0);
    SetText(d, D::kAddress, QStringLiteral("plc.local"));
    SetText(d, D::kServicePort, QStringLiteral("65535"));
    SetText(d, D::kAlias, QStringLiteral("Line 3"));
    QTest::mouseClick(Control<QPushButton>(d, 1), Qt::LeftButton);
    ASSERT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(log.entries.isEmpty());
    const ConnectDlgValues& r = d.Values();
    EXPECT_EQ(r.selected, 0);
    EXPECT_EQ(r.address, "plc.local");
    EXPECT_EQ(r.servicePort, 65535);
    EXPECT_EQ(r.alias, "Line 3");
    // The serial settings are read back too, although a network entry is selected when the dialog
    // is accepted.
    EXPECT_EQ(r.serial.baud, 115200u);
    EXPECT_EQ(r.serial.parity, 2);
    EXPECT_EQ(r.serial.waitCts, 1u);
    EXPECT_EQ(r.serial.rtsLead, 255);
    EXPECT_EQ(r.serial.rtsTail, 0);
}

// Runs f on the next modal dialog of type T that opens.
template <typename T, typename F>
void WhenOpened(F f)
{
    // A modal dialog runs its own event loop inside the call that opens it, so the test cannot act
    // after that call. This timer is queued first and fires from that loop. Whatever f refers to
    // must live until then.
    QTimer::singleShot(0, [f] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<T*>(w); dialog && dialog->isVisible()) {
                f(*dialog);
                return;
            }
        // Without this a dialog that never appeared would skip the checks in f unnoticed.
        ADD_FAILURE() << "dialog did not open";
    });
}

TEST_F(ConnectDlgTest, ProtocolSelectionsRefusesTimeout9AndSetsThePollDelayAtOnce)
{
    // Plays the library's setting: the getter below feeds 40 into the dialog and the setter writes
    // back here, so both the calls and the final value can be checked.
    int32_t libraryDelay = 40;
    std::vector<int32_t> setCalls;
    const CConnectDlg::PollDelayAccess previous = CConnectDlg::SetPollDelayAccess({[&] { return libraryDelay; },
                                                                                   [&](int32_t ms) {
                                                                                       setCalls.push_back(ms);
                                                                                       libraryDelay = ms;
                                                                                   }});

    ConnectDlgValues v = Preset(0);
    v.mode = 1;
    v.timeout = 2000;
    CConnectDlg d(v);
    // Stays false if the callback never runs, so the check after the call fails in that case too.
    bool sawRefusal = false;
    WhenOpened<CProtoDlg>([&](CProtoDlg& p) {
        EXPECT_EQ(Control<QLineEdit>(p, CProtoDlg::kPollDelay)->text(), "40");
        EXPECT_TRUE(Control<QRadioButton>(p, CProtoDlg::kStdRtu)->isChecked());
        SetText(p, CProtoDlg::kTimeout, QStringLiteral("9"));
        // 9 is one below the lower limit, so this accept must leave the dialog open. The second
        // accept, with 300000 at the upper limit, closes it and lets OpenProtocolSelections
        // return.
        p.accept();
        sawRefusal = p.isVisible() && log.entries == QStringList{"Kestrov64|Enter an integer between 10 and 300000."};
        SetText(p, CProtoDlg::kTimeout, QStringLiteral("300000"));
        SetText(p, CProtoDlg::kPollDelay, QStringLiteral("100"));
        auto* danielAscii = Control<QRadioButton>(p, CProtoDlg::kDanAscii);
        ClickIndicator(danielAscii);
        EXPECT_FALSE(Control<QRadioButton>(p, CProtoDlg::kStdRtu)->isChecked());
        Control<QCheckBox>(p, CProtoDlg::kForce)->setChecked(true);
        p.accept();
    });
    d.OpenProtocolSelections();
    EXPECT_TRUE(sawRefusal);
    // One call with 100 means that the refused accept did not touch the delay.
    EXPECT_EQ(setCalls, std::vector<int32_t>{100});
    EXPECT_EQ(d.Values().mode, 2);
    EXPECT_EQ(d.Values().timeout, 300000);
    EXPECT_EQ(d.Values().forceMultiWrite, 1);
    d.reject(); // the delay stays set
    // The delay went straight through the setter and is not part of the values of this dialog, so
    // rejecting the dialog cannot take it back.
    EXPECT_EQ(libraryDelay, 100);
    // The hooks refer to locals of this test and must be gone before it returns.
    CConnectDlg::SetPollDelayAccess(previous);
}

TEST_F(ConnectDlgTest, ProtocolSelectionsPollDelayMustBeUnsigned)
{
    CProtoDlg p({1, 2000, 0, 0});
    // 4294967296 is 2^32, one more than 32 bits can hold, and is refused with the same message as
    // a negative number or a letter. The largest value that fits is accepted below.
    for (const char* text : {"-1", "4294967296", "x"}) {
        log.entries.clear();
        SetText(p, CProtoDlg::kPollDelay, QString::fromLatin1(text));
        p.accept();
        EXPECT_EQ(log.entries, QStringList{"Kestrov64|Enter a positive integer."}) << text;
    }
    SetText(p, CProtoDlg::kPollDelay, QStringLiteral("4294967295"));
    p.accept();
    EXPECT_EQ(p.result(), QDialog::Accepted);
    EXPECT_EQ(p.Values().pollDelay, 4294967295u);
}

TEST_F(ConnectDlgTest, SecurityCredentialsBrowseAndReadMe)
{
    QStringList patterns;
    // The pattern tells the two Browse buttons apart: the certificate gets a path and the key gets
    // an empty string, which is how a cancelled chooser answers.
    const auto previousChooser = CCertDlg::SetFileChooser([&](QWidget*, const QString&, const QString& pattern) {
        patterns << pattern;
        return pattern == QLatin1String("*.crt") ? QStringLiteral("/etc/kv/client.crt") : QString();
    });
    QList<QUrl> opened;
    const auto previousOpener = CCertDlg::SetUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });

    ConnectDlgValues v = Preset(1);
    v.certFile = "old.crt";
    v.keyFile = "client.key";
    CConnectDlg d(v);
    WhenOpened<CCertDlg>([&](CCertDlg& c) {
        EXPECT_EQ(Control<QLineEdit>(c, CCertDlg::kCertPath)->text(), "old.crt");
        QTest::mouseClick(Control<QPushButton>(c, CCertDlg::kCertBrowse), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(c, CCertDlg::kKeyBrowse), Qt::LeftButton); // cancelled
        QTest::mouseClick(Control<QPushButton>(c, CCertDlg::kReadMe), Qt::LeftButton);
        c.accept();
    });
    QTest::mouseClick(Control<QPushButton>(d, D::kSecurity), Qt::LeftButton);
    EXPECT_EQ(patterns, (QStringList{"*.crt", "*.key"}));
    EXPECT_EQ(d.Values().certFile, "/etc/kv/client.crt");
    // The cancelled chooser must leave the old key path in place.
    EXPECT_EQ(d.Values().keyFile, "client.key");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(QLatin1String("How_it_Works.html")));
    EXPECT_TRUE(log.entries.isEmpty());
    CCertDlg::SetFileChooser(previousChooser);
    CCertDlg::SetUrlOpener(previousOpener);
}

TEST_F(ConnectDlgTest, ConnectionStatusFollowsTheCallState)
{
    int reads = 0;
    const auto previous = CConnStatus::SetCallStateSource([&] {
        ++reads;
        return QByteArray("Ringing");
    });
    CConnStatus s("5551234");
    EXPECT_EQ(Control<QLabel>(s, CConnStatus::kNumber)->text(), "5551234");
    EXPECT_EQ(s.StateText(), "Dialing");
    EXPECT_TRUE(s.IsPolling());
    // The dialog is never shown, so isVisible would be false for every button. isVisibleTo asks
    // whether the button would appear together with the dialog.
    EXPECT_FALSE(Control<QPushButton>(s, 2)->isVisibleTo(&s));
    EXPECT_EQ(Control<QPushButton>(s, 1)->text(), "&Hangup");
    // qWait keeps the event loop running, so the poll can fire. At least one read is expected
    // within 1.1 seconds.
    QTest::qWait(1100);
    EXPECT_EQ(s.StateText(), "Ringing");
    EXPECT_GE(reads, 1);
    QTest::mouseClick(Control<QPushButton>(s, 1), Qt::LeftButton);
    EXPECT_EQ(s.result(), QDialog::Accepted);
    EXPECT_FALSE(s.IsPolling());
    CConnStatus::SetCallStateSource(previous);
}

TEST_F(ConnectDlgTest, DisconnectListPreselectsTheLastName)
{
    CDisconnectDlg d({"192.168.1.5", "COMM1", "COMM1(1)"});
    EXPECT_EQ(Current(d, CDisconnectDlg::kConnections), "COMM1(1)");
    Control<QComboBox>(d, CDisconnectDlg::kConnections)->setCurrentIndex(0);
    QTest::mouseClick(Control<QPushButton>(d, 1), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Chosen(), "192.168.1.5");

    CDisconnectDlg empty({});
    EXPECT_FALSE(Control<QPushButton>(empty, 1)->isEnabled());
    // accept is called directly because the disabled button cannot be clicked; the dialog has to
    // refuse by itself.
    empty.accept(); // nothing chosen: stays
    EXPECT_NE(empty.result(), QDialog::Accepted);
}

// An input text and the expected outcome; value counts only when ok is true.
struct ParseCase
{
    const char* text;
    bool ok;
    int64_t value;
};

TEST(DataExchangeTest, WholeFieldIntegers)
{
    // Blanks around the number are allowed, but anything else left over makes the text fail. Too
    // many digits are no failure: the 20-digit number gives the cap 2^40, which lies above the
    // whole 32-bit range.
    const ParseCase cases[] = {
        {"12", true, 12},  {"  -7 ", true, -7}, {"+3", true, 3}, {"", false, 0},
        {"1 2", false, 0}, {"12a", false, 0},   {"-", false, 0}, {"99999999999999999999", true, int64_t{1} << 40},
    };
    for (const ParseCase& c : cases) {
        int64_t v = 0;
        EXPECT_EQ(DataExchange::ParseInt(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(DataExchangeTest, TypingScansAPrefix)
{
    // Scanning stops at the first character that does not fit, so 1ag gives 1 * 16 + 10 = 26. At
    // least one digit is required, which is why 0x alone fails.
    const ParseCase hex[] = {{"1a", true, 26}, {"0x1A", true, 26}, {"001a", true, 26}, {" 10000", true, 65536},
                             {"0x", false, 0}, {"g", false, 0},    {"1ag", true, 26}};
    for (const ParseCase& c : hex) {
        int64_t v = 0;
        EXPECT_EQ(DataExchange::ScanHex(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    const ParseCase dec[] = {{"12abc", true, 12}, {"  255", true, 255}, {"abc", false, 0}, {"-3", true, -3}};
    for (const ParseCase& c : dec) {
        int64_t v = 0;
        EXPECT_EQ(DataExchange::ScanDecimal(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}
} // namespace
