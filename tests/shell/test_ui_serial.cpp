// The whole road over a serial line: a COM number mapped to one end of a pty
// pair in the profile store, the Connect dialog driven like a user would, and
// the grid showing what the pymodbus RTU slave on the other end serves.
#include "shell/test_ui_env.h"
#include "shell/test_ui_scanwindow.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "link/CConnect.h"
#include "link/ui/CConnectDlg.h"
#include "link/ui/CProtoDlg.h"
#include "peers/PeerFixture.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ui/CKestrov64View.h"
#include "shell/SettingsFile.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"
#include "tarquel/tarquel.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTimer>

namespace {
using kvpeers::PtyPair;
using kvpeers::PymodbusSlave;

constexpr int kCom = 5;

class SerialConnectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(SettingsFile::DefaultPath());
        previousSink =
            DataExchange::SetMessageSink([this](QWidget*, const QString&, const QString& text) { messages << text; });
    }
    void TearDown() override
    {
        DataExchange::SetMessageSink(previousSink);
        // The library's table outlives the frame: give COM n back to discovery.
        QSettings(QStringLiteral("Orvanti"), QStringLiteral("Kestrov64")).remove(QStringLiteral("Ports"));
        TqSetComPort(kCom, "");
    }

    QStringList messages;
    DataExchange::MessageSink previousSink;
};

// Picks "RTU" in Protocol Selections, opened from the Connect dialog.
void ChooseRtu(CConnectDlg* dialog)
{
    bool chosen = false;
    QTimer::singleShot(0, dialog, [&] {
        auto* proto = qobject_cast<CProtoDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(proto, nullptr);
        proto->findChild<QRadioButton*>(ControlName(CProtoDlg::kStdRtu))->click();
        chosen = true;
        proto->accept();
    });
    dialog->findChild<QPushButton*>(ControlName(CConnectDlg::kProtocol))->click();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(dialog->Values().mode, 1);
}

TEST_F(SerialConnectTest, ComPortFromProfileStoreReachesRtuSlaveThroughConnectDialog)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.log();
    PymodbusSlave slave(PymodbusSlave::Kind::Rtu, {.serialPath = pty.slaveSide()});
    ASSERT_TRUE(slave.ok()) << slave.log();
    QSettings(QStringLiteral("Orvanti"), QStringLiteral("Kestrov64"))
        .setValue(QStringLiteral("Ports/COM%1").arg(kCom), QString::fromStdString(pty.masterSide()));

    CMainFrame frame; // reads the port table
    frame.show();
    CChildFrame* f = kvui::HoldingWindow(frame);
    CKestrov64Doc* doc = f->Document();

    const QString entry = QStringLiteral("Direct Connection to COM%1").arg(kCom);
    bool driven = false;
    QTimer::singleShot(0, &frame, [&] {
        auto* dialog = qobject_cast<CConnectDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* list = dialog->findChild<QComboBox*>(ControlName(CConnectDlg::kConnectUsing));
        const int index = list->findText(entry);
        ASSERT_GE(index, 0);
        list->setCurrentIndex(index);
        // The alias comes preset with the last connection's name ("My
        // Connection" at first); without one the port names the connection.
        dialog->findChild<QLineEdit*>(ControlName(CConnectDlg::kAlias))->clear();
        ChooseRtu(dialog);
        driven = true;
        dialog->accept();
    });
    frame.Action(CMainFrame::ID_CONNECT)->trigger();
    ASSERT_TRUE(driven);
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(frame.Core().connections.size(), 1u);
    const QByteArray name = QByteArrayLiteral("COMM") + QByteArray::number(kCom);
    EXPECT_EQ(frame.Core().connections[0]->settings.name, name);
    EXPECT_EQ(frame.Core().connections[0]->settings.portNumber, kCom);
    EXPECT_EQ(frame.Core().connections[0]->settings.mode, 1);

    const CKestrov64View* v = f->ScanView();
    ASSERT_TRUE(kvui::WaitUntil([&] { return kvui::ShowsPeerValues(f); }))
        << v->StatusText().toStdString() << " / " << v->CellText(0).toStdString() << "\n"
        << slave.log();
    EXPECT_EQ(doc->title, QStringLiteral("Kestrov641 (%1)").arg(QString::fromLatin1(name)));
    frame.OnIdle();
    EXPECT_EQ(frame.PaneText(0), QStringLiteral("Kestrov64 - (%1)").arg(QString::fromLatin1(name)));
    EXPECT_GT(doc->Poll().ResponseCount(), 0);
}
} // namespace
