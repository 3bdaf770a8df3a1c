#pragma once

#include <QString>

#include <array>
#include <cstdint>

// Register pattern files ("*.pat") of the register editors: the magic string
// in the archive string encoding, then the editor's first 60 values.
//   16-bit:          "Kestrov 1.01"   + 60 unsigned 16-bit values   (133 bytes)
//   floating point:  "Kestrov 1.01FP" + 60 IEEE single values       (255 bytes)
namespace PatternFile {
inline constexpr int kValues = 60;
inline constexpr const char* kMagic16 = "Kestrov 1.01";
inline constexpr const char* kMagicFloat = "Kestrov 1.01FP";
inline constexpr const char* kCreateError = "File Creation Error";
inline constexpr const char* kReadError = "File Read Error";
// A file shorter than its format: the archive's own end-of-file error.
inline constexpr const char* kEndOfFile = "Unexpected end of file.";

using Words = std::array<uint16_t, kValues>;
using Floats = std::array<float, kValues>;

enum class Outcome
{
    Ok,
    ReadError,   // cannot be opened, or another kind of file: nothing changed
    ArchiveError // ends early: the values read before the end are kept
};

// Atomic, checked save; on failure the old file stays and *failure says why
// ("<path>: <reason>").
bool Save(const QString& path, const Words& values, QString* failure = nullptr);
bool Save(const QString& path, const Floats& values, QString* failure = nullptr);

// Loads into values in place.
Outcome Load(const QString& path, Words& values);
Outcome Load(const QString& path, Floats& values);
} // namespace PatternFile
