/*
 * Keeps the program's settings as one run of values without names or lengths of its own, so a
 * value is known only by its place in the sequence. ReadFields and WriteFields therefore have to
 * agree field by field in order and type, and a change to one needs the same change in the other.
 * Read turns an archive error into a status, while Write leaves the safe replacing of the file to
 * SafeSave.
 */
#include "shell/SettingsFile.h"

#include "common/Archive.h"
#include "common/SafeSave.h"
#include "scan/CAppCore.h"

#include <QDir>
#include <QFile>

const QByteArray SettingsFile::kVersionText = "6.00";
const QString SettingsFile::kReadError = QStringLiteral("Unexpected file format.");
const QString SettingsFile::kWriteError =
    QStringLiteral("The settings could not be saved; the previous settings file is kept.");

QString SettingsFile::DefaultPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable and one set to an empty text both end here.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    const QString folder = base + QStringLiteral("/Orvanti");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/kv64-8.cfg");
}

// Straight into the live settings, field by field: a short file keeps what
// was read before its end, as the archive error report says.
void SettingsFile::ReadFields(Archive& ar, CAppCore& app, ReadStatus* status)
{
    for (int i = 0; i < 3; ++i)
        (void)ar.readString(); // reserved
    // Nothing in app has been touched yet, so a file of another version leaves all settings as
    // they were.
    if (ar.readString() != kVersionText) {
        *status = ReadStatus::OtherVersion;
        return;
    }
    ConnectionSettings& q = app.quickSettings;
    q.name = ar.readString();
    q.address = ar.readString();
    q.portNumber = ar.readI32();
    q.isModem = ar.readI32();
    q.isTelnet = ar.readI32();
    q.isTcp = ar.readI32();
    q.isIpv6 = ar.readI32();
    q.tcpPort = ar.readI32();
    q.mode = ar.readI32();
    q.timeout = ar.readI32();
    q.serial = ConnectionSettings::ReadSerial(ar);
    q.TakeStoredConnectInfo(ConnectionSettings::ReadConnectInfo(ar)); // the raw TCP flag rides in its window slot
    q.connectInfo.window = app.NotifyToken();                         // the stored slot means nothing now
    app.displayDefaults.Read(ar);
    app.autoStartEnabled = ar.readI32();
    app.autoStartPath = ar.readString();
    app.forceMultiWrite = ar.readI32();
    app.SetPollDelay(ar.readI32());
    // These belong to the quick connection too but stand at the end of the sequence, as in
    // WriteFields; moved up to the others, they would shift the fields in between.
    q.isSecure = ar.readI32();
    q.certFile = ar.readString();
    q.keyFile = ar.readString();
    *status = ReadStatus::Loaded;
}

SettingsFile::ReadStatus SettingsFile::Read(const QString& path, CAppCore& app)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadStatus::Missing;
    // ReadFields sets the status only at a foreign version text or after the last field; an
    // ArchiveError in between ends as Damaged.
    ReadStatus status = ReadStatus::Damaged;
    try {
        Archive ar(&file, Archive::Mode::Load);
        ReadFields(ar, app, &status);
    } catch (const ArchiveError&) {
        status = ReadStatus::Damaged;
    }
    return status;
}

void SettingsFile::WriteFields(Archive& ar, const CAppCore& app)
{
    // Fills the three places that ReadFields skips, which keeps the version text fourth.
    for (int i = 0; i < 3; ++i)
        ar.writeString(QByteArray());
    ar.writeString(kVersionText);
    const ConnectionSettings& q = app.quickSettings;
    ar.writeString(q.name);
    ar.writeString(q.address);
    ar.writeI32(q.portNumber);
    ar.writeI32(q.isModem);
    ar.writeI32(q.isTelnet);
    ar.writeI32(q.isTcp);
    ar.writeI32(q.isIpv6);
    ar.writeI32(q.tcpPort);
    ar.writeI32(q.mode);
    ar.writeI32(q.timeout);
    ConnectionSettings::WriteSerial(ar, q.serial);
    ConnectionSettings::WriteConnectInfo(ar, q.StoredConnectInfo());
    app.displayDefaults.Write(ar);
    ar.writeI32(app.autoStartEnabled);
    ar.writeString(app.autoStartPath);
    ar.writeI32(app.forceMultiWrite);
    ar.writeI32(app.CurrentPollDelay());
    ar.writeI32(q.isSecure);
    ar.writeString(q.certFile);
    ar.writeString(q.keyFile);
}

bool SettingsFile::Write(const QString& path, const CAppCore& app, QString* detail)
{
    // app is captured by reference, so the writer must not outlive this call.
    return SafeSave::WriteArchive(
        path, [&app](Archive& ar) { WriteFields(ar, app); }, detail);
}
