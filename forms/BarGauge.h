#pragma once

#include "forms/DrawSpace.h"

// Geometry of a bar graph: how full it is and where its two parts lie.
namespace BarGauge {

// 0 below lowLimit, 1 above highLimit, else the share between them. A value
// that gives no number (NaN, equal limits with the value on them, infinite
// limits) draws the bar empty.
float Fraction(float value, float lowLimit, float highLimit);

struct Parts
{
    Edges64 filled; // in the bar colour
    Edges64 empty;  // in the colour of the empty part
};

// Vertical bars fill from the bottom up to bottom - trunc(height x f);
// horizontal bars from the left to left + trunc(width x f). The product is
// taken in single precision, as the fraction is.
Parts Layout(const Edges64& rect, bool vertical, float fraction);

} // namespace BarGauge
