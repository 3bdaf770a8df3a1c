/*
 * Maps sample values and indexes to chart coordinates and places the grid. Step's result feeds
 * SampleX, and y grows downwards, so larger values get smaller y.
 */
#include "forms/TrendSampling.h"

#include <algorithm>
#include <cmath>

namespace TrendSampling {

namespace {
constexpr int kGridColumns = 5;
constexpr int kGridRows = 4;
} // namespace

int64_t SampleY(float value, float chartLow, float chartHigh, const Edges64& rect)
{
    if (value < chartLow)
        return rect.bottom;
    if (value > chartHigh)
        return rect.top;
    // With limits 0 and 100 on a chart from top 0 to bottom 200, the value 25 gives 200 - 50 =
    // 150. Equal limits with the value on them divide zero by zero; the negated test below catches
    // that NaN.
    const float share = (value - chartLow) / (chartHigh - chartLow);
    if (!(share >= 0.0f))
        return rect.bottom;
    return rect.bottom - DrawSpace::Share(rect.Height(), std::min(share, 1.0f));
}

float Step(const Edges64& rect, int32_t maxPoints)
{
    return static_cast<float>(rect.Width()) / static_cast<float>(std::max(maxPoints, int32_t{1}));
}

int64_t SampleX(const Edges64& rect, int64_t index, float step)
{
    // Kept within +-2^53: a product of a long history and the step of a
    // scaled chart could leave 64 bits.
    constexpr auto kMaxOffset = static_cast<float>(int64_t{1} << 53);
    // A width of 500 over 200 points gives a step of 2.5, so index 3 lies 7 pixels from the left.
    const float offset = std::trunc(static_cast<float>(index) * step);
    if (!(offset == offset))
        return rect.left;
    return rect.left + static_cast<int64_t>(std::clamp(offset, -kMaxOffset, kMaxOffset));
}

Grid GridLines(const Edges64& rect)
{
    Grid grid{};
    // The division remainder goes to the last cell: a width of 103 puts lines at 20, 40, 60 and
    // 80, leaving 23.
    const int64_t dx = rect.Width() / kGridColumns;
    const int64_t dy = rect.Height() / kGridRows;
    for (int k = 1; k < kGridColumns; ++k)
        grid.x[k - 1] = rect.left + k * dx;
    for (int k = 1; k < kGridRows; ++k)
        grid.y[k - 1] = rect.top + k * dy;
    return grid;
}

} // namespace TrendSampling
