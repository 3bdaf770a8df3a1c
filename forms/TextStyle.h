#pragma once

#include "common/ColorRef.h"
#include "common/LogFont.h"

#include <QFont>

#include <cstdint>
#include <optional>

// How text-showing items draw their text. The font object exists only while
// useDefaultFont is 0; it is made from logFont at load and when a property
// dialog closes with OK (MakeFont).
struct TextStyle
{
    int32_t useDefaultFont = 1; // 1: the system font; 0: font
    int32_t transparent = 1;    // 1: the form background shows behind the text
    ColorRef textColor{0x000000};
    ColorRef backColor{0xFFFFFF};
    LogFont logFont;
    std::optional<QFont> font;

    explicit TextStyle(const LogFont& defaultFont) : logFont(defaultFont) {}

    void MakeFont();
};
