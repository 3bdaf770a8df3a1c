#pragma once

#include "forms/CMMI_RegisterItem.h"
#include "forms/CTextEnumeration.h"

#include <vector>

// A register value shown as the text of the matching entry (type 10).
class CMMI_TextEnumItem : public CMMI_RegisterItem
{
public:
    explicit CMMI_TextEnumItem(const LogFont& defaultFont);

    std::vector<CTextEnumeration> entries; // in list order

    void SerializeItem(Archive& archive, int version) override;
    // Write-enabled: offers the entry texts and writes the chosen entry's
    // value as a register write; none without entries.
    std::unique_ptr<CModbusMsg> MakeWriteRequest(IWriteAsk& ask) override;

    // Text of the first entry equal to the scaled value, else "Undefined"
    // (drawing code).
    QByteArray LookupText() const;

    // Drawing (bodies with the drawing code).
    void Draw(QPainter& painter, ColorRef background) override;
    void Print(QPainter& painter, int scale) override;
    void FitToText(QPainter& painter) override;
};
