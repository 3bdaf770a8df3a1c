// Writes the fuzzers' starting files: the stored files the file tests build,
// one file each, into <folder>/document, <folder>/settings,
// <folder>/configuration and <folder>/form.
#include "common/StoredFileBytes.h"
#include "forms/FormBytes.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Builds sample files in memory and writes each through Put, which creates the folder if needed
// and succeeds only when the open, the full write and the flush all do. main gathers the results
// in one flag and returns 2 for wrong usage, 1 if a file could not be written and 0 otherwise.
bool Put(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(folder);
    QFile f(folder + QLatin1Char('/') + name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    using namespace kvtest;
    const QString root = QFile::decodeName(argv[1]);
    bool ok = true;
    const QString documents = root + QStringLiteral("/document");
    // &= does not short-circuit, so the remaining files are still written after one has failed.
    for (int v = 1; v <= 10; ++v)
        ok &= Put(documents, QStringLiteral("v%1").arg(v), DocumentOfVersion(v));
    ok &= Put(documents, QStringLiteral("form"), DocumentOfVersion(10, 1));

    const QString forms = root + QStringLiteral("/form");
    for (int v = 1; v <= 10; ++v)
        ok &= Put(forms, QStringLiteral("v%1").arg(v), FormOfVersion(v));
    // Twelve items in a row, each a type code followed by its default record. The count of 12
    // passed below has to match this loop.
    QByteArray all;
    for (int32_t code = 1; code <= 12; ++code)
        all += ItemBytes().i32(code).b + DefaultRecord(code);
    ok &= Put(forms, QStringLiteral("every-kind"), DocumentOfVersion(10, 12, all));

    const QString settings = root + QStringLiteral("/settings");
    ok &= Put(settings, QStringLiteral("default"), DefaultSettingsFile(0, 250));
    ok &= Put(settings, QStringLiteral("custom"), CustomSettingsFile());
    QByteArray old = CustomSettingsFile();
    // Four bytes replace four, so the fields behind keep their offsets.
    old.replace(16, 4, "5.00");
    ok &= Put(settings, QStringLiteral("other-version"), old);

    const QString configurations = root + QStringLiteral("/configuration");
    StoredBytes two;
    // Each count must match what follows it: 2 before the two entries here, and 2 before the two
    // records.
    two.str("6.00").u16(2).i32(0).str("/d/one.kv64").i32(1).str("").u16(2);
    two.record("plc", 1502, 7).record("plc(1)", 502, 0);
    ok &= Put(configurations, QStringLiteral("two"), two.b);
    ok &= Put(configurations, QStringLiteral("empty"), StoredBytes().str("6.00").u16(0).u16(0).b);
    if (!ok) {
        std::fprintf(stderr, "fuzz_seeds: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
