#pragma once

#include <QStringList>

class CMMI_Item;
class QWidget;

// The property dialog of a form item, chosen by the item's type. The dialogs
// write straight into the item; their first button ("&Update") is OK and
// their second ("&Delete") is Cancel, which the form view answers by removing
// a new item or by asking whether to delete an existing one.
enum class PropertiesResult
{
    Update,
    Delete,
};

struct PropertiesOutcome
{
    PropertiesResult result = PropertiesResult::Delete;
    // "Draw First" of the rectangle, ellipse and bitmap dialogs: move the item
    // to the bottom of the stack.
    bool drawFirst = false;
};

struct ItemPropertiesContext
{
    // The names of the connections defined in the application, in order,
    // for the "Connection:" drop-downs.
    QStringList connectionNames;
};

// Opens the item's dialog modally on parent and returns how it was closed.
PropertiesOutcome EditItemProperties(QWidget* parent, CMMI_Item& item, const ItemPropertiesContext& context);
