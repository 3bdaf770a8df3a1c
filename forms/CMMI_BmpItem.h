#pragma once

#include "forms/CMMI_Item.h"

#include <QByteArray>
#include <QImage>

// A bitmap file stretched into the rectangle (type 5).
class CMMI_BmpItem : public CMMI_Item
{
public:
    CMMI_BmpItem();

    QByteArray fileName;
    QImage bitmap; // null when the file could not be loaded

    void SerializeItem(Archive& archive, int version) override;
    // Loads bitmap from fileName (at load and when the dialog closes with OK).
    void LoadBitmap();

    // Drawing (bodies with the drawing code).
    void Draw(QPainter& painter, ColorRef background) override;
    bool HitTest(const QPoint& point) const override;
};
