// The "Device Scan" dialog on a connection to pymodbus slaves with their own
// unit ids: the table, the progress line, ranges of one slave, copying and
// saving as CSV, opening a window on a slave found, and Stop.
#include "shell/test_ui_env.h"

#include "common/ui/DataExchange.h"
#include "link/CConnect.h"
#include "link/ConnectUrl.h"
#include "peers/PeerFixture.h"
#include "scan/CAppCore.h"
#include "scripts/UrlConnection.h"
#include "scripts/ui/CDeviceScanDlg.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

using kvpeers::PymodbusSlave;

// Parses the URL and opens the connection only if parsing succeeded. A null result is recorded as
// a non-fatal failure, because a gtest ASSERT cannot be used in a function that returns a value,
// so each caller asserts on the pointer before using it.
CConnect* Open(CAppCore& core, const QString& url)
{
    ConnectUrl parsed = ConnectUrl::Parse(url);
    QString failure;
    CConnect* c = parsed.ok ? OpenUrlConnection(core, parsed, &failure) : nullptr;
    EXPECT_NE(c, nullptr) << failure.toStdString();
    return c;
}

TEST(DeviceScanDialog, ScansFindsRangesCopiesSavesAndOpensAWindow)
{
    // With units 1 and 3 served, scanning 1-4 gives answers in rows 0 and 2 and silence in rows 1
    // and 3, which is where the "2 found" below comes from.
    PymodbusSlave tcp(PymodbusSlave::Kind::Tcp, {.extra = {"--units", "1,3"}});
    ASSERT_TRUE(tcp.ok()) << tcp.log();
    CAppCore core;
    core.SetPollDelay(0);
    CConnect* c = Open(core, QStringLiteral("tcp://127.0.0.1:%1?timeout=100&name=Bench").arg(tcp.port()));
    ASSERT_NE(c, nullptr);
    CDeviceScanDlg dialog(core, c->settings.name);
    std::vector<int> opened;
    // The opener only records the slave number, so the test can check which slave was asked for
    // without a real window.
    dialog.SetWindowOpener([&](const QByteArray& link, int slave, const DeviceScan::Probe&) {
        EXPECT_EQ(link, c->settings.name);
        opened.push_back(slave);
    });
    dialog.show();
    // Takes the first line edit among the dialog's children, so this depends on the address field
    // staying first.
    auto* slaves = dialog.findChildren<QLineEdit*>().value(0);
    ASSERT_NE(slaves, nullptr);
    EXPECT_EQ(slaves->text(), QStringLiteral("0-255")); // Modbus/TCP: units 0 and 255 too
    slaves->setText(QStringLiteral("1-4"));
    ASSERT_TRUE(dialog.StartScan());
    ASSERT_TRUE(kvui::WaitUntil([&] { return !dialog.Running(); }));
    ASSERT_EQ(dialog.Results().size(), 4u);
    EXPECT_EQ(dialog.Table()->rowCount(), 4);
    EXPECT_EQ(dialog.Table()->item(0, 1)->text(), QStringLiteral("answered"));
    EXPECT_EQ(dialog.Table()->item(1, 1)->text(), QStringLiteral("no answer"));
    // Only the prefix is compared because the elapsed time that follows varies from run to run.
    EXPECT_TRUE(dialog.ProgressText().startsWith(QStringLiteral("4 of 4 addresses, 2 found in ")))
        << dialog.ProgressText().toStdString();

    const QString csv = dialog.CopyTable();
    EXPECT_TRUE(csv.startsWith(QStringLiteral("Address,Answer,Exception,Time (ms),Identification\r\n1,answered,,")));
    // A silent address keeps its row, with exception, time and identification left empty, hence
    // the three trailing commas.
    EXPECT_TRUE(csv.contains(QStringLiteral("\r\n2,no answer,,,\r\n"))) << csv.toStdString();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("scan.csv"));
    // The chooser is static and so shared by all dialogs; the previous one is put back right after
    // saving, as this lambda refers to the local path.
    const auto previous = CDeviceScanDlg::SetFileChooser([&](QWidget*) { return path; });
    EXPECT_TRUE(dialog.SaveTable());
    CDeviceScanDlg::SetFileChooser(previous);
    QFile saved(path);
    // Opened without text mode, so the CRLF line ends are compared exactly as copied.
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), csv);

    dialog.Table()->selectRow(2); // slave 3
    dialog.OpenWindow();
    EXPECT_EQ(opened, std::vector<int>{3});
    ASSERT_TRUE(dialog.FindRanges());
    // Finding ranges gets a longer limit than the scan above.
    ASSERT_TRUE(kvui::WaitUntil([&] { return !dialog.Running(); }, 30000));
    EXPECT_TRUE(dialog.RangesText().contains(QStringLiteral("Slave 3: holding registers 1-10000 answer")))
        << dialog.RangesText().toStdString();
    const QString shots = qEnvironmentVariable("KV_SCREENSHOTS");
    if (!shots.isEmpty())
        dialog.grab().save(QDir(shots).filePath(QStringLiteral("device-scan.png")));
}

TEST(DeviceScanDialog, StopEndsAScanAtOnceAndBadListsAreRefused)
{
    kvpeers::SilentListener silent;
    CAppCore core;
    core.SetPollDelay(0);
    CConnect* c = Open(core, QStringLiteral("tcp://127.0.0.1:%1?timeout=50").arg(silent.port()));
    ASSERT_NE(c, nullptr);
    QStringList messages;
    // The sink collects message texts in a local list, so the refusal can be checked without a
    // message box.
    const auto sink = DataExchange::SetMessageSink([&](QWidget*, const QString&, const QString& t) { messages << t; });
    CDeviceScanDlg dialog(core, c->settings.name);
    dialog.show();
    auto* slaves = dialog.findChildren<QLineEdit*>().value(0);
    slaves->setText(QStringLiteral("1-300"));
    EXPECT_FALSE(dialog.StartScan());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Slave Addresses: ")));
    slaves->setText(QStringLiteral("1-247"));
    ASSERT_TRUE(dialog.StartScan());
    // Two results prove the scan is under way, with most of the 247 addresses still to come when
    // it is stopped.
    ASSERT_TRUE(kvui::WaitUntil([&] { return dialog.Results().size() >= 2; }));
    const QString shots = qEnvironmentVariable("KV_SCREENSHOTS");
    if (!shots.isEmpty())
        dialog.grab().save(QDir(shots).filePath(QStringLiteral("device-scan-running.png")));
    dialog.StopScan();
    EXPECT_FALSE(dialog.Running());
    const size_t asked = dialog.Results().size();
    // The condition is never true, so this waits out the full time, giving any late result the
    // chance to arrive and change the count.
    kvui::WaitUntil([] { return false; }, 200);
    EXPECT_EQ(dialog.Results().size(), asked);
    EXPECT_TRUE(dialog.ProgressText().contains(QStringLiteral("ended early: stopped")))
        << dialog.ProgressText().toStdString();
    // The sink refers to the local message list and must not outlive it.
    DataExchange::SetMessageSink(sink);
}

} // namespace
