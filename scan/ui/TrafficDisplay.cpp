#include "scan/ui/TrafficDisplay.h"

#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"

#include <QColor>
#include <QFontMetrics>
#include <QLatin1StringView>
#include <QPainter>
#include <QRect>

#include <algorithm>

int32_t CDispLine::Count() const
{
    int32_t n = 0;
    for (const CDispSeg& s : segments)
        n += s.count;
    return n;
}

int32_t CDispLine::Chars() const
{
    int32_t n = 0;
    for (const CDispSeg& s : segments)
        n += static_cast<int32_t>(s.text.size());
    return n;
}

void TrafficLines::SetFont(const QFont& viewFont)
{
    trafficFont = viewFont;
    trafficFont.setKerning(false);
    trafficFont.setStyleStrategy(QFont::PreferNoShaping);
    // Whole-pixel advances: a run measures the same as its bytes side by side.
    trafficFont.setHintingPreference(QFont::PreferFullHinting);
    widthFormat = -1;
}

int TrafficLines::ByteWidth(uint8_t byte, const Layout& layout)
{
    if (widthFormat != layout.displayFormat || widthAscii != layout.asciiConnection) {
        byteWidth.fill(-1);
        widthFormat = layout.displayFormat;
        widthAscii = layout.asciiConnection;
    }
    int& w = byteWidth[byte];
    if (w < 0) {
        char text[8];
        const int n = TrafficByteChars(text, byte, layout.displayFormat, layout.asciiConnection);
        w = QFontMetrics(trafficFont).horizontalAdvance(QLatin1StringView(text, n));
    }
    return w;
}

int TrafficLines::BytesThatFit(const CKestrov64Doc& doc, int start, const Layout& layout)
{
    const int length = doc.TrafficLength();
    int sum = 0;
    int k = std::max(0, start);
    for (; k < length; ++k) {
        sum += ByteWidth(doc.TrafficByte(k), layout);
        if (sum > layout.clientWidth)
            break;
    }
    return k - std::max(0, start);
}

CDispLine TrafficLines::BuildLine(const CKestrov64Doc& doc, int start, int count, const Layout& layout)
{
    CDispLine line;
    line.start = start;
    char text[8];
    CDispSeg* seg = nullptr;
    for (int k = start; k < start + count; ++k) {
        const uint8_t byte = doc.TrafficByte(k);
        const int32_t direction = doc.TrafficDir(k);
        const bool sameRun = seg && seg->direction == direction;
        if (!sameRun || seg->text.size() >= kSegmentChars) {
            seg = &line.segments.emplace_back();
            seg->direction = direction;
            seg->start = k;
            seg->size = QSize(0, layout.lineHeight);
        }
        const int n = TrafficByteChars(text, byte, layout.displayFormat, layout.asciiConnection);
        seg->text.append(QLatin1StringView(text, n));
        seg->size.rwidth() += ByteWidth(byte, layout);
        ++seg->count;
    }
    for (const CDispSeg& s : line.segments)
        line.width += s.size.width();
    return line;
}

TrafficLines::Damage TrafficLines::Refresh(const CKestrov64Doc& doc, const Layout& layout)
{
    Damage damage;
    if (layout.lineHeight <= 0)
        return damage;
    const int rows = (layout.clientHeight - layout.headerHeight) / layout.lineHeight;
    if (rows <= 0)
        return damage; // not one line shows: build nothing, catch up once it does

    // The last line may be incomplete: it is built again from its start.
    int next = trafficOrigin;
    bool hadLast = false;
    CDispLine last;
    QString held; // what the rebuilt line showed before
    if (!lines.empty()) {
        last = std::move(lines.back());
        lines.pop_back();
        hadLast = true;
        next = last.start;
        for (const CDispSeg& s : last.segments)
            held += s.text;
    }
    if (next < 0) {
        // Its first bytes were overwritten in the ring before it was complete:
        // it starts over at the oldest byte still there.
        next = 0;
        held.clear();
    }
    const size_t firstRebuilt = lines.size();
    const int length = doc.TrafficLength();
    while (next < length) {
        const int count = BytesThatFit(doc, next, layout);
        if (count <= 0)
            break; // narrower than one byte: the bytes wait for a wider window
        lines.push_back(BuildLine(doc, next, count, layout));
        next += count;
    }
    if (lines.size() == firstRebuilt) {
        if (hadLast)
            lines.push_back(std::move(last)); // nothing new fits: keep it as drawn
        return damage;
    }
    if (firstRebuilt == 0)
        trafficOrigin = lines.front().start;

    if (TrimToRows(rows)) {
        damage.everything = true;
        return damage;
    }
    damage.firstLine = static_cast<int>(firstRebuilt);
    damage.endLine = static_cast<int>(lines.size());
    // On the first rebuilt line the segments within the text it already
    // showed stay as drawn; the rest of the line is drawn again (normally just
    // the new bytes, all of it after a change of the display format).
    const CDispLine& first = lines[firstRebuilt];
    QString now;
    for (const CDispSeg& s : first.segments)
        now += s.text;
    qsizetype same = 0;
    while (same < now.size() && same < held.size() && now[same] == held[same])
        ++same;
    qsizetype chars = 0;
    int x = 0;
    for (const CDispSeg& s : first.segments) {
        if (chars + s.text.size() > same)
            break;
        chars += s.text.size();
        x += s.size.width();
    }
    damage.firstX = x;
    return damage;
}

bool TrafficLines::TrimToRows(int rows)
{
    if (rows <= 0 || lines.size() <= static_cast<size_t>(rows))
        return false;
    lines.erase(lines.begin(), lines.end() - rows);
    trafficOrigin = lines.front().start;
    return true;
}

void TrafficLines::Paint(QPainter& painter, const QRect& exposed, const Layout& layout, const QColor& foreground,
                         const QColor& background)
{
    painter.save();
    painter.setFont(trafficFont);
    const QFontMetrics fm(trafficFont);
    const int ascent = fm.ascent();
    int y = 0;
    for (CDispLine& line : lines) {
        int x = 0;
        const bool rowExposed = y < exposed.bottom() + 1 && y + layout.lineHeight > exposed.top();
        for (CDispSeg& s : line.segments) {
            s.size = QSize(fm.horizontalAdvance(s.text), layout.lineHeight);
            const QRect rect(QPoint(x, y), s.size);
            if (rowExposed && rect.intersects(exposed)) {
                const bool received = s.direction != 0;
                painter.fillRect(rect, received ? foreground : background);
                painter.setPen(received ? background : foreground);
                painter.drawText(x, y + ascent, s.text);
            }
            x += s.size.width();
        }
        line.width = x;
        y += layout.lineHeight;
    }
    painter.restore();
    // The rule under the definition pane, over the top line's blank first row.
    painter.setPen(Qt::black);
    painter.drawLine(0, 0, layout.clientWidth, 0);
}

void TrafficLines::Shift(int count)
{
    if (count <= 0)
        return;
    const auto lower = [count](int32_t& position) {
        const int64_t lowered = int64_t{position} - count;
        position = lowered > kGoneStart ? static_cast<int32_t>(lowered) : kGoneStart;
    };
    for (CDispLine& line : lines) {
        lower(line.start);
        for (CDispSeg& s : line.segments)
            lower(s.start);
    }
    lower(trafficOrigin);
}

void TrafficLines::Reset()
{
    lines.clear();
    trafficOrigin = 0;
}

void TrafficLines::Relayout()
{
    lines.clear();
    trafficOrigin = std::max(trafficOrigin, 0);
}
