#pragma once

#include "common/ColorRef.h"

#include <cstdint>

class Archive;
class CModbusMsg;
struct ItemRect;
struct LogFont;

// Symmetric reading and writing of the fields item records are made of, in
// the archive's conventions (little-endian, floats as their IEEE bits, the
// font as its 60 stored bytes).
namespace ItemArchive {
// Records are always stored in the layout of "1.13".
inline constexpr int kNewestVersion = 10;

void Io(Archive& archive, int32_t& value);
void Io(Archive& archive, uint16_t& value);
void Io(Archive& archive, uint32_t& value);
void Io(Archive& archive, float& value);
void Io(Archive& archive, ColorRef& value);
void Io(Archive& archive, ItemRect& value);
void Io(Archive& archive, LogFont& value);
// The request record of `version` when loading, of the newest when storing.
void Io(Archive& archive, CModbusMsg& request, int version);
} // namespace ItemArchive
