/*
 * Finds the selected connection's name, empty when the selection lies outside the list.
 */
#include "forms/PropertyValues.h"

QByteArray PointValues::ConnectionName() const
{
    if (selected < 0 || selected >= connections.size())
        return {};
    return connections[selected];
}
