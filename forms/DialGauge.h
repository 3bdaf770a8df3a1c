#pragma once

#include "forms/DrawSpace.h"

#include <cstdint>
#include <optional>

// Geometry of a dial gauge's needle. Angles are degrees counter-clockwise from
// the positive x axis (0 right, 90 up).
namespace DialGauge {

// The pi of the needle's angle conversion.
inline constexpr double kPi = 3.1416;

// 0 below zeroValue, 1 above fullValue, else the share between them. A value
// that gives no number (NaN, equal values with the value on them) leaves the
// needle at the zero angle.
float Fraction(float value, float zeroValue, float fullValue);

// Needle angle for a fraction, in single precision. Clockwise sweeps wrap a
// negative angle once by +360; counter-clockwise sweeps wrap only above 360.
float Angle(float zeroAngle, float fullAngle, bool clockwise, float fraction);

// The centre of rect (integer halves, truncating towards zero) when both
// offsets are 0, else the top-left corner moved by the offsets.
Point64 Pivot(const Edges64& rect, int32_t needleX, int32_t needleY);

// Needle tip: pivot + (trunc(cos a x length), -trunc(sin a x length)) with
// a = angle x kPi / 180 in double precision. None when the angle is not a
// finite number (a file can hold NaN or infinite angles): no needle is drawn.
std::optional<Point64> NeedleEnd(const Point64& pivot, float angle, int32_t needleLength);

} // namespace DialGauge
