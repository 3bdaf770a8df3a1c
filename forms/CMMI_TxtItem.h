/*
 * Declares a fixed text with its style. It has no request and inherits the base's
 * MakeWriteRequest, so acting on it yields no write.
 */
#pragma once

#include "forms/CMMI_Item.h"
#include "forms/TextStyle.h"

#include <QByteArray>

// Static text (type 1).
class CMMI_TxtItem : public CMMI_Item
{
public:
    explicit CMMI_TxtItem(const LogFont& defaultFont);

    TextStyle style;
    QByteArray text;

    void SerializeItem(Archive& archive, int version) override;

    // Drawing (bodies with the drawing code).
    void Draw(QPainter& painter, ColorRef background) override;
    void Print(QPainter& painter, int scale) override;
    void FitToText(QPainter& painter) override;
};
