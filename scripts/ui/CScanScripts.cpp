#include "scripts/ui/CScanScripts.h"

#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "scan/RequestKind.h"
#include "link/ResultText.h"
#include "link/ui/CDisconnectDlg.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CKestrov64View.h"
#include "scripts/Framing.h"
#include "scripts/ScriptReader.h"
#include "scripts/ui/CScptdlg.h"
#include "scripts/ui/CUserCmd.h"
#include "common/ui/DataExchange.h"

#include <QFileDialog>

#include <algorithm>
#include <cstring>

// The view becomes the QObject parent, so it deletes this object and Of() can find it among the
// view's children.
CScanScripts::CScanScripts(CKestrov64View* v) : QObject(v), view(v)
{
    setObjectName(QStringLiteral("CScanScripts"));
    if (CKestrov64Doc* doc = v->Document())
        connect(doc, &CKestrov64Doc::updateViews, this, &CScanScripts::OnHint);
}

CScanScripts::~CScanScripts() = default;

// Repeated calls for the same view give back the same object, so a reply notice is not handled
// twice and the loop settings of the last run are kept.
CScanScripts* CScanScripts::Attach(CKestrov64View* v)
{
    if (CScanScripts* existing = Of(v))
        return existing;
    return new CScanScripts(v);
}

CScanScripts* CScanScripts::Of(const CKestrov64View* v)
{
    return v ? v->findChild<CScanScripts*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

CKestrov64Doc* CScanScripts::Doc() const
{
    // The view is held in a QPointer, which turns null when the view is destroyed; callers must
    // therefore expect null here at any time.
    return view ? view->Document() : nullptr;
}

QByteArray CScanScripts::ChooseConnection() const
{
    const CKestrov64Doc* doc = Doc();
    if (!doc)
        return {};
    const auto& open = doc->App().connections;
    if (open.size() == 1)
        return open.front()->settings.name;
    QList<QByteArray> names;
    for (const auto& c : open)
        names << c->settings.name;
    CDisconnectDlg choose(names, view);
    choose.Preselect(doc->ConnectionName());
    return choose.exec() == QDialog::Accepted ? choose.Chosen() : QByteArray();
}

bool CScanScripts::SendFrame(CKestrov64Doc& doc, CKestrov64View& v, const QByteArray& connection, uint16_t kind,
                             const QByteArray& frame)
{
    CModbusMsg& r = v.commandRequest;
    // The user command and the script runner share this record: while an
    // earlier frame of it still waits in a queue (its dialog was closed
    // before the reply came) it cannot go out again.
    if (Pending(doc, r))
        return false;
    r.connectionName = connection;
    r.kind = kind;
    r.isTransparent = 1;
    CModbusMsg::RawBuffer& raw = r.EnsureRawBuffer();
    const int length = std::min<int>(static_cast<int>(frame.size()), CModbusMsg::kRawHalf);
    std::memcpy(raw.data(), frame.constData(), static_cast<std::size_t>(length));
    r.txLength = length;
    // Stays when the queue refuses it for want of a connection of that name.
    r.result = ResultCode::NotConnected;
    r.rxLength = 0;
    r.rxCapacity = CModbusMsg::kRawHalf;
    // Refused when the document's connection is not open (266 on the record).
    return doc.QueueEmbedded(r) == SubmitOutcome::Queued;
}

// The record is looked for by address, not by content, and in all open connections, because the
// frame may have been queued on one that is not the document's own.
bool CScanScripts::Pending(const CKestrov64Doc& doc, const CModbusMsg& record)
{
    for (const auto& c : doc.App().connections)
        if (c->Holds(&record))
            return true;
    return false;
}

QByteArray CScanScripts::Received() const
{
    if (!view)
        return {};
    const CModbusMsg& r = view->commandRequest;
    // The length is forced into 0 to kRawHalf before it is used: a negative one gives an empty
    // array, a larger one is cut. The QByteArray constructor copies the bytes, so the result stays
    // valid when the record is used again.
    const int n = std::clamp(r.rxLength, 0, CModbusMsg::kRawHalf);
    return r.rxBuffer() ? QByteArray(reinterpret_cast<const char*>(r.rxBuffer()), n) : QByteArray();
}

void CScanScripts::OnHint(int hint)
{
    if (hint == CKestrov64Doc::HintUserCommandReply && commandDialog)
        commandDialog->TakeReply(Received(), ResultText(view->commandRequest.result));
    if (hint == CKestrov64Doc::HintScriptReply && scriptDialog) {
        const QByteArray received = Received();
        scriptDialog->TakeReply(view->commandRequest.result, reinterpret_cast<const uint8_t*>(received.constData()),
                                static_cast<int>(received.size()));
    }
}

void CScanScripts::UserMsg()
{
    CKestrov64Doc* doc = Doc();
    if (!doc)
        return;
    const QByteArray connection = ChooseConnection();
    if (!(doc = Doc()))
        return;
    const CConnect* own = doc->App().FindConnection(doc->ConnectionName());
    UserCmdValues preset;
    preset.showHex = doc->Display().Format() == DisplayFormat::Binary || doc->Display().Format() == DisplayFormat::Hex;
    preset.byteEntry = Framing::For(own ? &own->settings : nullptr).Binary();
    preset.slave = doc->Poll().Request().node;
    CUserCmd dialog(
        preset,
        [this, connection](const QByteArray& frame) {
            CKestrov64Doc* d = Doc();
            return d && view && SendFrame(*d, *view, connection, RequestKind::UserCommand, frame);
        },
        view);
    commandDialog = &dialog;
    dialog.exec();
    commandDialog = nullptr;
}

namespace {
CScanScripts::FileChooser& ScriptChooser()
{
    static CScanScripts::FileChooser chooser;
    return chooser;
}
} // namespace

CScanScripts::FileChooser CScanScripts::SetScriptChooser(FileChooser chooser)
{
    return std::exchange(ScriptChooser(), std::move(chooser));
}

void CScanScripts::RunScript()
{
    CKestrov64Doc* doc = Doc();
    if (!doc)
        return;
    const QString path = ScriptChooser()
                             ? ScriptChooser()(view)
                             : QFileDialog::getOpenFileName(
                                   view, QString(), QStringLiteral("*.csv"),
                                   QStringLiteral("Comma Delimited (*.csv);;Text Files (*.txt);;All Files (*.*)"));
    if (path.isEmpty() || !(doc = Doc()))
        return;
    const CConnect* own = doc->App().FindConnection(doc->ConnectionName());
    ScriptReader reader(Framing::For(own ? &own->settings : nullptr));
    if (!reader.Open(path)) {
        DataExchange::ShowMessage(view, path, DataExchange::Icon::Critical, QStringLiteral("FILE OPEN ERROR"));
        return;
    }
    const QByteArray connection = ChooseConnection();
    if (!(doc = Doc()))
        return;
    ScriptRunner::Options options;
    options.showHex =
        doc->Display().Format() != DisplayFormat::Unsigned && doc->Display().Format() != DisplayFormat::Integer;
    options.loopCount = loopCount;
    options.stepDelay = stepDelay;
    options.logFileName = logFileName;
    const auto send = [this, connection](const uint8_t* frame, int length) -> int {
        CKestrov64Doc* d = Doc();
        if (!d || !view)
            return ResultCode::NotConnected;
        if (Pending(*d, view->commandRequest))
            return ResultCode::MessageOverrun;
        const QByteArray bytes(reinterpret_cast<const char*>(frame), length);
        if (SendFrame(*d, *view, connection, RequestKind::ScriptStep, bytes))
            return 0;
        // Handed back at once by the library: its notice has already come.
        return view->commandRequest.result;
    };
    view->PauseScan();
    {
        CScptdlg dialog(reader, options, send, view);
        scriptDialog = &dialog;
        dialog.exec();
        scriptDialog = nullptr;
        loopCount = dialog.Runner().loopCount();
        stepDelay = dialog.Runner().stepDelay();
        logFileName = dialog.Runner().logFileName();
    }
    if (view)
        view->ResumeScan();
}
