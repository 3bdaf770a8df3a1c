/*
 * Checks the two ways of editing what a scan document polls: the CArrayDlg dialog and the
 * CPointView pane. The dialog works on a copy, an ArrayDlgValues that goes in through the
 * constructor, comes out of Values() after accept() and reaches the document only through
 * ApplyToDocument. The pane is tied to the document and writes every valid edit into its poll
 * request at once. Both announce changes through the document's updateViews signal, whose hint
 * numbers the tests count and compare. The two also differ in their limits: the dialog refuses
 * some values with a message, while the pane takes a wider range and silently reverts the rest.
 */
#include "link/test_ui_support.h"

#include "scan/CAppCore.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CArrayDlg.h"
#include "scan/ui/CPointView.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
using A = CArrayDlg;
using P = CPointView;

// The selected connection is the second in the list, so a dialog that merely showed the first
// entry would be noticed.
ArrayDlgValues Definition(int32_t scanRate)
{
    ArrayDlgValues v;
    v.connections = {"192.168.1.5", "COMM1"};
    v.connectionName = "COMM1";
    v.scanRate = scanRate;
    v.node = 17;
    v.function = 3;
    v.address = 40;
    v.quantity = 10;
    return v;
}

// UiApp() comes before any dialog because Qt widgets need an application object. The log gathers
// the message boxes as "caption|text", so none of them waits for a user.
class ArrayDlgTest : public ::testing::Test
{
protected:
    void SetUp() override { UiApp(); }
    MessageLog log;
};

struct RateCase
{
    int32_t preset;
    bool seconds;
    const char* shown;
    int32_t afterOk;
};

TEST_F(ArrayDlgTest, ScanRateOpensInMillisecondsUpTo5Seconds)
{
    // Up to 5000 the rate is shown in milliseconds, above that in whole seconds, rounded down. So
    // 5500 opens as 5 seconds, and OK without an edit stores 5 * 1000 = 5000: opening and
    // accepting can change a rate that is not a multiple of 1000.
    const RateCase cases[] = {
        {5, false, "5", 5},      {5000, false, "5000", 5000}, {5001, true, "5", 5000},
        {5500, true, "5", 5000}, {6000, true, "6", 6000},     {10000000, true, "10000", 10000000},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.preset);
        CArrayDlg d(Definition(c.preset));
        EXPECT_EQ(Control<QRadioButton>(d, A::kSeconds)->isChecked(), c.seconds);
        EXPECT_EQ(Control<QRadioButton>(d, A::kMilliseconds)->isChecked(), !c.seconds);
        EXPECT_EQ(Control<QLineEdit>(d, A::kScanRate)->text(), c.shown);
        d.accept();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.Values().scanRate, c.afterOk);
    }
}

TEST_F(ArrayDlgTest, PresetsTheDefinition)
{
    CArrayDlg d(Definition(1000));
    EXPECT_EQ(Control<QComboBox>(d, A::kConnection)->currentText(), "COMM1");
    EXPECT_EQ(Control<QComboBox>(d, A::kPointType)->currentText(), "03 HOLDING REGISTER");
    EXPECT_EQ(Control<QLineEdit>(d, A::kSlave)->text(), "17");
    EXPECT_EQ(Control<QLineEdit>(d, A::kAddress)->text(), "40");
    EXPECT_EQ(Control<QLineEdit>(d, A::kLength)->text(), "10");

    ArrayDlgValues unknown = Definition(1000);
    unknown.connectionName = "gone";
    // A name that is not in the list selects nothing, and accepting then yields an empty name
    // rather than the old one or the first entry.
    CArrayDlg none(unknown);
    EXPECT_EQ(Control<QComboBox>(none, A::kConnection)->currentIndex(), -1);
    none.accept();
    EXPECT_EQ(none.Values().connectionName, QByteArray());
}

struct FieldCase
{
    int id;
    bool seconds;
    const char* text;
    const char* message; // nullptr: accepted
};

TEST_F(ArrayDlgTest, ValidationOnOk)
{
    // The rate's limits of 5 to 10000 apply to the number as typed, in whichever unit is selected.
    // Hence 20 with seconds passes and means 20000 ms, while 20000 typed as milliseconds is
    // refused. Text that is no number gets its own message without a range.
    const FieldCase cases[] = {
        {A::kScanRate, true, "20", nullptr},
        {A::kScanRate, false, "20000", "Enter an integer between 5 and 10000."},
        {A::kScanRate, false, "4", "Enter an integer between 5 and 10000."},
        {A::kScanRate, false, "1s", "Enter an integer."},
        {A::kSlave, false, "247", nullptr},
        {A::kSlave, false, "248", "Enter an integer between 1 and 247."},
        {A::kSlave, false, "0", "Enter an integer between 1 and 247."},
        {A::kAddress, false, "65535", nullptr},
        {A::kAddress, false, "65536", "Enter an integer between 1 and 65535."},
        {A::kLength, false, "128", nullptr},
        {A::kLength, false, "129", "Enter an integer between 1 and 128."},
        {A::kLength, false, "2000", "Enter an integer between 1 and 128."},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.text);
        CArrayDlg d(Definition(1000));
        // The dialog is really shown, since the visibility check and the focus check further down
        // depend on it.
        d.show();
        // One log serves all cases, so messages of an earlier case must go before the comparison
        // with exactly one entry.
        log.entries.clear();
        if (c.seconds)
            ClickIndicator(Control<QRadioButton>(d, A::kSeconds));
        SetText(d, c.id, QString::fromLatin1(c.text));
        QTest::mouseClick(Control<QPushButton>(d, 1), Qt::LeftButton);
        if (!c.message) {
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_TRUE(log.entries.isEmpty());
            continue;
        }
        // A refused value keeps the dialog open and puts the focus on the field at fault, so the
        // user can correct it straight away.
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(log.entries, QStringList{QStringLiteral("Kestrov64|") + QString::fromLatin1(c.message)});
        EXPECT_EQ(d.focusWidget(), Control<QWidget>(d, c.id));
    }
}

TEST_F(ArrayDlgTest, TwentySecondsBecome20000Ms)
{
    CArrayDlg d(Definition(1000));
    d.show();
    ClickIndicator(Control<QRadioButton>(d, A::kSeconds));
    SetText(d, A::kScanRate, QStringLiteral("20"));
    // The point types are listed in the order of their function codes starting at 1, so index 3
    // becomes function 4.
    Control<QComboBox>(d, A::kPointType)->setCurrentIndex(3);
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Values().scanRate, 20000);
    EXPECT_EQ(d.Values().function, 4);
}

TEST_F(ArrayDlgTest, FormEditsOnlyConnectionAndRate)
{
    ArrayDlgValues v = Definition(1000);
    v.isForm = true;
    CArrayDlg d(v);
    // For a form the dialog locks everything that decides which points are read; where and how
    // often to poll remains editable.
    for (int id : {int(A::kSlave), int(A::kPointType), int(A::kAddress), int(A::kLength)})
        EXPECT_FALSE(Control<QWidget>(d, id)->isEnabled()) << id;
    for (int id : {int(A::kConnection), int(A::kScanRate), int(A::kSeconds), int(A::kMilliseconds)})
        EXPECT_TRUE(Control<QWidget>(d, id)->isEnabled()) << id;
}

TEST_F(ArrayDlgTest, DisplayFormatByItsName)
{
    ArrayDlgValues v = Definition(1000);
    v.displayFormat = DisplayFormat::FloatLsrf;
    CArrayDlg d(v);
    auto* format = Control<QComboBox>(d, A::kDisplayFormat);
    // The position in the list is the format code itself, so the order of the entries must match
    // the DisplayFormat values. Checking names against codes, here and below, catches an entry
    // inserted in the wrong place.
    ASSERT_EQ(format->count(), DisplayFormat::AllCount);
    EXPECT_EQ(format->currentText(), QStringLiteral("Float (CDAB, word swap)"));
    EXPECT_EQ(format->itemText(DisplayFormat::Count), QStringLiteral("Float (BADC, byte swap)"));
    format->setCurrentIndex(format->findText(QStringLiteral("64-bit Unsigned (HGFEDCBA, little-endian)")));
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Values().displayFormat, DisplayFormat::UInt64Dcba);

    // A code no format has (a newer program's file) is kept when nothing is chosen.
    v.displayFormat = 77;
    CArrayDlg unknown(v);
    // Code 77 has no entry, so the index is -1. Accepting must not store that -1 as the format;
    // the code that came in goes out again.
    EXPECT_EQ(Control<QComboBox>(unknown, A::kDisplayFormat)->currentIndex(), -1);
    unknown.accept();
    EXPECT_EQ(unknown.Values().displayFormat, 77);

    v.isForm = true;
    CArrayDlg form(v);
    EXPECT_FALSE(Control<QWidget>(form, A::kDisplayFormat)->isEnabled());
}

class DocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UiApp();
        app = std::make_unique<CAppCore>();
        doc = std::make_unique<CKestrov64Doc>(*app);
        doc->InitNew(QStringLiteral("Kestrov1"));
    }
    // The document was built on a reference to the application core and has to be destroyed before
    // it.
    void TearDown() override
    {
        doc.reset();
        app.reset();
    }
    // Delivers the focus loss directly, so the result does not depend on which window the system
    // considers active. sendEvent returns after the field has handled the event, so its text can
    // be checked right away.
    static void LeaveField(QWidget* edit)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    }

    MessageLog log;
    std::unique_ptr<CAppCore> app;
    std::unique_ptr<CKestrov64Doc> doc;
};

TEST_F(DocTest, DialogOkStoresTheDefinitionAndResetsTheReply)
{
    // Plants an old successful reply, result 0 with a value in data[5], so that the checks below
    // can tell whether applying a definition discards it.
    doc->Poll().EditRequest().result = 0;
    doc->Poll().EditRequest().data[5] = 77;
    doc->Poll().EditRequest().address = 0;
    QSignalSpy hints(doc.get(), &CKestrov64Doc::updateViews);
    ArrayDlgValues v = CArrayDlg::FromDocument(*doc, {"PLC"});
    // The request holds address 65536 as 0, and the dialog's values carry the full number.
    EXPECT_EQ(v.address, 65536);
    v.connectionName = "PLC";
    v.node = 9;
    v.function = 4;
    v.address = 100;
    v.quantity = 128;
    v.scanRate = 20000;
    CArrayDlg::ApplyToDocument(v, *doc);
    EXPECT_EQ(doc->ConnectionName(), "PLC");
    EXPECT_EQ(doc->title, "Kestrov1 (PLC)");
    EXPECT_EQ(doc->Poll().Request().node, 9);
    EXPECT_EQ(doc->Poll().Request().function, 4);
    EXPECT_EQ(doc->Poll().Request().address, 100);
    EXPECT_EQ(doc->Poll().Request().quantity, 128);
    // Result 270 replaces the success and the data is zeroed, so values read under the old
    // definition cannot be shown under the new addresses.
    EXPECT_EQ(doc->Poll().Request().result, 270);
    EXPECT_EQ(doc->Poll().Request().data[5], 0);
    EXPECT_EQ(doc->Poll().ScanRate(), 20000);
    ASSERT_EQ(hints.size(), 2);
    EXPECT_EQ(hints[0][0].toInt(), 100);
    EXPECT_EQ(hints[1][0].toInt(), 105);

    // A new format redraws the views with hint 108.
    v.displayFormat = DisplayFormat::TextSwapped;
    CArrayDlg::ApplyToDocument(v, *doc);
    EXPECT_EQ(doc->Display().Format(), DisplayFormat::TextSwapped);
    // The second call adds three hints to the earlier two, with 108 as the last of them at index
    // 4.
    ASSERT_EQ(hints.size(), 5);
    EXPECT_EQ(hints[4][0].toInt(), 108);
}

TEST_F(DocTest, PaneAcceptsWhatTheDialogRefuses)
{
    CPointView pane(*doc);
    QSignalSpy hints(doc.get(), &CKestrov64Doc::updateViews);
    QSignalSpy modified(&pane, &CPointView::documentModified);
    EXPECT_EQ(Control<QLineEdit>(pane, P::kSlave)->text(), "  1");
    EXPECT_EQ(Control<QLineEdit>(pane, P::kAddress)->text(), "0001");
    EXPECT_EQ(Control<QLineEdit>(pane, P::kLength)->text(), "100");
    EXPECT_EQ(Control<QComboBox>(pane, P::kPointType)->currentText(), "01: COIL STATUS");

    // Every keystroke that leaves a valid number takes effect: 2, 25, 255.
    SetText(pane, P::kSlave, QStringLiteral("255"));
    EXPECT_EQ(doc->Poll().Request().node, 255);
    EXPECT_EQ(hints.size(), 3);
    // A pasted value arrives as one change: 2000.
    Control<QLineEdit>(pane, P::kLength)->setText(QStringLiteral("2000"));
    EXPECT_EQ(doc->Poll().Request().quantity, 2000);
    ASSERT_EQ(hints.size(), 4);
    // Each field has its own hint: 101 for the slave and 103 for the length.
    EXPECT_EQ(hints[0][0].toInt(), 101);
    EXPECT_EQ(hints[3][0].toInt(), 103);
    EXPECT_EQ(modified.size(), 4);
    EXPECT_EQ(doc->Poll().Request().result, 270); // the pane keeps the reply
}

// The pane keeps accepting lengths up to 2000, but one read of registers can
// ask for at most 125 (coils and inputs 2000): beyond that the slave refuses
// the poll, and the pane says why before it happens.
TEST(PaneTextTest, ReadLimitNote)
{
    struct Case
    {
        int function;
        int quantity;
        const char* note;
    };
    // The pairs sit on both sides of each limit: 125 and 126 for registers, 2000 and 2001 for
    // coils. A length of 128, the most the dialog allows, is already too long for a register read.
    // Function 5 is none of the four reads, so no length brings up a note.
    const Case cases[] = {
        {3, 125, ""},
        {3, 126, "Length too long: function 03 reads at most 125 registers"},
        {4, 128, "Length too long: function 04 reads at most 125 registers"},
        {4, 2000, "Length too long: function 04 reads at most 125 registers"},
        {1, 2000, ""},
        {2, 2000, ""},
        {1, 2001, "Length too long: function 01 reads at most 2000 points"},
        {5, 3000, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPointView::LimitNote(c.function, c.quantity), QString::fromLatin1(c.note))
            << c.function << " " << c.quantity;
}

TEST_F(DocTest, PaneShowsTheReadLimitWhileTheLengthIsBeyondIt)
{
    CPointView pane(*doc);
    pane.resize(pane.sizeHint());
    pane.show();
    // Counts reddish pixels in the rendered pane, so it proves that the note is painted and not
    // just that its text is set. The colour bounds are loose because smoothed letter edges mix
    // with the background. The rectangle is clipped to the image, as pixelColor must not be asked
    // for a point outside it.
    const auto noteInk = [&] {
        // Pixels of the note's dark red inside its line.
        const QImage image = pane.grab().toImage();
        int count = 0;
        const QRect r = pane.NoteRect().intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 100 && c.green() < 80 && c.blue() < 80;
            }
        return count;
    };
    EXPECT_TRUE(pane.rect().contains(pane.NoteRect())) << "the note line is inside the pane";
    Control<QComboBox>(pane, P::kPointType)->setCurrentIndex(2);
    SetText(pane, P::kLength, QStringLiteral("126"));
    EXPECT_EQ(doc->Poll().Request().quantity, 126); // still accepted
    EXPECT_EQ(pane.LimitNote(), QStringLiteral("Length too long: function 03 reads at most 125 registers"));
    EXPECT_GT(noteInk(), 20);
    // Changing the type alone is enough to drop the note; the length stays at 126.
    Control<QComboBox>(pane, P::kPointType)->setCurrentIndex(0); // coils: 126 is fine
    EXPECT_TRUE(pane.LimitNote().isEmpty());
    EXPECT_EQ(noteInk(), 0);
    Control<QComboBox>(pane, P::kPointType)->setCurrentIndex(3);
    EXPECT_GT(noteInk(), 20);
    // 125 is the largest length function 4 may read, so the note disappears exactly at the limit.
    Control<QLineEdit>(pane, P::kLength)->setText(QStringLiteral("125"));
    EXPECT_EQ(noteInk(), 0);

    // The definition dialog accepts up to 128: the pane then says so too.
    ArrayDlgValues v = CArrayDlg::FromDocument(*doc, {});
    v.function = 4;
    v.quantity = 128;
    // Nothing is typed in the pane here: the change reaches it through the document's hints, and
    // the note has to follow that route too.
    CArrayDlg::ApplyToDocument(v, *doc);
    EXPECT_EQ(pane.LimitNote(), QStringLiteral("Length too long: function 04 reads at most 125 registers"));
    EXPECT_GT(noteInk(), 20);
}

TEST_F(DocTest, PaneRevertsInvalidEntriesOnLeaving)
{
    CPointView pane(*doc);
    QSignalSpy hints(doc.get(), &CKestrov64Doc::updateViews);
    // The entries are below the range, above 2000, empty, not a number and negative. None of them
    // reaches the document, whose length stays 100, and the bad text remains in the field until
    // the focus leaves it.
    for (const char* text : {"0", "3000", "", "x", "-5"}) {
        Control<QLineEdit>(pane, P::kLength)->setText(QString::fromLatin1(text));
        EXPECT_EQ(doc->Poll().Request().quantity, 100) << text;
        LeaveField(Control<QLineEdit>(pane, P::kLength));
        EXPECT_EQ(Control<QLineEdit>(pane, P::kLength)->text(), "100") << text;
    }
    // 255 is the last slave number the pane takes, so 256 is reverted to the document's 1, padded
    // to three places.
    Control<QLineEdit>(pane, P::kSlave)->setText(QStringLiteral("256"));
    LeaveField(Control<QLineEdit>(pane, P::kSlave));
    EXPECT_EQ(Control<QLineEdit>(pane, P::kSlave)->text(), "  1");
    // Putting the old text back changes the field's text again, but this must not count as an
    // edit: no hint is sent, and no message appears either.
    EXPECT_EQ(hints.size(), 0);
    EXPECT_TRUE(log.entries.isEmpty());
}

TEST_F(DocTest, PaneHexAddresses)
{
    doc->Display().SetHexAddresses(1);
    CPointView pane(*doc);
    auto* edit = Control<QLineEdit>(pane, P::kAddress);
    // Both spellings mean 1 * 16 + 10 = 26, with or without the prefix and in either case. The
    // address is set back to 1 before each, so the second spelling has to take effect by itself.
    for (const char* typed : {"0x1A", "1a"}) {
        doc->Poll().EditRequest().address = 1;
        SetText(pane, P::kAddress, QString::fromLatin1(typed));
        EXPECT_EQ(doc->Poll().Request().address, 26) << typed;
        LeaveField(edit);
        EXPECT_EQ(edit->text(), "001a") << typed;
    }
    // Hexadecimal 10000 is 65536, the highest address, which the request holds as 0 and the field
    // shows as 10000 again.
    SetText(pane, P::kAddress, QStringLiteral("10000")); // 65536
    EXPECT_EQ(doc->Poll().Request().address, 0);
    LeaveField(edit);
    EXPECT_EQ(edit->text(), "10000");
    edit->setText(QStringLiteral("10001")); // beyond 65536
    // 10001 is 65537 and is refused. Merely cutting it to 16 bits would have stored 1, so the
    // unchanged 0 shows that the range is checked first.
    EXPECT_EQ(doc->Poll().Request().address, 0);
}

TEST(PaneTextTest, AddressTexts)
{
    EXPECT_EQ(CPointView::AddressText(1, false), "0001");
    EXPECT_EQ(CPointView::AddressText(40001, false), "40001");
    // Address 0 is written as the 65536 it stands for, in decimal here and as 10000 in hexadecimal
    // below. Smaller numbers are padded to four digits, so 255 becomes 00ff.
    EXPECT_EQ(CPointView::AddressText(0, false), "65536");
    EXPECT_EQ(CPointView::AddressText(255, true), "00ff");
    EXPECT_EQ(CPointView::AddressText(0, true), "10000");
    EXPECT_EQ(CPointView::SlaveText(7), "  7");
}

TEST_F(DocTest, PanePointTypeResetAndReload)
{
    CPointView pane(*doc);
    QSignalSpy hints(doc.get(), &CKestrov64Doc::updateViews);
    Control<QComboBox>(pane, P::kPointType)->setCurrentIndex(2);
    EXPECT_EQ(doc->Poll().Request().function, 3);
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints[0][0].toInt(), 104);

    doc->Poll().SetPollCount(5);
    doc->Poll().SetResponseCount(4);
    // Reset clears both counters in the document and sends hint 112, so other views can refresh
    // their numbers.
    QTest::mouseClick(Control<QPushButton>(pane, P::kReset), Qt::LeftButton);
    EXPECT_EQ(doc->Poll().PollCount(), 0);
    EXPECT_EQ(doc->Poll().ResponseCount(), 0);
    EXPECT_EQ(hints.last()[0].toInt(), 112);

    // Writing to the request directly sends no signal, so the definition hint is emitted by hand
    // to make the pane reload its fields. Function 4 then selects index 3.
    doc->Poll().EditRequest().node = 42;
    doc->Poll().EditRequest().quantity = 7;
    doc->Poll().EditRequest().function = 4;
    emit doc->updateViews(CKestrov64Doc::HintDefinition);
    EXPECT_EQ(Control<QLineEdit>(pane, P::kSlave)->text(), " 42");
    EXPECT_EQ(Control<QLineEdit>(pane, P::kLength)->text(), "7");
    EXPECT_EQ(Control<QComboBox>(pane, P::kPointType)->currentIndex(), 3);
}

TEST_F(DocTest, PaneGeometryInFixedFontCells)
{
    CPointView pane(*doc);
    const QFontMetrics m(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const int w = m.averageCharWidth();
    const int h = m.height();
    EXPECT_EQ(Control<QWidget>(pane, P::kSlave)->geometry(), QRect(34 * w, 1, 4 * w, h * 3 / 2));
    EXPECT_EQ(Control<QWidget>(pane, P::kAddress)->geometry(), QRect(10 * w, h, 8 * w, h * 3 / 2));
    // All positions are multiples of the fixed font's cell, with whole-number division. The
    // button's height is the difference to 5 * h, so its lower edge lies exactly there even when h
    // is odd: for h = 17 it starts at 59 and is 26 high, ending at 85.
    EXPECT_EQ(Control<QWidget>(pane, P::kReset)->geometry(), QRect(60 * w, h * 7 / 2, 10 * w, 5 * h - h * 7 / 2));
    // The area covers 30 by 2 cells plus a margin of 2 pixels on each side, which is why the
    // origin moves by 2 and the size grows by 4.
    EXPECT_EQ(pane.CounterRect(), QRect(47 * w - 2, h - 2, 30 * w + 4, 2 * h + 4));
}
} // namespace
