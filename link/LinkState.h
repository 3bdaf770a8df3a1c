#pragma once

#include "link/ConnectionSettings.h"

#include <QByteArray>
#include <QString>

// What the connect command keeps between connects: the last connection's
// settings, the status pane's connection text and the number of the last
// call dialled. The application's state carries it beside its documents.
struct LinkState
{
    ConnectionSettings quickSettings = ConnectionSettings::QuickDefaults();
    QString connectionText; // first status pane
    QByteArray lastDialled; // the number of the last call dialled
};
