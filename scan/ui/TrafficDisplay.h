#pragma once

#include <QFont>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

class CKestrov64Doc;
class QPainter;
class QRect;
class QColor;

// One run of bytes of one direction on a traffic line.
class CDispSeg
{
public:
    int32_t direction = 0; // 0 transmitted, non-zero received
    int32_t start = 0;     // logical traffic position of its first byte
    QSize size;            // pixel size of its text as last drawn
    int32_t count = 0;     // number of bytes in the segment
    QString text;          // the rendered bytes
};

// One line of the traffic display: the runs that fit the window width.
class CDispLine
{
public:
    int32_t start = 0;              // logical traffic position of the line's first byte
    int32_t width = 0;              // pixel width of what is drawn
    std::vector<CDispSeg> segments; // left to right, owned

    int32_t Count() const; // bytes on the line
    int32_t Chars() const; // characters of all its texts
};

// The traffic display of a scan view: lines of rendered bytes of the
// document's traffic ring, in arrival order, top line first. Lines keep
// logical traffic positions (0 = the oldest byte still in the ring); the
// document tells how far the sequence moves when the ring overwrites old bytes.
class TrafficLines
{
public:
    // The view's geometry and rendering choices for one refresh or paint.
    struct Layout
    {
        int clientWidth = 0;
        int clientHeight = 0;
        int headerHeight = 0;
        int lineHeight = 0;
        int displayFormat = 2;
        bool asciiConnection = false;
    };

    // What a refresh changed on the screen.
    struct Damage
    {
        bool everything = false; // lines moved up: repaint the whole client area
        int firstLine = -1;      // first rebuilt line, -1 when nothing changed
        int firstX = 0;          // on that line, where the text began to differ
        int endLine = 0;         // one past the last rebuilt line
    };

    // Longest segment text before a new segment is opened.
    static constexpr int kSegmentChars = 501;
    // Lowest start a line or segment takes when the ring keeps overwriting
    // bytes it was built from; it only has to stay below 0 without overflowing.
    static constexpr int32_t kGoneStart = -(1 << 30);

    const std::deque<CDispLine>& Lines() const { return lines; }
    int32_t Origin() const { return trafficOrigin; }

    // The view font, as traffic is rendered in it: without kerning or
    // shaping and with whole-pixel advances, so the width of a text is the
    // sum of its bytes' widths.
    void SetFont(const QFont& viewFont);
    const QFont& Font() const { return trafficFont; }

    // Rebuilds the last line and appends the bytes that arrived since. When
    // the lines outgrow the rows, the oldest ones leave at the top. Builds
    // nothing while not one row shows or not one byte fits the width (the
    // lines stay as drawn and catch up later); a last line whose first bytes
    // have left the ring starts over at the oldest byte still there.
    Damage Refresh(const CKestrov64Doc& doc, const Layout& layout);
    // Drops lines from the top until they fit the rows; true when any went.
    bool TrimToRows(int rows);
    // Draws every line that meets the exposed area; stores the drawn sizes.
    void Paint(QPainter& painter, const QRect& exposed, const Layout& layout, const QColor& foreground,
               const QColor& background);
    // The ring overwrote count old bytes: every position moves down by it.
    void Shift(int count);
    // Empty display, restarting at the top with the oldest byte.
    void Reset();
    // Forgets every line but keeps the position of the top one (clamped to
    // what is still in the ring), so the next refresh lays them out anew.
    void Relayout();

    // Number of bytes from position start whose texts fit the client width
    // side by side (0 when not even one does).
    int BytesThatFit(const CKestrov64Doc& doc, int start, const Layout& layout);

private:
    CDispLine BuildLine(const CKestrov64Doc& doc, int start, int count, const Layout& layout);
    int ByteWidth(uint8_t byte, const Layout& layout);

    std::deque<CDispLine> lines;
    int32_t trafficOrigin = 0;

    // Pixel width of each byte's text in the traffic font, for the rendering
    // it was measured with; -1 = not yet measured.
    std::array<int, 256> byteWidth{};
    int widthFormat = -1;
    bool widthAscii = false;
    QFont trafficFont;
};
