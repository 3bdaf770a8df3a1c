// Single-point writes end to end: a double-click in a scan window opens the
// dialog for the point's type, format and address area, "&Update" queues the
// write, the busy state lasts until the write-completion notice, and the
// slave's table holds exactly the words written (read back on our own socket).
#include "writes/test_ui_writes_support.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "link/ResultText.h"
#include "peers/TarquelLink.h"
#include "scan/ValueFormat.h"
#include "writes/ui/CFun22Dlg.h"
#include "writes/ui/CHxRegDlg.h"
#include "writes/ui/CScanWrites.h"
#include "writes/ui/CWrBinDlg.h"
#include "writes/ui/CWrCoilDlg.h"
#include "writes/ui/CWrFPDlg.h"
#include "writes/ui/CWrInteger.h"
#include "writes/ui/CWrLHEXDla.h"
#include "writes/ui/CWrLINTDlg.h"
#include "writes/ui/CWrRegDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <optional>

namespace {
using namespace kvwrites;
using kvpeers::Kvsim;
using kvpeers::PymodbusSlave;
namespace F = DisplayFormat;

// findChild looks widgets up by object name, so a numeric control id has to be turned into the
// name ControlName gives it first.
QString Id(int id)
{
    return ControlName(id);
}

// Fills edit 1014, the value field the numeric, float and hex dialogs here share. findChild gives
// null when the dialog has no such edit and the call would crash, so the bit pattern and coil
// dialogs are driven through their own buttons instead.
void SetValue(QDialog* d, const QString& text)
{
    d->findChild<QLineEdit*>(Id(1014))->setText(text);
}

// The busy flag belongs to the CScanWrites of this frame's view, so it tells about one window.
bool Busy(CChildFrame* f)
{
    return CScanWrites::Of(f->ScanView())->IsBusy();
}

// Waits for the completion notice of the write just queued.
bool Completed(CChildFrame* f)
{
    // Two conditions, because the flag is kept per window while the override cursor is
    // application-wide: a cursor left behind would fail the wait even with the flag already
    // cleared.
    return kvui::WaitUntil([&] { return !Busy(f) && QApplication::overrideCursor() == nullptr; });
}

// One row of the write table. item and first differ for multi-register formats: a click anywhere
// inside a value writes from the value's first register, so item 5 of a float window gives first
// 4, and item 13 of a double window gives first 12.
struct RegisterCase
{
    const char* what;
    int format;
    int item;        // double-clicked
    const char* dlg; // object name of the dialog that opens
    QString typed;   // empty: the bit pattern 0x8001 is clicked instead
    uint16_t first;  // 0-based wire address of the first register written
    std::vector<uint16_t> words;
};

// One window serves the whole table; its format is switched between rows and the rows use separate
// registers, so no row reads back what another one wrote.
TEST(WritesEndToEnd, EveryRegisterDialogWritesItsWordsToThePymodbusSlave)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    MessageLog log;
    CMainFrame frame;
    frame.show();
    // The connection has to be open before Window is called, because a new scan window attaches to
    // the frame's last connection.
    ASSERT_NE(Open(frame, Tcp("plc", slave.port())), nullptr);
    // Address 1 is 1-based, so item n of this window is wire address n. Twenty registers cover the
    // highest row, the long at wire 16 and 17.
    CChildFrame* f = Window(frame, 3, 1, 20, F::Unsigned);
    // Polled also requires a non-zero column width, without which CellCenter could not find the
    // cell to click.
    ASSERT_TRUE(kvui::WaitUntil([&] { return Polled(f); }));

    // A 16-bit row keeps the low word: 70000 - 65536 = 4464, and hex 12345 becomes 0x2345. 65536
    // is 0x00010000, so msrf sends {1, 0} and lsrf {0, 1}. The double row expects
    // 0x3FB99999A0000000, which is single-precision 0.1 widened to a double; the double nearest to
    // 0.1 would be 0x3FB999999999999A.
    const RegisterCase cases[] = {
        {"unsigned 70000", F::Unsigned, 0, "id107", QStringLiteral("70000"), 0, {4464}},
        {"integer -2", F::Integer, 1, "id143", QStringLiteral("-2"), 1, {0xFFFE}},
        {"hex 12345", F::Hex, 2, "id109", QStringLiteral("12345"), 2, {0x2345}},
        {"bit pattern", F::Binary, 3, "id128", QString(), 3, {0x8001}},
        {"float msrf 1.0 at the pair of item 5", F::FloatMsrf, 5, "id127", QStringLiteral("1.0"), 4, {0x3F80, 0}},
        {"float lsrf 1.0", F::FloatLsrf, 6, "id127", QStringLiteral("1.0"), 6, {0, 0x3F80}},
        {"unsigned long msrf 65536", F::ULongMsrf, 9, "id140", QStringLiteral("65536"), 8, {1, 0}},
        {"unsigned long lsrf 65536", F::ULongLsrf, 10, "id140", QStringLiteral("65536"), 10, {0, 1}},
        {"double msrf 0.1", F::DoubleMsrf, 13, "id127", QStringLiteral("0.1"), 12, {0x3FB9, 0x9999, 0xA000, 0}},
        {"long lsrf -2", F::LongLsrf, 17, "id143", QStringLiteral("-2"), 16, {0xFFFE, 0xFFFF}},
    };
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Setting the format changes the document; the signal after it tells the view. Settle then
        // lets the view catch up before DoubleClick computes the cell position from its column
        // width and row count.
        f->Document()->Display().SetFormat(c.format);
        emit f->Document()->updateViews(CKestrov64Doc::HintDisplay);
        kvui::Settle();
        // The callback runs while the modal dialog is open, and DoubleClick returns after the
        // dialog has closed, so capturing the loop's locals by reference is sound.
        const QString opened = DoubleClick(f, c.item, [&](QDialog* d) {
            if (c.typed.isEmpty()) {
                // Sets the sixteen boxes one by one, so the result does not depend on what the
                // register held when the dialog opened. Boxes 0 and 15 alone give 0x8001, a
                // pattern that reads the same from either end.
                for (int k = 0; k < 16; ++k)
                    d->findChild<QCheckBox*>(Id(1008 + k))->setChecked(k == 0 || k == 15);
            } else {
                SetValue(d, c.typed);
            }
            d->accept();
        });
        EXPECT_EQ(opened, QString::fromLatin1(c.dlg));
        // Accepting the dialog queues the write without waiting for the reply, so the window must
        // still be busy here. The result is read after Completed for the same reason.
        EXPECT_TRUE(Busy(f));
        ASSERT_TRUE(Completed(f));
        EXPECT_EQ(f->ScanView()->writeRequest.result, 0);
        // ReadBack returns an empty vector when its connection or read fails, so a failed read
        // shows up as a mismatch and cannot pass for a match.
        EXPECT_EQ(ReadBack(slave.port(), 3, c.first, static_cast<uint16_t>(c.words.size())), c.words);
    }
    EXPECT_TRUE(log.messages.empty()) << log.Texts().join(QLatin1Char('|')).toStdString();
}

// Three parts share one window: coil writes, refused address and node texts, then refused register
// values after the window is switched from function 1 to function 3. Later parts rely on the state
// the earlier ones leave.
TEST(WritesEndToEnd, CoilOnAndOffAndTheDialogsRefusals)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    MessageLog log;
    CMainFrame frame;
    frame.show();
    ASSERT_NE(Open(frame, Tcp("plc", slave.port())), nullptr);
    CChildFrame* f = Window(frame, 1, 1, 20, F::Unsigned);
    ASSERT_TRUE(kvui::WaitUntil([&] { return Polled(f); }));

    // Coil 2 (wire 1) is off in the slave's table: the dialog shows Off.
    for (bool on : {true, false}) {
        // Item 1 is coil 2, since the window starts at coil 1. The first pass finds Off and writes
        // On; the second finds On and writes Off, leaving the coil as it started.
        const QString opened = DoubleClick(f, 1, [&](QDialog* d) {
            auto* onButton = d->findChild<QRadioButton*>(Id(1016));
            auto* offButton = d->findChild<QRadioButton*>(Id(1015));
            EXPECT_EQ(onButton->isChecked(), !on); // shows what the poll read
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Write Coil"));
            EXPECT_EQ(d->findChild<QLineEdit*>(Id(1025))->text(), QStringLiteral("2"));
            (on ? onButton : offButton)->click();
            d->accept();
        });
        EXPECT_EQ(opened, QStringLiteral("id108"));
        ASSERT_TRUE(Completed(f));
        // Function 5 is Modbus Write Single Coil.
        EXPECT_EQ(f->ScanView()->writeRequest.function, 5);
        EXPECT_EQ(ReadBack(slave.port(), 1, 1, 1), std::vector<uint16_t>{on ? uint16_t{1} : uint16_t{0}});
        // The dialog shows the polled value, not the written one. Without waiting for a poll to
        // bring the new state, the next pass could open with the old button checked and fail its
        // first expectation.
        ASSERT_TRUE(kvui::WaitUntil([&] { return f->Document()->Poll().Request().data[1] == (on ? 1 : 0); }));
    }

    // Refusals keep the dialog open with the class library's texts.
    struct Refusal
    {
        int id;
        QString text;
        QString message;
    };
    // The numbers lie just outside the accepted ranges: 0 and 65537 around 1 to 65536, and 256
    // above 255. The last row is no number at all and gets a text without a range.
    const Refusal refusals[] = {
        {1025, QStringLiteral("0"), QStringLiteral("Enter an integer between 1 and 65536.")},
        {1025, QStringLiteral("65537"), QStringLiteral("Enter an integer between 1 and 65536.")},
        {1030, QStringLiteral("256"), QStringLiteral("Enter an integer between 0 and 255.")},
        {1030, QStringLiteral("x"), QStringLiteral("Enter an integer.")},
    };
    // Each message names its field under the text.
    QStringList details;
    // The sink writes into the local details list, so the previous sink has to be put back before
    // that list goes out of scope.
    const auto previousDetails =
        DataExchange::SetDetailSink([&](const QString&, const QString& detail) { details << detail; });
    for (const Refusal& r : refusals) {
        details.clear();
        DoubleClick(f, 0, [&](QDialog* d) {
            // The refused accept leaves the dialog open, and the reject then closes it. Exactly
            // one detail line per refusal is expected, so a second complaint about another field
            // would fail the comparison.
            d->findChild<QLineEdit*>(Id(r.id))->setText(r.text);
            d->accept();
            d->reject();
        });
        EXPECT_EQ(details, QStringList{r.id == 1025 ? QStringLiteral("Field: Address") : QStringLiteral("Field: Node")})
            << r.text.toStdString();
    }
    DataExchange::SetDetailSink(previousDetails);
    // The same rows again, this time leaving the dialog open after the refused accept so that its
    // visibility and focus can be sampled. The log is cleared per row because the first loop's
    // messages went into it too.
    for (const Refusal& r : refusals) {
        log.messages.clear();
        bool stayedOpen = false;
        bool focused = false;
        DoubleClick(f, 0, [&](QDialog* d) {
            auto* edit = d->findChild<QLineEdit*>(Id(r.id));
            edit->setText(r.text);
            d->accept();
            // Both are sampled inside the callback: once it returns, DoubleClick rejects a dialog
            // that is still visible, and the state would be lost.
            stayedOpen = d->isVisible();
            focused = d->focusWidget() == edit;
        });
        EXPECT_TRUE(stayedOpen) << r.text.toStdString();
        EXPECT_TRUE(focused) << r.text.toStdString();
        EXPECT_EQ(log.Texts(), QStringList{r.message});
        EXPECT_FALSE(Busy(f));
    }

    // Register dialogs: the value fields' own texts.
    f->Document()->Poll().EditRequest().function = 3;
    // The signal makes the views take over the function just changed from 1 to 3; double-clicks
    // from here on open register dialogs instead of the coil dialog.
    emit f->Document()->updateViews(CKestrov64Doc::HintPointType);
    ASSERT_TRUE(kvui::WaitUntil([&] { return Polled(f); }));
    // Read in parallel with texts: entry i of one belongs to entry i of the other, and the loop
    // bound of 4 has to follow when a format is added.
    const int formats[] = {F::Unsigned, F::Integer, F::FloatMsrf, F::ULongMsrf};
    const QString texts[] = {QStringLiteral("Enter a positive integer."), QStringLiteral("Enter an integer."),
                             QStringLiteral("Enter a number."), QStringLiteral("Enter a positive integer.")};
    for (int i = 0; i < 4; ++i) {
        f->Document()->Display().SetFormat(formats[i]);
        emit f->Document()->updateViews(CKestrov64Doc::HintDisplay);
        kvui::Settle();
        log.messages.clear();
        bool stayedOpen = false;
        DoubleClick(f, 0, [&](QDialog* d) {
            // The text is not a number in any of the four formats, so the message depends on the
            // format alone.
            SetValue(d, QStringLiteral("abc"));
            d->accept();
            stayedOpen = d->isVisible();
        });
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(log.Texts(), QStringList{texts[i]});
    }

    // The float dialog refuses what a float cannot hold instead of writing an infinity.
    f->Document()->Display().SetFormat(F::FloatMsrf);
    emit f->Document()->updateViews(CKestrov64Doc::HintDisplay);
    kvui::Settle();
    // A float ends near 3.40282e+38, so 1e39 lies just beyond it on either side although a double
    // holds it easily. The two signs check both ends of the range.
    for (const char* typed : {"1e39", "-1e39"}) {
        log.messages.clear();
        bool stayedOpen = false;
        bool focused = false;
        DoubleClick(f, 0, [&](QDialog* d) {
            SetValue(d, QString::fromLatin1(typed));
            d->accept();
            stayedOpen = d->isVisible();
            focused = d->focusWidget() == d->findChild<QLineEdit*>(Id(1014));
        });
        EXPECT_TRUE(stayedOpen) << typed;
        EXPECT_TRUE(focused) << typed;
        EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("Enter a number between -3.40282e+38 and 3.40282e+38.")})
            << typed;
        EXPECT_FALSE(Busy(f));
    }

    // Hex: a bad text is refused with its caption and the previous digits come back.
    f->Document()->Display().SetFormat(F::Hex);
    emit f->Document()->updateViews(CKestrov64Doc::HintDisplay);
    kvui::Settle();
    log.messages.clear();
    QString restored;
    DoubleClick(f, 0, [&](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>(Id(1014));
        // The expected text is the polled word as four upper-case hex digits with leading zeros; a
        // register holding 5 would show as 0005.
        EXPECT_EQ(edit->text(),
                  QStringLiteral("%1").arg(f->Document()->Poll().Request().data[0], 4, 16, QLatin1Char('0')).toUpper());
        const QString before = edit->text();
        edit->setText(QStringLiteral("12G4"));
        d->accept();
        // Keeps the actual text when it was not restored, so that a failing comparison prints what
        // the edit held.
        restored = edit->text() == before ? QStringLiteral("yes") : edit->text();
    });
    // An assertion rather than an expectation, because the next lines index messages[0].
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].caption, QStringLiteral("Invalid HEX Character"));
    EXPECT_EQ(log.messages[0].text, QStringLiteral("Please Enter a Value between 0000 and ffff"));
    EXPECT_EQ(restored, QStringLiteral("yes"));
}

// The outcomes run in a fixed order: a slave exception, a missing reply, a connection closed under
// a queued write, and last a write with no connection. The last case depends on the disconnect
// made for the one before it.
TEST(WritesEndToEnd, RefusedTimedOutAndAbandonedWritesEndTheBusyStateWithTheirText)
{
    Kvsim sim({"--tcp", "0", "--control", "0"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    MessageLog log;
    CMainFrame frame;
    frame.show();
    // A timeout of 400 instead of the helper's default 1000 shortens the wait for the request that
    // is never answered.
    ASSERT_NE(Open(frame, Tcp("sim", sim.port(), 400)), nullptr);
    CChildFrame* f = Window(frame, 3, 1, 10, F::Unsigned);
    CKestrov64Doc* doc = f->Document();
    ASSERT_TRUE(kvui::WaitUntil([&] { return Polled(f); }));

    // Polls rest while a fault waits for the write, then go on after it.
    const auto quiet = [&] {
        // An armed fault hits the next request to reach the simulator. Slowing the scan and
        // waiting out the poll already under way makes that request the write; otherwise a poll
        // could use the fault up.
        doc->Poll().SetScanRate(60000);
        emit doc->updateViews(CKestrov64Doc::HintScanRate);
        return kvui::WaitUntil([&] { return !f->ScanView()->IsOutstanding(); });
    };
    const auto pollsAgain = [&] {
        doc->Poll().SetScanRate(100);
        emit doc->updateViews(CKestrov64Doc::HintScanRate);
        // The count is taken after the scan rate is restored and has to grow by at least three,
        // with the latest result 0, so a single late reply is not taken for resumed polling.
        const int before = doc->Poll().ResponseCount();
        return kvui::WaitUntil(
            [&] { return doc->Poll().ResponseCount() > before + 2 && doc->Poll().Request().result == 0; });
    };
    // Item 4 is register 5 of the window. The returned dialog name lets the caller check that the
    // dialog opened at all.
    const auto write = [&](const char* value) {
        return DoubleClick(f, 4, [&](QDialog* d) {
            SetValue(d, QString::fromLatin1(value));
            d->accept();
        });
    };

    struct Fault
    {
        const char* rule;
        int result; // 0: any slave exception
    };
    // The exception row accepts any result from 1 to 256, while the silent row must end in exactly
    // ResultCode::Timeout.
    for (const Fault& fault : {Fault{"exception 2 next=1", 0}, Fault{"noreply next=1", ResultCode::Timeout}}) {
        SCOPED_TRACE(fault.rule);
        ASSERT_TRUE(quiet());
        // rfind with position 0 can match only at the start, so this tests that the answer begins
        // with "ok".
        ASSERT_EQ(sim.control(std::string("fault ") + fault.rule).rfind("ok", 0), 0u);
        log.messages.clear();
        EXPECT_EQ(write("77"), QStringLiteral("id107"));
        EXPECT_TRUE(Busy(f));
        ASSERT_TRUE(Completed(f));
        const int result = f->ScanView()->writeRequest.result;
        if (fault.result == 0) {
            EXPECT_TRUE(result >= 1 && result <= 256) << result;
        } else {
            EXPECT_EQ(result, fault.result);
        }
        // The expected text is derived from the result actually stored, so the box and
        // writeRequest must agree whatever the code was.
        EXPECT_EQ(log.Texts(), QStringList{ResultText(result)});
        ASSERT_TRUE(pollsAgain());
    }

    // The connection closes while the write waits behind an unanswered poll.
    ASSERT_TRUE(quiet());
    // This time the fault is meant for a poll: the unanswered poll holds the line while the write
    // queues behind it.
    ASSERT_EQ(sim.control("fault noreply next=1").rfind("ok", 0), 0u);
    bool pollPending = false;
    doc->Poll().SetScanRate(60000);
    // The poll is started by hand because the scan rate was slowed, and pollPending confirms that
    // it really went out before the write is queued.
    doc->PollStep(pollPending); // in the library, never answered
    ASSERT_TRUE(pollPending);
    log.messages.clear();
    EXPECT_EQ(write("78"), QStringLiteral("id107"));
    EXPECT_TRUE(Busy(f));
    // The write has not been sent yet, so no reply can end it. The busy state has to be cleared by
    // the disconnect itself, with NotConnected as its result.
    frame.Core().DisconnectByName("sim");
    ASSERT_TRUE(Completed(f));
    EXPECT_EQ(f->ScanView()->writeRequest.result, ResultCode::NotConnected);
    EXPECT_EQ(log.Texts(), QStringList{ResultText(ResultCode::NotConnected)});

    // Not queued at all (no connection): the write failure box, no busy state.
    log.messages.clear();
    write("79");
    EXPECT_FALSE(Busy(f));
    EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("Register Write Failure")});
}

// The same dialogs over an RTU line (socat pty pair) to the pymodbus slave.
TEST(WritesEndToEnd, RtuLineToThePymodbusSlave)
{
    kvpeers::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.log();
    PymodbusSlave slave(PymodbusSlave::Kind::Rtu, {.serialPath = pty.slaveSide()});
    ASSERT_TRUE(slave.ok()) << slave.log();
    constexpr int kCom = 8;
    // Ties the COM number to the pty end before OpenConnection, which names the line by portNumber
    // only.
    TqSetComPort(kCom, pty.masterSide().c_str());
    MessageLog log;
    {
        // The frame lives in an inner scope so that its destructor releases the pty end before
        // ReadBackRtu opens the same device. With two readers on one end, either could take bytes
        // of the other's reply.
        CMainFrame frame;
        frame.show();
        frame.Core().quickSettings.serial = kvpeers::serialParams();
        ConnectionSettings s = ConnectionSettings::QuickDefaults();
        s.name = "COMM8";
        s.address.clear();
        s.isTcp = 0;
        s.portNumber = kCom;
        s.mode = 1;
        s.timeout = 1000;
        ASSERT_NE(frame.Core().OpenConnection(s), nullptr);
        CChildFrame* regs = Window(frame, 3, 1, 4, F::Unsigned);
        ASSERT_TRUE(kvui::WaitUntil([&] { return Polled(regs); })) << regs->ScanView()->StatusText().toStdString();
        EXPECT_EQ(DoubleClick(regs, 0,
                              [](QDialog* d) {
                                  SetValue(d, QStringLiteral("70000"));
                                  d->accept();
                              }),
                  QStringLiteral("id107"));
        ASSERT_TRUE(Completed(regs));
        // The same window is switched to floats. Item 3 lies in the pair of items 2 and 3, so 1.0
        // goes to wire addresses 2 and 3 and leaves the 4464 at wire 0 alone.
        regs->Document()->Display().SetFormat(F::FloatMsrf);
        emit regs->Document()->updateViews(CKestrov64Doc::HintDisplay);
        kvui::Settle();
        EXPECT_EQ(DoubleClick(regs, 3,
                              [](QDialog* d) {
                                  SetValue(d, QStringLiteral("1.0"));
                                  d->accept();
                              }),
                  QStringLiteral("id127"));
        ASSERT_TRUE(Completed(regs));
        EXPECT_EQ(regs->ScanView()->writeRequest.result, 0);
        CChildFrame* coils = Window(frame, 1, 1, 4, F::Unsigned);
        ASSERT_TRUE(kvui::WaitUntil([&] { return Polled(coils); }));
        EXPECT_EQ(DoubleClick(coils, 1,
                              [](QDialog* d) {
                                  d->findChild<QRadioButton*>(Id(1016))->click();
                                  d->accept();
                              }),
                  QStringLiteral("id108"));
        ASSERT_TRUE(Completed(coils));
        EXPECT_EQ(coils->ScanView()->writeRequest.result, 0);
    } // the program lets the line go
    // 4464 is 70000 cut to 16 bits, 4 is the untouched register at wire 1, and 0x3F80, 0 is the
    // float 1.0. In the coil read below, the click on item 1 accounts for the middle value.
    EXPECT_EQ(ReadBackRtu(pty.masterSide(), 3, 0, 4), (std::vector<uint16_t>{4464, 4, 0x3F80, 0}));
    EXPECT_EQ(ReadBackRtu(pty.masterSide(), 1, 0, 3), (std::vector<uint16_t>{1, 1, 0}));
    EXPECT_TRUE(log.messages.empty()) << log.Texts().join(QLatin1Char('|')).toStdString();
    TqSetComPort(kCom, "");
}

// Mask Write: function 22 with the masks as the boxes give them.
TEST(WritesEndToEnd, MaskWriteChangesBitZeroOnlyAndAsksForTheConnectionWhenThereAreTwo)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    MessageLog log;
    CMainFrame frame;
    frame.show();
    ASSERT_NE(Open(frame, Tcp("plc", slave.port())), nullptr);
    CChildFrame* f = Window(frame, 3, 2, 10, F::Unsigned); // register 2 is wire 1, holding 4
    ASSERT_TRUE(kvui::WaitUntil([&] { return Polled(f); }));
    CScanWrites* writes = CScanWrites::Of(f->ScanView());
    int notices = 0;
    // A mask write starts no busy state, so Completed would return at once. Counting hint 109 is
    // how this test sees a write finish; the comparison adds 1 for that hint and 0 for others.
    QObject::connect(f->Document(), &CKestrov64Doc::updateViews, [&](int h) { notices += h == 109; });

    const auto boxes = [](QDialog* d, const std::array<int, 16>& ids) {
        std::vector<bool> checked;
        for (int id : ids)
            checked.push_back(d->findChild<QCheckBox*>(Id(id))->isChecked());
        return checked;
    };
    // The Setup > Extended writes are enabled while the window's connection is open.
    frame.OnIdle();
    for (int id : {CMainFrame::ID_FORCE_COILS, CMainFrame::ID_PRESET_REGS, CMainFrame::ID_MASK_WRITE})
        EXPECT_TRUE(frame.Action(id)->isEnabled()) << id;
    // Unchanged: AND FFFF, OR 0000; the value stays. (Through the menu command.)
    QStringList opened = DriveDialogs([&] { frame.Action(CMainFrame::ID_MASK_WRITE)->trigger(); }, {[&](QDialog* d) {
                                          EXPECT_EQ(d->windowTitle(), QStringLiteral("Mask Write Register"));
                                          EXPECT_EQ(boxes(d, CFun22Dlg::kAndIds), std::vector<bool>(16, true));
                                          EXPECT_EQ(boxes(d, CFun22Dlg::kOrIds), std::vector<bool>(16, false));
                                          EXPECT_EQ(d->findChild<QLineEdit*>(Id(1030))->text(), QStringLiteral("1"));
                                          EXPECT_EQ(d->findChild<QLineEdit*>(Id(1025))->text(), QStringLiteral("2"));
                                          d->accept();
                                      }});
    EXPECT_EQ(opened, QStringList{QStringLiteral("id159")});
    ASSERT_TRUE(kvui::WaitUntil([&] { return notices == 1; }));
    // A reference, not a copy: the later checks through r see whichever write request the view
    // made last.
    const CModbusMsg& r = f->ScanView()->writeRequest;
    EXPECT_EQ(r.function, 22);
    EXPECT_EQ(r.quantity, 2);
    // Function, address, AND and OR masks as they went out.
    EXPECT_EQ(Tail(LastSent(f->Document()), 7), (std::vector<uint8_t>{22, 0, 1, 0xFF, 0xFF, 0, 0}));
    // A mask write gives (value AND and-mask) OR (or-mask AND NOT and-mask). With FFFF and 0000
    // that is 4 again.
    EXPECT_EQ(ReadBack(slave.port(), 3, 1, 1), std::vector<uint16_t>{4});

    // AND bit 0 off, OR bit 0 on: FFFE / 0001 sets bit 0 and nothing else.
    DriveDialogs([&] { writes->MaskWrite(); }, {[&](QDialog* d) {
                     d->findChild<QCheckBox*>(Id(1023))->setChecked(false);
                     d->findChild<QCheckBox*>(Id(1041))->setChecked(true);
                     d->accept();
                 }});
    ASSERT_TRUE(kvui::WaitUntil([&] { return notices == 2; }));
    EXPECT_EQ(Tail(LastSent(f->Document()), 7), (std::vector<uint8_t>{22, 0, 1, 0xFF, 0xFE, 0, 1}));
    EXPECT_EQ(r.result, 0);
    // (4 AND FFFE) OR (0001 AND 0001) = 5.
    EXPECT_EQ(ReadBack(slave.port(), 3, 1, 1), std::vector<uint16_t>{5});

    // Node 300 goes out as slave 44; a non-number is refused.
    log.messages.clear();
    DriveDialogs([&] { writes->MaskWrite(); }, {[&](QDialog* d) {
                     auto* node = d->findChild<QLineEdit*>(Id(1030));
                     node->setText(QStringLiteral("x"));
                     d->accept();
                     EXPECT_TRUE(d->isVisible());
                     node->setText(QStringLiteral("300"));
                     d->accept();
                 }});
    EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("Enter a positive integer.")});
    ASSERT_TRUE(kvui::WaitUntil([&] { return notices == 3; }));
    // The node is cut to its low byte: 300 - 256 = 44.
    EXPECT_EQ(r.node, 44);

    // Two connections: Select Connection first; after its Cancel the mask
    // dialog still opens, and the request, naming no connection, is not sent.
    ASSERT_NE(Open(frame, Tcp("plc2", slave.port())), nullptr);
    // The drivers are used in the order the dialogs appear: the first cancels Select Connection,
    // the second accepts the mask dialog.
    opened =
        DriveDialogs([&] { writes->MaskWrite(); }, {[](QDialog* d) { d->reject(); }, [](QDialog* d) { d->accept(); }});
    EXPECT_EQ(opened, (QStringList{QStringLiteral("id131"), QStringLiteral("id159")}));
    EXPECT_TRUE(r.connectionName.isEmpty());
    // A condition that is never true turns the wait into a fixed pause with events running, giving
    // an unwanted notice time to arrive before the count is checked.
    kvui::WaitUntil([] { return false; }, 300);
    EXPECT_EQ(notices, 3);
    // The window's own connection is preselected, not the newest; choosing
    // the second one sends it there.
    QString preselected;
    opened = DriveDialogs([&] { writes->MaskWrite(); }, {[&](QDialog* d) {
                                                             auto* list = d->findChild<QComboBox*>(Id(1000));
                                                             // Read before the index changes, since afterwards
                                                             // the list would show the chosen connection.
                                                             preselected = list->currentText();
                                                             list->setCurrentIndex(1);
                                                             d->accept();
                                                         },
                                                         [](QDialog* d) {
                                                             d->findChild<QCheckBox*>(Id(1023))->setChecked(false);
                                                             d->accept();
                                                         }});
    EXPECT_EQ(opened, (QStringList{QStringLiteral("id131"), QStringLiteral("id159")}));
    ASSERT_TRUE(kvui::WaitUntil([&] { return notices == 4; }));
    EXPECT_EQ(preselected, QStringLiteral("plc"));
    EXPECT_EQ(r.connectionName, QByteArray("plc2"));
    // Clearing AND bit 0 with the OR mask left at zero gives 5 AND FFFE = 4. Both connections lead
    // to the same slave, so this proves the write while connectionName proves the route.
    EXPECT_EQ(ReadBack(slave.port(), 3, 1, 1), std::vector<uint16_t>{4});
    EXPECT_FALSE(writes->IsBusy()); // a mask write starts no busy state

    // Without the window's connection the commands are disabled.
    frame.Core().DisconnectByName("plc");
    // The action states are refreshed in OnIdle, so it is called by hand after the disconnect. The
    // second connection is still open; the window's own one decides.
    frame.OnIdle();
    for (int id : {CMainFrame::ID_FORCE_COILS, CMainFrame::ID_PRESET_REGS, CMainFrame::ID_MASK_WRITE})
        EXPECT_FALSE(frame.Action(id)->isEnabled()) << id;
}

// DANIEL/ENRON/OMNI over RTU: the document's start address picks the area.
TEST(WritesEndToEnd, DanielAreasWriteSixteenAndThirtyTwoBitWords)
{
    kvpeers::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.log();
    Kvsim sim({"--rtu", pty.slaveSide(), "--daniel", "--control", "127.0.0.1:0"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    constexpr int kCom = 9;
    TqSetComPort(kCom, pty.masterSide().c_str());
    MessageLog log;
    CMainFrame frame;
    frame.show();
    frame.Core().quickSettings.serial = kvpeers::serialParams();
    ConnectionSettings s = ConnectionSettings::QuickDefaults();
    s.name = "COMM9";
    s.address.clear();
    s.isTcp = 0;
    s.portNumber = kCom;
    s.mode = 3;
    s.timeout = 1000;
    ASSERT_NE(frame.Core().OpenConnection(s), nullptr);

    // One write and its expected traces. start is 1-based and the wire address is one less: 5000
    // goes out as 0x1387, 7001 as 0x1B58. In the function 16 rows, the bytes after the address are
    // a quantity of 1 and a byte count of 4, so one register carries 32 bits and hex 12345 arrives
    // whole as 74565.
    struct Area
    {
        uint16_t start;
        int format;
        const char* dlg;
        const char* typed;
        int function;
        std::vector<uint8_t> wire; // function, address, then what follows up to the CRC
        const char* get;           // kvsim's table afterwards: the command and its answer
        std::string held;
    };
    const Area areas[] = {
        {5000, F::Unsigned, "id107", "70000", 6, {0x06, 0x13, 0x87, 0x11, 0x70}, "get hr 5000", "ok 4464"},
        {5000, F::Hex, "id109", "12345", 6, {0x06, 0x13, 0x87, 0x23, 0x45}, "get hr 5000", "ok 9029"},
        {5001,
         F::Unsigned,
         "id140",
         "65536",
         16,
         {0x10, 0x13, 0x88, 0x00, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00},
         "get hr 5001",
         "ok 65536"},
        // (kvsim keeps 32-bit integers up to 5999; the 7000 bound is in the dispatch table test)
        {5990,
         F::Hex,
         "id141",
         "12345",
         16,
         {0x10, 0x17, 0x65, 0x00, 0x01, 0x04, 0x00, 0x01, 0x23, 0x45},
         "get hr 5990",
         "ok 74565"},
        {7001,
         F::Unsigned,
         "id127",
         "1.0",
         16,
         {0x10, 0x1B, 0x58, 0x00, 0x01, 0x04, 0x3F, 0x80, 0x00, 0x00},
         "get hr 7001",
         "ok 1"},
    };
    for (const Area& a : areas) {
        SCOPED_TRACE(a.start);
        CChildFrame* f = Window(frame, 3, a.start, 4, a.format);
        ASSERT_TRUE(kvui::WaitUntil([&] { return Polled(f); })) << f->ScanView()->StatusText().toStdString();
        // LastSent returns the most recent transmission, so a poll sent after the write would be
        // compared in its place. The slow scan rate and the wait keep the write last.
        f->Document()->Poll().SetScanRate(60000);
        emit f->Document()->updateViews(CKestrov64Doc::HintScanRate);
        ASSERT_TRUE(kvui::WaitUntil([&] { return !f->ScanView()->IsOutstanding(); }));
        const QString opened = DoubleClick(f, 0, [&](QDialog* d) {
            SetValue(d, QString::fromLatin1(a.typed));
            d->accept();
        });
        EXPECT_EQ(opened, QString::fromLatin1(a.dlg));
        ASSERT_TRUE(Completed(f));
        EXPECT_EQ(f->ScanView()->writeRequest.result, 0);
        EXPECT_EQ(f->ScanView()->writeRequest.function, a.function);
        // The request as it crossed the line: the transmitted bytes of the
        // last exchange, after the slave address and before the CRC.
        const CKestrov64Doc* doc = f->Document();
        const std::vector<uint8_t> sent = LastSent(doc);
        // Guards the iterator arithmetic below, which drops one byte in front and two at the end.
        ASSERT_GE(sent.size(), 3u);
        EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 1, sent.end() - 2), a.wire);
        EXPECT_EQ(sim.control(a.get), a.held);
        f->close();
        // The deferred deletion is forced here so that the closed window is gone before the next
        // area opens its own on the same line. f must not be used after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(log.messages.empty()) << log.Texts().join(QLatin1Char('|')).toStdString();
    TqSetComPort(kCom, "");
}
} // namespace
