#pragma once

#include "forms/CMMI_Item.h"
#include "forms/TextStyle.h"
#include "link/CModbusMsg.h"

#include <QByteArray>

// A framed text that sends a prepared write when clicked in locked mode
// (type 12). Its style's transparent field is not used and not stored.
class CMMI_HotTxtItem : public CMMI_Item
{
public:
    explicit CMMI_HotTxtItem(const LogFont& defaultFont);

    QByteArray text;
    TextStyle style;
    ColorRef borderColor{0x000000};
    int32_t borderWidth = 1;
    CModbusMsg request; // the write to send

    void SerializeItem(Archive& archive, int version) override;
    // A full copy of the prepared write, at every click.
    std::unique_ptr<CModbusMsg> MakeWriteRequest(IWriteAsk& ask) override;

    // Drawing (bodies with the drawing code).
    void Draw(QPainter& painter, ColorRef background) override;
    void Print(QPainter& painter, int scale) override;
    void FitToText(QPainter& painter) override;
};
