/*
 * Lays out a scan window's page as texts at device positions and then paints them. Measure turns
 * the painter's font and device into a character grid, Texts places the header and the values on
 * that grid without painting, and Draw paints them and adds the frame, the separator and the date.
 * Keeping the layout apart from the painting lets it be worked out from a Content and Metrics
 * alone.
 */
#include "scan/ScanPrintPage.h"

#include "scan/CAppCore.h"
#include "link/CModbusMsg.h"
#include "link/ResultText.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kCoilColumnChars = 12;
constexpr int kRegisterColumnChars = 18;
constexpr int kMaxItems = 2000;
} // namespace

ScanPrintPage::Content ScanPrintPage::FromDocument(const CKestrov64Doc& doc, int rowsPerColumn, bool wide32, QDate date)
{
    Content c;
    // A pointer to the document's own record, not a copy: the document must outlive the Content,
    // and the page shows what the record holds when Texts runs.
    c.request = &doc.Poll().Request();
    c.pollCount = doc.Poll().PollCount();
    c.responseCount = doc.Poll().ResponseCount();
    c.displayFormat = doc.Display().Format();
    c.wide32 = wide32;
    c.rowsPerColumn = rowsPerColumn;
    c.date = date;
    return c;
}

ScanPrintPage::Metrics ScanPrintPage::Measure(QPainter& painter)
{
    Metrics m;
    QPaintDevice* device = painter.device();
    const QFontMetrics fm(painter.font(), device);
    // At least 1, since both character sizes are divisors below.
    m.charWidth = std::max(1, fm.averageCharWidth());
    m.charHeight = std::max(1, fm.height());
    // Without a device the page has no size, and Texts then leaves out every value.
    m.pageWidth = device ? device->width() : 0;
    m.pageHeight = device ? device->height() : 0;
    m.pageRows = m.pageHeight / m.charHeight - 4;
    m.pageColumns = m.pageWidth / m.charWidth;
    return m;
}

QString ScanPrintPage::DateLine(QDate date)
{
    const QLocale c = QLocale::c();
    char day[8];
    std::snprintf(day, sizeof day, "%02d", date.day());
    return c.dayName(date.dayOfWeek(), QLocale::LongFormat) + QStringLiteral("  ") + QLatin1String(day) +
           QStringLiteral("'th ") + c.monthName(date.month(), QLocale::LongFormat) + QStringLiteral("  ") +
           QString::number(date.year());
}

QString ScanPrintPage::AddressLine(uint16_t address)
{
    char text[32];
    std::snprintf(text, sizeof text, "Address: %4d", static_cast<int>(address));
    // The label fills indexes 0 to 8, so the number starts at 9. Address 7 is first padded to "
    // 7", and blanks at 9 to 11 become zeros, giving "0007". Index 12 always holds a digit, and a
    // five-digit address has no blanks to replace.
    for (int i = 9; i <= 11 && text[i] != '\0'; ++i)
        if (text[i] == ' ')
            text[i] = '0';
    return QString::fromLatin1(text);
}

QString ScanPrintPage::PointTypeText(int function)
{
    switch (function) {
    case 1: return QStringLiteral("01: COIL STATUS");
    case 2: return QStringLiteral("02: INPUT STATUS");
    case 3: return QStringLiteral("03: HOLDING REGISTER");
    case 4: return QStringLiteral("04: INPUT REGISTER");
    default: return {};
    }
}

std::vector<ScanPrintPage::Text> ScanPrintPage::Texts(const Content& content, const Metrics& m)
{
    std::vector<Text> texts;
    if (!content.request)
        return texts;
    const CModbusMsg& r = *content.request;
    const int w = m.charWidth;
    const int h = m.charHeight;
    texts.push_back({{26 * w, 2 * h}, QStringLiteral("Device Id: %1").arg(r.node)});
    texts.push_back({{2 * w, 4 * h}, AddressLine(r.address)});
    texts.push_back({{2 * w, 5 * h}, QStringLiteral("Length: %1").arg(r.quantity)});
    texts.push_back({{26 * w, 4 * h}, QStringLiteral("MODBUS Point Type")});
    texts.push_back({{26 * w, 5 * h}, PointTypeText(r.function)});
    texts.push_back({{47 * w, 2 * h}, QStringLiteral("Number of Polls: %1").arg(content.pollCount)});
    texts.push_back({{47 * w, 3 * h}, QStringLiteral("Valid Slave Responses: %1").arg(content.responseCount)});
    texts.push_back({{2 * w, 7 * h}, ResultText(r.result)});

    // Column by column, as many rows as the screen shows; a window lower
    // than one row still prints one row per column.
    const int rows = std::max(1, content.rowsPerColumn);
    const bool bits = r.function == TQ_FN_READ_COILS || r.function == TQ_FN_READ_DISCRETE_INPUTS;
    const int columnWidth = (bits ? kCoilColumnChars : kRegisterColumnChars) * w;
    // Caps the loop whatever quantity the record carries.
    const int quantity = std::min<int>(r.quantity, kMaxItems);
    for (int i = 0; i < quantity; ++i) {
        // Items run down a column, then on to the next. With 10 rows, item 23 goes to column 2 and
        // row 3, counted from 0: x is 2 * w plus two column widths, y is 12 * h.
        const QPoint at(2 * w + (i / rows) * columnWidth, 9 * h + (i % rows) * h);
        if (at.x() >= m.pageWidth)
            break; // every later item lies further right
        // No break here: the next column starts at the top again, where its items may still fit.
        if (at.y() >= m.pageHeight)
            continue;
        texts.push_back({at, PrintPointLabel(r, i) + FormatCell(r, i, content.displayFormat, content.wide32)});
    }
    return texts;
}

void ScanPrintPage::Draw(QPainter& painter, const Content& content)
{
    Draw(painter, content, Measure(painter));
}

void ScanPrintPage::Draw(QPainter& painter, const Content& content, const Metrics& m)
{
    // Leaves before the frame and the date, so a Content without a request paints nothing at all.
    if (!content.request)
        return;
    const QFontMetrics fm(painter.font(), painter.device());
    const int ascent = fm.ascent();
    const int w = m.charWidth;
    const int h = m.charHeight;
    // drawText takes the baseline while a Text holds its top-left corner, so the ascent is added
    // to y.
    for (const Text& t : Texts(content, m))
        if (!t.text.isEmpty())
            painter.drawText(t.at.x(), t.at.y() + ascent, t.text);
    // The frame around the counters and the separator above the values, one
    // device pixel wide on any device.
    painter.setPen(QPen(painter.pen().color(), 0));
    // The painter keeps this pen and brush after the call.
    painter.setBrush(Qt::NoBrush);
    // Spans character columns 47 to 77 and the two counter lines at rows 2 and 3, with two device
    // units of margin on each side.
    const QPoint frameFrom(47 * w - 2, 2 * h - 2);
    const QPoint frameTo(77 * w + 2, 4 * h + 2);
    painter.drawRect(QRect(frameFrom, frameTo));
    painter.drawLine(2 * w, 8 * h, m.pageWidth - 2 * w, 8 * h);
    const QString date = DateLine(content.date);
    const int dateWidth = fm.horizontalAdvance(date);
    painter.drawText((m.pageWidth - dateWidth) / 2, m.pageHeight - 2 * h + ascent, date);
}
