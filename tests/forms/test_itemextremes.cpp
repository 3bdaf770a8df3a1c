// Every item kind drawn, printed, fitted and hit-tested with the values a
// file or a careless caller can leave in its fields: rectangles spanning the
// whole int range (or inverted), widths and lengths of INT_MAX, NaN and
// infinite limits, huge decimal counts, no trend points. Nothing may overflow
// (the sanitizers stop the test), hang or draw outside the image.

#include "forms/FormPaintSupport.h"

#include "forms/CMMI_BarItem.h"
#include "forms/CMMI_DialItem.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_RectItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/CMMI_TrendItem.h"
#include "forms/CMMI_TxtItem.h"
#include "forms/ItemFactory.h"
#include "forms/ItemType.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>

namespace {

using namespace formpaint;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void SetNaNReply(CModbusMsg& request)
{
    request.result = 0;
    uint32_t bits = 0;
    std::memcpy(&bits, &kNaN, sizeof bits);
    request.data[0] = static_cast<uint16_t>(bits & 0xFFFF);
    request.data[1] = static_cast<uint16_t>(bits >> 16);
}

void Spoil(CMMI_Item& item, const ItemRect& rect, float limit)
{
    item.rect = rect;
    if (auto* r = dynamic_cast<CMMI_RectItem*>(&item)) {
        r->lineWidth = INT_MAX;
        r->transparent = 0;
    }
    if (auto* d = dynamic_cast<CMMI_DiscreteItem*>(&item))
        d->request.result = 0;
    if (auto* reg = dynamic_cast<CMMI_RegisterItem*>(&item)) {
        reg->format = 4;
        reg->decimals = INT_MAX;
        reg->rawLow = INT_MIN;
        reg->rawHigh = INT_MAX;
        SetNaNReply(reg->request);
    }
    if (auto* bar = dynamic_cast<CMMI_BarItem*>(&item)) {
        bar->lowLimit = limit;
        bar->highLimit = limit;
        bar->showBorder = 1;
        bar->showScale = 1;
        bar->borderWidth = INT_MAX;
    }
    if (auto* dial = dynamic_cast<CMMI_DialItem*>(&item)) {
        dial->zeroValue = limit;
        dial->fullValue = limit;
        dial->zeroAngle = limit;
        dial->fullAngle = -limit;
        dial->needleX = INT_MAX;
        dial->needleY = INT_MIN;
        dial->needleLength = INT_MAX;
        dial->needleWidth = INT_MAX;
    }
    if (auto* list = dynamic_cast<CMMI_TextEnumItem*>(&item))
        list->entries = {{0, "zero"}, {UINT32_MAX, "max"}};
    if (auto* chart = dynamic_cast<CMMI_TrendItem*>(&item)) {
        chart->showBorder = chart->showGrid = chart->showScale = 1;
        chart->borderWidth = INT_MAX;
        chart->maxPoints = 0;
        for (TrendPen& pen : chart->pens) {
            pen.enabled = 1;
            pen.penWidth = INT_MIN;
            pen.chartLow = limit;
            pen.chartHigh = limit;
            pen.samples = {kNaN, limit, -kInf, kInf, 0.0f, 3e38f};
        }
    }
    if (auto* hot = dynamic_cast<CMMI_HotTxtItem*>(&item)) {
        hot->borderWidth = INT_MAX;
        hot->text = QByteArray(300, 'W');
    }
    if (auto* text = dynamic_cast<CMMI_TxtItem*>(&item)) {
        text->text = QByteArray(300, 'W');
        // The largest font loading keeps, printed at any scale.
        text->style.logFont.lfHeight = -1000;
        text->style.logFont.lfWidth = 1000;
        text->style.useDefaultFont = 0;
        text->style.MakeFont();
    }
}

TEST(ItemExtremes, EveryKindSurvivesWhatAFileCanHold)
{
    App();
    const ItemRect rects[] = {
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {INT_MAX, INT_MAX, INT_MIN, INT_MIN},
        {-5, -5, 70, 70},
        {30, 30, 30, 30},
    };
    const float limits[] = {0.0f, kNaN, kInf, -kInf};
    for (int32_t type = 0; type <= ItemType::kLast + 1; ++type) {
        for (const ItemRect& rect : rects) {
            for (const float limit : limits) {
                auto item = ItemFactory::Create(type, TestFont());
                Spoil(*item, rect, limit);
                QImage image = Canvas(64, 64);
                QPainter painter(&image);
                item->Draw(painter, Ref(kWhite));
                item->selected = 1;
                item->Draw(painter, Ref(kWhite));
                item->selected = 0;
                for (const int scale : {0, 1, 1000, INT_MAX})
                    item->Print(painter, scale);
                for (const QPoint p : {QPoint(0, 0), QPoint(INT_MAX, INT_MIN), QPoint(INT_MIN, INT_MAX)})
                    (void)item->HitTest(p);
                item->FitToText(painter);
                item->Draw(painter, Ref(kWhite));
                SUCCEED();
            }
        }
    }
}

TEST(ItemExtremes, FittedRectanglesStayWithinStoredCoordinates)
{
    App();
    CMMI_HotTxtItem hot(TestFont());
    hot.text = "GO";
    hot.borderWidth = INT_MAX;
    hot.rect = {INT_MAX, INT_MAX, 0, 0};
    QImage image = Canvas(64, 64);
    QPainter painter(&image);
    hot.FitToText(painter);
    EXPECT_EQ(hot.rect.right, 1 << 20);
    EXPECT_EQ(hot.rect.bottom, 1 << 20);
}

TEST(ItemExtremes, ALongNeedleIsDrawnToTheEdgeInItsDirection)
{
    App();
    CMMI_DialItem dial(TestFont());
    dial.rect = {0, 0, 64, 64};
    dial.needleX = 2;
    dial.needleY = 2;
    dial.needleWidth = 1;
    dial.needleLength = INT_MAX;
    dial.zeroAngle = 315; // down to the right
    dial.needleColor = Ref(kRed);
    QImage face(1, 1, QImage::Format_RGB32);
    face.fill(kWhite);
    dial.faceBitmap = face;
    QImage image = Canvas(64, 64);
    {
        QPainter painter(&image);
        dial.Draw(painter, Ref(kWhite));
    }
    for (int k = 2; k < 64; ++k)
        EXPECT_EQ(At(image, k, k), kRed) << k;
    EXPECT_EQ(At(image, 40, 30), kWhite);
}

// A pivot beyond the int range (a corner near INT_MAX plus an offset) with a
// needle that comes back across the form: the visible part lies where the
// 64-bit geometry puts it, not where a wrapped pivot would.
TEST(ItemExtremes, ANeedleFromBeyondTheIntRangeKeepsItsDirection)
{
    App();
    CMMI_DialItem dial(TestFont());
    dial.rect = {INT_MAX, -15746, INT_MAX, -15746};
    dial.needleX = 10;
    dial.needleY = 10; // pivot (2^31 + 9, -15736)
    dial.needleWidth = 1;
    dial.needleLength = INT_MAX;
    dial.zeroAngle = 180; // pointing left: the tip is (11, 40)
    dial.needleColor = Ref(kRed);
    QImage image = Canvas(64, 64);
    {
        QPainter painter(&image);
        dial.Draw(painter, Ref(kWhite));
    }
    // Nearly level: one pixel per column, on row 39 or 40.
    EXPECT_EQ(Count(image, kRed, 12, 38, 64, 42), 64 - 12);
    EXPECT_EQ(Count(image, kRed, 0, 0, 11, 64), 0);
}

// A bar spanning the whole int range covers the form (its width needs 33
// bits) and is filled to the level its value sets.
TEST(ItemExtremes, ABarWiderThanTheIntRangeFills)
{
    App();
    CMMI_BarItem bar(TestFont());
    bar.rect = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    bar.request.result = 0;
    bar.request.data[0] = 50;
    bar.highLimit = 100; // half full: the level is at y = -1
    bar.style.textColor = Ref(kBlue);
    bar.style.backColor = Ref(kYellow);
    QImage image = Canvas(64, 64);
    {
        QPainter painter(&image);
        bar.Draw(painter, Ref(kWhite));
    }
    EXPECT_EQ(Count(image, kBlue, 0, 0, 64, 64), 64 * 64);
    bar.vertical = 0; // the level is at x = -1
    bar.request.data[0] = 49;
    {
        QPainter painter(&image);
        bar.Draw(painter, Ref(kWhite));
    }
    EXPECT_EQ(Count(image, kYellow, 0, 0, 64, 64), 64 * 64);
}

} // namespace
