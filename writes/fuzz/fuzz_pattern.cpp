// libFuzzer target: any bytes as a register pattern file ("*.pat"), loaded
// into both kinds of register editor. Loading ends in the values, "File Read
// Error" with nothing changed, or the end-of-file error with the values read
// so far; a file that loads is saved and loads again to the same values.
#include "writes/PatternFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Values>
void LoadAndSaveBack(const QString& path, const QString& again)
{
    Values values{};
    values.fill(7);
    const Values before = values;
    const PatternFile::Outcome outcome = PatternFile::Load(path, values);
    if (outcome == PatternFile::Outcome::ReadError && std::memcmp(&values, &before, sizeof values) != 0)
        std::abort(); // a refused file changes nothing
    if (outcome != PatternFile::Outcome::Ok)
        return;
    if (!PatternFile::Save(again, values))
        std::abort();
    Values reread{};
    if (PatternFile::Load(again, reread) != PatternFile::Outcome::Ok ||
        std::memcmp(&values, &reread, sizeof values) != 0)
        std::abort(); // what we wrote we must read back as it was
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir* dir = new QTemporaryDir; // lives as long as the process
    const QString path = dir->filePath(QStringLiteral("input.pat"));
    const QString again = dir->filePath(QStringLiteral("again.pat"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    LoadAndSaveBack<PatternFile::Words>(path, again);
    LoadAndSaveBack<PatternFile::Floats>(path, again);
    return 0;
}
