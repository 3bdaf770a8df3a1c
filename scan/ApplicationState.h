#pragma once

#include "common/DisplayDefaults.h"
#include "link/LinkState.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class CKestrov64Doc;

// What the application keeps besides its links: the connect command's state
// (the last connection's settings, the status pane's connection text), the
// display defaults new documents copy, the form mode of the next File New or
// Open, the auto-start choice and the open documents. A plain value: the
// settings and configuration files read and write it, the connect command
// updates its link part.
struct ApplicationState : LinkState
{
    DisplayDefaults displayDefaults;
    int32_t formMode = 0;
    int32_t autoStartEnabled = 0;
    QByteArray autoStartPath;
    // The period of the automation service (timer 4), one for every document.
    int32_t automationScanRate = 1000;
    // Open documents (scan windows and forms) in opening order; not owned.
    // Each registers itself while it lives.
    std::vector<CKestrov64Doc*> documents;

    // Document ids start at 1.
    int32_t NextOwnerId() { return ++ownerIdCounter; }
    int32_t ownerIdCounter = 0;
};
