/*
 * Makes a rectangle item round by changing its type code and flag.
 */
#include "forms/CMMI_EllipseItem.h"

#include "forms/ItemType.h"

CMMI_EllipseItem::CMMI_EllipseItem()
{
    type = ItemType::Ellipse;
    ellipse = 1;
}
