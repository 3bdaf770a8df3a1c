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
// A display-format command: text on the display bar's wide buttons, square
// (the shorter text, bold) where an icon is square, as in menus; drawn at the
// size asked for.
QIcon Label(const QString& text, const QString& square = QString());
// The logo of the About box, 120 x 50 pixels.
QPixmap Logo();
} // namespace ToolbarIcons
