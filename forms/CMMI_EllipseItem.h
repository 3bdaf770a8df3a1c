#pragma once

#include "forms/CMMI_RectItem.h"

// Ellipse inscribed in the rectangle (type 9): the rectangle's fields, record
// and operations, drawn round.
class CMMI_EllipseItem : public CMMI_RectItem
{
public:
    CMMI_EllipseItem();
};
