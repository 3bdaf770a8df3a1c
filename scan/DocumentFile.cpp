#include "scan/DocumentFile.h"

#include "common/Archive.h"
#include "common/SafeSave.h"
#include "scan/CKestrov64Doc.h"
#include "scan/IFormItems.h"
#include "scan/PasswordVerifier.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstdint>

// Must stay equal to the last entry of kVersions, with kNewestVersion as that entry's number;
// otherwise Read would not recognise a file that Write has just produced.
const QByteArray DocumentFile::kNewestVersionText = "1.13";
const QString DocumentFile::kReadError = QStringLiteral("Unexpected file format.");
const QString DocumentFile::kOpenError = QStringLiteral("Failed to open document.");
const QString DocumentFile::kSaveError = QStringLiteral("Failed to save document.");

namespace {

// The largest size and position a window can have (Qt's QWIDGETSIZE_MAX).
constexpr int64_t kMaxWindowCoordinate = (1 << 24) - 1;

// The index plus one is the version number that ReadBody and Apply test: 3 is "1.06", 5 is "1.08",
// 6 is "1.09" and 10 is "1.13". A new version goes at the end, since inserting one would shift
// those tests.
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
    std::unique_ptr<IFormItems> items; // none when the document keeps no items
};

// Thrown when the file counts items but the document has no list to hold them; Read reports it
// with the same text as a damaged file.
class FormItemsNotSupported
{
};

// A field that version v lacks must be skipped without touching the archive, or everything after
// it would be misread. Skipped fields keep the defaults of DocumentImage.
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
        // Separate declarators are initialised from left to right, which fixes the order of the
        // four reads. As arguments of one call they could run in any order.
        const int32_t left = ar.readI32(), top = ar.readI32(), right = ar.readI32(), bottom = ar.readI32();
        img.frame = DocumentFile::FrameFromStored(left, top, right, bottom);
    }
    img.scanRate = ar.readI32();
    img.display.Read(ar);
    // Without an item list (no forms in this build) a form file is refused,
    // not misread.
    if (img.items)
        img.items->Read(ar, v);
    else if (ar.readI32() != 0)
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
    doc.Poll().SetConnectionName(img.connectionName);
    doc.Form().SetLocked(img.locked);
    doc.Form().SetLockPassword(img.lockPassword);
    doc.Placement().SetLoaded(img.hasPlacement);
    if (img.hasPlacement) {
        doc.Placement().SetMinimized(img.minimized);
        doc.Placement().SetMaximized(img.maximized);
        doc.Placement().SetRect(img.frame);
    }
    doc.Poll().SetScanRate(img.scanRate);
    doc.ApplyDisplay(img.display);
    if (img.items && doc.Form().Items())
        doc.Form().Items()->Swap(*img.items);
    if (img.hasCapture) {
        // Capture is on only while its file is really open. A file saved
        // while capturing asks for its capture back, but restarting empties
        // the file its path names, so that waits for the user's yes (a file
        // may come from anyone). The stored choices stay for the next capture.
        doc.CaptureSetup().SetOn(0);
        doc.CaptureSetup().SetRestartWanted(img.captureOn == 1);
        doc.CaptureSetup().SetPath(img.capturePath);
        doc.CaptureSetup().SetReservedText1(img.reserved1);
        doc.CaptureSetup().SetReservedText2(img.reserved2);
        doc.CaptureSetup().SetFrequency(img.captureFrequency);
        doc.CaptureSetup().SetMode(img.captureMode);
    }
    CModbusMsg& r = doc.Poll().EditRequest();
    r.node = img.request.node;
    r.function = img.request.function;
    r.address = img.request.address;
    r.quantity = img.request.quantity;
    r.data = img.request.data;
    if (v >= 10)
        r.connectionName = img.request.connectionName;
    // A file saved while its window had lost its link (by an earlier build)
    // names no connection, but its request still says where it polled.
    doc.Poll().SetLostConnectionName(v >= 10 && doc.ConnectionName().isEmpty() ? img.request.connectionName
                                                                               : QByteArray());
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
    if (doc.Form().Items())
        img.items = doc.Form().Items()->MakeEmpty();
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
    // Reached for an unknown version too, since Read counts that as success; a failed read leaves
    // the title alone.
    doc.SetBaseTitle(QFileInfo(path).fileName());
    return true;
}

void DocumentFile::Write(Archive& ar, const CKestrov64Doc& doc)
{
    ar.writeString(kNewestVersionText);
    ar.writeString(doc.BoundConnectionName());
    ar.writeI32(doc.Form().Locked());
    // A plain password of an older file is replaced by a verifier here.
    ar.writeString(PasswordVerifier::ForStorage(doc.Form().LockPassword()));
    ar.writeI32(doc.Placement().Minimized());
    ar.writeI32(doc.Placement().Maximized());
    for (int32_t v : StoredFromFrame(doc.Placement().Rect()))
        ar.writeI32(v);
    ar.writeI32(doc.Poll().ScanRate());
    doc.Display().Values().Write(ar);
    if (doc.Form().Items())
        doc.Form().Items()->Write(ar);
    else
        ar.writeI32(0);
    ar.writeI32(doc.CaptureSetup().On());
    ar.writeString(doc.CaptureSetup().Path());
    ar.writeI32(0);
    ar.writeString(doc.CaptureSetup().ReservedText1());
    ar.writeString(doc.CaptureSetup().ReservedText2());
    ar.writeI32(static_cast<int32_t>(doc.CaptureSetup().Frequency()));
    ar.writeI32(doc.CaptureSetup().Mode());
    // SerializeRequest is symmetric and so not const; store from a copy.
    CModbusMsg request(doc.Poll().Request());
    request.SerializeRequest(ar, kNewestVersion);
}

bool DocumentFile::Save(const QString& path, const CKestrov64Doc& doc, QString* error, QString* detail)
{
    const bool ok = SafeSave::WriteArchive(
        path, [&doc](Archive& ar) { Write(ar, doc); }, detail);
    if (!ok && error)
        *error = kSaveError;
    return ok;
}

// The differences are taken in 64 bits because the edges may be any 32-bit values: INT32_MIN to
// INT32_MAX gives a width of 4294967295, which is refused instead of wrapping. Edges 10, 20, 650,
// 500 give a 640 x 480 rectangle at 10, 20.
QRect DocumentFile::FrameFromStored(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const int64_t width = int64_t(right) - left, height = int64_t(bottom) - top;
    const auto inRange = [](int64_t v) { return v >= -kMaxWindowCoordinate && v <= kMaxWindowCoordinate; };
    if (!inRange(left) || !inRange(top) || width < 1 || height < 1 || width > kMaxWindowCoordinate ||
        height > kMaxWindowCoordinate)
        return QRect();
    return QRect(left, top, int(width), int(height));
}

// Inverse of FrameFromStored: a 640 x 480 frame at 10, 20 has right() 649 and bottom() 499 and is
// stored as 10, 20, 650, 500. An empty QRect has right() -1, so its width comes out as 0 and four
// zeros are stored. The final casts lose nothing, because a clamped edge would have made the frame
// too large to pass the check.
std::array<int32_t, 4> DocumentFile::StoredFromFrame(const QRect& frame)
{
    // QRect keeps its corners; right + 1 and bottom + 1 are taken in 64 bits.
    const int64_t right = int64_t(frame.right()) + 1, bottom = int64_t(frame.bottom()) + 1;
    const QRect checked =
        FrameFromStored(frame.left(), frame.top(), int32_t(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX)),
                        int32_t(std::clamp<int64_t>(bottom, INT32_MIN, INT32_MAX)));
    if (checked.isNull())
        return {0, 0, 0, 0};
    return {frame.left(), frame.top(), int32_t(right), int32_t(bottom)};
}

// QRect's right() and bottom() lie inside the frame, hence the + 1 in both sizes. An empty
// rectangle measures 0 and fails the minimum, and a frame wholly left of or above the origin fails
// because its lower right corner must be positive.
bool DocumentFile::CanPlaceWindow(const QRect& frame)
{
    const int64_t width = int64_t(frame.right()) - frame.left() + 1;
    const int64_t height = int64_t(frame.bottom()) - frame.top() + 1;
    return width >= 100 && height >= 80 && width <= kMaxWindowCoordinate && height <= kMaxWindowCoordinate &&
           frame.right() > 0 && frame.bottom() > 0 && frame.left() >= -kMaxWindowCoordinate &&
           frame.top() >= -kMaxWindowCoordinate && frame.right() <= kMaxWindowCoordinate &&
           frame.bottom() <= kMaxWindowCoordinate;
}
