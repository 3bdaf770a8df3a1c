/*
 * Brings 64-bit item geometry down to the int coordinates Qt draws with, by saturating instead of
 * wrapping. Rectangles and points are clamped edge by edge, which is enough for upright shapes. A
 * slanted line would change direction that way, so ClipSegment cuts it along its own course
 * instead.
 */
#include "forms/DrawSpace.h"

#include <algorithm>
#include <cmath>

Edges64 Edges64::Scaled(int64_t scale) const
{
    // Products are kept within +-2^52, far beyond anything drawn and with
    // room for the sums and differences taken of them afterwards.
    const auto mul = [scale](int64_t v) {
        // The product is taken in floating point because two large 64-bit integers could overflow
        // before the clamp sees them.
        const long double p = static_cast<long double>(v) * static_cast<long double>(scale);
        constexpr auto kMax = static_cast<long double>(kMaxScaled);
        return static_cast<int64_t>(std::clamp(p, -kMax, kMax));
    };
    return {mul(left), mul(top), mul(right), mul(bottom)};
}

Edges64 Edges64::Normalized() const
{
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

namespace DrawSpace {

int Coord(int64_t v)
{
    return static_cast<int>(std::clamp(v, -kCoordLimit, kCoordLimit));
}

int64_t Share(int64_t length, float share)
{
    const float part = std::trunc(static_cast<float>(length) * share);
    if (!(part == part)) // NaN share
        return 0;
    // For a negative length the allowed range is length to 0, so the bounds are ordered here
    // first.
    const auto low = static_cast<float>(std::min<int64_t>(length, 0));
    const auto high = static_cast<float>(std::max<int64_t>(length, 0));
    // The inner clamp keeps the cast defined for huge or infinite shares. The outer one repairs
    // rounding: length 16777219 becomes 16777220 as a float, and share 1 must still return
    // 16777219.
    return std::clamp(static_cast<int64_t>(std::clamp(part, low, high)), std::min<int64_t>(length, 0),
                      std::max<int64_t>(length, 0));
}

QPoint ToPoint(const Point64& p)
{
    return {Coord(p.x), Coord(p.y)};
}

QRect FillRect(const Edges64& e)
{
    const Edges64 n = e.Normalized();
    const int left = Coord(n.left);
    const int top = Coord(n.top);
    // Width is the difference of the clamped edges: 10 and 30 give 20 columns, 10 to 29.
    return {left, top, Coord(n.right) - left, Coord(n.bottom) - top};
}

int PenWidth(int64_t width)
{
    if (width < 1)
        return 0;
    return static_cast<int>(std::min<int64_t>(width, kMaxPenWidth));
}

std::optional<QLine> ClipSegment(const Point64& a, const Point64& b, int64_t margin)
{
    // Liang-Barsky in double precision: exact enough for any 64-bit input of
    // ours, whose magnitudes stay far below 2^53.
    const double limit = static_cast<double>(kCoordLimit + std::max<int64_t>(margin, 0));
    const double x0 = static_cast<double>(a.x);
    const double y0 = static_cast<double>(a.y);
    const double dx = static_cast<double>(b.x) - x0;
    const double dy = static_cast<double>(b.y) - y0;
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 + limit, limit - x0, y0 + limit, limit - y0};
    for (int k = 0; k < 4; ++k) {
        // The segment runs parallel to this border, so it is either wholly beyond it or not
        // limited by it.
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return std::nullopt;
            continue;
        }
        const double t = q[k] / p[k];
        // A negative p means the segment enters across this border and raises the start; a
        // positive p means it leaves and lowers the end. From (0,0) to (4194304,0) with margin 0,
        // the right border gives t1 = 0.25 and an end x of 1048576.
        if (p[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return std::nullopt;
    }
    const auto at = [&](double t, double from, double delta) {
        return static_cast<int>(std::clamp(std::round(from + t * delta), -limit, limit));
    };
    return QLine(at(t0, x0, dx), at(t0, y0, dy), at(t1, x0, dx), at(t1, y0, dy));
}

} // namespace DrawSpace
