#pragma once

#include <QIcon>

// The toolbar pictures, drawn at run time so they stay sharp at any scale.
namespace ToolbarIcons {
enum class Glyph
{
    New,
    Open,
    Save,
    Cut,
    Copy,
    Paste,
    Print,
    About,
    ContextHelp
};
QIcon Make(Glyph glyph);
// A display-bar button: a short label in a box.
QIcon Label(const QString& text);
// The logo of the About box, 120 x 50 pixels.
QPixmap Logo();
} // namespace ToolbarIcons
