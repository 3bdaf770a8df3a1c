#include "forms/CMMI_TrendItem.h"
#include "forms/TrendSampling.h"
#include "link/CModbusMsg.h"

#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <memory>
#include <limits>
#include <vector>

namespace {

using namespace TrendSampling;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct PeriodCase
{
    int32_t timeSpan;
    int32_t inSeconds;
    int32_t maxPoints;
    int32_t period;
};

std::unique_ptr<CMMI_TrendItem> Chart(int32_t timeSpan = 10, int32_t inSeconds = 0, int32_t maxPoints = 100)
{
    auto chart = std::make_unique<CMMI_TrendItem>();
    chart->timeSpan = timeSpan;
    chart->spanInSeconds = inSeconds;
    chart->maxPoints = maxPoints;
    chart->countdown = chart->SamplePeriod();
    return chart;
}

TEST(TrendSampling, SamplePeriod)
{
    const PeriodCase cases[] = {
        {10, 0, 100, 6000}, // the defaults
        {10, 1, 100, 100},
        {1, 0, 7, 8571},
        {86400, 1, 200, 432000},
        {1440, 0, 1, 86400000},
        {1, 1, 1000, 1},
        {1, 1, 1001, 0},
        // What a file can hold beyond the dialogs' limits:
        {10, 0, 0, 600000}, // no points counts as one
        {10, 0, -5, 600000},
        {10, 0, INT_MIN, 600000},
        {INT_MAX, 0, 1, INT_MAX}, // x 60000 needs 47 bits: saturates
        {INT_MAX, 0, INT_MAX, 60000},
        {-10, 0, 100, 0}, // sample every tick, as a negative countdown would
        {INT_MIN, 1, 1, 0},
    };
    for (const PeriodCase& c : cases)
        EXPECT_EQ(Chart(c.timeSpan, c.inSeconds, c.maxPoints)->SamplePeriod(), c.period)
            << c.timeSpan << " " << c.inSeconds << " " << c.maxPoints;
}

// Ticks until each of the first samples, at a scan rate.
std::vector<int> SampleTicks(const std::unique_ptr<CMMI_TrendItem>& chart, int32_t scanRate, int samples)
{
    std::vector<int> ticks;
    for (int tick = 1; static_cast<int>(ticks.size()) < samples && tick < 100000; ++tick)
        if (chart->Tick(scanRate))
            ticks.push_back(tick);
    return ticks;
}

TEST(TrendSampling, CountdownRoundsThePeriodUpToWholeTicks)
{
    // 10 s over 100 points at 1000 ms: the period of 100 ms passes at every tick.
    EXPECT_EQ(SampleTicks(Chart(10, 1, 100), 1000, 3), (std::vector<int>{1, 2, 3}));
    // 1 min over 7 points at 1000 ms: 8571 ms, a sample every 9 ticks.
    EXPECT_EQ(SampleTicks(Chart(1, 0, 7), 1000, 3), (std::vector<int>{9, 18, 27}));
    // The defaults at 1000 ms: every 6 ticks.
    EXPECT_EQ(SampleTicks(Chart(), 1000, 2), (std::vector<int>{6, 12}));
    EXPECT_EQ(SampleTicks(Chart(-1, 0, 100), 250, 2), (std::vector<int>{1, 2}));
}

TEST(TrendSampling, CountdownSaturates)
{
    CMMI_TrendItem chart;
    chart.countdown = INT_MIN;
    EXPECT_TRUE(chart.Tick(INT_MAX)); // INT_MIN - INT_MAX would wrap to 1
    EXPECT_EQ(chart.countdown, 6000);
    chart.countdown = INT_MAX;
    EXPECT_FALSE(chart.Tick(INT_MIN));
    EXPECT_EQ(chart.countdown, INT_MAX);
}

CModbusMsg PenReply(uint16_t word, int32_t result = 0)
{
    CModbusMsg reply;
    reply.data[0] = word;
    reply.result = result;
    return reply;
}

TEST(TrendSampling, HistoryKeepsTheNewest)
{
    CMMI_TrendItem chart;
    chart.pens[1].format = 0;
    for (uint16_t k = 1; k <= 101; ++k)
        chart.TakeSample(1, PenReply(k));
    const std::deque<float>& samples = chart.pens[1].samples;
    ASSERT_EQ(samples.size(), 100u);
    EXPECT_EQ(samples.front(), 2.0f); // the first reply's value is gone
    EXPECT_EQ(samples.back(), 101.0f);
    EXPECT_TRUE(chart.pens[0].samples.empty());
    // A smaller count later trims at the next sample.
    chart.maxPoints = 3;
    chart.TakeSample(1, PenReply(102));
    EXPECT_EQ(samples, (std::deque<float>{100.0f, 101.0f, 102.0f}));
}

TEST(TrendSampling, HistoryOfNoOrNegativePointsKeepsOne)
{
    for (const int32_t points : {0, -1, INT_MIN}) {
        CMMI_TrendItem chart;
        chart.maxPoints = points;
        chart.TakeSample(0, PenReply(1));
        chart.TakeSample(0, PenReply(2));
        EXPECT_EQ(chart.pens[0].samples, (std::deque<float>{2.0f})) << points;
    }
}

TEST(TrendSampling, FailedRepliesSampleZero)
{
    CMMI_TrendItem chart;
    TrendPen& pen = chart.pens[2];
    pen.format = 9;
    pen.scaledLow = 0.0f;
    pen.scaledHigh = 10.0f;
    pen.rawHigh = 1000;
    chart.TakeSample(2, PenReply(500));
    chart.TakeSample(2, PenReply(500, 257));
    EXPECT_EQ(pen.samples, (std::deque<float>{5.0f, 0.0f}));
}

struct YCase
{
    const char* what;
    float value;
    float low;
    float high;
    int64_t y;
};

TEST(TrendSampling, HeightsAreClampedToTheChart)
{
    const Edges64 chart{0, 100, 200, 200};
    const YCase cases[] = {
        {"low edge", 0, 0, 100, 200},
        {"high edge", 100, 0, 100, 100},
        {"half", 50, 0, 100, 150},
        {"truncated", 33.3f, 0, 100, 167},
        {"below the chart", -5, 0, 100, 200},
        {"above the chart", 1e30f, 0, 100, 100},
        {"NaN on the bottom", kNaN, 0, 100, 200},
        {"equal limits, on them", 5, 5, 5, 200},
        {"equal limits, above", 6, 5, 5, 100},
        {"NaN limits", 5, kNaN, kNaN, 200},
    };
    for (const YCase& c : cases)
        EXPECT_EQ(SampleY(c.value, c.low, c.high, chart), c.y) << c.what;
    EXPECT_EQ(SampleY(100, 0, 100, {0, INT_MIN, 10, INT_MAX}), INT_MIN);
}

TEST(TrendSampling, PenPointsRunLeftToRight)
{
    const Edges64 chart{10, 0, 110, 100};
    const std::vector<float> samples{0, 50, 100, 200, -1};
    const std::vector<Point64> points = PenPoints(samples, chart, chart, 1, 0, 100, 4);
    const std::vector<Point64> expected{{10, 100}, {35, 50}, {60, 0}, {85, 0}, {110, 100}};
    EXPECT_EQ(points, expected);
    // A full window of maxPoints ends one step short of the right edge.
    EXPECT_EQ(PenPoints(std::vector<float>(4, 0.0f), chart, chart, 1, 0, 100, 4).back().x, 85);
    // Printing: x across the scaled chart, y on the form's chart times the scale.
    const std::vector<Point64> printed = PenPoints(samples, chart.Scaled(3), chart, 3, 0, 100, 4);
    EXPECT_EQ(printed[1], (Point64{105, 150}));
    // No points: one step is the whole width.
    EXPECT_EQ(PenPoints(samples, chart, chart, 1, 0, 100, 0)[1].x, 110);
}

TEST(TrendSampling, GridLines)
{
    const Grid grid = GridLines({0, 0, 103, 42});
    EXPECT_EQ(std::vector<int64_t>(grid.x, grid.x + 4), (std::vector<int64_t>{20, 40, 60, 80}));
    EXPECT_EQ(std::vector<int64_t>(grid.y, grid.y + 3), (std::vector<int64_t>{10, 20, 30}));
    const Grid wide = GridLines({INT_MIN, INT_MIN, INT_MAX, INT_MAX});
    EXPECT_EQ(wide.x[3], int64_t{INT_MIN} + 4 * ((int64_t{INT_MAX} - INT_MIN) / 5));
}

} // namespace
