/*
 * Makes the item's own font from logFont, or drops it.
 */
#include "forms/TextStyle.h"

void TextStyle::MakeFont()
{
    if (useDefaultFont == 0)
        font = logFont.ToQFont();
    else
        font.reset();
}
