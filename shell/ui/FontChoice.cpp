/*
 * Turns the stored font into one the font dialog can show, and the dialog's answer back into a
 * stored font. Chosen needs the very font DialogFont produced to tell whether the user changed
 * anything.
 */
#include "shell/ui/FontChoice.h"

#include <QFontInfo>

#include <algorithm>
#include <cmath>

namespace FontChoice {
namespace {
constexpr double kStoredDpi = 96.0;
constexpr double kPointsPerInch = 72.0;

// Compares just these properties, so a differing style name alone does not count as a change.
bool SameChoice(const QFont& a, const QFont& b)
{
    return a.family() == b.family() && a.pointSize() == b.pointSize() && a.weight() == b.weight() &&
           a.italic() == b.italic() && a.underline() == b.underline() && a.strikeOut() == b.strikeOut();
}
} // namespace

QFont DialogFont(const LogFont& current)
{
    const QFont drawn = current.ToQFont();
    const QFontInfo info(drawn);
    QFont font(info.family());
    font.setStyleName(info.styleName());
    // Whole points: the dialog lists and returns whole sizes.
    const double pixels = drawn.pixelSize() > 0 ? drawn.pixelSize() : info.pixelSize();
    // At 96 dpi, 16 pixels give 12 points, and 13 pixels give 9.75, rounded to 10.
    const int points = static_cast<int>(std::lround(pixels * kPointsPerInch / kStoredDpi));
    font.setPointSize(std::clamp(points, kMinPoints, kMaxPoints));
    font.setWeight(static_cast<QFont::Weight>(info.weight()));
    font.setItalic(info.italic());
    font.setUnderline(drawn.underline());
    font.setStrikeOut(drawn.strikeOut());
    return font;
}

LogFont Chosen(const LogFont& current, const QFont& initial, const QFont& answer)
{
    // Converting back would lose the rounding: 13 pixels shown as 10 points would return as about
    // 13.3.
    if (SameChoice(initial, answer))
        return current;
    QFont font = answer;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::clamp(font.pointSizeF(), double(kMinPoints), double(kMaxPoints)));
    font.setFixedPitch(QFontInfo(answer).fixedPitch());
    return LogFont::FromQFont(font);
}
} // namespace FontChoice
