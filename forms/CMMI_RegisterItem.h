#pragma once

#include "forms/CMMI_Item.h"
#include "forms/ItemValue.h"
#include "forms/TextStyle.h"
#include "link/CModbusMsg.h"

#include <QByteArray>

// One register value shown as formatted text (type 3); the base of the bar
// graph, the dial and the text enumeration.
class CMMI_RegisterItem : public CMMI_Item
{
public:
    explicit CMMI_RegisterItem(const LogFont& defaultFont);

    TextStyle style;
    CModbusMsg request; // poll template and last reply
    int32_t format = 0; // value format 0 to 12 (ItemValue)
    int32_t decimals = 0;
    float scaledLow = 0.0f;
    float scaledHigh = 100.0f;
    int32_t rawLow = 0;
    int32_t rawHigh = 65535;
    int32_t writeEnabled = 0;

    void SerializeItem(Archive& archive, int version) override;

    ItemValue::Scaling Scaling() const { return {format, scaledLow, scaledHigh, rawLow, rawHigh}; }
    // The number of the last reply under format and scaling.
    float GetScaledValue() const;

    // Write-enabled: asks for a value within the format's limits (preset with
    // the scaled value) and builds the write of it. Bar graphs and dials
    // write the same way.
    std::unique_ptr<CModbusMsg> MakeWriteRequest(IWriteAsk& ask) override;
    // Fills request with the register write of x under the format and
    // scaling; false (request untouched) for a format that builds none.
    bool BuildWriteRequest(CModbusMsg& request, float x) const;

    // Value text of the last reply (drawing code).
    QByteArray FormatValue() const;

    // Drawing (bodies with the drawing code).
    void Draw(QPainter& painter, ColorRef background) override;
    void Print(QPainter& painter, int scale) override;
    void FitToText(QPainter& painter) override;

protected:
    // Fields every register-family record holds in the same order, split
    // where the dial puts its angles.
    void SerializeValueHead(Archive& archive); // useDefaultFont, transparent, format
    void SerializeValueTail(Archive& archive); // scaled range, colours, font, write, decimals
    void SerializeRawRange(Archive& archive);  // rawLow, rawHigh
    // After the record is read: font and bounds.
    void FinishLoad();
};
