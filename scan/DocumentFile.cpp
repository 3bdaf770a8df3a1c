#include "scan/DocumentFile.h"

#include "common/Archive.h"
#include "scan/CKestrov64Doc.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>

const QByteArray DocumentFile::kNewestVersionText = "1.13";
const QString DocumentFile::kReadError = QStringLiteral("Unexpected file format.");
const QString DocumentFile::kOpenError = QStringLiteral("Failed to open document.");
const QString DocumentFile::kSaveError = QStringLiteral("Failed to save document.");

namespace {

const std::array<const char*, 10> kVersions = {"1.04", "1.05", "1.06", "1.07", "1.08",
                                               "1.09", "1.10", "1.11", "1.12", "1.13"};

// Everything a file can set, staged so that the document is only touched
// after the whole file has been read.
struct DocumentImage
{
    QByteArray connectionName;
    int32_t locked = 0;
    QByteArray lockPassword;
    bool hasPlacement = false;
    int32_t minimized = 0;
    int32_t maximized = 0;
    QRect frame;
    int32_t scanRate = 0;
    DisplayDefaults display;
    bool hasCapture = false;
    int32_t captureOn = 0;
    QByteArray capturePath, reserved1, reserved2;
    int64_t captureFrequency = 0;
    int32_t captureMode = 0;
    CModbusMsg request;
};

class FormItemsNotSupported
{
};

void ReadBody(Archive& ar, int v, DocumentImage& img)
{
    if (v >= 10)
        img.connectionName = ar.readString();
    if (v >= 5) {
        img.locked = ar.readI32();
        img.lockPassword = ar.readString();
    }
    if (v >= 3) {
        img.hasPlacement = true;
        img.minimized = ar.readI32();
        img.maximized = ar.readI32();
        const int32_t left = ar.readI32(), top = ar.readI32(), right = ar.readI32(), bottom = ar.readI32();
        img.frame = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    }
    img.scanRate = ar.readI32();
    img.display.Read(ar);
    // Form items are not read here yet; a form file is refused, not misread.
    if (ar.readI32() != 0)
        throw FormItemsNotSupported{};
    if (v >= 6) {
        img.hasCapture = true;
        img.captureOn = ar.readI32();
        img.capturePath = ar.readString();
        (void)ar.readI32(); // spare
        img.reserved1 = ar.readString();
        img.reserved2 = ar.readString();
        img.captureFrequency = ar.readI32(); // sign-extended
        img.captureMode = ar.readI32();
    }
    img.request.SerializeRequest(ar, v);
}

void Apply(const DocumentImage& img, int v, CKestrov64Doc& doc)
{
    doc.connectionName = img.connectionName;
    doc.locked = img.locked;
    doc.lockPassword = img.lockPassword;
    doc.framePlacementLoaded = img.hasPlacement;
    if (img.hasPlacement) {
        doc.frameMinimized = img.minimized;
        doc.frameMaximized = img.maximized;
        doc.frameRect = img.frame;
    }
    doc.scanRate = img.scanRate;
    doc.ApplyDisplay(img.display);
    if (img.hasCapture) {
        doc.captureOn = img.captureOn;
        doc.capturePath = img.capturePath;
        doc.reservedText1 = img.reserved1;
        doc.reservedText2 = img.reserved2;
        doc.captureFrequency = img.captureFrequency;
        doc.captureMode = img.captureMode;
    }
    CModbusMsg& r = doc.scanRequest;
    r.node = img.request.node;
    r.function = img.request.function;
    r.address = img.request.address;
    r.quantity = img.request.quantity;
    r.data = img.request.data;
    if (v >= 10)
        r.connectionName = img.request.connectionName;
}

} // namespace

int DocumentFile::VersionNumber(const QByteArray& text)
{
    for (size_t i = 0; i < kVersions.size(); ++i)
        if (text == kVersions[i])
            return static_cast<int>(i) + 1;
    return 0;
}

bool DocumentFile::Read(QIODevice& device, CKestrov64Doc& doc, QString* error)
{
    DocumentImage img;
    int v = 0;
    try {
        Archive ar(&device, Archive::Mode::Load);
        v = VersionNumber(ar.readString());
        if (v == 0)
            return true; // unknown version: the document keeps its settings
        ReadBody(ar, v, img);
    } catch (const ArchiveError&) {
        if (error)
            *error = kReadError;
        return false;
    } catch (const FormItemsNotSupported&) {
        if (error)
            *error = kReadError;
        return false;
    }
    Apply(img, v, doc);
    emit doc.updateViews(CKestrov64Doc::HintDefinition);
    emit doc.updateViews(CKestrov64Doc::HintScanRate);
    return true;
}

bool DocumentFile::Load(const QString& path, CKestrov64Doc& doc, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = kOpenError;
        return false;
    }
    if (!Read(file, doc, error))
        return false;
    doc.SetBaseTitle(QFileInfo(path).fileName());
    return true;
}

void DocumentFile::Write(Archive& ar, const CKestrov64Doc& doc)
{
    ar.writeString(kNewestVersionText);
    ar.writeString(doc.connectionName);
    ar.writeI32(doc.locked);
    ar.writeString(doc.lockPassword);
    ar.writeI32(doc.frameMinimized);
    ar.writeI32(doc.frameMaximized);
    const QRect& f = doc.frameRect;
    ar.writeI32(f.left());
    ar.writeI32(f.top());
    ar.writeI32(f.left() + f.width());
    ar.writeI32(f.top() + f.height());
    ar.writeI32(doc.scanRate);
    doc.Display().Write(ar);
    ar.writeI32(0); // items: forms are not written by this build
    ar.writeI32(doc.captureOn);
    ar.writeString(doc.capturePath);
    ar.writeI32(0);
    ar.writeString(doc.reservedText1);
    ar.writeString(doc.reservedText2);
    ar.writeI32(static_cast<int32_t>(doc.captureFrequency));
    ar.writeI32(doc.captureMode);
    // SerializeRequest is symmetric and so not const; store from a copy.
    CModbusMsg request(doc.scanRequest);
    request.SerializeRequest(ar, kNewestVersion);
}

bool DocumentFile::Save(const QString& path, const CKestrov64Doc& doc, QString* error)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        try {
            Archive ar(&file, Archive::Mode::Store);
            Write(ar, doc);
            ar.flush();
        } catch (const ArchiveError&) {
            ok = false;
        }
    }
    if (ok)
        ok = file.commit();
    else
        file.cancelWriting();
    if (!ok && error)
        *error = kSaveError;
    return ok;
}
