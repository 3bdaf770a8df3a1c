#pragma once

#include <QLine>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <optional>

// Geometry of form items in 64 bits, and its passage into the int coordinates
// a QPainter takes.
//
// Item rectangles, pen widths and needle offsets come from files as any 32-bit
// values, so sums and differences of them are taken here in 64 bits. Drawing
// then keeps to a square of +-kCoordLimit pixels around the origin: far larger
// than any screen or printed page, and small enough that the raster engine's
// fixed-point arithmetic (26.6) cannot overflow even with the widest pen.

struct Point64
{
    int64_t x = 0;
    int64_t y = 0;
    friend bool operator==(const Point64&, const Point64&) = default;
};

// left, top, right, bottom as stored: right and bottom are the first column
// and row outside a fill, as in the drawing calls the forms were made with.
struct Edges64
{
    // Scaled edges saturate here.
    static constexpr int64_t kMaxScaled = int64_t{1} << 52;

    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;

    int64_t Width() const { return right - left; }
    int64_t Height() const { return bottom - top; }
    // Every edge multiplied by scale (a print scale), within +-kMaxScaled.
    Edges64 Scaled(int64_t scale) const;
    Edges64 Normalized() const;
    friend bool operator==(const Edges64&, const Edges64&) = default;
};

namespace DrawSpace {

inline constexpr int64_t kCoordLimit = int64_t{1} << 20;
// Wider pens are drawn this wide; any item's whole rectangle is covered by then.
inline constexpr int kMaxPenWidth = 4096;

int Coord(int64_t v);
// trunc(length x share) in single precision, kept between 0 and length (the
// rounding of a length beyond 2^24 could carry it a little past the end).
int64_t Share(int64_t length, float share);
QPoint ToPoint(const Point64& p);
// The area [left, right) x [top, bottom), clipped to the drawing square;
// an inverted rectangle is taken with its edges swapped.
QRect FillRect(const Edges64& e);
// A pen width from a file: below 1 is the thinnest line (width 0, as a width
// of 0 or less gives a one-pixel line on the platform the files come from),
// above kMaxPenWidth is kMaxPenWidth.
int PenWidth(int64_t width);
// The part of the segment from a to b inside the drawing square widened by
// margin; nothing when it lies wholly outside. Its direction is kept.
std::optional<QLine> ClipSegment(const Point64& a, const Point64& b, int64_t margin = kMaxPenWidth);

} // namespace DrawSpace
