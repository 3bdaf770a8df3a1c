/*
 * Saves the open documents and connections as one archive and rebuilds them from it. The layout is
 * the version text, a 16-bit count of documents with a form flag and path each, then a 16-bit
 * count of connections with a record each. WriteAll and Read must agree on this order and on the
 * field widths, so change them together. Restore prepares the app and leaves the parsing to Read,
 * which hands over each item as soon as it is read.
 */
#include "shell/ConfigurationFile.h"

#include "common/Archive.h"
#include "common/SafeSave.h"
#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"

#include <QFile>

#include <memory>

const QByteArray ConfigurationFile::kVersionText = "6.00";
const QString ConfigurationFile::kCreateError = QStringLiteral("File Creation Error");
const QString ConfigurationFile::kOpenError = QStringLiteral("File Open Error");
const QString ConfigurationFile::kReadError = QStringLiteral("Unexpected file format.");

namespace {

const QString kCaption = QStringLiteral("Kestrov64");

void WriteAll(Archive& ar, const std::vector<ConfigurationFile::DocumentEntry>& documents, const CAppCore& app)
{
    ar.writeString(ConfigurationFile::kVersionText);
    ar.writeU16(static_cast<uint16_t>(documents.size()));
    for (const auto& d : documents) {
        ar.writeI32(d.formFlag);
        ar.writeLocal8Bit(d.path);
    }
    ar.writeU16(static_cast<uint16_t>(app.connections.size()));
    for (const auto& c : app.connections)
        c->SerializeConnection(ar, ConfigurationFile::kVersionText);
}

} // namespace

bool ConfigurationFile::Save(const QString& path, const DocumentSaver& saveDocuments, const CAppCore& app,
                             QString* error, QString* detail)
{
    // saveDocuments is called inside the writer callback, so no document is saved unless
    // WriteArchive gets as far as calling it.
    const bool ok = SafeSave::WriteArchive(
        path, [&](Archive& ar) { WriteAll(ar, saveDocuments(), app); }, detail);
    if (!ok && error)
        *error = kCreateError;
    return ok;
}

bool ConfigurationFile::Save(const QString& path, const std::vector<DocumentEntry>& documents, const CAppCore& app,
                             QString* error, QString* detail)
{
    // Capturing by reference is enough, as the saver is only needed while this call runs.
    return Save(
        path, [&documents] { return documents; }, app, error, detail);
}

ConfigurationFile::RestoreStatus ConfigurationFile::Restore(const QString& path, CAppCore& app,
                                                            const DocumentOpener& openDocument)
{
    QFile file(path);
    // Opening comes before disconnecting, so an unreadable path leaves the present connections
    // alone.
    if (!file.open(QIODevice::ReadOnly)) {
        emit app.message(kCaption, kOpenError);
        return RestoreStatus::CannotOpen;
    }
    // Each pass must shorten the list, or the loop would not end.
    while (!app.connections.empty())
        app.DisconnectByName(app.connections.front()->settings.name);
    return Read(file, app, openDocument);
}

ConfigurationFile::RestoreStatus ConfigurationFile::Read(QIODevice& device, CAppCore& app,
                                                         const DocumentOpener& openDocument,
                                                         const ConnectionOpener& openConnection)
{
    try {
        Archive ar(&device, Archive::Mode::Load);
        // No message is sent here, unlike for a damaged file; the caller learns of it from the
        // status alone.
        if (ar.readString() != kVersionText)
            return RestoreStatus::OtherVersion;
        const uint16_t documents = ar.readU16();
        for (uint16_t i = 0; i < documents; ++i) {
            DocumentEntry entry;
            entry.formFlag = ar.readI32();
            entry.path = ar.readLocal8Bit();
            // Set before the opener runs, because the document file does not say whether it is a
            // form.
            app.formMode = entry.formFlag;
            // The result is ignored, so one document that fails to open does not stop the rest.
            openDocument(entry);
        }
        const uint16_t connections = ar.readU16();
        for (uint16_t i = 0; i < connections; ++i) {
            app.quickSettings.ReadRecord(ar);
            // Set after ReadRecord, so that the connection gets this app's token whatever the
            // record held.
            app.quickSettings.connectInfo.window = app.NotifyToken();
            if (openConnection)
                openConnection(app);
            else
                app.OpenConnection(app.quickSettings);
        }
    } catch (const ArchiveError&) {
        emit app.message(kCaption, kReadError);
        return RestoreStatus::Damaged;
    }
    return RestoreStatus::Restored;
}

ConfigurationFile::DocumentOpener ConfigurationFile::HeadlessOpener(CAppCore& app,
                                                                    std::vector<CKestrov64Doc*>& documents)
{
    // The returned opener keeps references, so app and documents must outlive it.
    return [&app, &documents](const DocumentEntry& entry) {
        auto doc = std::make_unique<CKestrov64Doc>(app);
        QString error;
        if (!DocumentFile::Load(entry.path, *doc, &error)) {
            emit app.message(kCaption, error);
            return false;
        }
        // From here the holder of the list owns the document; one that failed to load is deleted
        // by the unique_ptr.
        documents.push_back(doc.release());
        return true;
    };
}
