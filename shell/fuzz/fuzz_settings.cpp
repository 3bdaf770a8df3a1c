// libFuzzer target: any bytes as the settings file kv64-8.cfg. Reading ends
// loaded, at another version or damaged, never in a crash or undefined
// behaviour; whatever was read is written back as at exit.
#include "common/Archive.h"
#include "scan/CAppCore.h"
#include "shell/SettingsFile.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer in;
    in.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    in.open(QIODevice::ReadOnly);
    CAppCore app;
    SettingsFile::ReadStatus status = SettingsFile::ReadStatus::Damaged;
    try {
        Archive ar(&in, Archive::Mode::Load);
        SettingsFile::ReadFields(ar, app, &status);
    } catch (const ArchiveError&) {
        status = SettingsFile::ReadStatus::Damaged;
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    Archive ar(&out, Archive::Mode::Store);
    SettingsFile::WriteFields(ar, app);
    ar.flush();
    return 0;
}
