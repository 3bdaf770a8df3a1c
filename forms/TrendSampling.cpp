#include "forms/TrendSampling.h"

#include "link/CModbusMsg.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TrendSampling {

namespace {
constexpr int64_t kMillisPerSecond = 1000;
constexpr int64_t kMillisPerMinute = 60000;
constexpr int kGridColumns = 5;
constexpr int kGridRows = 4;
} // namespace

int32_t KeptPoints(int32_t maxPoints)
{
    return std::clamp(maxPoints, int32_t{1}, kMaxKeptPoints);
}

int32_t SamplePeriod(int32_t timeSpan, int32_t spanInSeconds, int32_t maxPoints)
{
    const int64_t unit = spanInSeconds != 0 ? kMillisPerSecond : kMillisPerMinute;
    const int64_t period = int64_t{timeSpan} * unit / KeptPoints(maxPoints);
    return static_cast<int32_t>(std::clamp<int64_t>(period, 0, std::numeric_limits<int32_t>::max()));
}

bool CountDown(int32_t& countdown, int32_t period, int32_t scanRate)
{
    const int64_t left = int64_t{countdown} - std::max(scanRate, int32_t{0});
    if (left <= 0) {
        countdown = period;
        return true;
    }
    countdown = static_cast<int32_t>(left);
    return false;
}

float SampleValue(const CModbusMsg& reply, const ValueScaling& scaling)
{
    return reply.result != 0 ? 0.0f : GetScaledValue(reply, scaling);
}

int64_t SampleY(float value, float chartLow, float chartHigh, const Edges64& rect)
{
    if (value < chartLow)
        return rect.bottom;
    if (value > chartHigh)
        return rect.top;
    const float share = (value - chartLow) / (chartHigh - chartLow);
    if (!(share >= 0.0f))
        return rect.bottom;
    return rect.bottom - DrawSpace::Share(rect.Height(), std::min(share, 1.0f));
}

float Step(const Edges64& rect, int32_t maxPoints)
{
    return static_cast<float>(rect.Width()) / static_cast<float>(KeptPoints(maxPoints));
}

int64_t SampleX(const Edges64& rect, int64_t index, float step)
{
    return rect.left + static_cast<int64_t>(std::trunc(static_cast<float>(index) * step));
}

Grid GridLines(const Edges64& rect)
{
    Grid grid{};
    const int64_t dx = rect.Width() / kGridColumns;
    const int64_t dy = rect.Height() / kGridRows;
    for (int k = 1; k < kGridColumns; ++k)
        grid.x[k - 1] = rect.left + k * dx;
    for (int k = 1; k < kGridRows; ++k)
        grid.y[k - 1] = rect.top + k * dy;
    return grid;
}

} // namespace TrendSampling
