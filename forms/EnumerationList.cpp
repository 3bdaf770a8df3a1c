#include "forms/EnumerationList.h"

#include <algorithm>
#include <cstdio>

namespace EnumerationList {

QByteArray Line(const CTextEnumeration& entry)
{
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "%5u: ", static_cast<unsigned>(entry.value));
    for (int i = 0; i < 4 && prefix[i] == ' '; ++i)
        prefix[i] = '0';
    return QByteArray(prefix) + entry.text;
}

CTextEnumeration EntryOf(const QByteArray& line)
{
    CTextEnumeration entry;
    const qsizetype colon = line.indexOf(": ");
    if (colon < 0) {
        entry.text = line;
        return entry;
    }
    bool ok = false;
    entry.value = line.left(colon).toUInt(&ok);
    entry.text = line.mid(colon + 2);
    return entry;
}

void Insert(QList<QByteArray>& lines, const CTextEnumeration& entry)
{
    lines.removeIf([&](const QByteArray& line) { return EntryOf(line).value == entry.value; });
    const QByteArray line = Line(entry);
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [&](const QByteArray& other) { return EntryOf(other).value > entry.value; });
    lines.insert(at, line);
}

QList<QByteArray> Lines(const std::vector<CTextEnumeration>& entries)
{
    QList<QByteArray> lines;
    for (const CTextEnumeration& entry : entries)
        Insert(lines, entry);
    return lines;
}

std::vector<CTextEnumeration> Entries(const QList<QByteArray>& lines)
{
    std::vector<CTextEnumeration> entries;
    entries.reserve(static_cast<size_t>(lines.size()));
    for (const QByteArray& line : lines)
        entries.push_back(EntryOf(line));
    return entries;
}

} // namespace EnumerationList
