#include "writes/ui/CScanWrites.h"

#include "common/ui/DataExchange.h"
#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "link/ui/CDisconnectDlg.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CKestrov64View.h"
#include "writes/BlockWrite.h"
#include "writes/PointWrite.h"
#include "writes/ViewWrites.h"
#include "writes/ui/CCoilsDlg.h"
#include "writes/ui/CFPRegsDlg.h"
#include "writes/ui/CFun22Dlg.h"
#include "writes/ui/CHxRegDlg.h"
#include "writes/ui/CMultiDlg.h"
#include "writes/ui/CRegsDlg.h"
#include "writes/ui/CWrBinDlg.h"
#include "writes/ui/CWrCoilDlg.h"
#include "writes/ui/CWrFPDlg.h"
#include "writes/ui/CWrInteger.h"
#include "writes/ui/CWrLHEXDla.h"
#include "writes/ui/CWrInt64Dlg.h"
#include "writes/ui/CWrLINTDlg.h"
#include "writes/ui/CWrTextDlg.h"
#include "writes/ui/CWrRegDlg.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>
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
    case D::Int64: return std::make_unique<CWrInt64Dlg>(preset, false, parent);
    case D::UInt64: return std::make_unique<CWrInt64Dlg>(preset, true, parent);
    case D::Text: return std::make_unique<CWrTextDlg>(preset, PointWrite::kMaxTextChars, parent);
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

// Calling this again for the same view returns the first object. A second one would connect to
// writeRequested too, and one double-click would then open two dialogs in turn.
CScanWrites* CScanWrites::Attach(CKestrov64View* v)
{
    if (CScanWrites* existing = Of(v))
        return existing;
    return new CScanWrites(v);
}

// Looks among the view's direct children by type, so the parent link set in the constructor is the
// only registration. A null view gives nullptr.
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
    return doc && doc->App().CarriesWide32(doc->ConnectionName());
}

void CScanWrites::WritePoint(int item)
{
    CKestrov64Doc* doc = Doc();
    if (!doc || item < 0 || item >= doc->Poll().Request().quantity)
        return;
    const PointWrite::Plan plan = PointWrite::Choose(doc->Poll().Request(), item, doc->Display().Format(), Wide32());
    WriteDlgValues preset;
    preset.node = plan.node;
    preset.address = plan.address;
    preset.integer = plan.integer;
    preset.number = plan.number;
    preset.text = plan.text;
    const std::unique_ptr<CWriteDlg> dialog = MakeDialog(plan.dialog, preset, view);
    if (!dialog || dialog->exec() != QDialog::Accepted)
        return;
    doc = Doc(); // the window may have gone while the dialog was open
    if (!doc)
        return;
    const WriteDlgValues typed = dialog->Values();
    const std::vector<uint16_t> words = plan.dialog == PointWrite::Dialog::Text
                                            ? PointWrite::TextWords(plan, typed.text)
                                            : PointWrite::Words(plan, typed.integer, typed.number);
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
        queued = ViewWrites::WriteRegisters(*doc, record, typed.node, typed.address, static_cast<int>(words.size()),
                                            words.data());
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

// Override cursors form a stack in Qt, so each call needs one matching restoreOverrideCursor. The
// grab sends all mouse events to the viewport, and IsBusy uses that grab as its flag instead of a
// separate member.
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

MultiDlgValues CScanWrites::BlockPreset() const
{
    const CKestrov64Doc* doc = Doc();
    MultiDlgValues v;
    v.slave = doc->Poll().Request().node;
    v.address = doc->Poll().Request().address == 0 ? 65536 : doc->Poll().Request().address;
    v.count = std::clamp<int>(doc->Poll().Request().quantity, 1, BlockWrite::kMaxPoints);
    return v;
}

bool CScanWrites::DocumentHas32BitPoints() const
{
    const CKestrov64Doc* doc = Doc();
    const uint32_t a0 = doc->Poll().Request().address == 0 ? 65536u : doc->Poll().Request().address;
    return Wide32() && a0 > PointWrite::kLastShortRegister;
}

void CScanWrites::ForceCoils()
{
    CKestrov64Doc* doc = Doc();
    if (!doc)
        return;
    CMultiDlg block(QString::fromLatin1(CMultiDlg::kCoilsCaption), BlockPreset(), view);
    if (block.exec() != QDialog::Accepted)
        return;
    const MultiDlgValues b = block.Values();
    const auto start = static_cast<uint32_t>(b.address);
    CCoilsDlg editor(block.windowTitle(), start,
                     BlockWrite::Prefill(doc->Poll().Request(), true, start, b.count, false), view);
    if (editor.exec() != QDialog::Accepted || !(doc = Doc()))
        return;
    std::vector<uint16_t> words(editor.Values().begin(), editor.Values().end());
    if (ViewWrites::ForceCoils(*doc, view->writeRequest, static_cast<uint32_t>(b.slave), start, b.count, words.data()))
        BeginWriteBusy();
}

void CScanWrites::PresetRegs()
{
    CKestrov64Doc* doc = Doc();
    if (!doc)
        return;
    const int displayFormat = doc->Display().Format();
    const bool wide = Wide32();
    const auto most = [displayFormat, wide](int32_t address) {
        const BlockWrite::Choice c =
            BlockWrite::ChooseRegisterEditor(displayFormat, wide, static_cast<uint32_t>(address), 1);
        return c.longWrite ? BlockWrite::kMaxLongRegisters : BlockWrite::kMaxRegisters;
    };
    MultiDlgValues preset = BlockPreset();
    preset.count = std::min(preset.count, most(preset.address));
    CMultiDlg block(QString::fromLatin1(CMultiDlg::kRegistersCaption), preset, view);
    block.SetCountLimit({most, QStringLiteral("One function 16 request carries at most %1 registers.")});
    if (block.exec() != QDialog::Accepted)
        return;
    const MultiDlgValues b = block.Values();
    const auto start = static_cast<uint32_t>(b.address);
    const BlockWrite::Choice choice =
        BlockWrite::ChooseRegisterEditor(doc->Display().Format(), Wide32(), start, b.count);
    const bool elements = DocumentHas32BitPoints();
    std::vector<uint32_t> registers;
    if (choice.editor == BlockWrite::Editor::Floats) {
        const int span = std::max(b.count, choice.values * choice.registersPerValue);
        registers = BlockWrite::Prefill(doc->Poll().Request(), false, start, span, elements);
        CFPRegsDlg editor(start, choice.registersPerValue, BlockWrite::AssembleFloats(registers, choice), view);
        if (editor.exec() != QDialog::Accepted || !(doc = Doc()))
            return;
        BlockWrite::SplitFloats(editor.Values(), choice, registers);
    } else {
        registers = BlockWrite::Prefill(doc->Poll().Request(), false, start, b.count, elements);
        CRegsDlg editor(block.windowTitle(), start, choice.mode, registers, view);
        if (editor.exec() != QDialog::Accepted || !(doc = Doc()))
            return;
        registers.assign(editor.Values().begin(), editor.Values().begin() + b.count);
    }
    const std::vector<uint16_t> words = BlockWrite::RequestWords(choice, registers, b.count);
    const auto slave = static_cast<uint32_t>(b.slave);
    const bool queued =
        choice.longWrite ? ViewWrites::WriteLongRegisters(*doc, view->writeRequest, slave, start, b.count, words.data())
                         : ViewWrites::WriteRegisters(*doc, view->writeRequest, slave, start, b.count, words.data());
    if (queued)
        BeginWriteBusy();
}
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
        choose.Preselect(doc->ConnectionName());
        if (choose.exec() == QDialog::Accepted)
            connection = choose.Chosen();
    }
    Fun22Values preset;
    preset.node = doc->Poll().Request().node;
    preset.address = doc->Poll().Request().address == 0 ? 65536u : doc->Poll().Request().address;
    CFun22Dlg dialog(preset, view);
    if (dialog.exec() != QDialog::Accepted || !(doc = Doc()))
        return;
    const Fun22Values& v = dialog.Values();
    // No busy state: the completion notice still shows an error reply.
    ViewWrites::MaskWrite(*doc, view->writeRequest, connection, v.node, v.address, v.andMask, v.orMask);
}
