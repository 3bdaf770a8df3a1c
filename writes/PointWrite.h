#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CModbusMsg;

// The write of one point from a scan window: which dialog a double-click on
// item `index` opens, what the dialog shows, and the words the typed value
// becomes. Pure logic; the widgets only show a plan and hand back the value.
namespace PointWrite {

enum class Dialog
{
    None,     // read-only point type: nothing is written
    Coil,     // CWrCoilDlg
    Register, // CWrRegDlg, unsigned decimal
    Integer,  // CWrInteger, signed decimal
    Hex,      // CHxRegDlg, 16-bit hex
    Bits,     // CWrBinDlg, 16 check boxes
    Float,    // CWrFPDlg
    ULong,    // CWrLINTDlg, unsigned 32-bit decimal
    LongHex,  // CWrLHEXDla, 32-bit hex
    Int64,    // CWrInt64Dlg, signed 64-bit decimal
    UInt64,   // CWrInt64Dlg, unsigned 64-bit decimal (the bits travel in `integer`)
    Text,     // CWrTextDlg, characters two per register
};

// The view's write operations.
enum class Operation
{
    Coil,         // function 5
    Register,     // function 6
    Registers,    // function 16, `count` registers
    LongRegisters // function 16, `count` 32-bit values, two words each, low word first
};

// DANIEL/ENRON/OMNI address areas, chosen by the document's start address.
inline constexpr uint32_t kLastShortRegister = 5000; // up to here 16-bit registers
inline constexpr uint32_t kLastLongInteger = 7000;   // 5001..7000 32-bit integers, above floats

struct Plan
{
    Dialog dialog = Dialog::None;
    Operation operation = Operation::Register;
    int count = 1;          // registers (Registers) or 32-bit values (LongRegisters)
    uint32_t address = 1;   // point address shown; written as its low 16 bits
    uint32_t node = 1;      // the document's slave
    int64_t integer = 0;    // current value for every dialog but Float (Integer: sign-extended)
    float number = 0;       // current value for Float
    bool msrf = false;      // most significant register first
    bool swapBytes = false; // each register holds its bytes low byte first
    bool doubleValue = false;
    std::string text; // Text: the characters from the point on, up to a NUL or the end of the poll
    // The message when the write operation refuses the request.
    const char* failureText = "Register Write Failure";
};

inline constexpr const char* kCoilFailure = "Coil Write Failure";
inline constexpr const char* kRegisterFailure = "Register Write Failure";

// scan: the document's poll record (point type, start address, data, slave).
// wide32: the document's connection runs a DANIEL/ENRON/OMNI mode.
Plan Choose(const CModbusMsg& scan, int index, int displayFormat, bool wide32);

// The data words of the write for a value typed into the plan's dialog:
// `integer` for every dialog but Float, `number` for Float.
std::vector<uint16_t> Words(const Plan& plan, int64_t integer, float number);

// The most characters one text write carries: 123 registers, what function 16 takes.
inline constexpr int kMaxTextChars = 246;
// The registers of a text write: two characters each in the plan's byte
// order, an odd last character with a NUL beside it, an empty text one NUL
// register (the field is cleared).
std::vector<uint16_t> TextWords(const Plan& plan, const std::string& typed);

} // namespace PointWrite
