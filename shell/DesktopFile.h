#pragma once

#include <QString>

// What a file handed to the program (on its command line, by a double-click
// in a file manager) holds, told by its first bytes and else by its name:
// configurations begin with their version text "6.00", register patterns
// with "Kestrov 1.01" or "Kestrov 1.01FP"; anything else opens as a scan
// document or custom form, whose reader says what is wrong with it.
namespace DesktopFile {
enum class Kind
{
    Document,
    Configuration,
    Pattern,
};

Kind KindOf(const QString& path);
} // namespace DesktopFile
