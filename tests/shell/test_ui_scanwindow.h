// Scan windows as the end-to-end tests of the main frame use them.
#pragma once

#include "peers/PeerFixture.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ui/CKestrov64View.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"

#include <QLatin1Char>
#include <QString>

namespace kvui {
// A new scan window polling holding registers 1..10 every 100 ms.
inline CChildFrame* HoldingWindow(CMainFrame& frame)
{
    CChildFrame* f = frame.NewDocument();
    CKestrov64Doc* doc = f->Document();
    doc->Poll().EditRequest().function = 3;
    doc->Poll().EditRequest().address = 1;
    doc->Poll().EditRequest().quantity = 10;
    doc->Poll().SetScanRate(100);
    emit doc->updateViews(CKestrov64Doc::HintDefinition);
    emit doc->updateViews(CKestrov64Doc::HintScanRate);
    return f;
}

// The grid shows the pymodbus table (point n is wire address n - 1; kvsim
// peers are loaded with the same values).
inline bool ShowsPeerValues(const CChildFrame* f)
{
    const CKestrov64View* v = f->ScanView();
    return v->StatusText().isEmpty() &&
           v->CellText(0) == QStringLiteral("40001: <%1>").arg(kvpeers::wireHolding(0), 5, 10, QLatin1Char('0')) &&
           v->CellText(9) == QStringLiteral("40010: <%1>").arg(kvpeers::wireHolding(9), 5, 10, QLatin1Char('0'));
}
} // namespace kvui
