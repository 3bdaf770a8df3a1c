// Drawing of every form item on a QImage, checked on the pixels where a value
// decides: the bar's filled part, the needle's tip, the trend's clamped
// samples, the hatched placeholder, the hot text's pressed colours.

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

#include "forms/ItemPaint.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

// GoogleTest finds PrintTo through the namespace of its argument. The Qt macros open the one
// QColor lives in, if Qt was built with a namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QColor& c, std::ostream* os)
{
    *os << c.name().toStdString();
}
QT_END_NAMESPACE

namespace {

using namespace formpaint;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Example: 25.0f is 0x41C80000, so word 0 becomes 0 and word 1 becomes 0x41C8. The result code is
// left alone; a caller that needs an answered request sets it itself.
void SetFloat(CModbusMsg& request, float v) // format 4: low half first
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    request.data[0] = static_cast<uint16_t>(bits & 0xFFFF);
    request.data[1] = static_cast<uint16_t>(bits >> 16);
}

// The painter lives only for this call, so the image can be read or painted again afterwards. What
// was painted before stays, which some tests use to draw one state over another.
template <class Item>
void Draw(Item& item, QImage& image, const QColor& background = kGround)
{
    QPainter painter(&image);
    item.Draw(painter, Ref(background));
}

// --- Bar graph ---

struct BarCase
{
    const char* what;
    float value;
    float low;
    float high;
    int vertical;
    int filledCells; // of 100 rows (vertical) or columns (horizontal)
};

// The share is (value - low) / (high - low), held between 0 and 1, times 100 cells with the
// fraction dropped: 1 on 0 to 3 gives 33. Limits from -inf to inf make the share infinity over
// infinity, which is no number and leaves the bar empty.
TEST(ItemDrawing, BarFillsItsShare)
{
    App();
    const BarCase cases[] = {
        {"vertical quarter", 25, 0, 100, 1, 25},
        {"horizontal quarter", 25, 0, 100, 0, 25},
        {"below low: empty", -5, 0, 100, 1, 0},
        {"above high: full", 500, 0, 100, 1, 100},
        {"at the top", 100, 0, 100, 0, 100},
        {"third truncates", 1, 0, 3, 1, 33},
        {"equal limits, value on them: empty", 0, 0, 0, 1, 0},
        {"equal limits, value above: full", 7, 0, 0, 1, 100},
        {"NaN value: empty", kNaN, 0, 100, 1, 0},
        {"NaN limits: empty", 50, kNaN, kNaN, 0, 0},
        {"limits from -inf to inf: empty", 50, -INFINITY, INFINITY, 0, 0},
    };
    for (const BarCase& c : cases) {
        CMMI_BarItem bar(TestFont());
        bar.format = 4;
        // Without result 0 the bar would be drawn as a bare outline.
        bar.request.result = 0;
        SetFloat(bar.request, c.value);
        bar.lowLimit = c.low;
        bar.highLimit = c.high;
        bar.vertical = c.vertical;
        bar.style.textColor = Ref(kBlue);
        bar.style.backColor = Ref(kYellow);
        // Right and bottom are exclusive, so both shapes have 100 cells along their length, from
        // pixel 10 to pixel 109.
        bar.rect = c.vertical ? ItemRect{10, 10, 30, 110} : ItemRect{10, 10, 110, 30};
        QImage image = Canvas();
        Draw(bar, image);
        EXPECT_EQ(bar.dirty, 0) << c.what;
        int filled = 0;
        // Set at the first unfilled cell; a filled cell after it means the bar has a gap.
        bool emptySeen = false;
        for (int k = 0; k < 100; ++k) {
            // Vertical bars fill from the bottom row up, horizontal ones from the left.
            const QColor cell = c.vertical ? At(image, 20, 109 - k) : At(image, 10 + k, 20);
            ASSERT_TRUE(cell == kBlue || cell == kYellow) << c.what << " cell " << k;
            if (cell == kBlue) {
                ++filled;
                EXPECT_FALSE(emptySeen) << c.what << ": the filled part is one piece";
            } else {
                emptySeen = true;
            }
        }
        EXPECT_EQ(filled, c.filledCells) << c.what;
        // Nothing outside the rectangle.
        EXPECT_EQ(c.vertical ? At(image, 20, 110) : At(image, 110, 20), kGround) << c.what;
    }
}

TEST(ItemDrawing, BarWithoutValidDataIsAnOutlineDrawnAtEveryPaint)
{
    App();
    CMMI_BarItem bar(TestFont());
    bar.rect = {10, 10, 30, 110};
    bar.highLimit = 100;
    bar.request.data[0] = 50; // result code still 270
    QImage image = Canvas();
    Draw(bar, image);
    // The item stays dirty, so it still counts as needing a paint, even though an outline was
    // drawn.
    EXPECT_EQ(bar.dirty, 1);
    EXPECT_EQ(At(image, 10, 50), kBlack);
    EXPECT_EQ(At(image, 29, 50), kBlack);
    // The inside is not cleared, and the word 50 has no effect without a valid result.
    EXPECT_EQ(At(image, 20, 50), kGround);
}

TEST(ItemDrawing, BarBorderAndScale)
{
    App();
    CMMI_BarItem bar(TestFont());
    bar.rect = {20, 20, 60, 120};
    bar.request.result = 0;
    // 50 of 100 puts the change of colour near row 70: row 40 is still background, row 100 is
    // filled.
    bar.request.data[0] = 50;
    bar.highLimit = 100;
    bar.style.textColor = Ref(kBlue);
    bar.style.backColor = Ref(kYellow);
    bar.showBorder = 1;
    bar.borderWidth = 1;
    bar.borderColor = Ref(kRed);
    bar.showScale = 1;
    QImage image = Canvas();
    Draw(bar, image);
    EXPECT_EQ(At(image, 20, 40), kRed); // the frame
    EXPECT_EQ(At(image, 40, 20), kRed);
    EXPECT_EQ(At(image, 40, 40), kYellow);
    EXPECT_EQ(At(image, 40, 100), kBlue);
    // "0.00" beside the bottom, "100.00" beside the top, in the border colour.
    EXPECT_GT(Count(image, kRed, 61, 100, 200, 140), 5);
    EXPECT_GT(Count(image, kRed, 61, 0, 200, 40), 5);
    // The strip between the two limit texts is empty, so the scale has no marks in the middle.
    EXPECT_EQ(Count(image, kRed, 61, 45, 200, 95), 0);
}

// --- Dial gauge ---

struct DialCase
{
    const char* what;
    float value;
    // Angles are in degrees, counted counter-clockwise from the right: 90 is up, 180 left. Screen
    // rows grow downwards, so the tip is (length x cos, -length x sin), and 315 degrees at length
    // 60 gives (42, 42), below and to the right.
    float zeroAngle;
    float fullAngle;
    // Decides which way round the needle travels. Clockwise from 225 to 315 runs over the top
    // through 270 degrees; counter-clockwise from 90 to 0 ends at 360.
    int clockwise;
    float zeroValue;
    float fullValue;
    QPoint tip; // from the centre (100, 100), needle length 60
};

TEST(ItemDrawing, NeedleEndsWhereTheValuePutsIt)
{
    App();
    // Offsets are cut towards zero. The cosine of 3.1416 is just short of -1, so 60 gives -59,
    // while at exactly 0 degrees the full 60 is reached.
    const DialCase cases[] = {
        // sin(90 x 3.1416 / 180) is a hair below 1: the tip falls one pixel short.
        {"defaults, half way: up", 50, 180, 0, 1, 0, 100, {0, -59}},
        {"defaults, zero: left", 0, 180, 0, 1, 0, 100, {-59, 0}},
        {"defaults, full: right", 100, 180, 0, 1, 0, 100, {60, 0}},
        {"225 to 315 clockwise, full: 315", 100, 225, 315, 1, 0, 100, {42, 42}},
        {"90 to 0 counter-clockwise, full: 360", 100, 90, 0, 0, 0, 100, {59, 0}},
        {"below zeroValue: zero angle", -20, 180, 0, 1, 0, 100, {-59, 0}},
        {"above fullValue: full angle", 900, 180, 0, 1, 0, 100, {60, 0}},
        {"equal values, on them: zero angle", 5, 180, 0, 1, 5, 5, {-59, 0}},
        {"NaN value: zero angle", kNaN, 180, 0, 1, 0, 100, {-59, 0}},
    };
    for (const DialCase& c : cases) {
        CMMI_DialItem dial(TestFont());
        dial.rect = {40, 40, 161, 161}; // centre (100, 100)
        dial.format = 4;
        // No result code is set: unlike the bar, the dial draws its needle from the data words
        // alone.
        SetFloat(dial.request, c.value);
        dial.zeroAngle = c.zeroAngle;
        dial.fullAngle = c.fullAngle;
        dial.clockwise = c.clockwise;
        dial.zeroValue = c.zeroValue;
        dial.fullValue = c.fullValue;
        dial.needleLength = 60;
        dial.needleWidth = 1;
        dial.needleColor = Ref(kRed);
        QImage image = Canvas();
        Draw(dial, image);
        EXPECT_EQ(dial.dirty, 0);
        const QPoint tip = QPoint(100, 100) + c.tip;
        EXPECT_EQ(At(image, 100, 100), kRed) << c.what << ": pivot";
        EXPECT_EQ(At(image, tip.x(), tip.y()), kRed) << c.what << ": tip";
        // Two pixels past the tip, along the needle, is no longer the needle.
        const QPoint beyond = tip + QPoint(c.tip.x() > 0   ? 2
                                           : c.tip.x() < 0 ? -2
                                                           : 0,
                                           c.tip.y() > 0   ? 2
                                           : c.tip.y() < 0 ? -2
                                                           : 0);
        // The point tested is two pixels further in the direction of each non-zero coordinate: a
        // tip at (142, 142) is checked at (144, 144). This catches a needle that is too long.
        EXPECT_NE(At(image, beyond.x(), beyond.y()), kRed) << c.what << ": beyond the tip";
    }
}

TEST(ItemDrawing, DialPivotAndFace)
{
    App();
    CMMI_DialItem dial(TestFont());
    dial.rect = {40, 40, 161, 161};
    // The pivot is given relative to the top left corner of the rectangle, so it lies at (40, 45).
    // The other dial tests leave it unset and get the centre.
    dial.needleX = 0; // (0, 5): an explicit pivot 5 pixels below the corner
    dial.needleY = 5;
    dial.needleLength = 50;
    dial.needleWidth = 1;
    dial.zeroAngle = 0; // the value 0 points right
    QImage face(10, 10, QImage::Format_RGB32);
    face.fill(kGreen);
    dial.faceBitmap = face;
    QImage image = Canvas();
    Draw(dial, image);
    EXPECT_EQ(At(image, 150, 150), kGreen); // the face, stretched
    EXPECT_EQ(At(image, 160, 160), kGreen);
    // The rectangle ends before 161, so pixel 160 is the last one of the face.
    EXPECT_EQ(At(image, 161, 161), kGround);
    EXPECT_EQ(At(image, 60, 45), kRed); // the needle runs right from (40, 45)
    // The needle covers 50 pixels from x = 40 and ends near 90. The row above still shows the
    // face, as the needle is one pixel wide.
    EXPECT_EQ(At(image, 89, 45), kRed);
    EXPECT_EQ(At(image, 60, 44), kGreen);
}

TEST(ItemDrawing, DialWithoutFaceDrawsThePlaceholderUnderTheNeedle)
{
    App();
    CMMI_DialItem dial(TestFont());
    dial.rect = {40, 40, 161, 161};
    dial.needleLength = 60;
    dial.needleWidth = 3;
    dial.request.data[0] = 50; // up
    QImage image = Canvas();
    Draw(dial, image);
    EXPECT_EQ(At(image, 40, 120), kBlack);                   // the placeholder's outline
    EXPECT_GT(Count(image, kBlack, 60, 120, 160, 150), 100); // its hatching
    // Forty pixels above the pivot, on the needle: it is drawn after the placeholder, or the
    // hatching could cover it.
    EXPECT_EQ(At(image, 100, 60), kRed);
    EXPECT_EQ(Count(image, kRed, 41, 120, 160, 160), 0);
}

// A value that is no number falls back to the zero angle, but an angle that is no number gives no
// tip to draw to. The item still ends up clean, since dirty is reset although the needle was left
// out.
TEST(ItemDrawing, DialWithAnAngleThatIsNoNumberDrawsNoNeedle)
{
    App();
    CMMI_DialItem dial(TestFont());
    dial.rect = {40, 40, 161, 161};
    dial.needleLength = 60;
    dial.zeroAngle = kNaN;
    QImage image = Canvas();
    Draw(dial, image);
    EXPECT_EQ(Count(image, kRed, 0, 0, 200, 200), 0);
    EXPECT_EQ(dial.dirty, 0);
}

// --- Trend chart ---

CMMI_TrendItem& ChartWithSamples(CMMI_TrendItem& chart, std::initializer_list<float> samples)
{
    // The rectangle is 100 pixels each way and the window holds 4 points, so samples stand 25
    // pixels apart. The values go straight into the pen without TakeSample, and the same chart is
    // returned.
    chart.rect = {20, 20, 120, 120};
    chart.backColor = Ref(kNavy);
    chart.maxPoints = 4;
    TrendPen& pen = chart.pens[0];
    pen.enabled = 1;
    pen.penColor = Ref(kGreen);
    pen.penWidth = 1;
    pen.chartLow = 0;
    pen.chartHigh = 100;
    pen.samples.assign(samples);
    return chart;
}

TEST(ItemDrawing, TrendSamplesAreClampedToTheChartEdges)
{
    App();
    CMMI_TrendItem chart;
    // Below the chart, above it, half way, no number.
    ChartWithSamples(chart, {-50, 150, 50, kNaN});
    QImage image = Canvas();
    Draw(chart, image);
    EXPECT_EQ(chart.dirty, 0);
    // Steps of 100 / 4 = 25 pixels: x 20, 45, 70, 95; y 120 (bottom), 20 (top), 70, 120.
    EXPECT_EQ(At(image, 20, 120), kGreen);
    // Heights are measured from the bottom edge at 120: 50 of 100 stands at 120 - 50 = 70, and 150
    // is held at the top edge, 20. A sample that is no number is drawn like the lowest value.
    EXPECT_EQ(At(image, 45, 20), kGreen);
    EXPECT_EQ(At(image, 70, 70), kGreen);
    EXPECT_EQ(At(image, 95, 120), kGreen);
    EXPECT_EQ(Count(image, kGreen, 0, 0, 200, 20), 0);    // nothing above the top edge
    // Counting starts at row 121, because a line on the bottom edge lies on row 120, one row below
    // the filled area.
    EXPECT_EQ(Count(image, kGreen, 0, 121, 200, 200), 0); // nothing below the bottom edge
    EXPECT_EQ(Count(image, kGreen, 96, 0, 200, 200), 0);  // a full window ends a step short
    EXPECT_EQ(At(image, 100, 40), kNavy);
    EXPECT_EQ(At(image, 119, 119), kNavy); // no frame without showBorder
}

TEST(ItemDrawing, TrendGridFrameAndScale)
{
    App();
    CMMI_TrendItem chart;
    ChartWithSamples(chart, {});
    chart.showGrid = 1;
    chart.showBorder = 1;
    chart.borderWidth = 1;
    chart.borderColor = Ref(kWhite);
    chart.showScale = 1;
    QImage image = Canvas();
    Draw(chart, image);
    // The grid divides the chart into five columns of 20 pixels and four rows of 25. Row 30 and
    // column 30 lie between the crossing lines, so a white pixel there belongs to the line under
    // test.
    for (const int x : {40, 60, 80, 100})
        EXPECT_EQ(At(image, x, 30), kWhite) << x;
    for (const int y : {45, 70, 95})
        EXPECT_EQ(At(image, 30, y), kWhite) << y;
    EXPECT_EQ(At(image, 41, 31), kNavy);
    EXPECT_EQ(At(image, 20, 31), kWhite); // the frame
    EXPECT_EQ(At(image, 119, 31), kWhite);
    EXPECT_GT(Count(image, kWhite, 121, 110, 200, 135), 5); // "0.00"
    EXPECT_GT(Count(image, kWhite, 121, 5, 200, 30), 5);    // "100.00"
    EXPECT_EQ(Count(image, kGreen, 0, 0, 200, 200), 0);     // the pen has no samples
}

TEST(ItemDrawing, TrendWithEqualLimitsOrNoPoints)
{
    App();
    CMMI_TrendItem chart;
    ChartWithSamples(chart, {5, 5, 6});
    // With both limits at 5 a plain division by their difference would be a division by zero.
    chart.pens[0].chartLow = 5;
    chart.pens[0].chartHigh = 5;
    // The step is the width over the number of points; with 0 points the whole width of 100 is
    // taken as one step.
    chart.maxPoints = 0; // held in memory only (loading keeps 1 to 200)
    QImage image = Canvas();
    Draw(chart, image);
    // One step is the whole width: the samples stand at x 20, 120 and 220;
    // a value on both limits lies on the bottom edge, one above them on the top.
    EXPECT_EQ(At(image, 20, 120), kGreen);
    EXPECT_EQ(At(image, 70, 120), kGreen);
    EXPECT_EQ(At(image, 120, 120), kGreen);
    // The line from (120, 120) to (220, 20) climbs one row per column, so it passes (170, 70),
    // still inside the canvas.
    EXPECT_EQ(At(image, 170, 70), kGreen); // on the way up to (220, 20)
}

TEST(ItemDrawing, SelectedChartIsAnOutlineAndStaysDirty)
{
    App();
    CMMI_TrendItem chart;
    ChartWithSamples(chart, {50, 50});
    chart.selected = 1;
    QImage image = Canvas();
    Draw(chart, image);
    // Neither the background nor the samples are painted while the chart is selected, and it goes
    // on counting as unpainted.
    EXPECT_EQ(chart.dirty, 1);
    EXPECT_EQ(At(image, 20, 50), kBlack);
    EXPECT_EQ(At(image, 50, 50), kGround);
}

// --- Bitmaps and the placeholder ---

TEST(ItemDrawing, PlaceholderIsHatchedForwardDiagonally)
{
    App();
    CMMI_BmpItem bitmap; // no file: no image
    bitmap.rect = {10, 10, 90, 90};
    QImage image = Canvas();
    Draw(bitmap, image);
    EXPECT_EQ(bitmap.dirty, 0);
    EXPECT_EQ(At(image, 10, 50), kBlack);
    EXPECT_EQ(At(image, 89, 50), kBlack);
    EXPECT_EQ(At(image, 50, 10), kBlack);
    EXPECT_EQ(At(image, 50, 89), kBlack);
    EXPECT_EQ(At(image, 90, 50), kGround);
    int inked = 0;
    // The area scanned keeps 10 pixels or more away from the outline, so each black pixel in it
    // belongs to the hatching.
    for (int y = 20; y < 70; ++y) {
        const int row = Count(image, kBlack, 20, y, 70, y + 1);
        // Fifty pixels with a line every 8 cross 6 or 7 lines; the bounds 4 and 8 leave some room.
        EXPECT_GE(row, 4) << y; // lines every 8 pixels
        EXPECT_LE(row, 8) << y;
        for (int x = 20; x < 70; ++x) {
            if (At(image, x, y) != kBlack)
                continue;
            ++inked;
            // "\": the line goes on down to the right, not to the left.
            EXPECT_EQ(At(image, x + 1, y + 1), kBlack) << x << "," << y;
            EXPECT_NE(At(image, x - 1, y + 1), kBlack) << x << "," << y;
        }
    }
    EXPECT_GT(inked, 0);
    // The gaps show what lies below (the painter's background is transparent).
    EXPECT_GT(Count(image, kGround, 20, 20, 70, 70), 1500);
}

TEST(ItemDrawing, BitmapIsStretchedIntoItsRectangle)
{
    App();
    CMMI_BmpItem bitmap;
    bitmap.rect = {10, 10, 110, 60};
    // Two pixels stretched to 100 columns give 50 columns each. The sharp change between columns
    // 59 and 60 shows that colours are not blended while scaling.
    QImage picture(2, 1, QImage::Format_RGB32);
    picture.setPixelColor(0, 0, kRed);
    picture.setPixelColor(1, 0, kBlue);
    bitmap.bitmap = picture;
    QImage image = Canvas();
    Draw(bitmap, image);
    EXPECT_EQ(At(image, 10, 10), kRed);
    EXPECT_EQ(At(image, 59, 59), kRed);
    EXPECT_EQ(At(image, 60, 10), kBlue);
    EXPECT_EQ(At(image, 109, 59), kBlue);
    EXPECT_EQ(At(image, 110, 59), kGround);
}

TEST(ItemDrawing, DiscreteWithMissingStateBitmapShowsThePlaceholder)
{
    App();
    CMMI_DiscreteItem discrete(TestFont());
    discrete.rect = {10, 10, 60, 60};
    discrete.useBitmaps = 1;
    discrete.request.result = 0;
    discrete.request.data[0] = 1;
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(kRed);
    // Only the picture of state 0 is set, while the data word says state 1. The other state's
    // picture must not be used in its place, as it would show a wrong state.
    discrete.zeroBitmap = red; // the one bitmap is missing
    QImage image = Canvas();
    Draw(discrete, image);
    EXPECT_EQ(At(image, 10, 30), kBlack);
    EXPECT_GT(Count(image, kBlack, 15, 15, 55, 55), 100);
    EXPECT_EQ(Count(image, kRed, 0, 0, 200, 200), 0);
    // Drawn over the same image: the picture for state 0 covers the placeholder completely.
    discrete.request.data[0] = 0;
    Draw(discrete, image);
    EXPECT_EQ(At(image, 30, 30), kRed);
}

// --- Texts ---

TEST(ItemDrawing, TransparentTextClearsItsRectangleToTheFormBackground)
{
    App();
    CMMI_BmpItem bitmap;
    bitmap.rect = {0, 0, 200, 200};
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(kRed);
    bitmap.bitmap = red;
    CMMI_TxtItem text(TestFont());
    text.rect = {20, 20, 180, 60};
    text.text = "Pump";
    QImage image = Canvas();
    {
        // Both items share one painter, so the text is drawn on top of the red picture as on a
        // form.
        QPainter painter(&image);
        bitmap.Draw(painter, Ref(kGround));
        text.Draw(painter, Ref(kWhite));
    }
    // Transparent does not mean that items below show through: the rectangle is wiped with the
    // form's background, so that an older text leaves no traces.
    EXPECT_EQ(At(image, 170, 50), kWhite); // cleared to the background passed in
    EXPECT_EQ(At(image, 10, 10), kRed);
    EXPECT_GT(CountNear(image, kBlack, 20, 20, 80, 40), 10); // the text
    // An opaque text fills with its own back colour and ignores the background passed in.
    text.style.transparent = 0;
    text.style.backColor = Ref(kYellow);
    Draw(text, image, kWhite);
    EXPECT_EQ(At(image, 170, 50), kYellow);
}

TEST(ItemDrawing, RegisterShowsQuestionMarkThenItsValueAndFitsItsText)
{
    App();
    CMMI_RegisterItem reg(TestFont());
    reg.style.useDefaultFont = 0;
    // Makes the item's own font, which the metrics below dereference; Draw and the measurement
    // then use the same one.
    reg.style.MakeFont();
    reg.rect = {10, 10, 150, 60};
    QImage image = Canvas();
    // Drawing also resizes the rectangle to the text just shown, here from 140 pixels to the width
    // of one question mark.
    Draw(reg, image);
    // Measured for the image as device, since text widths depend on the device's resolution.
    const QFontMetrics metrics(*reg.style.font, &image);
    EXPECT_EQ(reg.rect.right - reg.rect.left, metrics.horizontalAdvance(QStringLiteral("?")));
    EXPECT_EQ(reg.rect.bottom - reg.rect.top, metrics.height());
    reg.request.result = 0;
    reg.request.data[0] = 12345;
    reg.decimals = 2;
    Draw(reg, image);
    EXPECT_EQ(reg.FormatValue(), QByteArray("123.45"));
    EXPECT_EQ(reg.rect.right - reg.rect.left, metrics.horizontalAdvance(QStringLiteral("123.45")));
}

TEST(ItemDrawing, TextEnumerationTexts)
{
    App();
    CMMI_TextEnumItem item(TestFont());
    item.entries = {{1, "Stopped"}, {2, "Running"}};
    item.request.data[0] = 2;
    // The lookup goes by the data word and does not ask for a valid result; Draw does, and shows
    // "?" below.
    EXPECT_EQ(item.LookupText(), QByteArray("Running"));
    item.request.data[0] = 3;
    EXPECT_EQ(item.LookupText(), QByteArray("Undefined"));
    item.rect = {10, 10, 20, 20};
    QImage image = Canvas();
    Draw(item, image); // result code 270: "?"
    QPainter painter(&image);
    painter.setFont(ItemPaint::SystemFont());
    EXPECT_EQ(item.rect.right - item.rect.left, painter.fontMetrics().horizontalAdvance(QStringLiteral("?")));
    // Fits to the widest entry, not the current one, so each of the texts has room in the
    // rectangle.
    item.FitToText(painter);
    const QFontMetrics metrics = painter.fontMetrics();
    EXPECT_EQ(item.rect.right - item.rect.left, std::max(metrics.horizontalAdvance(QStringLiteral("Running")),
                                                         metrics.horizontalAdvance(QStringLiteral("Stopped"))));
    EXPECT_EQ(item.rect.bottom - item.rect.top, metrics.height());
}

TEST(ItemDrawing, DiscreteAndRegisterBitTexts)
{
    App();
    CMMI_RegisterBitItem bit(TestFont());
    bit.rect = {10, 10, 100, 40};
    bit.zeroText = "OFF";
    bit.oneText = "ON";
    bit.style.transparent = 0;
    bit.style.backColor = Ref(kYellow);
    bit.request.result = 0;
    bit.bitIndex = 3;
    // Bit 3 of 0x0008 is set: (0x0008 >> 3) & 1 = 1.
    bit.request.data[0] = 0x0008;
    QImage image = Canvas();
    Draw(bit, image);
    EXPECT_EQ(bit.GetState(), 1);
    // Near the far corner, well away from the short text: the whole rectangle is filled, not just
    // the area behind the letters.
    EXPECT_EQ(At(image, 95, 35), kYellow);
    // Created after Draw has returned, because a QImage takes one active painter at a time.
    QPainter painter(&image);
    bit.FitToText(painter);
    painter.setFont(ItemPaint::SystemFont());
    // "OFF" is the wider of the two texts and decides, although the current state shows "ON".
    EXPECT_EQ(bit.rect.right - bit.rect.left, painter.fontMetrics().horizontalAdvance(QStringLiteral("OFF")));
}

struct HotCase
{
    int selected;
    QColor fill;
    QColor frame;
    QColor ink;
};

TEST(ItemDrawing, HotTextHeldDownShowsInvertedColours)
{
    App();
    // Held down, the fill takes the text colour, and both frame and letters take the back colour;
    // the border colour is not used then.
    const HotCase cases[] = {{0, kYellow, kGreen, kBlue}, {1, kBlue, kYellow, kYellow}};
    for (const HotCase& c : cases) {
        CMMI_HotTxtItem hot(TestFont());
        hot.rect = {10, 10, 150, 50};
        hot.text = "START";
        hot.style.textColor = Ref(kBlue);
        hot.style.backColor = Ref(kYellow);
        hot.borderColor = Ref(kGreen);
        hot.borderWidth = 2;
        hot.selected = c.selected;
        QImage image = Canvas();
        Draw(hot, image);
        // A held item stays dirty after drawing, a released one does not.
        EXPECT_EQ(hot.dirty, c.selected);
        EXPECT_EQ(At(image, 140, 40), c.fill) << c.selected;
        EXPECT_EQ(At(image, 10, 30), c.frame) << c.selected;
        EXPECT_EQ(At(image, 149, 30), c.frame) << c.selected;
        // The text, from (12, 12) on, in the ink colour on the fill colour.
        const int ink = CountNear(image, c.ink, 12, 12, 100, 40);
        EXPECT_GT(ink, 20) << c.selected;
        if (c.ink != c.frame)
            EXPECT_EQ(Count(image, c.ink, 0, 0, 10, 200), 0);
    }
}

// Fitting to text, measured on the painter's device with the item's font.
TEST(ItemDrawing, FittingToTextByKind)
{
    App();
    QImage image = Canvas();
    QPainter painter(&image);
    const QFontMetrics system(ItemPaint::SystemFont(), &image);
    const auto width = [&](const char* text) { return system.horizontalAdvance(QString::fromLatin1(text)); };

    CMMI_TxtItem text(TestFont());
    text.rect = {5, 6, 7, 8};
    text.text = "Tank level";
    text.FitToText(painter);
    // The top left corner stays where it is; right and bottom follow from the text's width and the
    // font's height.
    EXPECT_EQ(text.rect, (ItemRect{5, 6, 5 + width("Tank level"), 6 + system.height()}));

    CMMI_DiscreteItem discrete(TestFont());
    discrete.rect = {5, 6, 7, 8};
    discrete.zeroText = "closed";
    discrete.oneText = "OPEN";
    discrete.FitToText(painter);
    EXPECT_EQ(discrete.rect.right, 5 + std::max(width("closed"), width("OPEN")));
    discrete.useBitmaps = 1; // the dialog's width and height decide
    discrete.rect = {5, 6, 7, 8};
    discrete.FitToText(painter);
    EXPECT_EQ(discrete.rect, (ItemRect{5, 6, 7, 8}));

    CMMI_RegisterItem reg(TestFont()); // fitted to its value text even before a reply
    reg.rect = {5, 6, 7, 8};
    reg.request.data[0] = 7;
    reg.FitToText(painter);
    // The value text is padded to five characters, and the padding counts for the width.
    EXPECT_EQ(reg.rect.right, 5 + width("    7"));

    CMMI_HotTxtItem hot(TestFont());
    hot.rect = {5, 6, 7, 8};
    hot.text = "RESET";
    hot.borderWidth = 3;
    hot.FitToText(painter);
    // The border of 3 pixels is added on both sides, so width and height each grow by 6.
    EXPECT_EQ(hot.rect, (ItemRect{5, 6, 5 + width("RESET") + 6, 6 + system.height() + 6}));

    CMMI_TxtItem own(TestFont());
    own.style.useDefaultFont = 0;
    own.style.MakeFont();
    own.text = "Tank level";
    own.FitToText(painter);
    // With useDefaultFont off the item is measured in its own font; the system font's metrics used
    // above would not apply.
    const QFontMetrics ownMetrics(*own.style.font, &image);
    EXPECT_EQ(own.rect.right - own.rect.left, ownMetrics.horizontalAdvance(QStringLiteral("Tank level")));
    EXPECT_EQ(own.rect.bottom - own.rect.top, ownMetrics.height());
}

// --- Shapes and hit tests ---

TEST(ItemDrawing, RectanglesAndEllipses)
{
    App();
    CMMI_RectItem rectItem;
    rectItem.rect = {10, 10, 60, 60};
    rectItem.lineColor = Ref(kBlue);
    rectItem.transparent = 0;
    rectItem.fillColor = Ref(kYellow);
    CMMI_EllipseItem ellipse;
    ellipse.rect = {100, 10, 160, 60};
    ellipse.lineColor = Ref(kRed);
    QImage image = Canvas();
    Draw(rectItem, image);
    Draw(ellipse, image);
    EXPECT_EQ(At(image, 10, 30), kBlue);
    EXPECT_EQ(At(image, 59, 30), kBlue);
    EXPECT_EQ(At(image, 30, 30), kYellow);
    EXPECT_EQ(At(image, 130, 10), kRed);    // top of the ellipse
    EXPECT_EQ(At(image, 100, 10), kGround); // its corner is not drawn
    EXPECT_EQ(At(image, 130, 35), kGround); // transparent: not filled
    // Drawn again over the first picture: a selected shape gets a black outline in place of its
    // blue line.
    rectItem.selected = 1;
    Draw(rectItem, image);
    EXPECT_EQ(rectItem.dirty, 1);
    EXPECT_EQ(At(image, 10, 30), kBlack);
}

TEST(ItemDrawing, HitTestsByKind)
{
    App();
    CMMI_RectItem rectItem;
    rectItem.rect = {100, 100, 200, 160};
    // A rectangle is hit on its line, not inside, so items lying within it can still be picked.
    EXPECT_FALSE(rectItem.HitTest({150, 130}));
    EXPECT_TRUE(rectItem.HitTest({150, 102}));
    EXPECT_TRUE(rectItem.HitTest({98, 130}));
    rectItem.lineWidth = 10;
    EXPECT_TRUE(rectItem.HitTest({150, 109}));
    CMMI_BmpItem bitmap;
    bitmap.rect = {100, 100, 200, 160};
    EXPECT_FALSE(bitmap.HitTest({150, 130}));
    // A bitmap too is hit only near its edge. Three pixels outside still counts, four does not.
    EXPECT_TRUE(bitmap.HitTest({150, 97}));
    EXPECT_FALSE(bitmap.HitTest({150, 96}));
    CMMI_RegisterItem reg(TestFont());
    reg.rect = {100, 100, 200, 160};
    EXPECT_TRUE(reg.HitTest({150, 130}));
    // Value items are hit anywhere in their rectangle, and here the right and bottom edges belong
    // to it, unlike in drawing.
    EXPECT_TRUE(reg.HitTest({200, 160}));
    EXPECT_FALSE(reg.HitTest({201, 160}));
}

// --- Printing ---

TEST(ItemDrawing, PrintingScalesCoordinates)
{
    App();
    QImage image = Canvas(400, 400);
    QPainter painter(&image);
    // Set by the caller, because printed items draw with the painter's current pen instead of
    // their own colours.
    painter.setPen(QPen(kBlack, 0));
    painter.setBrush(Qt::NoBrush);
    CMMI_RectItem rectItem;
    rectItem.rect = {10, 10, 40, 40};
    rectItem.lineColor = Ref(kRed); // not used: printing takes the printer's pen
    rectItem.Print(painter, 3);
    // Left 10 x 3 = 30 and right 40 x 3 = 120, which is exclusive, so the frame's last column is
    // 119.
    EXPECT_EQ(At(image, 30, 60), kBlack);
    EXPECT_EQ(At(image, 119, 60), kBlack);
    CMMI_TrendItem chart;
    ChartWithSamples(chart, {0, 100});
    // Replaces the rectangle the helper has set; the steps stay 25 form pixels, since the width is
    // again 100.
    chart.rect = {50, 50, 150, 150};
    // A second colour keeps the chart's marks apart from the rectangle printed in black.
    painter.setPen(QPen(kBlue, 0));
    chart.Print(painter, 2);
    // Chart 100..300 on the page; heights on the form's chart, then doubled.
    EXPECT_EQ(At(image, 100, 200), kBlue); // frame
    EXPECT_EQ(At(image, 100, 299), kBlue);
    EXPECT_EQ(At(image, 125, 200), kBlue); // the pen from (100, 300) to (150, 100)
    // The samples 0 and 100 are 25 form pixels apart, 50 on the page, over a height of 200: four
    // rows per column, so row 250 is crossed at about x = 112.
    EXPECT_EQ(At(image, 112, 250), kBlue);
    // The chart's navy background is not printed; the paper shows through.
    EXPECT_EQ(At(image, 150, 200), kGround);
}

TEST(ItemDrawing, PrintedTextUsesAScaledCopyOfTheItemsFont)
{
    App();
    CMMI_TxtItem text(TestFont());
    text.text = "MMMM";
    text.style.useDefaultFont = 0;
    text.style.MakeFont();
    text.rect = {10, 10, 100, 30};
    QImage image = Canvas(600, 300);
    QPainter painter(&image);
    painter.setPen(kBlack);
    const QFont before = painter.font();
    // The painter's font is swapped for an enlarged copy during printing. Putting it back matters
    // because the items of a form are printed with one shared painter.
    text.Print(painter, 4);
    EXPECT_EQ(painter.font(), before); // put back afterwards
    // 14-pixel text at scale 4 is about 56 pixels high, from (40, 40) on.
    EXPECT_EQ(Count(image, kBlack, 0, 0, 40, 300), 0);
    EXPECT_EQ(Count(image, kBlack, 0, 0, 600, 40), 0);
    // Text of 14 pixels that was moved but not enlarged would end well above row 70, so ink from
    // there on proves that the font was scaled too.
    EXPECT_GT(Count(image, kBlack, 40, 70, 600, 100), 100);
}

} // namespace
