#pragma once

#include "link/SubmitOutcome.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

class CKestrov64Doc;
class CModbusMsg;

// The scan view's write operations on its own write record (kind 2): each
// fills the record for one function, copies the document's connection name
// into it and queues it through the document. True when it was queued; a
// refused request and one the library would not start both give false.
// The record stays the view's; the document's reply path only notifies
// (hint 109) when it comes back.
namespace ViewWrites {

bool WriteCoil(CKestrov64Doc& doc, CModbusMsg& record, uint32_t slave, uint32_t address, int value);
bool WriteRegister(CKestrov64Doc& doc, CModbusMsg& record, uint32_t slave, uint32_t address, uint16_t value);
bool WriteRegisters(CKestrov64Doc& doc, CModbusMsg& record, uint32_t slave, uint32_t address, int count,
                    const uint16_t* words);
// count 32-bit values, each given as two words, low word first.
bool WriteLongRegisters(CKestrov64Doc& doc, CModbusMsg& record, uint32_t slave, uint32_t address, int count,
                        const uint16_t* words);
// Function 15 with one word (0 or 1) per coil.
bool ForceCoils(CKestrov64Doc& doc, CModbusMsg& record, uint32_t slave, uint32_t address, int count,
                const uint16_t* values);

// Function 22 on the connection named (which may differ from the document's):
// AND mask in data[0], OR mask in data[1].
SubmitOutcome MaskWrite(CKestrov64Doc& doc, CModbusMsg& record, const QByteArray& connection, uint32_t node,
                        uint32_t address, uint16_t andMask, uint16_t orMask);

} // namespace ViewWrites
