#pragma once

#include "forms/DrawSpace.h"
#include "forms/FormValue.h"

#include <cstdint>
#include <vector>

class CModbusMsg;

// When a trend chart samples, what a sample is worth, how long a pen's
// history is and where its samples lie on the chart.
//
// Every field here comes from a file as any 32-bit value. The chart keeps its
// shape for the values its dialogs allow and stays finite for all others:
// a point count below 1 counts as 1 (it divides the period and the width, and
// a history of 0 or fewer samples would empty itself for ever), and the
// period is worked out in 64 bits and kept within 0 to INT32_MAX.
namespace TrendSampling {

// Histories never grow beyond this many samples per pen, whatever a file
// says (the property dialog allows 200). 0.4 MB of floats per pen.
inline constexpr int32_t kMaxKeptPoints = 100000;

// maxPoints as the chart uses it: at least 1, at most kMaxKeptPoints.
int32_t KeptPoints(int32_t maxPoints);

// timeSpan x 1000 (spanInSeconds not 0) or x 60000 (minutes) divided by the
// kept points, integer division. A negative span gives 0: sample every tick,
// as a negative countdown would.
int32_t SamplePeriod(int32_t timeSpan, int32_t spanInSeconds, int32_t maxPoints);

// One tick of the form's timer: countdown -= scanRate; when it reaches 0 or
// less it is reloaded with period (the remainder is dropped) and the tick
// samples. A scan rate below 0 counts as 0; the subtraction saturates.
bool CountDown(int32_t& countdown, int32_t period, int32_t scanRate);

// The sample a reply of a pen gives: 0.0 when the reply failed, else the
// register value under the pen's scaling.
float SampleValue(const CModbusMsg& reply, const ValueScaling& scaling);

// Appends value and drops the oldest samples beyond the kept points.
template <class Samples>
void Append(Samples& samples, float value, int32_t maxPoints)
{
    samples.push_back(value);
    const auto keep = static_cast<std::size_t>(KeptPoints(maxPoints));
    while (static_cast<std::size_t>(samples.size()) > keep)
        samples.erase(samples.begin());
}

// Height of a value on the chart: the bottom edge below chartLow, the top edge
// above chartHigh, else bottom - trunc(share x height) in single precision.
// A value that gives no share (NaN; equal limits with the value on them) lies
// on the bottom edge, where a failed sample lies.
int64_t SampleY(float value, float chartLow, float chartHigh, const Edges64& rect);

// Horizontal step between samples: width / kept points, single precision.
float Step(const Edges64& rect, int32_t maxPoints);
int64_t SampleX(const Edges64& rect, int64_t index, float step);

// The pen's polyline. x runs across xRect; y is computed on yRect and then
// multiplied by yScale (printing computes heights on the form's rectangle and
// scales them, widths on the scaled rectangle).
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
