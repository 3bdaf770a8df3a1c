// libFuzzer target: any bytes as a configuration file (".tst"). Reading ends
// restored, at another version or damaged, never in a crash or undefined
// behaviour. Listed documents are not opened (their reader has its own
// target) and no connection is dialled: each connection record read is
// written back instead, as Save Config would write it.
#include "common/Archive.h"
#include "scan/CAppCore.h"
#include "shell/ConfigurationFile.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer in;
    in.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    in.open(QIODevice::ReadOnly);
    CAppCore app;
    QObject::connect(&app, &CAppCore::message, [](const QString&, const QString&) {});
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    Archive ar(&out, Archive::Mode::Store);
    const auto noDocument = [](const ConfigurationFile::DocumentEntry&) { return false; };
    const auto writeBack = [&ar](CAppCore& core) {
        core.quickSettings.WriteRecord(ar, ConfigurationFile::kVersionText);
    };
    (void)ConfigurationFile::Read(in, app, noDocument, writeBack);
    ar.flush();
    return 0;
}
