// The main frame's connection commands and the configuration files
// (Auto-Start, Save Config, Restore Now).
#include "shell/ui/CMainFrame.h"

#include "shell/ui/CMainFrameParts.h"
#include "link/CConnect.h"
#include "common/ui/DataExchange.h"
#include "link/CConnectCommand.h"
#include "link/ui/CConnStatus.h"
#include "link/ui/CConnectDlg.h"
#include "link/ui/CDisconnectDlg.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ui/CKestrov64View.h"
#include "scan/ui/CaptureCommands.h"
#include "shell/ConfigurationFile.h"
#include "shell/FileChoice.h"
#include "shell/ui/CAutoStartPath.h"
#include "shell/ui/CChildFrame.h"
#include "scripts/ui/CDeviceScanDlg.h"
#include "tarquel/tarquel.h"

#include <QToolBar>
#include <QApplication>
#include <QFile>
#include <QPointer>

using namespace MainFrameParts;

// --- connections -----------------------------------------------------------

void CMainFrame::OnConnect()
{
    QStringList lineNames;
    const int32_t lines = NumberOfLineDevices();
    for (int32_t i = 0; i < lines; ++i) {
        char name[64] = {};
        GetLineDeviceName(i, name);
        lineNames << QString::fromLatin1(name);
    }
    ConnectDlgValues v = core.ConnectPreset(lines);
    v.connections = CConnectDlg::BuildConnectionList(lineNames);
    CConnectDlg dialog(v, this);
    dialog.SetAddressCheck(&CConnectCommand::AddressProblem);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The secure handshake runs before the call returns.
    const bool secure = dialog.Values().selected == 1;
    if (secure)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    core.Connect(dialog.Values());
    if (secure)
        QApplication::restoreOverrideCursor();
}

void CMainFrame::OnQuickConnect()
{
    if (!core.connections.empty())
        return;
    core.QuickConnect();
}

void CMainFrame::OnDeviceScan()
{
    if (core.connections.empty())
        return;
    if (!deviceScan) {
        const CChildFrame* f = ActiveFrame();
        auto* dialog =
            new CDeviceScanDlg(core, f && f->Document() ? f->Document()->ConnectionName() : QByteArray(), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->SetWindowOpener([this](const QByteArray& link, int slave, const DeviceScan::Probe& probe) {
            CKestrov64Doc* doc = NewDocument()->Document();
            const bool read = probe.kind == DeviceScan::ProbeKind::Read;
            doc->Poll().EditRequest().function = static_cast<uint8_t>(read ? probe.function : 3);
            doc->Poll().EditRequest().address = static_cast<uint16_t>(read ? probe.address + 1 : 1);
            doc->Poll().EditRequest().quantity = 10;
            doc->Poll().EditRequest().node = static_cast<uint8_t>(slave);
            doc->Poll().SetConnectionName(link);
            doc->UpdateTitle();
            emit doc->updateViews(CKestrov64Doc::HintDefinition);
        });
        deviceScan = dialog;
    }
    deviceScan->show();
    deviceScan->raise();
    deviceScan->activateWindow();
}

void CMainFrame::OnDisconnect()
{
    QList<QByteArray> names;
    QStringList descriptions;
    for (const auto& c : core.connections) {
        names << c->settings.name;
        descriptions << CLinkHub::Describe(c->settings);
    }
    CDisconnectDlg dialog(names, this, descriptions);
    if (dialog.exec() == QDialog::Accepted && !dialog.Chosen().isEmpty())
        core.DisconnectByName(dialog.Chosen());
    // Only the windows of the closed connection have lost it (closing marks
    // them); the others go on showing their healthy link's last reply.
    core.connectionText.clear();
}

void CMainFrame::OnDialStarted(qint64 callHandle, const QByteArray& number)
{
    auto* dialog = new CConnStatus(number, this);
    statusDialog = dialog;
    const int result = dialog->exec();
    delete dialog;
    if (result == QDialog::Accepted) {
        AbortTheCall(callHandle);
        core.connectionText.clear();
    }
}

void CMainFrame::OnLinkEvent()
{
    // Any link event ends the wait for a call.
    if (statusDialog)
        statusDialog->reject();
}

// --- configuration files -----------------------------------------------------

void CMainFrame::OnAutoStartEnable()
{
    if (core.autoStartEnabled)
        return;
    CAutoStartPath dialog(
        QString::fromLocal8Bit(core.autoStartPath),
        [this](QWidget*) { return Choose(FileChoice::Type::Configuration, tr("Open"), QString(), false); }, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    core.autoStartPath = dialog.Path().toLocal8Bit();
    core.autoStartEnabled = 1;
}

void CMainFrame::OnAutoStartDisable()
{
    core.autoStartEnabled = 0;
}

void CMainFrame::OnSaveConfig()
{
    if (core.documents.empty())
        return;
    const QString path = Choose(FileChoice::Type::Configuration, tr("Save As"), QString(), true);
    if (!path.isEmpty())
        SaveConfiguration(path);
}

bool CMainFrame::SaveConfiguration(const QString& path)
{
    // The configuration file is created first; the documents are saved only
    // once it exists. The bars are out of the way while they are saved (a
    // Save As dialog may come up for each) and come back afterwards.
    const bool toolbarShown = mainToolBar->isVisible();
    const bool displayShown = displayBar->isVisible();
    const auto saveDocuments = [&] {
        mainToolBar->hide();
        displayBar->hide();
        std::vector<ConfigurationFile::DocumentEntry> entries;
        for (CChildFrame* f : Frames()) {
            f->SetModified(true);
            SaveDocument(f, false);
            entries.push_back({f->Document()->isForm, f->IsModified() ? QString() : f->path});
        }
        return entries;
    };
    QString error, detail;
    const bool ok = ConfigurationFile::Save(path, saveDocuments, core, &error, &detail);
    mainToolBar->setVisible(toolbarShown);
    displayBar->setVisible(displayShown);
    if (!ok)
        DataExchange::ShowMessage(this, WithDetail(ConfigurationFile::kCreateError, detail));
    return ok;
}

void CMainFrame::OnRestoreNow()
{
    const QString path = Choose(FileChoice::Type::Configuration, tr("Open"), QString(), false);
    if (!path.isEmpty())
        RestoreConfiguration(path);
}

void CMainFrame::RestoreConfiguration(const QString& path)
{
    {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) {
            DataExchange::ShowMessage(this, ConfigurationFile::kOpenError);
            return;
        }
    }
    if (!CloseAllDocuments())
        return;
    // One question for every document of the configuration that was saved capturing.
    QList<QPointer<CKestrov64View>> restarts;
    captureRestarts_ = &restarts;
    ConfigurationFile::Restore(path, core, [this](const ConfigurationFile::DocumentEntry& entry) {
        if (entry.path.isEmpty())
            return false;
        return OpenDocumentFile(entry.path) != nullptr;
    });
    captureRestarts_ = nullptr;
    QList<CKestrov64View*> views;
    for (const QPointer<CKestrov64View>& v : restarts)
        if (v)
            views << v.data();
    CaptureCommands::OfferRestart(this, views);
}

void CMainFrame::RestoreAutoStart()
{
    if (core.autoStartEnabled == 1)
        RestoreConfiguration(QString::fromLocal8Bit(core.autoStartPath));
}
