/*
 * Converts a font description between its stored record, the lf fields and a QFont. Loading runs
 * from Read() through FromBytes(), and ToQFont() then builds the font to draw with; FromQFont()
 * and Write() with ToBytes() go the other way. The record keeps the fields byte for byte, whereas
 * a trip through QFont drops those this code does not carry over, such as lfWidth and lfCharSet,
 * so keep the LogFont itself where a file must round-trip.
 */
#include "common/LogFont.h"

#include "common/Archive.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Stored heights assume the 96 dpi screens the files were made on.
constexpr double kStoredDpi = 96.0;
constexpr double kPointsPerInch = 72.0;

constexpr uint8_t kFixedPitch = 0x01;
constexpr uint8_t kPitchMask = 0x03;
constexpr uint8_t kFamilyMask = 0xF0;
constexpr uint8_t kFamilyRoman = 0x10;
constexpr uint8_t kFamilySwiss = 0x20;
constexpr uint8_t kFamilyModern = 0x30;
constexpr uint8_t kFamilyScript = 0x40;
constexpr uint8_t kFamilyDecorative = 0x50;

// Larger stored heights draw at this size: beyond it no text is legible and
// the glyph cache would only grow.
constexpr int64_t kMaxPixelSize = 1000;

constexpr int kMinWeight = 1;
constexpr int kMaxWeight = 1000;

// The low two bits hold the pitch and the high four the family. Fixed pitch wins over the family:
// 0x31 gives Monospace by its pitch alone, while 0x22 falls through to family 0x20 and gives
// SansSerif.
QFont::StyleHint StyleHintOf(uint8_t pitchAndFamily)
{
    if ((pitchAndFamily & kPitchMask) == kFixedPitch)
        return QFont::Monospace;
    switch (pitchAndFamily & kFamilyMask) {
    case kFamilyRoman: return QFont::Serif;
    case kFamilySwiss: return QFont::SansSerif;
    case kFamilyModern: return QFont::Monospace;
    case kFamilyScript: return QFont::Cursive;
    case kFamilyDecorative: return QFont::Decorative;
    default: return QFont::AnyStyle;
    }
}

void PutI32(char* at, int32_t v)
{
    qToLittleEndian(v, at);
}
int32_t GetI32(const char* at)
{
    return qFromLittleEndian<int32_t>(at);
}

// A fixed-pitch face that is not installed (typically "Courier" from files
// made on Windows) is drawn with the desktop's fixed-pitch face, which the
// point pane has open already. Left to fontconfig's fallback sort, "Courier"
// lands on a Type1 face that is slow to open. Only the drawing changes: the
// stored face name stays as it is.
void SubstituteMissingFixedFace(const QString& face)
{
    // The font database needs a QGuiApplication, so without one nothing is substituted.
    // Substitutions are application-wide, and the test for an existing one keeps a face from being
    // added again on each ToQFont().
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QFont::substitutes(face).isEmpty() ||
        QFontDatabase::hasFamily(face))
        return;
    const QFontInfo fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    if (fixed.fixedPitch() && QFontDatabase::hasFamily(fixed.family()))
        QFont::insertSubstitution(face, fixed.family());
}

} // namespace

LogFont LogFont::DisplayDefault()
{
    LogFont font;
    // 13 pixels, which is 9.75 points at 96 dpi.
    font.lfHeight = -13;
    font.lfWeight = 400;
    font.lfOutPrecision = 1;
    font.lfClipPrecision = 2;
    font.lfQuality = 1;
    font.lfPitchAndFamily = 0x31;
    font.SetFaceName("Courier");
    return font;
}

QByteArray LogFont::FaceName() const
{
    // A loaded name may fill the array with no terminating zero, so the search is bounded by its
    // size.
    const auto* end = std::find(lfFaceName, lfFaceName + kFaceSize, '\0');
    return QByteArray(lfFaceName, static_cast<qsizetype>(end - lfFaceName));
}

void LogFont::SetFaceName(const QByteArray& face)
{
    // Clearing the whole array first keeps the tail of a longer old name out of the stored record.
    // One byte is held back for the terminating zero.
    std::memset(lfFaceName, 0, sizeof lfFaceName);
    const auto length = std::min<qsizetype>(face.size(), kFaceSize - 1);
    std::memcpy(lfFaceName, face.constData(), static_cast<std::size_t>(length));
}

QFont LogFont::ToQFont() const
{
    QFont font;
    const QString face = QString::fromLatin1(FaceName());
    const QFont::StyleHint hint = StyleHintOf(lfPitchAndFamily);
    if (!face.isEmpty()) {
        font.setFamily(face);
        if (hint == QFont::Monospace)
            SubstituteMissingFixedFace(face);
    }
    // Any other face that is not installed is resolved by fontconfig through
    // the style hint to a face of the same kind.
    font.setStyleHint(hint);
    if (lfPitchAndFamily & kFixedPitch)
        font.setFixedPitch(true);
    // Heights -13 and 13 both give 13 pixels. The value is widened before abs() because the lowest
    // int32_t has no positive counterpart; zero keeps QFont's default size.
    if (lfHeight != 0)
        font.setPixelSize(static_cast<int>(std::clamp<int64_t>(std::abs(int64_t{lfHeight}), 1, kMaxPixelSize)));
    if (lfWeight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(lfWeight), kMinWeight, kMaxWeight)));
    font.setItalic(lfItalic != 0);
    font.setUnderline(lfUnderline != 0);
    font.setStrikeOut(lfStrikeOut != 0);
    return font;
}

LogFont LogFont::FromQFont(const QFont& font)
{
    LogFont log;
    // A font set in points reports pixelSize() as -1 and is converted at 96 dpi: 10 points are
    // 13.33 pixels, stored as -13.
    if (font.pixelSize() > 0)
        log.lfHeight = -font.pixelSize();
    else if (font.pointSizeF() > 0)
        log.lfHeight = -static_cast<int32_t>(std::lround(font.pointSizeF() * kStoredDpi / kPointsPerInch));
    log.lfWeight = static_cast<int32_t>(font.weight());
    log.lfItalic = font.italic() ? 1 : 0;
    log.lfUnderline = font.underline() ? 1 : 0;
    log.lfStrikeOut = font.strikeOut() ? 1 : 0;
    log.lfOutPrecision = 1;
    log.lfClipPrecision = 2;
    log.lfQuality = 1;
    log.lfPitchAndFamily = font.fixedPitch() || font.styleHint() == QFont::Monospace ? 0x31 : 0;
    log.SetFaceName(font.family().toLatin1());
    return log;
}

QByteArray LogFont::ToBytes() const
{
    QByteArray bytes(kStoredSize, '\0');
    char* at = bytes.data();
    // Explicit offsets and byte order make the record independent of struct padding and host;
    // FromBytes() must mirror them. An lfHeight of -13 is stored as F3 FF FF FF.
    PutI32(at + 0, lfHeight);
    PutI32(at + 4, lfWidth);
    PutI32(at + 8, lfEscapement);
    PutI32(at + 12, lfOrientation);
    PutI32(at + 16, lfWeight);
    const uint8_t flags[8] = {lfItalic,       lfUnderline,     lfStrikeOut, lfCharSet,
                              lfOutPrecision, lfClipPrecision, lfQuality,   lfPitchAndFamily};
    std::memcpy(at + 20, flags, sizeof flags);
    std::memcpy(at + 28, lfFaceName, kFaceSize);
    return bytes;
}

LogFont LogFont::FromBytes(const char* bytes)
{
    // The caller must supply kStoredSize readable bytes. Values are kept as stored; ToQFont()
    // limits height and weight when the font is built.
    LogFont log;
    log.lfHeight = GetI32(bytes + 0);
    log.lfWidth = GetI32(bytes + 4);
    log.lfEscapement = GetI32(bytes + 8);
    log.lfOrientation = GetI32(bytes + 12);
    log.lfWeight = GetI32(bytes + 16);
    const auto* flags = reinterpret_cast<const uint8_t*>(bytes + 20);
    log.lfItalic = flags[0];
    log.lfUnderline = flags[1];
    log.lfStrikeOut = flags[2];
    log.lfCharSet = flags[3];
    log.lfOutPrecision = flags[4];
    log.lfClipPrecision = flags[5];
    log.lfQuality = flags[6];
    log.lfPitchAndFamily = flags[7];
    std::memcpy(log.lfFaceName, bytes + 28, kFaceSize);
    return log;
}

void LogFont::Write(Archive& archive) const
{
    const QByteArray bytes = ToBytes();
    archive.writeRaw(bytes.constData(), kStoredSize);
}

LogFont LogFont::Read(Archive& archive)
{
    char bytes[kStoredSize];
    // A short file throws here, before any field is decoded.
    archive.readRaw(bytes, kStoredSize);
    return FromBytes(bytes);
}
