#include "forms/BarGauge.h"
#include "forms/DialGauge.h"
#include "forms/DrawSpace.h"
#include "forms/HitBand.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <ostream>

void PrintTo(const Point64& p, std::ostream* os)
{
    *os << '(' << p.x << ", " << p.y << ')';
}
void PrintTo(const Edges64& e, std::ostream* os)
{
    *os << '[' << e.left << ", " << e.top << ", " << e.right << ", " << e.bottom << ']';
}

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct FractionCase
{
    const char* what;
    float value;
    float low;
    float high;
    float fraction;
};

// Bars and dials share the rule; the limits that would make it 0/0 or NaN
// are the ones a file can hold (both bar limits default to 0).
const FractionCase kFractions[] = {
    {"inside", 25, 0, 100, 0.25f},
    {"below", -1, 0, 100, 0},
    {"above", 101, 0, 100, 1},
    {"at low", 0, 0, 100, 0},
    {"at high", 100, 0, 100, 1},
    {"equal limits, value on them", 0, 0, 0, 0},
    {"equal limits, value above", 1, 0, 0, 1},
    {"equal limits, value below", -1, 0, 0, 0},
    {"NaN value", kNaN, 0, 100, 0},
    {"NaN low", 50, kNaN, 100, 0},
    {"NaN high", 50, 0, kNaN, 0},
    {"infinite value, finite limits", kInf, 0, 100, 1},
    {"infinite limits", 5, -kInf, kInf, 0},
    {"value at infinite high", kInf, 0, kInf, 0},
    {"inverted limits, between", 50, 100, 0, 0},
    {"inverted limits, above both", 150, 100, 0, 1},
};

TEST(BarGauge, Fraction)
{
    for (const FractionCase& c : kFractions)
        EXPECT_EQ(BarGauge::Fraction(c.value, c.low, c.high), c.fraction) << c.what;
}

TEST(DialGauge, Fraction)
{
    for (const FractionCase& c : kFractions)
        EXPECT_EQ(DialGauge::Fraction(c.value, c.low, c.high), c.fraction) << c.what;
}

struct BarCase
{
    const char* what;
    Edges64 rect;
    bool vertical;
    float fraction;
    Edges64 filled;
    Edges64 empty;
};

TEST(BarGauge, Layout)
{
    const BarCase cases[] = {
        {"vertical quarter", {10, 20, 50, 120}, true, 0.25f, {10, 95, 50, 120}, {10, 20, 50, 95}},
        {"horizontal quarter", {10, 20, 110, 60}, false, 0.25f, {10, 20, 35, 60}, {35, 20, 110, 60}},
        {"vertical empty", {0, 0, 10, 10}, true, 0.0f, {0, 10, 10, 10}, {0, 0, 10, 10}},
        {"vertical full", {0, 0, 10, 10}, true, 1.0f, {0, 0, 10, 10}, {0, 0, 10, 0}},
        {"third truncates", {0, 0, 10, 10}, false, 1.0f / 3.0f, {0, 0, 3, 10}, {3, 0, 10, 10}},
        {"NaN fraction is empty", {0, 0, 10, 10}, true, kNaN, {0, 10, 10, 10}, {0, 0, 10, 10}},
        // Edges from a file whose difference needs 33 bits.
        // Edges from a file whose difference needs 33 bits; in single precision
        // the height rounds up past the rectangle, the fill stops at its top.
        {"rectangle beyond int",
         {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
         true,
         1.0f,
         {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
         {INT_MIN, INT_MIN, INT_MAX, INT_MIN}},
        {"inverted rectangle", {0, 10, 10, 0}, true, 0.5f, {0, 5, 10, 0}, {0, 10, 10, 5}},
    };
    for (const BarCase& c : cases) {
        const BarGauge::Parts parts = BarGauge::Layout(c.rect, c.vertical, c.fraction);
        EXPECT_EQ(parts.filled, c.filled) << c.what;
        EXPECT_EQ(parts.empty, c.empty) << c.what;
    }
}

struct AngleCase
{
    const char* what;
    float zero;
    float full;
    bool clockwise;
    float fraction;
    float angle;
};

TEST(DialGauge, Angles)
{
    const AngleCase cases[] = {
        {"defaults, half way: straight up", 180, 0, true, 0.5f, 90},
        {"defaults, zero: left", 180, 0, true, 0, 180},
        {"defaults, full: right", 180, 0, true, 1, 0},
        {"225 to 315 clockwise, full: -45 wraps to 315", 225, 315, true, 1, 315},
        {"225 to 315 clockwise, third", 225, 315, true, 1.0f / 3.0f, 135},
        {"90 to 0 counter-clockwise, full: 360 stays", 90, 0, false, 1, 360},
        {"90 to 0 counter-clockwise, half", 90, 0, false, 0.5f, 225},
        {"0 to 90 counter-clockwise", 0, 90, false, 1, 90},
        {"350 to 10 counter-clockwise wraps", 350, 10, false, 1, 10},
    };
    for (const AngleCase& c : cases)
        EXPECT_FLOAT_EQ(DialGauge::Angle(c.zero, c.full, c.clockwise, c.fraction), c.angle) << c.what;
}

TEST(DialGauge, Pivot)
{
    EXPECT_EQ(DialGauge::Pivot({10, 20, 111, 81}, 0, 0), (Point64{60, 50}));
    EXPECT_EQ(DialGauge::Pivot({10, 20, 111, 81}, 0, 5), (Point64{10, 25})); // explicit, not the centre
    EXPECT_EQ(DialGauge::Pivot({10, 20, 111, 81}, -4, 0), (Point64{6, 20}));
    // Halves truncate towards zero on inverted rectangles.
    EXPECT_EQ(DialGauge::Pivot({10, 10, 5, 5}, 0, 0), (Point64{8, 8}));
    // Edges and offsets of a file that overflow 32 bits.
    EXPECT_EQ(DialGauge::Pivot({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, 0), (Point64{-1, -1}));
    EXPECT_EQ(DialGauge::Pivot({INT_MAX, INT_MAX, 0, 0}, INT_MAX, INT_MAX),
              (Point64{int64_t{INT_MAX} * 2, int64_t{INT_MAX} * 2}));
}

TEST(DialGauge, NeedleEnd)
{
    const Point64 pivot{100, 100};
    EXPECT_EQ(DialGauge::NeedleEnd(pivot, 0, 40), (Point64{140, 100}));
    // 3.1416 is a little above pi, so sin(90) and cos(180) fall just short
    // of 1 and truncation takes a pixel off a needle along an axis.
    EXPECT_EQ(DialGauge::NeedleEnd(pivot, 90, 40), (Point64{100, 61}));
    EXPECT_EQ(DialGauge::NeedleEnd(pivot, 180, 40), (Point64{61, 100}));
    EXPECT_EQ(DialGauge::NeedleEnd(pivot, 315, 40), (Point64{128, 128})); // trunc(28.28)
    // At 180 degrees sin(a) is -7.3e-6: at a length of 10^6 the tip sits 7
    // pixels below the axis.
    EXPECT_EQ(DialGauge::NeedleEnd({0, 0}, 180, 1000000), (Point64{-999999, 7}));
    // Lengths of a file that would overflow an int sum.
    EXPECT_EQ(DialGauge::NeedleEnd({0, 0}, 90, INT_MAX), (Point64{-7888, -2147483646}));
    EXPECT_EQ(DialGauge::NeedleEnd({INT_MAX, INT_MIN}, 270, INT_MIN),
              (Point64{int64_t{INT_MAX} - 23664, int64_t{INT_MIN} - 2147483647}));
    EXPECT_FALSE(DialGauge::NeedleEnd(pivot, kNaN, 40));
    EXPECT_FALSE(DialGauge::NeedleEnd(pivot, kInf, 40));
    EXPECT_FALSE(DialGauge::NeedleEnd(pivot, DialGauge::Angle(kNaN, 0, true, 0.5f), 40));
}

struct HitCase
{
    int x;
    int y;
    bool hit;
};

TEST(HitBand, BorderBandOfALargeRectangle)
{
    const Edges64 rect{100, 100, 200, 160};
    const HitCase cases[] = {
        {150, 130, false}, {150, 102, true}, {150, 97, true},   {150, 96, false},  {150, 103, false}, {150, 158, true},
        {150, 157, false}, {150, 163, true}, {150, 164, false}, {100, 130, true},  {102, 130, true},  {103, 130, false},
        {97, 130, true},   {96, 130, false}, {198, 130, true},  {197, 130, false}, {203, 130, true},  {204, 130, false},
    };
    for (const HitCase& c : cases)
        EXPECT_EQ(HitBand::OnBorder(rect, {c.x, c.y}, 1), c.hit) << c.x << "," << c.y;
    // A wider line widens the band.
    EXPECT_TRUE(HitBand::OnBorder(rect, {150, 109}, 10));
    EXPECT_FALSE(HitBand::OnBorder(rect, {150, 110}, 10));
}

TEST(HitBand, SmallRectanglesAreHitAnywhere)
{
    const Edges64 rect{10, 10, 16, 40}; // 6 wide: not wider than 2b
    EXPECT_TRUE(HitBand::OnBorder(rect, {13, 25}, 3));
    EXPECT_TRUE(HitBand::OnBorder(rect, {7, 25}, 3));
    EXPECT_FALSE(HitBand::OnBorder(rect, {6, 25}, 3));
    EXPECT_TRUE(HitBand::OnBorder({10, 10, 17, 40}, {13, 25}, 3) == false); // 7 wide: only the band
}

TEST(HitBand, ValuesBeyondIntDoNotWrap)
{
    const Edges64 rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    EXPECT_FALSE(HitBand::OnBorder(rect, {0, 0}, 3));
    EXPECT_TRUE(HitBand::OnBorder(rect, {INT_MIN, 0}, 3));
    // A line width of INT_MAX makes the whole neighbourhood a band.
    EXPECT_TRUE(HitBand::OnBorder({0, 0, 10, 10}, {-2000000000, 5}, INT_MAX));
    EXPECT_TRUE(HitBand::OnBorder({INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {INT_MAX, INT_MAX}, INT_MAX));
    EXPECT_TRUE(HitBand::Inside({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0}));
    EXPECT_TRUE(HitBand::Inside({0, 0, 10, 10}, {10, 10}));
    EXPECT_FALSE(HitBand::Inside({0, 0, 10, 10}, {11, 10}));
}

TEST(DrawSpace, CoordinatesStayInTheDrawingSquare)
{
    using DrawSpace::kCoordLimit;
    EXPECT_EQ(DrawSpace::Coord(5), 5);
    EXPECT_EQ(DrawSpace::Coord(int64_t{INT_MAX} * 4), kCoordLimit);
    EXPECT_EQ(DrawSpace::Coord(INT64_MIN), -kCoordLimit);
    EXPECT_EQ(DrawSpace::FillRect({10, 20, 50, 120}), QRect(10, 20, 40, 100));
    EXPECT_EQ(DrawSpace::FillRect({50, 120, 10, 20}), QRect(10, 20, 40, 100));
    EXPECT_EQ(DrawSpace::FillRect({INT_MIN, 0, INT_MAX, 10}), QRect(-kCoordLimit, 0, 2 * kCoordLimit, 10));
    EXPECT_EQ(DrawSpace::PenWidth(1), 1);
    EXPECT_EQ(DrawSpace::PenWidth(0), 0);
    EXPECT_EQ(DrawSpace::PenWidth(INT_MIN), 0);
    EXPECT_EQ(DrawSpace::PenWidth(INT_MAX), DrawSpace::kMaxPenWidth);
    EXPECT_EQ((Edges64{1, 2, 3, 4}.Scaled(3)), (Edges64{3, 6, 9, 12}));
    // Print scales saturate far beyond the page, leaving room for sums.
    EXPECT_EQ((Edges64{INT_MIN, 0, INT_MAX, 1}.Scaled(INT_MAX)),
              (Edges64{-Edges64::kMaxScaled, 0, Edges64::kMaxScaled, INT_MAX}));
    EXPECT_EQ((Edges64{1000, 0, 0, 0}.Scaled(4096)), (Edges64{4096000, 0, 0, 0}));
}

TEST(DrawSpace, SegmentsAreClippedKeepingTheirDirection)
{
    const int64_t limit = DrawSpace::kCoordLimit + DrawSpace::kMaxPenWidth;
    EXPECT_EQ(DrawSpace::ClipSegment({1, 2}, {30, 40}), QLine(1, 2, 30, 40));
    // A needle of length 2^31 to the right from (100, 100) ends on the square's edge.
    EXPECT_EQ(DrawSpace::ClipSegment({100, 100}, {100 + int64_t{INT_MAX}, 100}), QLine(100, 100, limit, 100));
    // A diagonal keeps its slope.
    const auto diagonal = DrawSpace::ClipSegment({0, 0}, {int64_t{1} << 40, int64_t{1} << 40});
    ASSERT_TRUE(diagonal);
    EXPECT_EQ(diagonal->p2(), QPoint(limit, limit));
    // Wholly outside: nothing.
    EXPECT_FALSE(DrawSpace::ClipSegment({int64_t{1} << 33, 0}, {int64_t{1} << 34, 5}));
    // Crossing the whole square.
    EXPECT_EQ(DrawSpace::ClipSegment({-(int64_t{1} << 40), 7}, {int64_t{1} << 40, 7}), QLine(-limit, 7, limit, 7));
}

} // namespace
