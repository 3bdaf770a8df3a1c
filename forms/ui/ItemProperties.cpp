#include "forms/ui/ItemProperties.h"

// Until the dialogs of each item kind are in, every item is taken as it is.
PropertiesOutcome EditItemProperties(QWidget* /*parent*/, CMMI_Item& /*item*/, const ItemPropertiesContext& /*context*/)
{
    return {PropertiesResult::Update, false};
}
