/*
 * Saves and loads a fixed array of register values behind a magic string that tells the word
 * format from the float format. The public overloads pass a magic and a one-value reader or writer
 * to two shared templates. SaveValues and LoadValues must keep the same order, magic first and
 * then the values, or saved files no longer load.
 */
#include "writes/PatternFile.h"

#include "common/Archive.h"
#include "common/ArchiveError.h"
#include "common/SafeSave.h"

#include <QFile>

namespace PatternFile {
namespace {

template <typename Values, typename WriteOne>
bool SaveValues(const QString& path, const char* magic, const Values& values, WriteOne writeOne, QString* failure)
{
    return SafeSave::WriteArchive(
        path,
        [&](Archive& archive) {
            archive.writeString(QByteArray(magic));
            for (const auto& v : values)
                writeOne(archive, v);
        },
        failure);
}

template <typename Values, typename ReadOne>
Outcome LoadValues(const QString& path, const char* magic, Values& values, ReadOne readOne)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Outcome::ReadError;
    Archive archive(&file, Archive::Mode::Load);
    try {
        // Compared before the loop, so a float file given to the word loader is turned away with
        // values untouched.
        if (archive.readString() != QByteArray(magic))
            return Outcome::ReadError;
        // Value by value: what was read before a short end stays read.
        for (auto& v : values)
            v = readOne(archive);
    } catch (const ArchiveError&) {
        return Outcome::ArchiveError;
    }
    return Outcome::Ok;
}

} // namespace

bool Save(const QString& path, const Words& values, QString* failure)
{
    return SaveValues(
        path, kMagic16, values, [](Archive& a, uint16_t v) { a.writeU16(v); }, failure);
}

bool Save(const QString& path, const Floats& values, QString* failure)
{
    return SaveValues(
        path, kMagicFloat, values, [](Archive& a, float v) { a.writeFloat(v); }, failure);
}

Outcome Load(const QString& path, Words& values)
{
    return LoadValues(path, kMagic16, values, [](Archive& a) { return a.readU16(); });
}

Outcome Load(const QString& path, Floats& values)
{
    return LoadValues(path, kMagicFloat, values, [](Archive& a) { return a.readFloat(); });
}

} // namespace PatternFile
