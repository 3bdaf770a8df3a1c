#pragma once

#include "common/LogFont.h"

#include <QFont>

// View > Config > Font: what the font dialog starts from and what its answer
// becomes. The stored font names a face that may not be installed
// ("Courier"); the dialog must start from the face, size and weight the grid
// is really drawn with, or OK without a change would pick another face.
namespace FontChoice {
// Point sizes the dialog's answer is held to.
constexpr int kMinPoints = 4;
constexpr int kMaxPoints = 60;

// The font the grid is drawn with, as the dialog shows fonts: the installed
// face, its point size (stored heights are pixels at 96 dpi) and weight.
QFont DialogFont(const LogFont& current);
// The font to store after OK: the current one untouched when the answer is
// the font the dialog started from, else the answer (size held to 4 - 60
// points, fixed pitch as the face really is).
LogFont Chosen(const LogFont& current, const QFont& initial, const QFont& answer);
} // namespace FontChoice
