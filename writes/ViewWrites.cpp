/*
 * Turns each kind of view write into a filled record and hands it to the document's queue. Every
 * operation runs in the same order: the common header fields, then the data words, then queueing,
 * so the record is complete when it is handed over. The caller's record is overwritten in place,
 * and data words beyond those copied keep their earlier contents.
 */
#include "writes/ViewWrites.h"

#include "link/CModbusMsg.h"
#include "scan/RequestKind.h"
#include "scan/CKestrov64Doc.h"

#include <algorithm>

namespace ViewWrites {
namespace {

// Fills the fields every write sets; the rest of the record stays as it is.
void Fill(CModbusMsg& record, const QByteArray& connection, uint32_t slave, int function, uint32_t address,
          int quantity)
{
    record.connectionName = connection;
    record.kind = RequestKind::ViewWrite;
    record.isTransparent = 0;
    // Slave and address are cut to their field widths without an error: address 70000 goes out as
    // 4464.
    record.node = static_cast<uint8_t>(slave & 0xFF);
    record.function = static_cast<uint8_t>(function);
    record.address = static_cast<uint16_t>(address & 0xFFFF);
    record.quantity = static_cast<uint16_t>(quantity);
}

bool Queue(CKestrov64Doc& doc, CModbusMsg& record)
{
    // Any outcome other than Queued becomes false, so the reason for a refusal is lost here.
    return doc.QueueEmbedded(record) == SubmitOutcome::Queued;
}

void CopyWords(CModbusMsg& record, const uint16_t* words, int count)
{
    // Keeps the copy inside the record's data array; a negative count copies nothing.
    const int n = std::clamp(count, 0, CModbusMsg::kDataWords);
    std::copy_n(words, n, record.data.begin());
}

} // namespace

bool WriteCoil(CKestrov64Doc& doc, CModbusMsg& record, uint32_t slave, uint32_t address, int value)
{
    Fill(record, doc.ConnectionName(), slave, TQ_FN_WRITE_SINGLE_COIL, address, 1);
    // Any nonzero value means on and is stored as 1.
    record.data[0] = value != 0 ? 1 : 0;
    return Queue(doc, record);
}

bool WriteRegister(CKestrov64Doc& doc, CModbusMsg& record, uint32_t slave, uint32_t address, uint16_t value)
{
    Fill(record, doc.ConnectionName(), slave, TQ_FN_WRITE_SINGLE_REGISTER, address, 1);
    record.data[0] = value;
    return Queue(doc, record);
}

bool WriteRegisters(CKestrov64Doc& doc, CModbusMsg& record, uint32_t slave, uint32_t address, int count,
                    const uint16_t* words)
{
    Fill(record, doc.ConnectionName(), slave, TQ_FN_WRITE_MULTIPLE_REGISTERS, address, count);
    CopyWords(record, words, count);
    return Queue(doc, record);
}

bool WriteLongRegisters(CKestrov64Doc& doc, CModbusMsg& record, uint32_t slave, uint32_t address, int count,
                        const uint16_t* words)
{
    Fill(record, doc.ConnectionName(), slave, TQ_FN_WRITE_MULTIPLE_REGISTERS, address, count);
    // The quantity stays the number of 32-bit values while the data holds two words for each: a
    // count of 3 copies six words under quantity 3.
    CopyWords(record, words, 2 * count);
    return Queue(doc, record);
}

bool ForceCoils(CKestrov64Doc& doc, CModbusMsg& record, uint32_t slave, uint32_t address, int count,
                const uint16_t* values)
{
    Fill(record, doc.ConnectionName(), slave, TQ_FN_WRITE_MULTIPLE_COILS, address, count);
    CopyWords(record, values, count);
    return Queue(doc, record);
}

SubmitOutcome MaskWrite(CKestrov64Doc& doc, CModbusMsg& record, const QByteArray& connection, uint32_t node,
                        uint32_t address, uint16_t andMask, uint16_t orMask)
{
    Fill(record, connection, node, TQ_FN_MASK_WRITE_REGISTER, address, 2);
    record.data[0] = andMask;
    record.data[1] = orMask;
    // Returns the outcome itself, so the caller can tell the different refusals apart.
    return doc.QueueEmbedded(record);
}

} // namespace ViewWrites
