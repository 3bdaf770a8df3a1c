/*
 * Fraction turns a value and its limits into a share from 0 to 1, and Layout cuts the bar's
 * rectangle in two at that share.
 */
#include "forms/BarGauge.h"

#include <cmath>

namespace BarGauge {

float Fraction(float value, float lowLimit, float highLimit)
{
    if (value < lowLimit)
        return 0.0f;
    if (value > highLimit)
        return 1.0f;
    // Value 25 between 0 and 200 gives 0.125.
    const float f = (value - lowLimit) / (highLimit - lowLimit);
    if (!(f >= 0.0f)) // NaN, from 0/0 or a NaN value or limit
        return 0.0f;
    return f > 1.0f ? 1.0f : f;
}

Parts Layout(const Edges64& rect, bool vertical, float fraction)
{
    // The negated test also catches NaN, which a plain fraction < 0 would let through.
    if (!(fraction >= 0.0f))
        fraction = 0.0f;
    else if (fraction > 1.0f)
        fraction = 1.0f;
    Parts parts{rect, rect};
    if (vertical) {
        const int64_t rise = DrawSpace::Share(rect.Height(), fraction);
        // With top 0, bottom 100 and a rise of 25, both parts meet at 75, leaving no gap or
        // overlap.
        parts.filled.top = rect.bottom - rise;
        parts.empty.bottom = parts.filled.top;
    } else {
        const int64_t run = DrawSpace::Share(rect.Width(), fraction);
        parts.filled.right = rect.left + run;
        parts.empty.left = parts.filled.right;
    }
    return parts;
}

} // namespace BarGauge
