#pragma once

#include "common/ColorRef.h"
#include "common/DisplayDefaults.h"
#include "common/LogFont.h"

#include <cstdint>

// How a document shows its values: the display format, hex addresses, the
// traffic display, the font and the three colours. A plain value of the
// document; the commands that change it send the display hints.
class DisplaySettings
{
public:
    // The settings as one set (file records, application defaults).
    const DisplayDefaults& Values() const { return values_; }
    void Apply(const DisplayDefaults& values) { values_ = values; }

    int32_t Format() const { return values_.displayFormat; }
    void SetFormat(int32_t format) { values_.displayFormat = format; }
    int32_t HexAddresses() const { return values_.hexAddresses; }
    void SetHexAddresses(int32_t hex) { values_.hexAddresses = hex; }
    int32_t ShowTraffic() const { return values_.showTraffic; }
    void SetShowTraffic(int32_t show) { values_.showTraffic = show; }
    const LogFont& Font() const { return values_.font; }
    void SetFont(const LogFont& font) { values_.font = font; }
    const ColorRef& Foreground() const { return values_.foreground; }
    void SetForeground(const ColorRef& color) { values_.foreground = color; }
    const ColorRef& Background() const { return values_.background; }
    void SetBackground(const ColorRef& color) { values_.background = color; }
    const ColorRef& StatusColor() const { return values_.status; }
    void SetStatusColor(const ColorRef& color) { values_.status = color; }

private:
    DisplayDefaults values_;
};
