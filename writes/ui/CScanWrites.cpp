#include "writes/ui/CScanWrites.h"

#include "common/ui/DataExchange.h"
#include "link/CAppCore.h"
#include "link/CConnect.h"
#include "link/ui/CDisconnectDlg.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CKestrov64View.h"
#include "writes/PointWrite.h"
#include "writes/ViewWrites.h"
#include "writes/ui/CFun22Dlg.h"
#include "writes/ui/CHxRegDlg.h"
#include "writes/ui/CWrBinDlg.h"
#include "writes/ui/CWrCoilDlg.h"
#include "writes/ui/CWrFPDlg.h"
#include "writes/ui/CWrInteger.h"
#include "writes/ui/CWrLHEXDla.h"
#include "writes/ui/CWrLINTDlg.h"
#include "writes/ui/CWrRegDlg.h"

#include <QApplication>
#include <QCursor>

#include <memory>

namespace {
std::unique_ptr<CWriteDlg> MakeDialog(PointWrite::Dialog kind, const WriteDlgValues& preset, QWidget* parent)
{
    using D = PointWrite::Dialog;
    switch (kind) {
    case D::Coil: return std::make_unique<CWrCoilDlg>(preset, parent);
    case D::Register: return std::make_unique<CWrRegDlg>(preset, parent);
    case D::Integer: return std::make_unique<CWrInteger>(preset, parent);
    case D::Hex: return std::make_unique<CHxRegDlg>(preset, parent);
    case D::Bits: return std::make_unique<CWrBinDlg>(preset, parent);
    case D::Float: return std::make_unique<CWrFPDlg>(preset, parent);
    case D::ULong: return std::make_unique<CWrLINTDlg>(preset, parent);
    case D::LongHex: return std::make_unique<CWrLHEXDla>(preset, parent);
    case D::None: break;
    }
    return nullptr;
}
} // namespace

CScanWrites::CScanWrites(CKestrov64View* v) : QObject(v), view(v)
{
    setObjectName(QStringLiteral("CScanWrites"));
    connect(v, &CKestrov64View::writeRequested, this, &CScanWrites::WritePoint);
}

CScanWrites* CScanWrites::Attach(CKestrov64View* v)
{
    if (CScanWrites* existing = Of(v))
        return existing;
    return new CScanWrites(v);
}

CScanWrites* CScanWrites::Of(const CKestrov64View* v)
{
    return v ? v->findChild<CScanWrites*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

CKestrov64Doc* CScanWrites::Doc() const
{
    return view ? view->Document() : nullptr;
}

bool CScanWrites::Wide32() const
{
    const CKestrov64Doc* doc = Doc();
    const CConnect* c = doc ? doc->App().FindConnection(doc->connectionName) : nullptr;
    return c && IsWide32Mode(c->settings.mode);
}

void CScanWrites::WritePoint(int item)
{
    CKestrov64Doc* doc = Doc();
    if (!doc || item < 0 || item >= doc->scanRequest.quantity)
        return;
    const PointWrite::Plan plan = PointWrite::Choose(doc->scanRequest, item, doc->displayFormat, Wide32());
    WriteDlgValues preset;
    preset.node = plan.node;
    preset.address = plan.address;
    preset.integer = plan.integer;
    preset.number = plan.number;
    const std::unique_ptr<CWriteDlg> dialog = MakeDialog(plan.dialog, preset, view);
    if (!dialog || dialog->exec() != QDialog::Accepted)
        return;
    doc = Doc(); // the window may have gone while the dialog was open
    if (!doc)
        return;
    const WriteDlgValues typed = dialog->Values();
    const std::vector<uint16_t> words = PointWrite::Words(plan, typed.integer, typed.number);
    CModbusMsg& record = view->writeRequest;
    bool queued = false;
    switch (plan.operation) {
    case PointWrite::Operation::Coil:
        queued = ViewWrites::WriteCoil(*doc, record, typed.node, typed.address, words[0]);
        break;
    case PointWrite::Operation::Register:
        queued = ViewWrites::WriteRegister(*doc, record, typed.node, typed.address, words[0]);
        break;
    case PointWrite::Operation::Registers:
        queued = ViewWrites::WriteRegisters(*doc, record, typed.node, typed.address, plan.count, words.data());
        break;
    case PointWrite::Operation::LongRegisters:
        queued = ViewWrites::WriteLongRegisters(*doc, record, typed.node, typed.address, plan.count, words.data());
        break;
    }
    if (!queued) {
        DataExchange::ShowMessage(view, QString::fromLatin1(plan.failureText));
        return;
    }
    BeginWriteBusy();
}

void CScanWrites::BeginWriteBusy()
{
    if (!view)
        return;
    view->viewport()->grabMouse();
    QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
}

bool CScanWrites::IsBusy() const
{
    return view && QWidget::mouseGrabber() == view->viewport();
}

void CScanWrites::ForceCoils() {}
void CScanWrites::PresetRegs() {}
void CScanWrites::MaskWrite()
{
    CKestrov64Doc* doc = Doc();
    if (!doc)
        return;
    // The connection: the only open one, else the user's choice (none after Cancel).
    QByteArray connection;
    const auto& open = doc->App().connections;
    if (open.size() == 1) {
        connection = open.front()->settings.name;
    } else {
        QList<QByteArray> names;
        for (const auto& c : open)
            names << c->settings.name;
        CDisconnectDlg choose(names, view);
        if (choose.exec() == QDialog::Accepted)
            connection = choose.Chosen();
    }
    Fun22Values preset;
    preset.node = doc->scanRequest.node;
    preset.address = doc->scanRequest.address == 0 ? 65536u : doc->scanRequest.address;
    CFun22Dlg dialog(preset, view);
    if (dialog.exec() != QDialog::Accepted || !(doc = Doc()))
        return;
    const Fun22Values& v = dialog.Values();
    // No busy state: the completion notice still shows an error reply.
    ViewWrites::MaskWrite(*doc, view->writeRequest, connection, v.node, v.address, v.andMask, v.orMask);
}
