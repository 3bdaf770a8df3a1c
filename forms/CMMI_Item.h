#pragma once

#include "common/ColorRef.h"
#include "forms/ItemRect.h"

#include <cstdint>
#include <memory>

class Archive;
class CModbusMsg;
class IWriteAsk;
class QPainter;
class QPoint;

// Base of every form item; also what the factory makes for a type code it
// does not know, and the view's rubber band.
//
// The drawing operations (Draw, Print, FitToText, HitTest) belong to the
// drawing code; their bodies live with it (forms/ItemDrawing.cpp and the
// files it grows into), not with the records and fields here.
class CMMI_Item
{
public:
    CMMI_Item() = default;
    virtual ~CMMI_Item();
    CMMI_Item(const CMMI_Item&) = delete;
    CMMI_Item& operator=(const CMMI_Item&) = delete;

    ItemRect rect;
    int32_t selected = 0; // dragged in edit mode, or a hot text held down
    int32_t type = 0;     // type code (ItemType)
    int32_t dirty = 1;    // draw at the next paint; never stored

    // Reads or writes the item record of document file version `version`
    // (1 for "1.04" ... 10 for "1.13"); storing always uses the newest layout.
    // Loading throws ArchiveError when the record ends early. Values a file can
    // hold but the property dialogs never make are mended while loading, so
    // that drawing and polling can take the fields as they are. Base: nothing.
    virtual void SerializeItem(Archive& archive, int version);

    // A new write request when the user acts on the item (a click on a hot
    // text, a double-click on a write-enabled value), or none. Items that need
    // a value ask for it through ask. Base: none.
    virtual std::unique_ptr<CModbusMsg> MakeWriteRequest(IWriteAsk& ask);

    // --- Drawing: bodies provided by the drawing code. ---
    // Draws the item; sets dirty to what the next paint needs. Base: black
    // outline filled with the background.
    virtual void Draw(QPainter& painter, ColorRef background);
    // Prints with every coordinate multiplied by scale. Base: nothing.
    virtual void Print(QPainter& painter, int scale);
    // Sets right and bottom from the extent of the item's text. Base: nothing.
    virtual void FitToText(QPainter& painter);
    // True when the point selects the item. Base: inside rect, edges included.
    virtual bool HitTest(const QPoint& point) const;

protected:
    // The fields every record starts with: rect, selected, type. A stored
    // type that disagrees with the code in front of the record is replaced by
    // that code (the record was read by the code's layout).
    void SerializeHead(Archive& archive);
};
