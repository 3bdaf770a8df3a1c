// A form built entirely through the GUI: from an empty form, one item of each
// of the twelve kinds is drawn with a rubber band, chosen in "Custom Display"
// and configured in its property dialog; the form is saved, closed and opened
// again. It must equal, field for field, the same form built in code (the two
// files are byte for byte the same) and draw the same picture.
#include "forms/PropertyDialogDriver.h"
#include "shell/test_ui_env.h"

#include "common/ui/DataExchange.h"
#include "forms/CFormItems.h"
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
#include "forms/ItemFactory.h"
#include "forms/ItemType.h"
#include "forms/ui/CBarPropDlg.h"
#include "forms/ui/CCustomView.h"
#include "forms/ui/CDialPropDlg.h"
#include "forms/ui/CDiscretePropDlg.h"
#include "forms/ui/CEnumEntryDlg.h"
#include "forms/ui/CHotTextPropDlg.h"
#include "forms/ui/CRectPropDlg.h"
#include "forms/ui/CBmpPropDlg.h"
#include "forms/ui/CScalingDlg.h"
#include "forms/ui/CTextEnumPropDlg.h"
#include "forms/ui/CTrendPropDlg.h"
#include "forms/ui/ItemProperties.h"
#include "forms/ui/ItemChoosers.h"
#include "scan/CAppCore.h"
#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"
#include "shell/ui/FormWriteEditors.h"
#include "writes/ui/CBlockEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// Both builds use these constants, the bitmap chooser in the test and the code side alike, so the
// stored paths match byte for byte whatever the source directory is.
const QByteArray kTank = QByteArray(KV_SOURCE_DIR) + "/res/form_tank.bmp";
const QByteArray kFace = QByteArray(KV_SOURCE_DIR) + "/res/form_dial_face.bmp";
// The three colours differ from one another, so a colour that lands in the wrong field shows up as
// a byte difference.
constexpr ColorRef kBack{0x00E0FFFF};
constexpr ColorRef kInk{0x00800000};
constexpr ColorRef kFill{0x0000C000};

// Starts from the display default so that every field not set here is equal on both sides. The
// font chooser hands this font to the dialog, and BuildInCode assigns the same one directly.
LogFont ChosenFont()
{
    LogFont font = LogFont::DisplayDefault();
    font.SetFaceName("DejaVu Sans");
    font.lfHeight = -16;
    font.lfWeight = 700;
    return font;
}

// One step of the plan, read by both builds: the GUI run draws the band and runs configure, while
// BuildInCode takes the type and the band and sets the fields itself. A change in configure needs
// its counterpart in the matching case there.
struct Placed
{
    int type;
    // Left and top are where the mouse is pressed, right and bottom where it is released. The
    // press must land clear of the items already placed, or it would grab one instead of starting
    // a band, and the band must lie inside the 520 x 280 view, whose edges would otherwise cut it.
    ItemRect band;
    std::function<void(QDialog*)> configure;
};

// The text must match an entry exactly. findText gives -1 for an unknown text, which clears the
// box instead of stopping the test, so a misspelt format is noticed only later.
void Choose(QDialog* d, int id, const QString& text)
{
    auto* box = Control<QComboBox>(d, id);
    box->setCurrentIndex(box->findText(text));
}

// What each dialog is told, in insertion order.
std::vector<Placed> Plan()
{
    using P = CPropertyDlg;
    // The order of the entries is the stacking order in both forms and therefore the order in the
    // files. Each configure has to end with the Update button, because the mouse release that
    // opened the dialog does not return until it closes.
    return {
        {ItemType::Text,
         {10, 10, 110, 30},
         [](QDialog* d) {
             Type(d, P::kDisplayString, "Boiler house");
             // A click toggles the box. The code side expects useDefaultFont 0, so this switches
             // the default font off in favour of the one chosen next.
             Click(d, P::kUseDefaultFont);
             Click(d, P::kSelectFont);
             Click(d, P::kTransparent);
             Click(d, P::kBackColor);
             Click(d, P::kUpdate);
         }},
        {ItemType::Discrete,
         {10, 40, 90, 60},
         [](QDialog* d) {
             // The second type of a discrete item is function 1, reading coils, which is what
             // BuildInCode sets.
             Click(d, P::kSecondType); // "COIL STATUS"
             Click(d, P::kWriteEnabled);
             Type(d, P::kSlave, "2");
             Type(d, P::kAddress, "17");
             Type(d, CDiscretePropDlg::kZeroText, "Stopped");
             Type(d, CDiscretePropDlg::kOneText, "Running");
             Click(d, P::kUpdate);
         }},
        {ItemType::Register,
         {10, 70, 90, 90},
         [](QDialog* d) {
             Click(d, P::kSecondType);
             Click(d, P::kWriteEnabled);
             Type(d, P::kAddress, "100");
             // This one choice has to produce two fields: format 4, and a quantity of 2, since a
             // floating point value fills two 16-bit registers. The quantity is not typed
             // anywhere.
             Choose(d, P::kFormat, "Floating Point");
             Type(d, P::kDecimals, "3");
             Click(d, P::kTextColor);
             Click(d, P::kUpdate);
         }},
        {ItemType::Rectangle,
         {200, 10, 300, 80},
         [](QDialog* d) {
             Click(d, P::kTransparent);
             Click(d, CRectPropDlg::kFillColor);
             Type(d, P::kLineWidth, "3");
             // The typed size replaces the drawn one: the band ended at 300, 80, but the item ends
             // at 200 + 120 = 320 and 10 + 60 = 70. That still leaves the bitmap's starting point
             // at 330 free.
             Type(d, P::kWidth, "120");
             Type(d, P::kHeight, "60");
             Click(d, P::kUpdate);
         }},
        {ItemType::Bitmap,
         {330, 10, 380, 60},
         [](QDialog* d) {
             Click(d, CBmpPropDlg::kBrowse);
             Type(d, P::kWidth, "64");
             Type(d, P::kHeight, "48");
             Click(d, P::kUpdate);
         }},
        {ItemType::Bar,
         {10, 100, 40, 200},
         [](QDialog* d) {
             Choose(d, P::kFormat, "Scaled 0-4095");
             // The handler is set up before the click on the range button, because that click
             // opens a nested modal dialog and returns only after it has closed. The scaled format
             // is chosen first, as the handler waits for the scaled variant of the dialog.
             OnModal(CScalingDlg::IDD_SCALED, [](QDialog* s) {
                 Type(s, CScalingDlg::kScaledHigh, "250");
                 s->accept();
             });
             Click(d, P::kRange);
             Type(d, CBarPropDlg::kHighLimit, "250");
             Click(d, CBarPropDlg::kShowScale);
             Click(d, CBarPropDlg::kShowBorder);
             Type(d, P::kLineWidth, "2");
             // The bar keeps its fill in style.textColor, so kFill is expected there on the code
             // side, and the line width typed above ends up in borderWidth.
             Click(d, CBarPropDlg::kFillColor);
             Click(d, P::kUpdate);
         }},
        {ItemType::Trend,
         {60, 100, 260, 220},
         [](QDialog* d) {
             // The pen has its own dialog inside the trend's, so its handler too must be waiting
             // before the first pen's button is clicked.
             OnModal(155, [](QDialog* pen) {
                 Click(pen, 1160); // "Enabled"
                 Type(pen, P::kAddress, "5");
                 Type(pen, 1161, "1000"); // "Chart High Limit:"
                 Click(pen, P::kUpdate);
             });
             Click(d, CTrendPropDlg::kFirstPen);
             Click(d, CTrendPropDlg::kSeconds);
             Type(d, CTrendPropDlg::kTimeSpan, "60");
             Type(d, CTrendPropDlg::kMaxPoints, "120");
             Click(d, CTrendPropDlg::kShowGrid);
             Click(d, P::kUpdate);
         }},
        {ItemType::Dial,
         {280, 100, 400, 220},
         [](QDialog* d) {
             Click(d, CDialPropDlg::kBrowse);
             // This switch has no counterpart in BuildInCode, which sets just the needle's
             // position and length. The 60 and 100 are typed after it so that they are what
             // remains.
             Click(d, CDialPropDlg::kCenter);
             Type(d, CDialPropDlg::kNeedleX, "60");
             Type(d, CDialPropDlg::kNeedleY, "100");
             Type(d, CDialPropDlg::kNeedleLength, "50");
             Click(d, P::kUpdate);
         }},
        {ItemType::Ellipse,
         {420, 10, 500, 60},
         [](QDialog* d) {
             Type(d, P::kLineWidth, "2");
             // The colour chooser has no case for this button, so it answers with kInk.
             Click(d, 1222); // "Line Color"
             Click(d, P::kUpdate);
         }},
        {ItemType::TextEnum,
         {10, 230, 110, 250},
         [](QDialog* d) {
             Click(d, P::kSecondType);
             Type(d, P::kAddress, "7");
             // Added as 1 and then 0 on purpose: BuildInCode lists 0 before 1, so the files agree
             // only if the dialog puts the entries in ascending order. Each pass sets up one
             // handler for one click on the add button.
             for (const auto& [value, text] : {std::pair{"1", "On"}, std::pair{"0", "Off"}}) {
                 OnModal(CEnumEntryDlg::IDD, [value, text](QDialog* e) {
                     Type(e, CEnumEntryDlg::kValue, value);
                     Type(e, CEnumEntryDlg::kText, text);
                     Click(e, P::kUpdate);
                 });
                 Click(d, CTextEnumPropDlg::kAdd);
             }
             Click(d, P::kUpdate);
         }},
        {ItemType::RegisterBit,
         {120, 230, 200, 250},
         [](QDialog* d) {
             Click(d, P::kSecondType);
             Click(d, P::kWriteEnabled);
             // No address is typed here and none is set in code, so both sides keep the one a new
             // item has.
             Type(d, CDiscretePropDlg::kBitIndex, "3");
             Type(d, CDiscretePropDlg::kZeroText, "Low");
             Type(d, CDiscretePropDlg::kOneText, "High");
             Click(d, P::kUpdate);
         }},
        {ItemType::HotText,
         {220, 230, 300, 260},
         [](QDialog* d) {
             Type(d, P::kDisplayString, "START");
             Click(d, CHotTextPropDlg::kWriteRegister);
             Type(d, P::kAddress, "40");
             // The length comes before the data, because the editor opened below is filled with
             // two rows, one for each register. The two values differ, so swapped rows would be
             // noticed.
             Type(d, CHotTextPropDlg::kLength, "2");
             OnModal(125, [](QDialog* editor) {
                 TypeRows(editor, CBlockEditor::kFirstRowControl, {"4660", "22136"});
                 editor->accept();
             });
             Click(d, CHotTextPropDlg::kWriteData);
             Type(d, CHotTextPropDlg::kBorderWidth, "2");
             Click(d, P::kUpdate);
         }},
    };
}

// The same form, field by field, in code.
void BuildInCode(CFormItems& list, const std::vector<Placed>& plan)
{
    // FitToText needs a painter to measure text with, and a painter needs a device. Nothing is
    // drawn to be kept, so one pixel is enough.
    QPixmap pixmap(1, 1);
    QPainter fit(&pixmap);
    const LogFont font = LogFont::DisplayDefault();
    for (const Placed& placed : plan) {
        std::unique_ptr<CMMI_Item> made = ItemFactory::Create(placed.type, font);
        CMMI_Item& item = *made;
        item.rect = placed.band;
        // The casts below are unchecked and rely on the factory creating the class that belongs to
        // the type. A kind without a case would be added with nothing but its band.
        switch (placed.type) {
        case ItemType::Text: {
            auto& t = static_cast<CMMI_TxtItem&>(item);
            t.text = "Boiler house";
            t.style.useDefaultFont = 0;
            t.style.logFont = ChosenFont();
            t.style.transparent = 0;
            t.style.backColor = kBack;
            // The font is made after the logFont is changed and before FitToText, so that the text
            // is measured in the chosen font and not in the default one.
            t.style.MakeFont();
            t.FitToText(fit);
            break;
        }
        case ItemType::Discrete: {
            auto& t = static_cast<CMMI_DiscreteItem&>(item);
            t.request.function = 1;
            t.request.node = 2;
            t.request.address = 17;
            t.request.quantity = 1;
            t.writeEnabled = 1;
            t.zeroText = "Stopped";
            t.oneText = "Running";
            t.FitToText(fit);
            break;
        }
        case ItemType::Register: {
            auto& t = static_cast<CMMI_RegisterItem&>(item);
            t.request.function = 3;
            t.request.address = 100;
            t.request.quantity = 2;
            t.writeEnabled = 1;
            t.format = 4;
            t.decimals = 3;
            t.style.textColor = kInk;
            t.FitToText(fit);
            break;
        }
        case ItemType::Rectangle: {
            auto& t = static_cast<CMMI_RectItem&>(item);
            t.transparent = 0;
            t.fillColor = kFill;
            t.lineWidth = 3;
            t.rect.right = t.rect.left + 120;
            t.rect.bottom = t.rect.top + 60;
            break;
        }
        case ItemType::Bitmap: {
            auto& t = static_cast<CMMI_BmpItem&>(item);
            t.fileName = kTank;
            // Loading comes before the size, so that 64 x 48 stands whatever the load does to the
            // rectangle.
            t.LoadBitmap();
            t.rect.right = t.rect.left + 64;
            t.rect.bottom = t.rect.top + 48;
            break;
        }
        case ItemType::Bar: {
            auto& t = static_cast<CMMI_BarItem&>(item);
            t.request.function = 4; // a new item's function 0 counts as input
            t.request.quantity = 1;
            t.format = 2;
            t.scaledHigh = 250.0f;
            t.highLimit = 250.0f;
            t.showScale = 1;
            t.showBorder = 1;
            t.borderWidth = 2;
            t.style.textColor = kFill;
            break;
        }
        case ItemType::Trend: {
            auto& t = static_cast<CMMI_TrendItem&>(item);
            // Unlike the bar and the dial, the pen's function and quantity are not set here: they
            // must come out of the pen dialog as a new item has them.
            t.pens[0].enabled = 1;
            t.pens[0].request.address = 5;
            t.pens[0].chartHigh = 1000.0f;
            t.spanInSeconds = 1;
            t.timeSpan = 60;
            t.maxPoints = 120;
            t.showGrid = 1;
            break;
        }
        case ItemType::Dial: {
            auto& t = static_cast<CMMI_DialItem&>(item);
            t.request.function = 4;
            t.request.quantity = 1;
            t.faceFile = kFace;
            t.LoadFace();
            t.needleX = 60;
            t.needleY = 100;
            t.needleLength = 50;
            break;
        }
        case ItemType::Ellipse: {
            auto& t = static_cast<CMMI_EllipseItem&>(item);
            t.lineWidth = 2;
            t.lineColor = kInk;
            break;
        }
        case ItemType::TextEnum: {
            auto& t = static_cast<CMMI_TextEnumItem&>(item);
            t.request.function = 3;
            t.request.address = 7;
            t.request.quantity = 1;
            t.entries = {{0, "Off"}, {1, "On"}};
            t.FitToText(fit);
            break;
        }
        case ItemType::RegisterBit: {
            auto& t = static_cast<CMMI_RegisterBitItem&>(item);
            t.request.function = 3;
            t.request.quantity = 1;
            t.writeEnabled = 1;
            t.bitIndex = 3;
            t.zeroText = "Low";
            t.oneText = "High";
            t.FitToText(fit);
            break;
        }
        case ItemType::HotText: {
            auto& t = static_cast<CMMI_HotTxtItem&>(item);
            t.text = "START";
            // Function 16 writes several registers at once. It stands for the "write register"
            // choice in the dialog, with the length as its quantity.
            t.request.function = 16;
            t.request.address = 40;
            t.request.quantity = 2;
            t.request.data[0] = 4660;
            t.request.data[1] = 22136;
            t.borderWidth = 2;
            t.FitToText(fit);
            break;
        }
        }
        list.items.push_back(std::move(made));
    }
}

// A file that cannot be opened gives an empty array, the same as an empty file. The caller must
// check for that, or two unreadable files would compare as equal.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Draws the form through a view of its own, with the size used while building. This is not free of
// side effects: showing the view lets value items adjust their rectangles in the document.
QImage Picture(CKestrov64Doc& doc)
{
    CCustomView view(doc);
    view.resize(520, 280);
    view.show();
    kvui::Settle();
    QImage image(view.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    view.RenderForm(painter);
    return image;
}

TEST(FormBuilder, AFormBuiltThroughTheGuiEqualsTheSameFormBuiltInCode)
{
    // Done before the first document is created, since the form items are reached through the
    // document from then on.
    CFormItems::Install();
    InstallFormWriteEditors();
    CAppCore core;
    core.formMode = 1;
    QTemporaryDir dir;
    const QString guiPath = dir.filePath("gui.kv");
    const QString codePath = dir.filePath("code.kv");
    // Each setter returns the hook it replaces, which is put back further down. This one receives
    // no hint of which colour is wanted, so it goes by the name of the focused control. That works
    // only because a press on a button is made to set the focus in the dialog handler below.
    const auto previousColor = ItemChoosers::SetColorChooser([](QWidget* parent, ColorRef) -> std::optional<ColorRef> {
        // Backgrounds are pale, everything else takes the ink or the fill.
        const QString id = parent && parent->focusWidget() ? parent->focusWidget()->objectName() : QString();
        if (id == ControlName(CPropertyDlg::kBackColor))
            return kBack;
        if (id == ControlName(CRectPropDlg::kFillColor) || id == ControlName(CBarPropDlg::kFillColor))
            return kFill;
        return kInk;
    });
    const auto previousFont = ItemChoosers::SetFontChooser([](QWidget*, const LogFont&) { return ChosenFont(); });
    // The bitmap and dial dialogs both ask for a file here. They are told apart by the object name
    // of the asking dialog: the dial gets the face, any other the tank.
    const auto previousBitmap = ItemChoosers::SetBitmapChooser([](QWidget* parent, const QByteArray&) {
        return std::optional<QByteArray>(parent && parent->objectName() == ControlName(CDialPropDlg::IDD) ? kFace
                                                                                                          : kTank);
    });
    // A message means that a dialog refused an entry. They are collected here and the list must
    // still be empty once both forms are built.
    QStringList messages;
    const auto previousSink =
        DataExchange::SetMessageSink([&](QWidget*, const QString&, const QString& text) { messages << text; });
    const std::vector<Placed> plan = Plan();
    {
        // The scope destroys the document and its view after saving, so the form read back later
        // comes from the file alone.
        CKestrov64Doc doc(core);
        // A scan rate this long keeps a poll from running during the test, so the values drawn do
        // not change between the two builds.
        doc.Poll().SetScanRate(100000);
        CCustomView view(doc);
        view.resize(520, 280);
        view.show();
        kvui::Settle();
        for (const Placed& placed : plan) {
            // Both handlers must be waiting before the mouse moves, because the release opens the
            // insertion list and then the property dialog. Rows count from 0 and types from
            // kFirst, so the bar, type 6, is row 5.
            OnModal(QStringLiteral("CInsertItemDlg"), [type = placed.type](QDialog* d) {
                d->findChild<QListWidget*>(QStringLiteral("itemKinds"))->setCurrentRow(type - ItemType::kFirst);
                d->accept();
            });
            // Maps the item type to the number of its property dialog. Rectangle (4) and ellipse
            // (9) share dialog 150. A type missing here makes at() throw instead of leaving the
            // test waiting for a dialog.
            static const std::map<int, int> dialogs = {{1, 145}, {2, 146}, {3, 147}, {4, 150},  {5, 152},  {6, 153},
                                                       {7, 154}, {8, 156}, {9, 150}, {10, 163}, {11, 167}, {12, 169}};
            OnModal(dialogs.at(placed.type), [&placed](QDialog* d) {
                // The colour buttons are told apart by the focus a click gives them.
                for (auto* button : d->findChildren<QAbstractButton*>())
                    QObject::connect(button, &QAbstractButton::pressed, button, [button] { button->setFocus(); });
                placed.configure(d);
            });
            const QPoint from(placed.band.left, placed.band.top);
            const QPoint to(placed.band.right, placed.band.bottom);
            // The events are sent straight to the view. The release comes back only when both
            // dialogs have closed, so the item is complete before the next pass, and the reference
            // to placed held by the handler stays valid.
            QTest::mousePress(&view, Qt::LeftButton, {}, from);
            QTest::mouseMove(&view, to);
            QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
            kvui::Settle();
        }
        // Catches an item lost on the way, for example through a dialog that was cancelled, before
        // any bytes are compared.
        ASSERT_EQ(CFormItems::Of(doc)->items.size(), plan.size());
        QString error;
        ASSERT_TRUE(DocumentFile::Save(guiPath, doc, &error)) << error.toStdString();
    }
    {
        CKestrov64Doc doc(core);
        doc.Poll().SetScanRate(100000);
        BuildInCode(*CFormItems::Of(doc), plan);
        // Shown once, as the other was while it was built: value items size
        // themselves to what they draw.
        Picture(doc);
        QString error;
        ASSERT_TRUE(DocumentFile::Save(codePath, doc, &error)) << error.toStdString();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    // The hooks are shared by the whole program and would otherwise affect the tests that run
    // after this one.
    ItemChoosers::SetColorChooser(previousColor);
    ItemChoosers::SetFontChooser(previousFont);
    ItemChoosers::SetBitmapChooser(previousBitmap);
    DataExchange::SetMessageSink(previousSink);

    const QByteArray gui = FileBytes(guiPath);
    const QByteArray code = FileBytes(codePath);
    ASSERT_FALSE(gui.isEmpty());
    if (gui != code) {
        // Finds the first byte that differs. If one file is merely the beginning of the other, the
        // loop stops at the shorter one's size.
        qsizetype at = 0;
        while (at < gui.size() && at < code.size() && gui[at] == code[at])
            ++at;
        // Prints up to 40 bytes on either side of the difference. Near the start mid() cuts the
        // negative part off: a difference at byte 10 asks for 80 bytes from -30 and gets the first
        // 50. The failure is not fatal, so the reload and the pictures below still run and help to
        // find the cause.
        ADD_FAILURE() << gui.mid(at - 40, 80).toHex().toStdString() << "\n"
                      << code.mid(at - 40, 80).toHex().toStdString() << "\nthe files differ from byte " << at
                      << " (sizes " << gui.size() << ", " << code.size() << ")";
    }

    CKestrov64Doc guiBack(core);
    CKestrov64Doc codeBack(core);
    QString error;
    ASSERT_TRUE(DocumentFile::Load(guiPath, guiBack, &error)) << error.toStdString();
    ASSERT_TRUE(DocumentFile::Load(codePath, codeBack, &error)) << error.toStdString();
    // Set after loading, so that nothing read from the file can replace it.
    guiBack.Poll().SetScanRate(100000);
    codeBack.Poll().SetScanRate(100000);
    ASSERT_EQ(CFormItems::Of(guiBack)->items.size(), plan.size());
    for (size_t i = 0; i < plan.size(); ++i)
        EXPECT_EQ(CFormItems::Of(guiBack)->items[i]->rect, CFormItems::Of(codeBack)->items[i]->rect) << i;
    const QImage guiPicture = Picture(guiBack);
    const QImage codePicture = Picture(codeBack);
    EXPECT_EQ(guiPicture, codePicture);
    // QImage::save does not create directories, so the folder has to exist first.
    QDir().mkpath(QStringLiteral(KV_BUILD_DIR "/screenshots"));
    guiPicture.save(QStringLiteral(KV_BUILD_DIR "/screenshots/form-built-in-the-gui.png"));
    // The file itself, for trying the form in the program.
    QFile::remove(QStringLiteral(KV_BUILD_DIR "/screenshots/form-built-in-the-gui.kvf"));
    // QFile::copy refuses to overwrite, which is why the copy from an earlier run is removed just
    // before.
    QFile::copy(guiPath, QStringLiteral(KV_BUILD_DIR "/screenshots/form-built-in-the-gui.kvf"));
}

// Whatever is typed into the dialogs, the form saves and loads again: every
// edit of every dialog gets extreme entries, a refused one is corrected to 1
// (as a person would after the message), and the stored form reloads to the
// same bytes.
TEST(FormBuilder, NothingTypedMakesTheFormUnsavableOrItsNextLoadFail)
{
    CFormItems::Install();
    InstallFormWriteEditors();
    CAppCore core;
    core.formMode = 1;
    QStringList messages;
    const auto previousSink =
        DataExchange::SetMessageSink([&](QWidget*, const QString&, const QString& text) { messages << text; });
    // /dev/zero opens like a file but delivers zero bytes without end and never a valid bitmap. A
    // loader that read up to the end of the file would not return.
    const auto previousBitmap = ItemChoosers::SetBitmapChooser(
        [](QWidget*, const QByteArray&) { return std::optional<QByteArray>(QByteArray("/dev/zero")); });
    // The limits of a signed 32-bit integer, the largest unsigned one, a number that fits a float
    // but no integer, and a text far longer than any sensible entry.
    const QStringList extremes = {QStringLiteral("2147483647"), QStringLiteral("-2147483648"),
                                  QStringLiteral("4294967295"), QStringLiteral("1e38"),
                                  QString(5000, QLatin1Char('W'))};
    QTemporaryDir dir;
    for (const QString& extreme : extremes) {
        CKestrov64Doc doc(core);
        doc.Poll().SetScanRate(100000);
        // Each extreme gets one document holding every kind of item. The items are made by the
        // factory and edited directly, without the view, the mouse or the insertion list.
        for (int type = ItemType::kFirst; type <= ItemType::kLast; ++type) {
            std::unique_ptr<CMMI_Item> item = ItemFactory::Create(type, LogFont::DisplayDefault());
            item->rect = {5, 5, 50, 50};
            static const std::map<int, int> dialogs = {{1, 145}, {2, 146}, {3, 147}, {4, 150},  {5, 152},  {6, 153},
                                                       {7, 154}, {8, 156}, {9, 150}, {10, 163}, {11, 167}, {12, 169}};
            OnModal(dialogs.at(type), [&extreme](QDialog* d) {
                for (auto* box : d->findChildren<QCheckBox*>())
                    box->click(); // every switch the other way (bitmaps, center, default font...)
                // The switches are clicked first, so the text also replaces whatever a switch
                // wrote into a field. setText passes by any validator, as typing would not, but
                // still respects a field's maximum length.
                for (auto* edit : d->findChildren<QLineEdit*>())
                    edit->setText(extreme);
                // Only a dialog with this button, the text enumeration's, takes this branch;
                // elsewhere findChild gives null.
                if (auto* add = d->findChild<QAbstractButton*>(ControlName(CTextEnumPropDlg::kAdd))) {
                    OnModal(CEnumEntryDlg::IDD, [&extreme](QDialog* e) {
                        Type(e, CEnumEntryDlg::kValue, extreme);
                        Type(e, CEnumEntryDlg::kText, extreme);
                        // Each refused Update leaves the focus on the field at fault, which is set
                        // to 1 before the next try. The limit keeps an entry that is never
                        // accepted from looping forever.
                        for (int tries = 0; tries < 5 && e->isVisible(); ++tries) {
                            Click(e, CPropertyDlg::kUpdate);
                            if (e->isVisible() && e->focusWidget())
                                static_cast<QLineEdit*>(e->focusWidget())->setText(QStringLiteral("1"));
                        }
                    });
                    add->click();
                }
                // One pass corrects one field, so the dialog may need as many passes as it has
                // refused fields, plus the one that closes it. The bound of 40 turns a dialog that
                // never accepts into a failure.
                for (int tries = 0; tries < 40 && d->isVisible(); ++tries) {
                    Click(d, CPropertyDlg::kUpdate);
                    if (d->isVisible()) {
                        auto* refused = qobject_cast<QLineEdit*>(d->focusWidget());
                        // Inside the handler a failed assertion leaves just the handler, not the
                        // test.
                        ASSERT_NE(refused, nullptr);
                        refused->setText(QStringLiteral("1"));
                    }
                }
                EXPECT_FALSE(d->isVisible());
            });
            // Returns once the handler has closed the dialog. The result must be Update: a
            // cancelled or deleted item would mean the entries were never stored.
            EXPECT_EQ(EditItemProperties(nullptr, *item, {}).result, PropertiesResult::Update) << type;
            CFormItems::Of(doc)->items.push_back(std::move(item));
        }
        const QString path = dir.filePath(QStringLiteral("extreme.kvf"));
        QString error;
        ASSERT_TRUE(DocumentFile::Save(path, doc, &error)) << error.toStdString();
        CKestrov64Doc back(core);
        // Only the first 20 characters are reported, as the longest entry has 5000.
        ASSERT_TRUE(DocumentFile::Load(path, back, &error)) << extreme.left(20).toStdString() << error.toStdString();
        ASSERT_EQ(CFormItems::Of(back)->items.size(), 12u);
        const QString again = dir.filePath(QStringLiteral("again.kvf"));
        ASSERT_TRUE(DocumentFile::Save(again, back, &error));
        // Saving what was loaded must give the same bytes, which shows that loading neither drops
        // nor adjusts an extreme value that saving let through.
        EXPECT_EQ(FileBytes(again), FileBytes(path)) << extreme.left(20).toStdString();
    }
    // Numbers beyond the fields' ranges were refused on the way.
    EXPECT_TRUE(messages.contains(QStringLiteral("Enter an integer between 0 and 15.")))
        << messages.join("; ").toStdString();
    // This message comes from entries that are no whole number at all, such as the run of W's,
    // while the one above comes from integers outside a field's range.
    EXPECT_TRUE(messages.contains(QStringLiteral("Enter an integer."))) << messages.join("; ").toStdString();
    DataExchange::SetMessageSink(previousSink);
    ItemChoosers::SetBitmapChooser(previousBitmap);
}

} // namespace
