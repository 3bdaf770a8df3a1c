#pragma once

#include "link/ConnectionSettings.h"

#include <QString>

#include <functional>
#include <vector>

class Archive;
class CAppCore;
class CKestrov64Doc;
class QIODevice;

// Configuration files (".tst", "6.00"): the open documents by path and the
// open connections, so that a working state can be restored (also at start).
class ConfigurationFile
{
public:
    static const QByteArray kVersionText; // "6.00"
    static const QString kCreateError;    // "File Creation Error"
    static const QString kOpenError;      // "File Open Error"
    static const QString kReadError;      // archive error report

    struct DocumentEntry
    {
        int32_t formFlag = 0; // 1 custom form, 0 scan document
        QString path;         // empty when the document was never saved
        friend bool operator==(const DocumentEntry&, const DocumentEntry&) = default;
    };

    // Save Config's order: the file is created first (a new file beside path,
    // SafeSave), and only then saveDocuments saves the open documents and
    // lists them; then the list and every connection of app are written. When
    // the file cannot be created nothing is saved. On any failure *error gets
    // kCreateError, *detail the path and the system's reason, and the old file
    // stays as it was.
    using DocumentSaver = std::function<std::vector<DocumentEntry>()>;
    static bool Save(const QString& path, const DocumentSaver& saveDocuments, const CAppCore& app, QString* error,
                     QString* detail = nullptr);
    // The same for entries already saved.
    static bool Save(const QString& path, const std::vector<DocumentEntry>& documents, const CAppCore& app,
                     QString* error, QString* detail = nullptr);

    // Opens one listed document; true when it opened. The GUI makes a window,
    // the headless restore just a document.
    using DocumentOpener = std::function<bool(const DocumentEntry&)>;

    enum class RestoreStatus
    {
        Restored,
        CannotOpen,
        OtherVersion,
        Damaged
    };

    // The reading part of RestoreConfiguration, after the caller has closed its
    // documents: closes every connection, then opens the listed documents and
    // connections in file order (each record through app.quickSettings, as
    // QuickConnect). A short file stops where it ends; what was opened stays.
    static RestoreStatus Restore(const QString& path, CAppCore& app, const DocumentOpener& openDocument);

    // Opens one connection from app.quickSettings after its record was read.
    using ConnectionOpener = std::function<void(CAppCore& app)>;
    // The reading itself, from the version text on; openConnection defaults to
    // app.OpenConnection(app.quickSettings). Reports a damaged file through
    // app's message.
    static RestoreStatus Read(QIODevice& device, CAppCore& app, const DocumentOpener& openDocument,
                              const ConnectionOpener& openConnection = {});

    // A headless opener: loads each listed file into a new document kept in
    // documents; a file that cannot be loaded gives app's message and is skipped.
    static DocumentOpener HeadlessOpener(CAppCore& app, std::vector<CKestrov64Doc*>& documents);
};
