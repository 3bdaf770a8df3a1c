#pragma once

#include "common/ColorRef.h"
#include "common/LogFont.h"

#include <QByteArray>

#include <functional>
#include <optional>

class QWidget;

// The platform choosers the property dialogs open: colour, font and bitmap
// file. Each is a replaceable function so that tests answer them offscreen
// instead of a person; an empty optional means the chooser was cancelled.
namespace ItemChoosers {
using ColorChooser = std::function<std::optional<ColorRef>(QWidget* parent, ColorRef current)>;
using FontChooser = std::function<std::optional<LogFont>(QWidget* parent, const LogFont& current)>;
using BitmapChooser = std::function<std::optional<QByteArray>(QWidget* parent, const QByteArray& current)>;

// Install a chooser (empty: back to the platform's); returns the previous one.
ColorChooser SetColorChooser(ColorChooser chooser);
FontChooser SetFontChooser(FontChooser chooser);
BitmapChooser SetBitmapChooser(BitmapChooser chooser);

std::optional<ColorRef> ChooseColor(QWidget* parent, ColorRef current);
// Screen fonts that exist; the size is kept within 4 to 60 points.
std::optional<LogFont> ChooseFont(QWidget* parent, const LogFont& current);
// A "*.bmp" file to open.
std::optional<QByteArray> ChooseBitmap(QWidget* parent, const QByteArray& current);

inline constexpr int kMinFontPoints = 4;
inline constexpr int kMaxFontPoints = 60;
} // namespace ItemChoosers
