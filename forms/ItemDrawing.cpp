// Drawing of the form items: Draw, Print, FitToText and HitTest of every
// class, FormatValue and LookupText. These are placeholders that keep the
// items usable (nothing drawn, inclusive-rectangle hit test, dirty cleared)
// until the drawing code replaces this file with the real rendering.
#include "forms/CMMI_BarItem.h"
#include "forms/CMMI_BmpItem.h"
#include "forms/CMMI_DialItem.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_Item.h"
#include "forms/CMMI_RectItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/CMMI_TrendItem.h"
#include "forms/CMMI_TxtItem.h"

#include <QPoint>

void CMMI_Item::Draw(QPainter&, ColorRef)
{
    dirty = selected;
}
void CMMI_Item::Print(QPainter&, int) {}
void CMMI_Item::FitToText(QPainter&) {}
bool CMMI_Item::HitTest(const QPoint& p) const
{
    return rect.left <= p.x() && p.x() <= rect.right && rect.top <= p.y() && p.y() <= rect.bottom;
}

void CMMI_TxtItem::Draw(QPainter& p, ColorRef b)
{
    CMMI_Item::Draw(p, b);
}
void CMMI_TxtItem::Print(QPainter&, int) {}
void CMMI_TxtItem::FitToText(QPainter&) {}

void CMMI_RectItem::Draw(QPainter& p, ColorRef b)
{
    CMMI_Item::Draw(p, b);
}
void CMMI_RectItem::Print(QPainter&, int) {}
bool CMMI_RectItem::HitTest(const QPoint& p) const
{
    return CMMI_Item::HitTest(p);
}

void CMMI_BmpItem::Draw(QPainter& p, ColorRef b)
{
    CMMI_Item::Draw(p, b);
}
bool CMMI_BmpItem::HitTest(const QPoint& p) const
{
    return CMMI_Item::HitTest(p);
}

void CMMI_DiscreteItem::Draw(QPainter& p, ColorRef b)
{
    CMMI_Item::Draw(p, b);
}
void CMMI_DiscreteItem::Print(QPainter&, int) {}
void CMMI_DiscreteItem::FitToText(QPainter&) {}

QByteArray CMMI_RegisterItem::FormatValue() const
{
    return QByteArray::number(GetScaledValue());
}
void CMMI_RegisterItem::Draw(QPainter& p, ColorRef b)
{
    CMMI_Item::Draw(p, b);
}
void CMMI_RegisterItem::Print(QPainter&, int) {}
void CMMI_RegisterItem::FitToText(QPainter&) {}

void CMMI_BarItem::Draw(QPainter& p, ColorRef b)
{
    CMMI_Item::Draw(p, b);
}
void CMMI_BarItem::Print(QPainter&, int) {}

void CMMI_DialItem::Draw(QPainter& p, ColorRef b)
{
    CMMI_Item::Draw(p, b);
}

QByteArray CMMI_TextEnumItem::LookupText() const
{
    const float v = GetScaledValue();
    for (const CTextEnumeration& e : entries)
        if (static_cast<float>(e.value) == v)
            return e.text;
    return "Undefined";
}
void CMMI_TextEnumItem::Draw(QPainter& p, ColorRef b)
{
    CMMI_Item::Draw(p, b);
}
void CMMI_TextEnumItem::Print(QPainter&, int) {}
void CMMI_TextEnumItem::FitToText(QPainter&) {}

void CMMI_TrendItem::Draw(QPainter& p, ColorRef b)
{
    CMMI_Item::Draw(p, b);
}
void CMMI_TrendItem::Print(QPainter&, int) {}

void CMMI_HotTxtItem::Draw(QPainter& p, ColorRef b)
{
    CMMI_Item::Draw(p, b);
}
void CMMI_HotTxtItem::Print(QPainter&, int) {}
void CMMI_HotTxtItem::FitToText(QPainter&) {}
