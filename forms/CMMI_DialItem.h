#pragma once

#include "forms/CMMI_RegisterItem.h"

#include <QByteArray>
#include <QImage>

// Dial gauge (type 8): a needle over a face bitmap. Angles in degrees,
// counter-clockwise from the positive x axis.
class CMMI_DialItem : public CMMI_RegisterItem
{
public:
    explicit CMMI_DialItem(const LogFont& defaultFont);

    QByteArray faceFile;
    QImage faceBitmap; // null when not loaded
    float zeroAngle = 180.0f;
    float fullAngle = 0.0f;
    float zeroValue = 0.0f;
    float fullValue = 100.0f;
    int32_t clockwise = 1;
    int32_t needleX = 0; // pivot from the top-left corner; both 0: the centre
    int32_t needleY = 0;
    int32_t needleWidth = 4;
    int32_t needleLength = 0;
    ColorRef needleColor{0x0000FF};

    void SerializeItem(Archive& archive, int version) override;
    void LoadFace();

    // Drawing (bodies with the drawing code). Prints as a register item.
    void Draw(QPainter& painter, ColorRef background) override;
};
