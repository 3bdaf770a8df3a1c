/*
 * Loads and stores one set of display settings as a run of untagged fields, so Read() and Write()
 * must keep the same fields, widths and order.
 */
#include "common/DisplayDefaults.h"

#include "common/Archive.h"

void DisplayDefaults::Read(Archive& ar)
{
    font = LogFont::Read(ar);
    foreground = ColorRef(ar.readU32());
    background = ColorRef(ar.readU32());
    status = ColorRef(ar.readU32());
    showTraffic = ar.readI32();
    hexAddresses = ar.readI32();
    displayFormat = ar.readI32();
}

void DisplayDefaults::Write(Archive& ar) const
{
    font.Write(ar);
    ar.writeU32(foreground.value);
    ar.writeU32(background.value);
    ar.writeU32(status.value);
    ar.writeI32(showTraffic);
    ar.writeI32(hexAddresses);
    ar.writeI32(displayFormat);
}
