// The item property dialogs as a person uses them, through the form view's
// entry point: each dialog preset from its item, the controls that act at
// once (and so stay after "&Delete"), the OK rules, refused entries with
// their messages, the choosers, the enumeration list, the hot text's
// "Write Data" through the block editors, and bitmap paths that cannot load.
#include "forms/PropertyDialogDriver.h"
#include "shell/test_ui_env.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "forms/CMMI_BarItem.h"
#include "forms/CMMI_BmpItem.h"
#include "forms/CMMI_DialItem.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_EllipseItem.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_RectItem.h"
#include "forms/CMMI_RegisterBitItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/CMMI_TrendItem.h"
#include "forms/CMMI_TxtItem.h"
#include "forms/ui/CBarPropDlg.h"
#include "forms/ui/CBmpPropDlg.h"
#include "forms/ui/CDialPropDlg.h"
#include "forms/ui/CDiscretePropDlg.h"
#include "forms/ui/CHotTextPropDlg.h"
#include "forms/ui/CPenPropDlg.h"
#include "forms/ui/CRectPropDlg.h"
#include "forms/ui/CScalingDlg.h"
#include "forms/ui/CTextEnumPropDlg.h"
#include "forms/ui/CTrendPropDlg.h"
#include "forms/ui/ItemChoosers.h"
#include "forms/ui/ItemProperties.h"
#include "shell/ui/FormWriteEditors.h"
#include "writes/ui/CBlockEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// Shared by the items and by the comparison item of the discrete test, so fitted widths can be
// compared with equality: both sides measure with the same font.
const LogFont kFont = LogFont::DisplayDefault();

// Replaces the message box and the three choosers, which would otherwise wait for a person, with
// members of the fixture. A test sets the answers first, then scripts the dialog with OnModal,
// then calls Edit, which comes back once the dialog has closed; the checks on the item follow
// that. OnModal has to come before the call that opens its dialog, since nothing after that call
// runs while the dialog is up.
class ItemPropertiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink and the choosers are process-wide and each setter hands back the one it
        // replaced, kept here for TearDown. The refusal texts collect in messages in the order
        // they appear, so a test can check both their wording and their number.
        previousSink =
            DataExchange::SetMessageSink([this](QWidget*, const QString&, const QString& text) { messages << text; });
        // The lambda reads nextColor when the chooser is called, not now, so a test may set the
        // answer at any time before the click. The font and bitmap choosers work the same way.
        previousColor = ItemChoosers::SetColorChooser([this](QWidget*, ColorRef) { return nextColor; });
        previousFont = ItemChoosers::SetFontChooser([this](QWidget*, const LogFont&) { return nextFont; });
        previousBitmap = ItemChoosers::SetBitmapChooser([this](QWidget*, const QByteArray&) { return nextBitmap; });
        context.connectionNames = {"Line A", "Line B"};
        InstallFormWriteEditors();
    }
    void TearDown() override
    {
        // The installed lambdas capture this, so they must be gone before the fixture is
        // destroyed; a later test would otherwise call into a dead object.
        DataExchange::SetMessageSink(previousSink);
        ItemChoosers::SetColorChooser(previousColor);
        ItemChoosers::SetFontChooser(previousFont);
        ItemChoosers::SetBitmapChooser(previousBitmap);
    }

    // Runs the dialog that belongs to the item's kind, without a parent window. The item is passed
    // by reference and changed in place, both by controls that act at once and by OK. The outcome
    // tells how the dialog was left and carries the "draw first" choice, which is not read from
    // the item.
    PropertiesOutcome Edit(CMMI_Item& item) { return EditItemProperties(nullptr, item, context); }

    ItemPropertiesContext context;
    QStringList messages;
    // Left empty, the chooser answers with no colour at all, so a test that clicks a colour button
    // has to set this first. The same holds for the font and the bitmap below.
    std::optional<ColorRef> nextColor;
    std::optional<LogFont> nextFont;
    std::optional<QByteArray> nextBitmap;
    DataExchange::MessageSink previousSink;
    ItemChoosers::ColorChooser previousColor;
    ItemChoosers::FontChooser previousFont;
    ItemChoosers::BitmapChooser previousBitmap;
};

TEST_F(ItemPropertiesTest, RegisterDialogPresetsFromTheItemAndAppliesTheOkRules)
{
    CMMI_RegisterItem item(kFont);
    // Only 2 units wide, far too narrow for any value, so the width check at the end shows that OK
    // refitted the rectangle.
    item.rect = {10, 10, 12, 12};
    item.request.connectionName = "Line B";
    item.request.function = 3;
    item.request.node = 7;
    item.request.address = 100;
    item.format = 4;
    item.decimals = 3;
    item.writeEnabled = 1;
    // The number selects the dialog the script is meant for: 147 is the register dialog, and other
    // kinds use their own. The script first checks the presets, then makes the changes that the
    // checks after Edit look for.
    OnModal(147, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Register Variable Properties");
        EXPECT_EQ(Control<QComboBox>(d, CPropertyDlg::kConnection)->currentText(), "Line B");
        // Function 3 selects the second radio button. The two buttons carry different captions per
        // dialog: here the second reads "HOLDING REGISTER", in the discrete dialog "COIL STATUS".
        EXPECT_TRUE(Control<QRadioButton>(d, CPropertyDlg::kSecondType)->isChecked());
        EXPECT_EQ(Control<QRadioButton>(d, CPropertyDlg::kSecondType)->text(), "HOLDING REGISTER");
        EXPECT_TRUE(Control<QCheckBox>(d, CPropertyDlg::kWriteEnabled)->isChecked());
        EXPECT_EQ(Control<QLineEdit>(d, CPropertyDlg::kSlave)->text(), "7");
        EXPECT_EQ(Control<QLineEdit>(d, CPropertyDlg::kAddress)->text(), "100");
        EXPECT_EQ(Control<QLineEdit>(d, CPropertyDlg::kDecimals)->text(), "3");
        auto* format = Control<QComboBox>(d, CPropertyDlg::kFormat);
        EXPECT_EQ(format->currentIndex(), 4);
        EXPECT_FALSE(Control(d, CPropertyDlg::kRange)->isEnabled());
        format->setCurrentIndex(1); // "Hexadecimal" shows no decimals
        EXPECT_FALSE(Control(d, CPropertyDlg::kDecimals)->isEnabled());
        // Looked up by caption because the position differs between dialogs: the bar graph has the
        // two long formats swapped. It also has to come before the decimals are typed, as the
        // hexadecimal format has just disabled that field.
        format->setCurrentIndex(format->findText("Long Integer"));
        Type(d, CPropertyDlg::kDecimals, "12");
        Type(d, CPropertyDlg::kSlave, "300");
        Type(d, CPropertyDlg::kAddress, "70000");
        Click(d, CPropertyDlg::kUpdate);
    });
    EXPECT_EQ(Edit(item).result, PropertiesResult::Update);
    EXPECT_EQ(item.format, 12);
    // A long integer spans two registers, so OK derives the quantity from the format; nobody typed
    // it.
    EXPECT_EQ(item.request.quantity, 2);
    // 12 would fit the field as a number, so the 2 comes from a rule for decimals and not from a
    // cut to size as with the node and the address below.
    EXPECT_EQ(item.decimals, 2);
    // The node keeps the low 8 bits of what was typed: 300 - 256 = 44. No message appears; too
    // large a number here is cut, while text that is no number is refused.
    EXPECT_EQ(item.request.node, 44);
    // The address keeps the low 16 bits in the same way: 70000 becomes 4464.
    EXPECT_EQ(item.request.address, 70000 - 65536);
    EXPECT_EQ(item.request.connectionName, "Line B");
    EXPECT_EQ(item.writeEnabled, 1);
    EXPECT_GT(item.rect.Width(), 2); // fitted to its text
}

TEST_F(ItemPropertiesTest, ConnectionDropDown)
{
    // Without a connection of its own the item takes the first one...
    CMMI_RegisterItem item(kFont);
    // The item has no connection name yet. The dialog preselects the first of the context's two
    // names, and OK stores it although the user never touched the list.
    OnModal(147, [](QDialog* d) {
        auto* box = Control<QComboBox>(d, CPropertyDlg::kConnection);
        EXPECT_EQ(box->count(), 2);
        EXPECT_EQ(box->itemText(1), "Line B");
        EXPECT_EQ(box->currentText(), "Line A");
        Click(d, CPropertyDlg::kUpdate);
    });
    EXPECT_EQ(Edit(item).result, PropertiesResult::Update);
    EXPECT_EQ(item.request.connectionName, "Line A");
    // ...and with none defined the list is empty and the name stays empty.
    context.connectionNames.clear();
    // A different kind of item with its own dialog, so the empty list is tried on the enumeration
    // dialog as well. OK is still accepted without a connection.
    CMMI_TextEnumItem enumeration(kFont);
    OnModal(163, [](QDialog* d) {
        EXPECT_EQ(Control<QComboBox>(d, CPropertyDlg::kConnection)->count(), 0);
        Click(d, CPropertyDlg::kUpdate);
    });
    EXPECT_EQ(Edit(enumeration).result, PropertiesResult::Update);
    EXPECT_EQ(enumeration.request.connectionName, "");
}

TEST_F(ItemPropertiesTest, WhatActsAtOnceStaysAfterDelete)
{
    // Starts as a writable holding register, so that switching to the read-only point type has
    // something to clear.
    CMMI_RegisterItem reg(kFont);
    reg.request.function = 3;
    reg.writeEnabled = 1;
    nextColor = ColorRef(0x123456);
    OnModal(147, [](QDialog* d) {
        // Input registers cannot be written, so the switch unticks and disables "write enabled".
        // That clearing reaches the item at once, whereas the function behind the radio button
        // waits for OK. After Delete the item is therefore function 3 with writing off.
        Click(d, CPropertyDlg::kFirstType); // "INPUT REGISTER"
        EXPECT_FALSE(Control<QCheckBox>(d, CPropertyDlg::kWriteEnabled)->isEnabled());
        EXPECT_FALSE(Control<QCheckBox>(d, CPropertyDlg::kWriteEnabled)->isChecked());
        Control<QComboBox>(d, CPropertyDlg::kFormat)->setCurrentIndex(8);
        Click(d, CPropertyDlg::kTextColor);
        // A typed field waits for OK, so this 9 is lost with Delete and the node keeps its 0.
        // Format and colour, changed just before, are kept.
        Type(d, CPropertyDlg::kSlave, "9");
        Click(d, CPropertyDlg::kDelete);
    });
    EXPECT_EQ(Edit(reg).result, PropertiesResult::Delete);
    EXPECT_EQ(reg.writeEnabled, 0);
    EXPECT_EQ(reg.format, 8);
    EXPECT_EQ(reg.style.textColor, ColorRef(0x123456));
    EXPECT_EQ(reg.request.function, 3); // the point type itself only on OK
    EXPECT_EQ(reg.request.node, 0);

    // The bar graph lists the long formats the other way round.
    CMMI_BarItem bar(kFont);
    OnModal(153, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Bar Graph Properties");
        auto* format = Control<QComboBox>(d, CPropertyDlg::kFormat);
        // The same caption gives format 11 here and 12 in the register dialog. The two differ in
        // word order: 11 puts the high word first, 12 the low word.
        format->setCurrentIndex(format->findText("Long Integer"));
        Click(d, CBarPropDlg::kHorizontal);
        Click(d, CBarPropDlg::kShowScale);
        // The line width belongs to the border, so the field follows the border box and not the
        // scale box clicked before it.
        EXPECT_FALSE(Control(d, CPropertyDlg::kLineWidth)->isEnabled());
        Click(d, CBarPropDlg::kShowBorder);
        EXPECT_TRUE(Control(d, CPropertyDlg::kLineWidth)->isEnabled());
        EXPECT_EQ(Control<QLineEdit>(d, CBarPropDlg::kHighLimit)->text(), "0.00");
        Type(d, CBarPropDlg::kHighLimit, "50");
        Click(d, CPropertyDlg::kDelete);
    });
    EXPECT_EQ(Edit(bar).result, PropertiesResult::Delete);
    // The format, the direction and both boxes have reached the item in spite of Delete; the high
    // limit was typed and has not.
    EXPECT_EQ(bar.format, 11);
    EXPECT_EQ(bar.vertical, 0);
    EXPECT_EQ(bar.showScale, 1);
    EXPECT_EQ(bar.showBorder, 1);
    EXPECT_EQ(bar.highLimit, 0.0f);
}

TEST_F(ItemPropertiesTest, RefusedEntriesKeepTheDialogOpenWithTheFocusOnTheField)
{
    // One row is one refused entry: the dialog's number, the field, the text typed, the exact
    // message, and an optional step that puts the dialog into the state where that field or range
    // applies.
    struct Case
    {
        int idd;
        int field;
        QString text;
        QString message;
        std::function<void(QDialog*)> before;
    };
    // The time span has two ranges: 1 to 1440 by default, 10 to 86400 once seconds are chosen. So
    // 5 is refused only after the click, and 1441 only without it. The needle's x needs its step
    // too, since a centred needle has the field disabled. 1e39 is a valid number but larger than a
    // float can hold.
    const std::vector<Case> cases = {
        {147, CPropertyDlg::kSlave, "abc", "Enter an integer.", {}},
        {154, CTrendPropDlg::kTimeSpan, "1441", "Enter an integer between 1 and 1440.", {}},
        {154, CTrendPropDlg::kTimeSpan, "5", "Enter an integer between 10 and 86400.",
         [](QDialog* d) { Click(d, CTrendPropDlg::kSeconds); }},
        {154, CTrendPropDlg::kMaxPoints, "201", "Enter an integer between 1 and 200.", {}},
        {154, CTrendPropDlg::kMaxPoints, "0", "Enter an integer between 1 and 200.", {}},
        {156, CDialPropDlg::kZeroAngle, "361", "Enter a number between 0 and 360.", {}},
        {156, CDialPropDlg::kNeedleX, "x", "Enter an integer.", [](QDialog* d) { Click(d, CDialPropDlg::kCenter); }},
        {156, CDialPropDlg::kNeedleLength, "2000000", "Enter an integer between 0 and 1048576.", {}},
        {167, CDiscretePropDlg::kBitIndex, "16", "Enter an integer between 0 and 15.", {}},
        {150, CPropertyDlg::kWidth, "-1", "Enter an integer between 0 and 1048576.", {}},
        {153, CBarPropDlg::kLowLimit, "1e39", "Enter a number between -3.4e+38 and 3.4e+38.", {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CMMI_Item> item;
        // Builds the item whose dialog carries the row's number. A row with a new number needs a
        // case here: the default makes a rectangle, whose dialog is 150, and the script would then
        // wait for a dialog that does not open.
        switch (c.idd) {
        case 147: item = std::make_unique<CMMI_RegisterItem>(kFont); break;
        case 153: item = std::make_unique<CMMI_BarItem>(kFont); break;
        case 154: item = std::make_unique<CMMI_TrendItem>(); break;
        case 156: item = std::make_unique<CMMI_DialItem>(kFont); break;
        case 167: item = std::make_unique<CMMI_RegisterBitItem>(kFont); break;
        default: item = std::make_unique<CMMI_RectItem>(); break;
        }
        // The fixture lives through the whole loop, so without this the messages of earlier rows
        // would count against the current one.
        messages.clear();
        bool stayed = false;
        QString focused;
        OnModal(c.idd, [&](QDialog* d) {
            if (c.before)
                c.before(d);
            d->activateWindow();
            Type(d, c.field, c.text);
            // OK runs the check, shows the message and leaves the dialog open. State is recorded
            // here and compared after Edit, where the row's text can be printed with a failure.
            Click(d, CPropertyDlg::kUpdate);
            stayed = d->isVisible();
            focused = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            // The way out while the bad text is still in the field. Delete does not check the
            // entries, which is why exactly one message is expected below.
            Click(d, CPropertyDlg::kDelete);
        });
        EXPECT_EQ(Edit(*item).result, PropertiesResult::Delete) << c.text.toStdString();
        EXPECT_TRUE(stayed) << c.text.toStdString();
        EXPECT_EQ(messages, QStringList{c.message}) << c.idd << " " << c.text.toStdString();
        EXPECT_EQ(focused, ControlName(c.field)) << c.text.toStdString();
    }
}

TEST_F(ItemPropertiesTest, TextDialogFontAndColourChoosers)
{
    CMMI_TxtItem item(kFont);
    // Differs from the default in face and height, so the comparison after the dialog cannot
    // succeed with the font the item started with.
    LogFont chosen = kFont;
    chosen.SetFaceName("DejaVu Sans");
    chosen.lfHeight = -20;
    nextFont = chosen;
    nextColor = ColorRef(0x00FF00);
    OnModal(145, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Simple Text Properties");
        // A new text item uses the default font and is transparent, which disables the font button
        // and the background colour. Each box has to be unticked before its button can be used.
        EXPECT_FALSE(Control(d, CPropertyDlg::kSelectFont)->isEnabled());
        Click(d, CPropertyDlg::kUseDefaultFont);
        Click(d, CPropertyDlg::kSelectFont);
        EXPECT_FALSE(Control(d, CPropertyDlg::kBackColor)->isEnabled());
        Click(d, CPropertyDlg::kTransparent);
        Click(d, CPropertyDlg::kBackColor);
        Click(d, CPropertyDlg::kDelete);
    });
    EXPECT_EQ(Edit(item).result, PropertiesResult::Delete);
    // The chosen font and colour are stored as soon as the chooser answers. The two boxes that
    // unlocked the buttons are not, so the item now holds a font of its own while still marked as
    // using the default one.
    EXPECT_EQ(item.style.logFont, chosen);
    EXPECT_EQ(item.style.backColor, ColorRef(0x00FF00));
    EXPECT_EQ(item.style.useDefaultFont, 1); // the box only on OK
    EXPECT_EQ(item.style.transparent, 1);

    // The dialog opens with both boxes ticked again, as Delete threw their change away. One click
    // on each unticks them, and this time OK stores the result.
    OnModal(145, [](QDialog* d) {
        EXPECT_EQ(Control<QLineEdit>(d, CPropertyDlg::kDisplayString)->maxLength(), 79);
        Type(d, CPropertyDlg::kDisplayString, "Pump 1");
        Click(d, CPropertyDlg::kUseDefaultFont);
        Click(d, CPropertyDlg::kTransparent);
        Click(d, CPropertyDlg::kUpdate);
    });
    EXPECT_EQ(Edit(item).result, PropertiesResult::Update);
    EXPECT_EQ(item.text, "Pump 1");
    EXPECT_EQ(item.style.useDefaultFont, 0);
    EXPECT_TRUE(item.style.font.has_value());
    EXPECT_EQ(item.style.transparent, 0);
}

TEST_F(ItemPropertiesTest, EnumerationListAddsReplacesAndDeletes)
{
    CMMI_TextEnumItem item(kFont);
    item.entries = {{2, "Two"}};
    // One answer per opening of the entry editor, in order: two for "Add" and one for the
    // double-click. The first two share the value 1, which makes the second replace the first. A
    // further opening would take from an empty queue, so a new step in the script needs a new
    // answer.
    std::deque<std::optional<CTextEnumeration>> answers = {CTextEnumeration{1, "One"}, CTextEnumeration{1, "Uno"},
                                                           CTextEnumeration{9, "Nine"}};
    std::vector<CTextEnumeration> shown;
    // The editor hook is static and not among those TearDown restores, and the lambda refers to
    // locals of this test. It therefore has to be put back before the test ends.
    const auto previous = CTextEnumPropDlg::SetEntryEditor([&](QWidget*, const CTextEnumeration& entry) {
        // Keeps what the dialog passed in, to tell an empty start from the editing of an existing
        // line.
        shown.push_back(entry);
        auto next = answers.front();
        answers.pop_front();
        return next;
    });
    OnModal(163, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Register Text Enumeration Properties");
        auto* list = Control<QListWidget>(d, CTextEnumPropDlg::kList);
        EXPECT_FALSE(Control(d, CTextEnumPropDlg::kDeleteEntry)->isEnabled());
        Click(d, CTextEnumPropDlg::kAdd);
        Click(d, CTextEnumPropDlg::kAdd);
        // Two adds to a list of one give 2, not 3, because "Uno" took the place of "One". The
        // entry 1 stands before the older entry 2, and values are shown with five digits.
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text(), "00001: Uno");
        EXPECT_EQ(list->item(1)->text(), "00002: Two");
        // A double-click edits the line in place.
        emit list->itemDoubleClicked(list->item(1));
        EXPECT_EQ(list->item(1)->text(), "00009: Nine");
        list->setCurrentRow(0);
        EXPECT_TRUE(Control(d, CTextEnumPropDlg::kDeleteEntry)->isEnabled());
        Click(d, CTextEnumPropDlg::kDeleteEntry);
        Click(d, CPropertyDlg::kUpdate);
    });
    EXPECT_EQ(Edit(item).result, PropertiesResult::Update);
    CTextEnumPropDlg::SetEntryEditor(previous);
    EXPECT_EQ(item.entries, (std::vector<CTextEnumeration>{{9, "Nine"}}));
    // Stops the test if the editor opened a different number of times, since the lines below index
    // into the list.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], CTextEnumeration{}); // "Add" opens it empty
    EXPECT_EQ(shown[2], (CTextEnumeration{2, "Two"}));
    EXPECT_EQ(item.request.quantity, 1);
}

TEST_F(ItemPropertiesTest, DiscreteSwitchesBetweenTextsAndBitmaps)
{
    CMMI_DiscreteItem item(kFont);
    item.rect = {5, 5, 6, 6};
    item.request.function = 1;
    // A path with no file behind it: the dialog must accept the name and the item must be left
    // without a picture.
    nextBitmap = QByteArray("/nonexistent/on.bmp");
    OnModal(146, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Modbus Discrete Variable Properties");
        EXPECT_EQ(Control<QRadioButton>(d, CPropertyDlg::kSecondType)->text(), "COIL STATUS");
        EXPECT_TRUE(Control<QRadioButton>(d, CPropertyDlg::kSecondType)->isChecked());
        EXPECT_FALSE(Control(d, CDiscretePropDlg::kBrowseOne)->isEnabled());
        EXPECT_TRUE(Control(d, CPropertyDlg::kSelectFont)->isVisible());
        // Switching to bitmaps turns the two text fields into paths: the browse buttons come
        // alive, the text colour goes off, and the chosen path lands in the field that held the
        // text for "one".
        Click(d, CDiscretePropDlg::kUseBitmaps);
        EXPECT_TRUE(Control(d, CDiscretePropDlg::kBrowseOne)->isEnabled());
        EXPECT_FALSE(Control(d, CPropertyDlg::kTextColor)->isEnabled());
        Click(d, CDiscretePropDlg::kBrowseOne);
        EXPECT_EQ(Control<QLineEdit>(d, CDiscretePropDlg::kOneText)->text(), "/nonexistent/on.bmp");
        Type(d, CPropertyDlg::kWidth, "40");
        Type(d, CPropertyDlg::kHeight, "30");
        Click(d, CPropertyDlg::kUpdate);
    });
    EXPECT_EQ(Edit(item).result, PropertiesResult::Update);
    EXPECT_EQ(item.useBitmaps, 1);
    // In bitmap mode the size comes from the typed width and height, counted from the old top left
    // corner: 5 + 40 = 45 and 5 + 30 = 35.
    EXPECT_EQ(item.rect, (ItemRect{5, 5, 45, 35}));
    EXPECT_TRUE(item.oneBitmap.isNull());

    OnModal(146, [](QDialog* d) {
        // The box is ticked from the first round, so this click goes back to texts. The rectangle
        // is then fitted to the text again and the 40 by 30 of the bitmap is dropped.
        Click(d, CDiscretePropDlg::kUseBitmaps);
        Type(d, CDiscretePropDlg::kZeroText, "Stopped");
        Type(d, CDiscretePropDlg::kOneText, "Go");
        Click(d, CPropertyDlg::kUpdate);
    });
    EXPECT_EQ(Edit(item).result, PropertiesResult::Update);
    EXPECT_EQ(item.useBitmaps, 0);
    // An off-screen image gives FitToText a painter to measure with, without a window.
    QImage image(4, 4, QImage::Format_RGB32);
    QPainter painter(&image);
    // The expected width comes from a second item fitted to "Stopped" rather than from a fixed
    // number, which would depend on the fonts installed. "Stopped" is the wider of the two texts,
    // so it has to decide the width for both states.
    CMMI_DiscreteItem alone(kFont);
    alone.zeroText = "Stopped";
    alone.rect.left = alone.rect.top = 5;
    alone.FitToText(painter);
    EXPECT_EQ(item.rect.Width(), alone.rect.Width());
}

TEST_F(ItemPropertiesTest, BitmapPathsThatCannotLoadLeaveThePlaceholderAtOnce)
{
    QTemporaryDir dir;
    const QString huge = dir.filePath("huge.bmp");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A header that claims a picture far beyond the image readers' limit.
        QByteArray header("BM");
        // The two file headers of a bitmap take 14 + 40 = 54 bytes; zero filling leaves the fields
        // not set below at 0.
        header.resize(54, '\0');
        // 60000 by 60000 at 24 bits would need about 10.8 billion bytes of pixels, while the file
        // is 64 KiB long. The block around this closes the file, so its content is on disk before
        // the dialog reads it.
        const int32_t side = 60000;
        memcpy(header.data() + 14, "\x28\0\0\0", 4);
        memcpy(header.data() + 18, &side, 4);
        memcpy(header.data() + 22, &side, 4);
        header[26] = 1;
        header[28] = 24;
        file.write(header);
        file.resize(64 * 1024);
    }
    // Four ways to fail: no such file, a directory, a device that never reaches an end, and the
    // false header. The device is why the time is measured: reading it to the end would never
    // finish.
    const QList<QByteArray> paths = {"/nonexistent/x.bmp", dir.path().toLocal8Bit(), "/dev/zero", huge.toLocal8Bit()};
    for (const QByteArray& path : paths) {
        CMMI_BmpItem item;
        item.rect = {0, 0, 20, 20};
        nextBitmap = path;
        QElapsedTimer clock;
        clock.start();
        OnModal(152, [](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), "Bitmap Properties");
            Click(d, CBmpPropDlg::kBrowse);
            Click(d, CBmpPropDlg::kDrawFirst);
            Click(d, CPropertyDlg::kUpdate);
        });
        const PropertiesOutcome outcome = Edit(item);
        EXPECT_LT(clock.elapsed(), 5000) << path.toStdString();
        EXPECT_EQ(outcome.result, PropertiesResult::Update);
        EXPECT_TRUE(outcome.drawFirst);
        // The path is kept even though nothing could be loaded from it; a null bitmap is what
        // marks the failure.
        EXPECT_EQ(item.fileName, path);
        EXPECT_TRUE(item.bitmap.isNull()) << path.toStdString();
    }
}

TEST_F(ItemPropertiesTest, HotTextWriteDataThroughTheBlockEditors)
{
    CMMI_HotTxtItem item(kFont);
    // Three words with the middle one set, so the checks can tell a word the editor changed (0)
    // from one it had to leave alone (1).
    item.request.quantity = 3;
    item.request.data[1] = 1;
    // Coils first: the coil editor, its words as on/off.
    OnModal(169, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Hot Text Properties");
        EXPECT_TRUE(Control<QRadioButton>(d, CHotTextPropDlg::kWriteCoil)->isChecked());
        // Registered inside the outer script and before the click on "Write Data", which does not
        // return until the editor is closed. The function in force picks the editor: 110 for
        // coils, 125 for registers.
        OnModal(110, [](QDialog* editor) {
            EXPECT_EQ(editor->windowTitle(), "Write Coil Values");
            Click(editor, CBlockEditor::kFirstRowControl); // entry 0 on
            editor->accept();
        });
        Click(d, CHotTextPropDlg::kWriteData);
        Click(d, CHotTextPropDlg::kWriteRegister);
        Click(d, CPropertyDlg::kDelete);
    });
    EXPECT_EQ(Edit(item).result, PropertiesResult::Delete);
    // The switch to registers and the edited words both act at once, so they outlast Delete. Word
    // 0 became 1 through the click, word 1 passed through the editor unchanged.
    EXPECT_EQ(item.request.function, 16);
    EXPECT_EQ(item.request.data[0], 1);
    EXPECT_EQ(item.request.data[1], 1);
    EXPECT_EQ(item.request.quantity, 3);

    OnModal(169, [](QDialog* d) {
        // A length of 0 would give the editor no rows. It is raised to 1 when "Write Data" is
        // clicked, as the field shows afterwards, and so there is a first row to type into.
        Type(d, CHotTextPropDlg::kLength, "0");
        Type(d, CPropertyDlg::kAddress, "40");
        OnModal(125, [](QDialog* editor) {
            EXPECT_EQ(editor->windowTitle(), "Write Register Values");
            TypeRows(editor, CBlockEditor::kFirstRowControl, {"4660"});
            editor->accept();
        });
        Click(d, CHotTextPropDlg::kWriteData);
        EXPECT_EQ(Control<QLineEdit>(d, CHotTextPropDlg::kLength)->text(), "1");
        Type(d, CPropertyDlg::kDisplayString, "Start");
        Click(d, CPropertyDlg::kUpdate);
    });
    EXPECT_EQ(Edit(item).result, PropertiesResult::Update);
    EXPECT_EQ(item.request.data[0], 4660);
    EXPECT_EQ(item.request.quantity, 1);
    EXPECT_EQ(item.request.address, 40);
    EXPECT_EQ(item.text, "Start");
    // The frame alone accounts for twice the border width; anything beyond that is room made for
    // the text.
    EXPECT_GT(item.rect.Width(), 2 * item.borderWidth);
}

TEST_F(ItemPropertiesTest, DialNeedleAndSweep)
{
    CMMI_DialItem dial(kFont);
    dial.rect = {0, 0, 100, 60};
    nextColor = ColorRef(0x00AA00);
    OnModal(156, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Dial Properties");
        EXPECT_EQ(Control<QLineEdit>(d, CDialPropDlg::kNeedleLength)->text(), "30");
        // A centred needle gets its pivot from the rectangle, so the coordinate fields are
        // disabled until the box is unticked, as the second round does.
        EXPECT_TRUE(Control<QCheckBox>(d, CDialPropDlg::kCenter)->isChecked());
        EXPECT_FALSE(Control(d, CDialPropDlg::kNeedleX)->isEnabled());
        Click(d, CDialPropDlg::kClockwise);
        Click(d, CDialPropDlg::kNeedleColor);
        Click(d, CPropertyDlg::kDelete);
    });
    EXPECT_EQ(Edit(dial).result, PropertiesResult::Delete);
    EXPECT_EQ(dial.needleLength, 30);
    // Direction and needle colour act at once and survive Delete.
    EXPECT_EQ(dial.clockwise, 0);
    EXPECT_EQ(dial.needleColor, ColorRef(0x00AA00));

    OnModal(156, [](QDialog* d) {
        Click(d, CDialPropDlg::kCenter);
        Type(d, CDialPropDlg::kNeedleX, "0");
        Type(d, CDialPropDlg::kNeedleY, "5");
        Type(d, CDialPropDlg::kZeroAngle, "225");
        Type(d, CDialPropDlg::kFullAngle, "315");
        // The sixth format takes four registers, and OK sets the quantity to match, as the check
        // on the request shows.
        Control<QComboBox>(d, CPropertyDlg::kFormat)->setCurrentIndex(6);
        Click(d, CPropertyDlg::kUpdate);
    });
    EXPECT_EQ(Edit(dial).result, PropertiesResult::Update);
    EXPECT_EQ(dial.needleY, 5);
    EXPECT_EQ(dial.zeroAngle, 225.0f);
    EXPECT_EQ(dial.fullAngle, 315.0f);
    EXPECT_EQ(dial.request.quantity, 4);
}

TEST_F(ItemPropertiesTest, TrendPensAndScaling)
{
    CMMI_TrendItem trend;
    trend.rect = {0, 0, 50, 40};
    // Scripts nest as deep as the dialogs do: chart, pen, scaling limits. Each inner one is
    // registered just before the click that opens it.
    OnModal(154, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Trend Chart Properties");
        OnModal(155, [](QDialog* pen) {
            EXPECT_EQ(pen->windowTitle(), "Trend Data Source (Pen #3)");
            Click(pen, CPenPropDlg::kEnabled);
            Click(pen, CPropertyDlg::kFirstType); // "INPUT REGISTER"
            auto* format = Control<QComboBox>(pen, CPropertyDlg::kFormat);
            format->setCurrentIndex(9);
            // The pen's format decides which scaling dialog opens: 160 for format 9, 149 for
            // format 2 further down. The format must therefore be chosen before the range button
            // is clicked.
            OnModal(160, [](QDialog* scaling) {
                EXPECT_EQ(scaling->windowTitle(), "Scaling Limits");
                Type(scaling, CScalingDlg::kRawHigh, "70000");
                // Refused because 70000 does not fit 16 bits, so the dialog stays open and the
                // script can correct the entry and accept again. This is the single message
                // expected at the end.
                scaling->accept();
                Type(scaling, CScalingDlg::kRawHigh, "1000");
                Type(scaling, CScalingDlg::kScaledHigh, "2.5");
                scaling->accept();
            });
            Click(pen, CPropertyDlg::kRange);
            Click(pen, CPropertyDlg::kUpdate);
        });
        // The pen buttons have consecutive numbers starting from pen 1, so + 2 opens "Pen #3",
        // which is pens[2] in the item.
        Click(d, CTrendPropDlg::kFirstPen + 2);
        // "Scaling Limits" acts at once: pen 4's range stays though its
        // dialog is cancelled, its format does not.
        OnModal(155, [](QDialog* pen) {
            Control<QComboBox>(pen, CPropertyDlg::kFormat)->setCurrentIndex(2);
            OnModal(149, [](QDialog* scaling) {
                Type(scaling, CScalingDlg::kScaledHigh, "40");
                scaling->accept();
            });
            Click(pen, CPropertyDlg::kRange);
            Click(pen, CPropertyDlg::kDelete);
        });
        Click(d, CTrendPropDlg::kFirstPen + 3);
        Click(d, CTrendPropDlg::kSeconds);
        Type(d, CTrendPropDlg::kTimeSpan, "20");
        Type(d, CTrendPropDlg::kMaxPoints, "200");
        Type(d, CPropertyDlg::kWidth, "120");
        Click(d, CPropertyDlg::kUpdate);
    });
    EXPECT_EQ(Edit(trend).result, PropertiesResult::Update);
    EXPECT_EQ(messages, QStringList{"Enter an integer between 0 and 65535."});
    const TrendPen& pen = trend.pens[2];
    EXPECT_EQ(pen.enabled, 1);
    EXPECT_EQ(pen.request.function, 4);
    EXPECT_EQ(pen.format, 9);
    EXPECT_EQ(pen.rawHigh, 1000);
    EXPECT_EQ(pen.scaledHigh, 2.5f);
    EXPECT_EQ(trend.spanInSeconds, 1);
    EXPECT_EQ(trend.timeSpan, 20);
    // 20 seconds spread over 200 points is 100 milliseconds a point, which is what the countdown
    // starts from.
    EXPECT_EQ(trend.countdown, 100);
    EXPECT_EQ(trend.rect.right, 120);
    // Pen 4's limit was stored when its scaling dialog was accepted. Its format 2 only served to
    // open that dialog and went with the pen dialog.
    EXPECT_EQ(trend.pens[3].scaledHigh, 40.0f);
    EXPECT_EQ(trend.pens[3].format, 0);
    EXPECT_EQ(trend.pens[3].enabled, 0);
}

TEST_F(ItemPropertiesTest, RectangleAndEllipse)
{
    // An ellipse is edited in the rectangle's dialog, number and title included. The width and
    // height shown are differences of its corners: 30 - 10 = 20 and 40 - 10 = 30.
    CMMI_EllipseItem ellipse;
    ellipse.rect = {10, 10, 30, 40};
    nextColor = ColorRef(0x0000AA);
    OnModal(150, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Rectangle Properties");
        EXPECT_FALSE(Control<QCheckBox>(d, CRectPropDlg::kDrawFirst)->isChecked());
        EXPECT_EQ(Control<QLineEdit>(d, CPropertyDlg::kWidth)->text(), "20");
        EXPECT_EQ(Control<QLineEdit>(d, CPropertyDlg::kHeight)->text(), "30");
        EXPECT_FALSE(Control(d, CRectPropDlg::kFillColor)->isEnabled());
        Click(d, CPropertyDlg::kTransparent);
        Click(d, CRectPropDlg::kFillColor);
        Type(d, CPropertyDlg::kLineWidth, "3");
        Click(d, CPropertyDlg::kDelete);
    });
    const PropertiesOutcome outcome = Edit(ellipse);
    EXPECT_EQ(outcome.result, PropertiesResult::Delete);
    EXPECT_FALSE(outcome.drawFirst);
    // Here the transparent box acts at once, unlike in the text dialog, where it waits for OK. The
    // typed line width is dropped with Delete in both the usual way and here, leaving 1.
    EXPECT_EQ(ellipse.transparent, 0);
    EXPECT_EQ(ellipse.fillColor, ColorRef(0x0000AA));
    EXPECT_EQ(ellipse.lineWidth, 1);
}

} // namespace
