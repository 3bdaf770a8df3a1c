#pragma once

#include "forms/DrawSpace.h"

#include <cstdint>
#include <vector>

// Where a trend chart's samples and grid lie. (When the chart samples and how
// long its history is belong to CMMI_TrendItem.)
//
// Edges, limits and point counts can be anything a file holds: heights are
// clamped to the chart, a point count below 1 counts as 1, and a value that
// gives no height (NaN) lies on the bottom edge.
namespace TrendSampling {

// Height of a value on the chart: the bottom edge below chartLow, the top edge
// above chartHigh, else bottom - trunc(share x height) in single precision.
// A value that gives no share (NaN; equal limits with the value on them) lies
// on the bottom edge, where a failed sample lies.
int64_t SampleY(float value, float chartLow, float chartHigh, const Edges64& rect);

// Horizontal step between samples: width / maxPoints, single precision.
float Step(const Edges64& rect, int32_t maxPoints);
int64_t SampleX(const Edges64& rect, int64_t index, float step);

// The pen's polyline, oldest sample at the left edge. x runs across xRect; y
// is computed on yRect and then multiplied by yScale (printing takes heights
// on the form's rectangle and scales them, widths on the scaled rectangle).
template <class Samples>
std::vector<Point64> PenPoints(const Samples& samples, const Edges64& xRect, const Edges64& yRect, int64_t yScale,
                               float chartLow, float chartHigh, int32_t maxPoints)
{
    std::vector<Point64> points;
    points.reserve(static_cast<std::size_t>(samples.size()));
    const float step = Step(xRect, maxPoints);
    int64_t index = 0;
    for (const float v : samples)
        points.push_back({SampleX(xRect, index++, step), SampleY(v, chartLow, chartHigh, yRect) * yScale});
    return points;
}

// Grid lines: four vertical at left + k x (width / 5), three horizontal at
// top + k x (height / 4), integer division.
struct Grid
{
    int64_t x[4];
    int64_t y[3];
};
Grid GridLines(const Edges64& rect);

} // namespace TrendSampling
