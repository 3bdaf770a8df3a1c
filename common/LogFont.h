#pragma once

#include <QByteArray>

#include <cstdint>

class Archive;
class QFont;

// The 60-byte font description kept byte for byte in documents and
// configuration files (the Windows LOGFONTA layout). It is turned into a QFont
// only for drawing, so a file read and written again keeps every byte.
struct LogFont
{
    static constexpr int kFaceSize = 32;
    static constexpr int kStoredSize = 60;

    int32_t lfHeight = 0; // negative: character height in pixels; positive: cell height
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0; // 400 normal, 700 bold (same scale as QFont::Weight)
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[kFaceSize] = {}; // NUL-terminated unless all 32 bytes are used

    // The display font new documents start with: 13-pixel "Courier", fixed pitch.
    static LogFont DisplayDefault();

    // Face name up to the first NUL (at most 32 bytes).
    QByteArray FaceName() const;
    // Stores at most 31 bytes so that the face stays NUL-terminated.
    void SetFaceName(const QByteArray& face);

    QFont ToQFont() const;
    // Pixel height is written as a negative lfHeight; a point-sized font is
    // converted at 96 dots per inch, the resolution the stored heights assume.
    static LogFont FromQFont(const QFont& font);

    // Little-endian 60-byte image, independent of host byte order.
    QByteArray ToBytes() const;
    static LogFont FromBytes(const char* bytes); // reads exactly 60 bytes

    void Write(Archive& archive) const;
    static LogFont Read(Archive& archive);

    friend bool operator==(const LogFont&, const LogFont&) = default;
};

static_assert(sizeof(LogFont) == LogFont::kStoredSize, "LogFont must match the 60-byte stored layout");
