#pragma once

#include "common/ColorRef.h"
#include "common/LogFont.h"
#include "tarquel/tarquel.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>
#include <vector>

// What the item property dialogs edit: plain values, preset from an item and
// stored back into it by PropertyStore. A dialog changes only these; the
// fields it changes "at once" are stored even when the dialog is left with
// "&Delete", the others only with "&Update".

// "Connection:", point type, "Slave Address:", "Point Address:", "Write
// Enabled".
struct PointValues
{
    QList<QByteArray> connections; // the drop-down, in order
    int32_t selected = -1;         // index into connections; -1: none
    int32_t function = TQ_FN_READ_HOLDING_REGISTERS;
    int32_t slave = 1;
    int32_t address = 1;
    int32_t writeEnabled = 0;
    // Choosing a point type that cannot be written clears writeEnabled in
    // the item at once.
    bool writeClearedAtOnce = false;

    QByteArray ConnectionName() const;
};

// Font, text colour and background of text-showing items.
struct StyleValues
{
    int32_t useDefaultFont = 1;
    int32_t transparent = 1;
    ColorRef textColor{0x000000};
    ColorRef backColor{0xFFFFFF};
    LogFont logFont;
};

// Format and the scaling of the "Scaling Limits" dialogs.
struct ScalingValues
{
    int32_t format = 0;
    float scaledLow = 0.0f;
    float scaledHigh = 100.0f;
    int32_t rawLow = 0;
    int32_t rawHigh = 65535;
};

struct TextDlgValues
{
    QByteArray text;
    StyleValues style;
};

struct DiscreteDlgValues
{
    PointValues point;
    StyleValues style;
    QByteArray zeroText;
    QByteArray oneText;
    int32_t useBitmaps = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitIndex = 0; // register bit only
};

struct RegisterDlgValues
{
    PointValues point;
    StyleValues style;
    ScalingValues scaling;
    int32_t decimals = 0;
};

struct BarDlgValues
{
    PointValues point;
    ScalingValues scaling;
    int32_t vertical = 1;
    float highLimit = 0.0f;
    float lowLimit = 0.0f;
    int32_t borderWidth = 0;
    int32_t showScale = 0;
    int32_t showBorder = 0;
    ColorRef fillColor{0x000000}; // the bar: the item's textColor
    ColorRef backColor{0xFFFFFF};
    ColorRef borderColor{0xFFFFFF};
};

struct DialDlgValues
{
    PointValues point;
    ScalingValues scaling;
    QByteArray faceFile;
    float zeroAngle = 180.0f;
    float fullAngle = 0.0f;
    float zeroValue = 0.0f;
    float fullValue = 100.0f;
    int32_t clockwise = 1;
    int32_t center = 1;
    int32_t needleX = 0;
    int32_t needleY = 0;
    int32_t needleWidth = 4;
    int32_t needleLength = 0;
    ColorRef needleColor{0x0000FF};
};

struct TextEnumDlgValues
{
    PointValues point;
    StyleValues style;
    QList<QByteArray> lines; // the "Display List", sorted
};

struct HotTextDlgValues
{
    PointValues point; // writeEnabled unused
    QByteArray text;
    StyleValues style; // transparent unused
    ColorRef borderColor{0x000000};
    int32_t borderWidth = 1;
    int32_t length = 1;
    std::vector<uint16_t> data; // the prepared words, at least kMaxWriteLength
    bool dataEdited = false;    // "Write Data" closed with OK: data goes in at once
};

struct RectDlgValues
{
    int32_t drawFirst = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t transparent = 1;
    ColorRef fillColor{0xFFFFFF};
    int32_t lineWidth = 1;
    ColorRef lineColor{0x000000};
};

struct BmpDlgValues
{
    int32_t drawFirst = 0;
    QByteArray fileName;
    int32_t width = 0;
    int32_t height = 0;
};

struct PenDlgValues
{
    int32_t enabled = 0;
    PointValues point; // writeEnabled unused
    ScalingValues scaling;
    float chartHigh = 100.0f;
    float chartLow = 0.0f;
    int32_t penWidth = 1;
    ColorRef penColor{0x0000FF};
    bool rangeEdited = false; // "Scaling Limits" closed with OK: kept even on Cancel
};

struct TrendDlgValues
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t borderWidth = 1;
    int32_t timeSpan = 10;
    int32_t spanInSeconds = 0;
    int32_t maxPoints = 100;
    int32_t showScale = 0;
    int32_t showBorder = 0;
    int32_t showGrid = 0;
    ColorRef backColor{0x000000};
    ColorRef borderColor{0x000000};
    // A pen dialog closed with OK stores its pen at once.
    std::array<PenDlgValues, 5> pens;
    std::array<bool, 5> penEdited{};
    std::array<bool, 5> penRangeEdited{};
};
