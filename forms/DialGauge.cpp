/*
 * Turns a scaled value into the end point of a gauge needle. Fraction reduces the value to a share
 * from 0 to 1, Angle sweeps that share from the zero angle towards the full angle, and NeedleEnd
 * measures out from the Pivot point along the result. No state is kept between calls.
 */
#include "forms/DialGauge.h"

#include <cmath>

namespace DialGauge {

namespace {
constexpr float kFullTurn = 360.0f;
constexpr double kHalfTurn = 180.0;
} // namespace

float Fraction(float value, float zeroValue, float fullValue)
{
    if (value < zeroValue)
        return 0.0f;
    if (value > fullValue)
        return 1.0f;
    const float f = (value - zeroValue) / (fullValue - zeroValue);
    if (!(f >= 0.0f))
        return 0.0f;
    return f > 1.0f ? 1.0f : f;
}

float Angle(float zeroAngle, float fullAngle, bool clockwise, float fraction)
{
    const float z = zeroAngle;
    const float e = fullAngle;
    if (clockwise) {
        // The sweep runs the long way round when the end angle is the larger. From 225 to 315
        // clockwise the span is 360 - 90 = 270, so fraction 0.5 gives 90 (straight up) and
        // fraction 1 gives -45, wrapped to 315.
        const float span = e > z ? kFullTurn - (e - z) : z - e;
        float angle = z - span * fraction;
        if (angle < 0.0f)
            angle += kFullTurn;
        return angle;
    }
    const float span = z > e ? kFullTurn - (z - e) : e - z;
    float angle = z + span * fraction;
    if (angle > kFullTurn)
        angle -= kFullTurn;
    return angle;
}

Point64 Pivot(const Edges64& rect, int32_t needleX, int32_t needleY)
{
    if (needleX == 0 && needleY == 0)
        return {rect.left + rect.Width() / 2, rect.top + rect.Height() / 2};
    return {rect.left + needleX, rect.top + needleY};
}

std::optional<Point64> NeedleEnd(const Point64& pivot, float angle, int32_t needleLength)
{
    if (!std::isfinite(angle))
        return std::nullopt;
    const double a = static_cast<double>(angle) * kPi / kHalfTurn;
    // |cos a x length| <= 2^31, so both offsets fit in 64 bits.
    const auto dx = static_cast<int64_t>(std::trunc(std::cos(a) * needleLength));
    const auto dy = static_cast<int64_t>(std::trunc(std::sin(a) * needleLength));
    // Screen y grows downwards while the angle counts upwards, so dy is subtracted.
    return Point64{pivot.x + dx, pivot.y - dy};
}

} // namespace DialGauge
