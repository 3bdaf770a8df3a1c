// Force Coils and Preset Regs end to end against the pymodbus slave: the block
// dialog, the editor pre-filled from the poll, rows edited and scrolled, and
// the slave's table afterwards (read back on our own socket); the row checks
// and the pattern files' messages.
#include "writes/test_ui_writes_support.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "peers/TarquelLink.h"
#include "scan/ValueFormat.h"
#include "writes/PatternFile.h"
#include "writes/ui/CBlockEditor.h"
#include "writes/ui/CFPRegsDlg.h"
#include "writes/ui/CMultiDlg.h"
#include "writes/ui/CRegsDlg.h"
#include "writes/ui/CScanWrites.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {
using namespace kvwrites;
using kvpeers::PymodbusSlave;
namespace F = DisplayFormat;

// Controls are found by object name, and ControlName turns the numeric dialog id into that name.
QString Id(int id)
{
    return ControlName(id);
}

template <typename T>
T* Control(QDialog* d, int id)
{
    // findChild matches both the name and the type T and gives null when either differs. Callers
    // dereference the result at once, so the id must exist in the open dialog as that kind of
    // widget.
    return d->findChild<T*>(Id(id));
}

// Types text into a row edit and moves the focus on, as a user would.
// (The focus changes are sent as events: an offscreen dialog is not the
// active window, so setFocus alone would not deliver them.)
void Focus(QWidget* w, QEvent::Type type)
{
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    // postEvent would need one on the heap.
    QFocusEvent event(type, Qt::TabFocusReason);
    QApplication::sendEvent(w, &event);
}

// The row counts from the top visible row, not from the first point of the block. After scrolling
// to the end of a 128 point block, row 7 is point 128.
void TypeRow(QDialog* d, int row, const QString& text)
{
    auto* edit = Control<QLineEdit>(d, CBlockEditor::kFirstRowControl + row);
    Focus(edit, QEvent::FocusIn);
    edit->setText(text);
    Focus(edit, QEvent::FocusOut);
}

// Up to 128 registers or coils, in reads the slave takes.
std::vector<uint16_t> ReadMany(uint16_t port, int function, int count)
{
    std::vector<uint16_t> all;
    // 128 points become two reads, 100 from address 0 and then 28 from address 100. The same step
    // serves coils and registers, and the parts are joined in address order.
    for (int first = 0; first < count; first += 100) {
        const auto part =
            ReadBack(port, function, static_cast<uint16_t>(first), static_cast<uint16_t>(std::min(100, count - first)));
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Waits until the window's poll shows what the slave holds, and returns the
// editor's expected pre-filling for count points from 1: polled points
// 1..10, zeros beyond.
std::vector<uint16_t> Prefilled(CChildFrame* f, uint16_t port, int count)
{
    // The function comes from the window's own poll, so one helper serves the coil window and the
    // register window. The expected values come from the slave itself, which makes the test
    // independent of what it holds at the start.
    const int function = f->Document()->Poll().Request().function;
    const std::vector<uint16_t> held = ReadMany(port, function, 10);
    kvui::WaitUntil([&] {
        const auto& data = f->Document()->Poll().Request().data;
        // Only the ten polled points are compared, so the poll buffer may be longer than that. The
        // wait matters after an earlier write: an editor opened too soon would be pre-filled from
        // the old poll.
        return std::equal(held.begin(), held.end(), data.begin(), [&](uint16_t a, uint16_t b) { return a == b; });
    });
    // For count 8 eight polled values are copied. For 128 the ten polled values are followed by
    // 118 zeros, whatever the slave holds there.
    std::vector<uint16_t> expect(static_cast<size_t>(count), 0);
    for (int j = 0; j < std::min(count, 10); ++j)
        expect[static_cast<size_t>(j)] = held[static_cast<size_t>(j)];
    return expect;
}

void ScrollToEnd(QDialog* d)
{
    auto* bar = Control<QScrollBar>(d, CBlockEditor::kScrollBar);
    // The bar's value is the index of the point in the top row, so its maximum puts the last point
    // in the bottom row. With a disabled bar of a short block the call changes nothing.
    bar->setValue(bar->maximum());
}

// High register of a float in its 32-bit form: 1.5 is 0x3FC00000 and gives 0x3FC0, -2.5 is
// 0xC0200000 and gives 0xC020. Both have a low half of zero, which is why the tests expect a plain
// 0 in the other register. The bits are copied with memcpy because reading a float through an
// integer pointer is undefined.
uint16_t FloatHigh(float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    return static_cast<uint16_t>(bits >> 16);
}

// Each test gets a slave of its own and a main window already connected to it. A fatal failure in
// SetUp keeps the test body from running, so the tests can rely on the connection being there.
class BlockWrites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(slave.ok()) << slave.log();
        frame.show();
        ASSERT_NE(Open(frame, Tcp("plc", slave.port())), nullptr);
    }
    CChildFrame* PollingWindow(int function, int format)
    {
        // The ten points asked for here are the count that Run expects the block dialog to
        // propose. Waiting for the first poll gives the editor something to be pre-filled from.
        // The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        CChildFrame* f = Window(frame, function, 1, 10, format);
        EXPECT_TRUE(kvui::WaitUntil([&] { return Polled(f); }));
        return f;
    }
    // Runs the command with the block dialog set to count points from 1.
    QStringList Run(CChildFrame* f, bool coils, int count, const std::function<void(QDialog*)>& edit)
    {
        CScanWrites* w = CScanWrites::Of(f->ScanView());
        // The steps run in the order the dialogs open: the first answers the block dialog, the
        // second gets the editor that accepting it brings up. The returned list names the dialogs
        // that opened, so callers can check which editor was chosen.
        return DriveDialogs([&] { coils ? w->ForceCoils() : w->PresetRegs(); },
                            {[&](QDialog* d) {
                                 EXPECT_EQ(Control<QLineEdit>(d, CMultiDlg::kCount)->text(), QStringLiteral("10"));
                                 Control<QLineEdit>(d, CMultiDlg::kCount)->setText(QString::number(count));
                                 d->accept();
                             },
                             [&](QDialog* d) {
                                 edit(d);
                                 d->accept();
                             }});
    }

    // Members are destroyed in reverse order, so the main window goes first, while the message log
    // and the slave it talks to still exist. Keep the frame last.
    PymodbusSlave slave{PymodbusSlave::Kind::Tcp};
    MessageLog log;
    CMainFrame frame;
};

TEST_F(BlockWrites, CoilsRegistersAndFloatsOfOneEightAnd128Points)
{
    CChildFrame* coils = PollingWindow(1, F::Unsigned);
    CChildFrame* regs = PollingWindow(3, F::Unsigned);
    // One point makes the first and last row the same, eight fill the visible rows without
    // scrolling, and 128 need the scroll bar.
    for (int points : {1, 8, 128}) {
        int count = points;
        SCOPED_TRACE(count);
        // Coils: pre-filled from the poll (points 1..10), the first switched
        // off, the last switched on.
        std::vector<uint16_t> expect = Prefilled(coils, slave.port(), count);
        // The polled state is kept before the expectation is overwritten, because the editor has
        // to open with the old state.
        const bool firstOn = expect[0] != 0;
        expect[0] = 0;
        // The order matters for a single point, where front and back are the same element: the
        // final 1 wins. The clicks below run in the same order, off first and then on.
        expect.back() = 1;
        QStringList opened = Run(coils, true, count, [&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("15: FORCE MULTIPLE COILS"));
            EXPECT_EQ(Control<QLabel>(d, 1026)->text(), QStringLiteral("Address: 0001"));
            EXPECT_EQ(Control<QLabel>(d, 1005)->text(),
                      QStringLiteral("Length: %1").arg(count, 4, 10, QLatin1Char('0')));
            EXPECT_EQ(Control<QScrollBar>(d, CBlockEditor::kScrollBar)->isEnabled(), count > 8);
            EXPECT_EQ(Control<QRadioButton>(d, 1051)->isChecked(), firstOn);
            // The On buttons of the eight rows start at 1051 and the Off buttons at 1059, so this
            // switches row 0 off. For 8 or 128 points the later click goes to 1051 + 8 - 1 = 1058,
            // the On button of the bottom row.
            Control<QRadioButton>(d, 1059)->click();
            ScrollToEnd(d);
            Control<QRadioButton>(d, 1051 + std::min(count, 8) - 1)->click();
        });
        EXPECT_EQ(opened, (QStringList{"id106", "id110"}));
        // The dialogs close before the slave has answered, so the write must have finished before
        // the table is read back.
        ASSERT_TRUE(kvui::WaitUntil([&] { return !CScanWrites::Of(coils->ScanView())->IsBusy(); }));
        EXPECT_EQ(coils->ScanView()->writeRequest.function, 15);
        EXPECT_EQ(ReadMany(slave.port(), 1, count), expect);

        // 16-bit registers, unsigned mode. (Function 16 carries at most 123
        // registers: its byte count is one byte. 128 is refused below.)
        count = std::min(count, 123);
        expect = Prefilled(regs, slave.port(), count);
        // Unsigned values are shown as five digits with leading zeros, so a register holding 7
        // reads 00007. The text is built before expect[0] is replaced by the value to be typed.
        const QString firstText = QStringLiteral("%1").arg(expect[0], 5, 10, QLatin1Char('0'));
        expect[0] = 111;
        expect.back() = 65535;
        opened = Run(regs, false, count, [&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("16: PRESET MULTIPLE REGISTERS"));
            EXPECT_EQ(Control<QLineEdit>(d, 1051)->text(), firstText);
            TypeRow(d, 0, QStringLiteral("111"));
            ScrollToEnd(d);
            // With one register this types over the 111 in row 0, matching the expectation, where
            // 65535 also replaces 111.
            TypeRow(d, std::min(count, 8) - 1, QStringLiteral("65535"));
        });
        EXPECT_EQ(opened, (QStringList{"id106", "id125"}));
        ASSERT_TRUE(kvui::WaitUntil([&] { return !CScanWrites::Of(regs->ScanView())->IsBusy(); }));
        EXPECT_EQ(regs->ScanView()->writeRequest.function, 16);
        EXPECT_EQ(ReadMany(slave.port(), 3, count), expect);
    }
    // Floats, most significant register first: count / 2 values.
    regs->Document()->Display().SetFormat(F::FloatMsrf);
    for (int count : {1, 8, 123}) {
        SCOPED_TRACE(count);
        std::vector<uint16_t> expect = Prefilled(regs, slave.port(), count);
        // A value takes two registers: 8 registers give 4 values and 123 give 61 with one register
        // left over. A single register still gives one row, and then only the high half of 1.5 is
        // written.
        const int values = std::max(1, count / 2);
        expect[0] = FloatHigh(1.5f);
        if (count > 1) {
            // The last whole value; an odd last register keeps its value.
            expect[1] = 0;
            // For 123 registers the last value sits at indexes 120 and 121. Index 122 goes out as
            // pre-filled, which is 0 beyond the polled points and so replaces the 65535 left there
            // by the register pass above.
            expect[static_cast<size_t>(2 * values - 2)] = FloatHigh(-2.5f);
            expect[static_cast<size_t>(2 * values - 1)] = 0;
        }
        const QStringList opened = Run(regs, false, count, [&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("16:  PRESET MULTIPLE REGISTERS (Floating-Pt)"));
            EXPECT_EQ(Control<QLabel>(d, 1028)->text(),
                      QStringLiteral("Length: %1").arg(values, 4, 10, QLatin1Char('0')));
            TypeRow(d, 0, QStringLiteral("1.5"));
            if (count > 1) {
                ScrollToEnd(d);
                const int last = std::min(values, 8) - 1;
                // A row is labelled with the address of its value's first register. With 61 values
                // the last label is 1 + 2 * 60 = 121, shown as 0121: in the bottom row. With 4
                // values it is 0007: in row 3.
                EXPECT_EQ(Control<QLabel>(d, 1007 + last)->text(),
                          QStringLiteral("%1:").arg(1 + 2 * (values - 1), 4, 10, QLatin1Char('0')));
                TypeRow(d, last, QStringLiteral("-2.5"));
            }
        });
        EXPECT_EQ(opened, (QStringList{"id106", "id142"}));
        ASSERT_TRUE(kvui::WaitUntil([&] { return !CScanWrites::Of(regs->ScanView())->IsBusy(); }));
        // The request counts registers, not values, so an odd count goes out whole: 123, not 122.
        EXPECT_EQ(regs->ScanView()->writeRequest.quantity, count);
        EXPECT_EQ(ReadMany(slave.port(), 3, count), expect);
    }
    EXPECT_TRUE(log.messages.empty()) << log.Texts().join('|').toStdString();

    // More than 123 registers cannot go out as one function 16: the limit is
    // said when the count is entered, the dialog stays open with what was
    // typed, and nothing is written until a count that fits is given.
    const std::vector<uint16_t> before = ReadMany(slave.port(), 3, 128);
    CScanWrites* w = CScanWrites::Of(regs->ScanView());
    QStringList details;
    // The sink is shared by the whole program and this one refers to the local list, so the
    // previous sink is put back before the test ends.
    const auto previousDetails =
        DataExchange::SetDetailSink([&](const QString&, const QString& detail) { details << detail; });
    // 124 is the first count over the limit, and 128 is a full block in the older sense of the
    // loop above.
    for (int count : {124, 128}) {
        SCOPED_TRACE(count);
        log.messages.clear();
        details.clear();
        bool stayedOpen = false;
        bool focused = false;
        QString kept;
        const QStringList opened =
            DriveDialogs([&] { w->PresetRegs(); }, {[&](QDialog* d) {
                             auto* edit = Control<QLineEdit>(d, CMultiDlg::kCount);
                             Control<QLineEdit>(d, CMultiDlg::kAddress)->setText(QStringLiteral("1"));
                             edit->setText(QString::number(count));
                             d->accept();
                             // The dialog's state is stored in locals inside the step, because the
                             // checks run after it has closed. The reject at the end is needed to
                             // close it, since the refused accept left it open.
                             stayedOpen = d->isVisible();
                             // focusWidget tells which child has the dialog's focus even when the
                             // dialog is not the active window, so it also works offscreen.
                             focused = d->focusWidget() == edit;
                             kept = edit->text();
                             d->reject();
                         }});
        // Only the block dialog may have opened. A second name here would mean that the editor was
        // reached with a count that cannot be sent.
        EXPECT_EQ(opened, QStringList{"id106"});
        EXPECT_TRUE(stayedOpen);
        EXPECT_TRUE(focused);
        EXPECT_EQ(kept, QString::number(count));
        EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("Enter an integer between 1 and 123.")});
        EXPECT_EQ(details, QStringList{QStringLiteral("One function 16 request carries at most 123 registers.")});
        EXPECT_FALSE(w->IsBusy());
    }
    DataExchange::SetDetailSink(previousDetails);
    EXPECT_EQ(ReadMany(slave.port(), 3, 128), before);
    // A window polling more than fits proposes the most one request carries.
    regs->Document()->Poll().EditRequest().quantity = 125;
    QString proposed;
    // A read may ask for 125 registers but a function 16 write for 123, so the window's quantity
    // cannot be proposed unchanged.
    DriveDialogs([&] { w->PresetRegs(); }, {[&](QDialog* d) {
                     proposed = Control<QLineEdit>(d, CMultiDlg::kCount)->text();
                     d->reject();
                 }});
    EXPECT_EQ(proposed, QStringLiteral("123"));
}

TEST_F(BlockWrites, RowChecksKeepTheRowsAndPatternFilesSayWhatFailed)
{
    CChildFrame* regs = PollingWindow(3, F::Integer);
    kvpeers::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    QStringList files;
    // The chooser hands out the queued names one by one instead of opening a file dialog. A name
    // must be queued before each click on To File or From File, since takeFirst needs a list that
    // is not empty.
    const auto previous = CBlockEditor::SetFileChooser([&](QWidget*, bool) { return files.takeFirst(); });

    const QStringList opened = Run(regs, false, 20, [&](QDialog* d) {
        auto* row0 = Control<QLineEdit>(d, 1051);
        auto* bar = Control<QScrollBar>(d, CBlockEditor::kScrollBar);
        // 20 points with 8 visible rows leave 12 positions to scroll.
        EXPECT_EQ(bar->maximum(), 12);
        // Signed mode: -32768 refused with its text, the row keeps its value,
        // and the rows do not scroll.
        Focus(row0, QEvent::FocusIn);
        row0->setText(QStringLiteral("-32768"));
        // No focus-out is sent here: moving the bar has to check the row being typed in by itself,
        // and go back to 0 when the text is refused.
        bar->setValue(3);
        EXPECT_EQ(bar->value(), 0);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].caption, QStringLiteral("Invalid Character"));
        EXPECT_EQ(log.messages[0].text, QStringLiteral("Please Enter a Value between -32767 and 32767"));
        EXPECT_EQ(row0->text(), QStringLiteral("    1"));
        row0->setText(QStringLiteral("-32767"));
        bar->setValue(3);
        EXPECT_EQ(bar->value(), 3);
        // With the bar at 3 the top row is the fourth point, and its label follows.
        EXPECT_EQ(Control<QLabel>(d, 1007)->text(), QStringLiteral("0004:"));
        bar->setValue(0);
        // Scrolling away and back shows that the accepted text was stored with its point and not
        // just left in the edit.
        EXPECT_EQ(row0->text(), QStringLiteral("-32767"));

        // To File, then a 16-bit editor refuses a floating-point pattern.
        files << folder + "/a.pat";
        Control<QPushButton>(d, CRegsDlg::kToFile)->click();
        QFile saved(folder + "/a.pat");
        EXPECT_EQ(saved.size(), 133);
        PatternFile::Floats fl{};
        // The file is valid, but for the floating-point editor. The 16-bit editor has to refuse it
        // by its kind and leave the rows as they are.
        ASSERT_TRUE(PatternFile::Save(folder + "/f.pat", fl));
        log.messages.clear();
        files << folder + "/f.pat";
        Control<QPushButton>(d, CRegsDlg::kFromFile)->click();
        EXPECT_EQ(log.Texts(), QStringList{"File Read Error\n\n" + folder + "/f.pat"});
        EXPECT_EQ(row0->text(), QStringLiteral("-32767"));
        // A file that cannot be created is reported with the path.
        log.messages.clear();
        // The folder gone does not exist, so the file cannot be created. Only the start of the
        // message is compared, because the reason after the path is not fixed here.
        files << folder + "/gone/b.pat";
        Control<QPushButton>(d, CRegsDlg::kToFile)->click();
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_TRUE(log.messages[0].text.startsWith("File Creation Error\n\n" + folder + "/gone/b.pat: "))
            << log.messages[0].text.toStdString();
        // A truncated pattern: the archive error, the values read so far shown.
        QFile cut(folder + "/cut.pat");
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        QFile whole(folder + "/a.pat");
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QByteArray bytes = whole.readAll();
        bytes[13] = 5; // first value 5
        bytes[14] = 0;
        // The first value takes bytes 13 and 14, low byte first, so 15 bytes end right after it.
        // Changing it from -32767 to 5 proves that the value shown afterwards came from the cut
        // file.
        cut.write(bytes.left(15));
        // Closing flushes the bytes to disk before the editor reads the file.
        cut.close();
        log.messages.clear();
        files << folder + "/cut.pat";
        Control<QPushButton>(d, CRegsDlg::kFromFile)->click();
        EXPECT_EQ(log.Texts(), QStringList{"Unexpected end of file.\n\n" + folder + "/cut.pat"});
        EXPECT_EQ(row0->text(), QStringLiteral("    5"));
        // Loading the full pattern back.
        files << folder + "/a.pat";
        // This load also decides what is written when the dialog is accepted: the first register
        // must end up as -32767, not the 5 from the cut file.
        Control<QPushButton>(d, CRegsDlg::kFromFile)->click();
        EXPECT_EQ(row0->text(), QStringLiteral("-32767"));
        log.messages.clear();
    });
    EXPECT_EQ(opened, (QStringList{"id106", "id125"}));
    ASSERT_TRUE(kvui::WaitUntil([&] { return !CScanWrites::Of(regs->ScanView())->IsBusy(); }));
    // -32767 as a 16-bit two's complement value is 0x8001.
    EXPECT_EQ(ReadBack(slave.port(), 3, 0, 1), std::vector<uint16_t>{0x8001});
    // The replaced chooser refers to the local list of names, so it must not outlive this test.
    CBlockEditor::SetFileChooser(previous);
}
// DANIEL/ENRON/OMNI over RTU with kvsim: 5000 and above, the 16-bit editor
// over 32-bit points; 7000 and above, one float per point.
TEST(BlockWritesDaniel, PresetRegsWritesThirtyTwoBitPoints)
{
    kvpeers::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.log();
    kvpeers::Kvsim sim({"--rtu", pty.slaveSide(), "--daniel", "--control", "127.0.0.1:0"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    constexpr int kCom = 9;
    // The simulator uses one end of the pseudo terminal pair and the program the other, reached as
    // COM port 9. The mapping is global and is cleared at the end of the test.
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
    ASSERT_EQ(sim.control("set hr 5001 70000 3"), "ok");

    struct Case
    {
        uint16_t start;
        const char* editor;
        const char* firstRow; // as pre-filled
        const char* typed;
        // The bytes are the PDU: function, wire address, number of points, byte count, then four
        // bytes per point. Wire addresses are one below the point number, so 5001 goes out as
        // 0x1388, which is 5000.
        std::vector<uint8_t> wire; // function .. data, as sent
        const char* get;
        const char* held;
    };
    // 70000 is 0x11170, and its low half 0x1170 is 4464. Typing 65535 sends 00 00 FF FF, and the
    // untouched second point goes out as 3. Two points count as 2 in the request although they
    // carry 8 bytes.
    const Case cases[] = {
        // 70000 polled: the editor shows its low 16 bits; zeros go above.
        {5001,
         "id125",
         "04464",
         "65535",
         {0x10, 0x13, 0x88, 0x00, 0x02, 0x08, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x03},
         "get hr 5001 2",
         "ok 65535 3"},
        {7001,
         "id142",
         "0.00",
         "1.5",
         {0x10, 0x1B, 0x58, 0x00, 0x02, 0x08, 0x3F, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         "get hr 7001",
         "ok 1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        CChildFrame* f = Window(frame, 3, c.start, 2, F::Unsigned);
        ASSERT_TRUE(kvui::WaitUntil([&] { return Polled(f); })) << f->ScanView()->StatusText().toStdString();
        // A slow scan keeps new polls out of the way, so that the last frame sent is the write.
        // The hint passes the new rate to the views, and the wait below lets a poll already on its
        // way finish.
        f->Document()->Poll().SetScanRate(60000);
        emit f->Document()->updateViews(CKestrov64Doc::HintScanRate);
        ASSERT_TRUE(kvui::WaitUntil([&] { return !f->ScanView()->IsOutstanding(); }));
        CScanWrites* w = CScanWrites::Of(f->ScanView());
        const QStringList opened =
            DriveDialogs([&] { w->PresetRegs(); }, {[](QDialog* d) { d->accept(); },
                                                    [&](QDialog* d) {
                                                        EXPECT_EQ(Control<QLineEdit>(d, 1051)->text(),
                                                                  QString::fromLatin1(c.firstRow));
                                                        TypeRow(d, 0, QString::fromLatin1(c.typed));
                                                        d->accept();
                                                    }});
        EXPECT_EQ(opened, (QStringList{"id106", QString::fromLatin1(c.editor)}));
        ASSERT_TRUE(kvui::WaitUntil([&] { return !w->IsBusy(); }));
        EXPECT_EQ(f->ScanView()->writeRequest.result, 0);
        const std::vector<uint8_t> sent = LastSent(f->Document());
        ASSERT_GE(sent.size(), 3u);
        // An RTU frame has the unit address in front and two CRC bytes behind. Both are cut off to
        // compare the PDU, which is why at least three bytes are required above.
        EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 1, sent.end() - 2), c.wire);
        EXPECT_EQ(sim.control(c.get), c.held);
        f->close();
        // A deferred deletion would otherwise wait for the event loop. Running it now removes the
        // closed window before the next case opens its own, and f must not be used after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(log.messages.empty()) << log.Texts().join('|').toStdString();

    // 32-bit points halve what one request carries; below 5000 the 16-bit limit holds.
    CChildFrame* f = Window(frame, 3, 5001, 2, F::Unsigned);
    CScanWrites* w = CScanWrites::Of(f->ScanView());
    // 123 registers hold 61 whole 32-bit points, so 62 is the first count refused. The same window
    // serves all three cases: the address typed in the dialog sets the limit, not the window's
    // start.
    for (const auto& [address, count, refusal] : {std::tuple{"5001", "62", "Enter an integer between 1 and 61."},
                                                  std::tuple{"7001", "62", "Enter an integer between 1 and 61."},
                                                  std::tuple{"101", "124", "Enter an integer between 1 and 123."}}) {
        SCOPED_TRACE(address);
        log.messages.clear();
        bool stayedOpen = false;
        DriveDialogs([&] { w->PresetRegs(); }, {[&](QDialog* d) {
                         Control<QLineEdit>(d, CMultiDlg::kAddress)->setText(QString::fromLatin1(address));
                         Control<QLineEdit>(d, CMultiDlg::kCount)->setText(QString::fromLatin1(count));
                         d->accept();
                         stayedOpen = d->isVisible();
                         d->reject();
                     }});
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(log.Texts(), QStringList{QString::fromLatin1(refusal)});
    }
    TqSetComPort(kCom, "");
}
} // namespace
