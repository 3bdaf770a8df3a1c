#pragma once

#include "common/ColorRef.h"
#include "common/LogFont.h"

#include <cstdint>

class Archive;

// One set of display settings: what a scan document shows with, and the
// application's defaults that new documents start from. Document files and
// the settings file store it as the same run of fields.
struct DisplayDefaults
{
    LogFont font = LogFont::DisplayDefault();
    ColorRef foreground{0x000000};
    ColorRef background{0xC0C0C0};
    ColorRef status{0x0000FF};
    int32_t showTraffic = 0;
    int32_t hexAddresses = 0;
    int32_t displayFormat = 2;

    // Font (60 bytes), foreground, background, status colour, show traffic,
    // hex addresses, display format.
    void Read(Archive& ar);
    void Write(Archive& ar) const;
};
