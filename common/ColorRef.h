#pragma once

#include <QColor>

#include <cstdint>

// Colour as stored in our files: 0x00BBGGRR (red in the low byte). Kept as
// the stored number so files round-trip exactly; QColor only for drawing.
struct ColorRef
{
    uint32_t value = 0;

    constexpr ColorRef() = default;
    constexpr explicit ColorRef(uint32_t stored) : value(stored) {}

    static constexpr ColorRef FromRgb(int red, int green, int blue)
    {
        return ColorRef(static_cast<uint32_t>(red & 0xFF) | (static_cast<uint32_t>(green & 0xFF) << 8) |
                        (static_cast<uint32_t>(blue & 0xFF) << 16));
    }

    constexpr int Red() const { return static_cast<int>(value & 0xFF); }
    constexpr int Green() const { return static_cast<int>((value >> 8) & 0xFF); }
    constexpr int Blue() const { return static_cast<int>((value >> 16) & 0xFF); }

    QColor ToQColor() const { return QColor(Red(), Green(), Blue()); }
    // Alpha is dropped: the stored form has no room for it.
    static ColorRef FromQColor(const QColor& color)
    {
        const QColor rgb = color.toRgb();
        return FromRgb(rgb.red(), rgb.green(), rgb.blue());
    }

    friend constexpr bool operator==(ColorRef, ColorRef) = default;
};
