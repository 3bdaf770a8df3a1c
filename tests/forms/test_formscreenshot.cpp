// One form image holding every item kind, drawn with the pictures in res/,
// written as form_items.png to the folder named by KV_SCREENSHOTS so that a
// person can look at it. Without the variable the test only checks that the
// items left their marks.

#include "forms/FormPaintSupport.h"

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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace formpaint;

// KV_SOURCE_DIR must be a string literal, because it is joined to "/res/" at compile time. The
// pictures are thus read from the source folder and not looked up relative to the folder the test
// runs in.
QByteArray Picture(const char* name)
{
    return QByteArray(KV_SOURCE_DIR "/res/") + name;
}

// Moves the item into the list and returns a pointer of its concrete type, so that EveryKind can
// set fields the base class does not have. The list owns the item; the pointer outlives growth of
// the vector, since growing moves the unique_ptr and not the item. List order is drawing order.
template <class Item>
Item* Add(std::vector<std::unique_ptr<CMMI_Item>>& items, std::unique_ptr<Item> item, const ItemRect& rect)
{
    item->rect = rect;
    // Taken before the move below, which leaves the unique_ptr empty.
    Item* raw = item.get();
    items.push_back(std::move(item));
    return raw;
}

LogFont Bold(int pixels)
{
    LogFont font = TestFont();
    // By the LOGFONT convention a negative height asks for the height of the characters, a
    // positive one for that of the line cell.
    font.lfHeight = -pixels;
    font.lfWeight = 700;
    font.SetFaceName("DejaVu Sans");
    font.lfPitchAndFamily = 0x22;
    return font;
}

// Builds the items in memory with fixed values, so neither a connection nor a form document is
// needed. Setting request.result to 0 stands for an answered request; items left without it show
// "?", as two do here on purpose.
std::vector<std::unique_ptr<CMMI_Item>> EveryKind()
{
    std::vector<std::unique_ptr<CMMI_Item>> items;
    const LogFont font = TestFont();

    auto* frame = Add(items, std::make_unique<CMMI_RectItem>(), {8, 8, 632, 472});
    frame->lineWidth = 2;
    frame->lineColor = Ref(QColor(0x40, 0x40, 0x40));

    auto* title = Add(items, std::make_unique<CMMI_TxtItem>(font), {20, 16, 300, 40});
    title->text = "Pump station 1";
    title->style.useDefaultFont = 0;
    title->style.logFont = Bold(20);
    title->style.textColor = Ref(kNavy);
    // Comes after useDefaultFont and logFont are set, so that the font is made from those values.
    title->style.MakeFont();

    auto* tank = Add(items, std::make_unique<CMMI_BmpItem>(), {20, 56, 180, 176});
    tank->fileName = Picture("form_tank.bmp");
    tank->LoadBitmap();
    Add(items, std::make_unique<CMMI_BmpItem>(), {190, 56, 250, 116}); // missing file: hatched

    auto* box = Add(items, std::make_unique<CMMI_RectItem>(), {190, 126, 250, 176});
    box->transparent = 0;
    box->fillColor = Ref(kYellow);
    box->lineColor = Ref(kBlue);
    box->lineWidth = 3;
    auto* ellipse = Add(items, std::make_unique<CMMI_EllipseItem>(), {260, 126, 330, 176});
    ellipse->transparent = 0;
    ellipse->fillColor = Ref(QColor(0x90, 0xD0, 0x90));
    ellipse->lineColor = Ref(kGreen);
    ellipse->lineWidth = 2;

    auto* pump = Add(items, std::make_unique<CMMI_DiscreteItem>(font), {20, 190, 100, 206});
    pump->zeroText = "STOPPED";
    pump->oneText = "RUNNING";
    pump->request.result = 0;
    pump->request.data[0] = 1;
    pump->style.transparent = 0;
    pump->style.backColor = Ref(QColor(0xC0, 0xFF, 0xC0));
    auto* lamp = Add(items, std::make_unique<CMMI_DiscreteItem>(font), {120, 186, 144, 210});
    // With useBitmaps set, the two texts are the file names of the state pictures. They have to be
    // in place before LoadBitmaps runs.
    lamp->zeroText = Picture("form_lamp_off.bmp");
    lamp->oneText = Picture("form_lamp_on.bmp");
    lamp->useBitmaps = 1;
    lamp->LoadBitmaps();
    lamp->request.result = 0;
    lamp->request.data[0] = 1;
    auto* bit = Add(items, std::make_unique<CMMI_RegisterBitItem>(font), {160, 190, 200, 206});
    bit->zeroText = "OFF";
    bit->oneText = "ON"; // never answered: "?"

    auto* flow = Add(items, std::make_unique<CMMI_RegisterItem>(font), {20, 220, 80, 236});
    flow->request.result = 0;
    flow->request.data[0] = 12345;
    // The word 12345 with two decimals is shown as 123.45.
    flow->decimals = 2;
    Add(items, std::make_unique<CMMI_RegisterItem>(font), {100, 220, 120, 236}); // "?"
    auto* state = Add(items, std::make_unique<CMMI_TextEnumItem>(font), {140, 220, 200, 236});
    state->entries = {{1, "Stopped"}, {2, "Running"}, {3, "Fault"}};
    state->request.result = 0;
    state->request.data[0] = 2;

    auto* level = Add(items, std::make_unique<CMMI_BarItem>(font), {350, 56, 380, 176});
    level->request.result = 0;
    // 60 on a scale of 0 to 100 fills about 72 of the bar's 120 rows, from the bottom up.
    level->request.data[0] = 60;
    level->highLimit = 100;
    level->style.textColor = Ref(QColor(0x30, 0x70, 0xD0));
    level->style.backColor = Ref(kWhite);
    level->showScale = 1;
    level->showBorder = 1;
    level->borderWidth = 1;
    level->borderColor = Ref(kBlack);
    auto* speed = Add(items, std::make_unique<CMMI_BarItem>(font), {260, 196, 420, 214});
    // Lies on its side: 30 of 100 fills about 48 of the 160 columns, from the left.
    speed->vertical = 0;
    speed->request.result = 0;
    speed->request.data[0] = 30;
    speed->highLimit = 100;
    speed->style.textColor = Ref(kGreen);
    speed->style.backColor = Ref(QColor(0x30, 0x30, 0x30));
    speed->showScale = 1;
    // Needed although no border is switched on: the scale texts are written in the border colour.
    speed->borderColor = Ref(kBlack);

    auto* dial = Add(items, std::make_unique<CMMI_DialItem>(font), {440, 16, 620, 196});
    dial->faceFile = Picture("form_dial_face.bmp");
    dial->LoadFace();
    dial->request.result = 0;
    // The dial's defaults sweep clockwise from 180 degrees (left) over the top to 0 (right) for
    // values 0 to 100, so 65 stands at 180 - 117 = 63 degrees, a little right of straight up.
    dial->request.data[0] = 65;
    dial->needleLength = 70;
    dial->needleWidth = 3;

    auto* chart = Add(items, std::make_unique<CMMI_TrendItem>(), {20, 260, 420, 440});
    chart->backColor = Ref(QColor(0x10, 0x18, 0x20));
    chart->borderColor = Ref(QColor(0x60, 0x70, 0x80));
    chart->showBorder = chart->showGrid = chart->showScale = 1;
    chart->maxPoints = 100;
    TrendPen& wave = chart->pens[0];
    wave.enabled = 1;
    wave.penColor = Ref(QColor(0xFF, 0x60, 0x40));
    wave.penWidth = 2;
    TrendPen& ramp = chart->pens[1];
    ramp.enabled = 1;
    ramp.penColor = Ref(QColor(0x60, 0xE0, 0x60));
    // One hundred samples fill the window of maxPoints exactly; they go in directly, without
    // TakeSample and its trimming. The wave stays between 5 and 95, while the ramp climbs from -10
    // to 112.5 and starts again at k = 50.
    for (int k = 0; k < 100; ++k) {
        wave.samples.push_back(50.0f + 45.0f * static_cast<float>(std::sin(k / 8.0)));
        ramp.samples.push_back(static_cast<float>(k % 50) * 2.5f - 10.0f); // runs over the top: clamped
    }

    auto* start = Add(items, std::make_unique<CMMI_HotTxtItem>(font), {460, 260, 560, 290});
    start->text = " START ";
    start->style.textColor = Ref(kWhite);
    start->style.backColor = Ref(QColor(0x20, 0x80, 0x30));
    start->borderColor = Ref(kBlack);
    start->borderWidth = 2;
    auto* stop = Add(items, std::make_unique<CMMI_HotTxtItem>(font), {460, 300, 560, 330});
    stop->text = " STOP ";
    stop->style.textColor = Ref(kWhite);
    stop->style.backColor = Ref(QColor(0xB0, 0x20, 0x20));
    stop->borderColor = Ref(kBlack);
    stop->borderWidth = 2;
    // A held item swaps its colours, so STOP appears red on white while START stays white on
    // green.
    stop->selected = 1; // held down
    return items;
}

TEST(FormScreenshot, EveryItemKind)
{
    // Stands before any font or painter is made, because Qt needs an application object for
    // drawing text.
    App();
    std::vector<std::unique_ptr<CMMI_Item>> items = EveryKind();
    QImage image = Canvas(640, 480);
    {
        // The inner block ends the painter before the pixels are read and the image is saved.
        QPainter painter(&image);
        for (const auto& item : items)
            item->Draw(painter, Ref(kGround));
    }
    // A few marks of what the pictures in res/ hold.
    EXPECT_NE(At(image, 100, 116), kGround);                     // the tank
    // Neither point is on the needle, which leans right from its pivot near (530, 106) to about
    // (562, 44), so a difference comes from the face picture.
    EXPECT_NE(At(image, 460, 40), At(image, 530, 60));           // the dial face is not one colour
    // Counted inside the dial's rectangle alone. The needle is 70 pixels long and 3 wide, so 20 is
    // a low bar that leaves room for how the line is rasterised.
    EXPECT_EQ(Count(image, kRed, 440, 16, 620, 196) > 20, true); // the needle
    const QString folder = qEnvironmentVariable("KV_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("form_items.png"))));
}

// The same items printed on a PDF page the way the form view prints: the
// scale is the page's horizontal resolution over the form's width, with the
// writer's pen and brush (items print without colours of their own, except a
// bar's two parts).
TEST(FormScreenshot, EveryItemKindPrinted)
{
    App();
    std::vector<std::unique_ptr<CMMI_Item>> items = EveryKind();
    const QString folder = qEnvironmentVariable("KV_SCREENSHOTS");
    // Unlike the image, the PDF is written in any case: without a folder it goes to the temporary
    // directory and is removed at the end.
    const QString path = folder.isEmpty() ? QDir::temp().filePath(QStringLiteral("kv_form_items.pdf"))
                                          : QDir(folder).filePath(QStringLiteral("form_items.pdf"));
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    {
        // Page size and orientation are set before the painter starts on the writer, since they
        // shape the first page. At the end of the block the painter goes first, then the writer,
        // which completes the file; its size is therefore checked after the block.
        QPdfWriter writer(path);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        QPainter painter(&writer);
        // A4 in landscape is 297 mm wide, about 3500 dots at 300 per inch, which gives 5. The
        // division drops the remainder, so 640 form units times the scale never exceed the page
        // width.
        const int scale = writer.width() / 640;
        EXPECT_GE(scale, 4);
        // Width 0 is Qt's cosmetic pen: one device dot wide whatever the transformation.
        painter.setPen(QPen(Qt::black, 0));
        for (const auto& item : items)
            item->Print(painter, scale);
    }
    EXPECT_GT(QFileInfo(path).size(), 1000);
    if (folder.isEmpty())
        QFile::remove(path);
}

} // namespace
