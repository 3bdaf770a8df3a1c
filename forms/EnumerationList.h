#pragma once

#include "forms/CTextEnumeration.h"

#include <QByteArray>
#include <QList>

#include <vector>

// The "Display List" of the text enumeration dialog: one line per entry,
// "%5d: " with the leading blanks among its first four characters made zeros
// ("00001: Running"), then the text; kept sorted by value.
namespace EnumerationList {
QByteArray Line(const CTextEnumeration& entry);
// The entry a line stands for. The value is read up to the ": " that ends
// the prefix, so values of six digits and more keep their whole text too.
CTextEnumeration EntryOf(const QByteArray& line);

// Adds the entry's line, replacing a line of the same value.
void Insert(QList<QByteArray>& lines, const CTextEnumeration& entry);
QList<QByteArray> Lines(const std::vector<CTextEnumeration>& entries);
std::vector<CTextEnumeration> Entries(const QList<QByteArray>& lines);
} // namespace EnumerationList
