#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class CModbusMsg;

// Force Coils (function 15) and Preset Regs (function 16) of a block of up to
// 128 points: which editor edits the block, what it is pre-filled with, how
// its rows read and show, and the words of the write. Pure logic.
namespace BlockWrite {
inline constexpr int kMaxPoints = 128;
// What one function 16 request carries: its byte count is one byte, so 123
// registers, or 61 of the 32-bit registers of DANIEL/ENRON/OMNI areas.
inline constexpr int kMaxRegisters = 123;
inline constexpr int kMaxLongRegisters = 61;
inline constexpr int kRows = 8;

enum class Editor
{
    Coils,     // CCoilsDlg
    Registers, // CRegsDlg, 16-bit values
    Floats     // CFPRegsDlg
};

enum class RowMode
{
    Hex,
    Signed,
    Unsigned
};

// DANIEL/ENRON/OMNI areas of the block editors (by the start address typed).
inline constexpr uint32_t kLongArea = 5000;
inline constexpr uint32_t kFloatArea = 7000;

struct Choice
{
    Editor editor = Editor::Registers;
    RowMode mode = RowMode::Unsigned;
    int registersPerValue = 1; // Floats: 2 (float), 4 (double), 1 (one 32-bit float per point)
    bool msrf = false;
    bool swapBytes = false; // each register low byte first (BADC, DCBA)
    bool longWrite = false; // WriteLongRegisters: one 32-bit value per point
    int values = 0;         // entries the editor holds
};

// Preset Regs: the editor for a block at start of count points.
Choice ChooseRegisterEditor(int displayFormat, bool wide32, uint32_t start, int count);
Choice CoilEditor(int count);

// Entry j takes the polled value of point start + j when the document polls
// points of that kind (coils: function 1 or 2; registers: 3 or 4) and the
// point lies in its range; else 0. wide32Elements: the document's values are
// 32-bit elements (low word first) of a DANIEL/ENRON/OMNI area.
std::vector<uint32_t> Prefill(const CModbusMsg& scan, bool coils, uint32_t start, int entries, bool wide32Elements);

// Float editor: the values held in the registers (floats or doubles in the
// format's order, one 32-bit float per point in the DANIEL area), and the
// registers rebuilt from them (registers beyond the last whole value keep
// what they hold).
std::vector<float> AssembleFloats(const std::vector<uint32_t>& registers, const Choice& choice);
void SplitFloats(const std::vector<float>& values, const Choice& choice, std::vector<uint32_t>& registers);

// A 16-bit row: the text shown, and the reading of a typed text.
QString RowText(RowMode mode, uint16_t value);
bool ReadRow(RowMode mode, const QString& text, uint16_t& value);
QString RowMessage(RowMode mode);
QString RowCaption(RowMode mode);
// A float row.
QString FloatText(float value);
bool ReadFloat(const QString& text, float& value);

// The data words of the write: count words for functions 15 and 16, two
// words per point (low first) for WriteLongRegisters.
std::vector<uint16_t> RequestWords(const Choice& choice, const std::vector<uint32_t>& registers, int count);

// "Address: %4d" / "Length: %4d" / "%4d:" zero-filled to four digits.
QString Number4(uint32_t value);
} // namespace BlockWrite
