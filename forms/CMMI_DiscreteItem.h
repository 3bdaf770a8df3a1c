#pragma once

#include "forms/CMMI_Item.h"
#include "forms/TextStyle.h"
#include "link/CModbusMsg.h"

#include <QByteArray>
#include <QImage>

// One coil or discrete input (type 2) shown as one of two texts or bitmaps.
class CMMI_DiscreteItem : public CMMI_Item
{
public:
    explicit CMMI_DiscreteItem(const LogFont& defaultFont);

    TextStyle style;
    CModbusMsg request;        // poll template and last reply
    QByteArray zeroText = "0"; // a bitmap path when useBitmaps is 1
    QByteArray oneText = "1";
    int32_t useBitmaps = 0;
    QImage zeroBitmap; // null when not loaded
    QImage oneBitmap;
    int32_t writeEnabled = 0;

    void SerializeItem(Archive& archive, int version) override;
    // Loads both bitmaps from the texts when useBitmaps is 1, else drops them.
    void LoadBitmaps();
    // On/off state of the last reply: its first data word is not 0.
    virtual int GetState() const;

    // Write-enabled: asks for 0 or 1 (preset with the state) and builds the
    // write of it.
    std::unique_ptr<CModbusMsg> MakeWriteRequest(IWriteAsk& ask) override;
    // Fills request with the write of an on/off value (truncated: 0.5 is 0):
    // a coil write of the item's point.
    virtual void BuildWriteRequest(CModbusMsg& request, float value) const;

    // Drawing (bodies with the drawing code).
    void Draw(QPainter& painter, ColorRef background) override;
    void Print(QPainter& painter, int scale) override;
    void FitToText(QPainter& painter) override;

protected:
    // After the record is read: font, bitmaps, bounds.
    void FinishLoad();
};
