// Renders every dialog of the connection and definition work to PNG files in
// the folder named by KV_SCREENSHOTS, so a person can look at them. Without
// the variable the test only checks that each dialog renders.

#include "link/test_ui_support.h"

#include "scan/CAppCore.h"
#include "link/ui/CCertDlg.h"
#include "link/ui/CConnStatus.h"
#include "link/ui/CConnectDlg.h"
#include "link/ui/CDisconnectDlg.h"
#include "link/ui/CProtoDlg.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ui/CArrayDlg.h"
#include "scan/ui/CPointView.h"

#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {
// Shows the widget, renders it to a pixmap and saves that as name.png when a folder is set. The
// render check runs in either case.
void Shoot(QWidget& widget, const char* name)
{
    widget.show();
    // Lets pending layout and paint events run, so that the picture shows the finished widget.
    QApplication::processEvents();
    const QPixmap pixmap = widget.grab();
    EXPECT_FALSE(pixmap.isNull()) << name;
    const QString folder = qEnvironmentVariable("KV_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    // Creates missing parent folders too. Its result is not looked at, because a folder that could
    // not be made shows up as a failed save below.
    QDir().mkpath(folder);
    EXPECT_TRUE(pixmap.save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")))) << name;
}

// Gives the connect dialog a full set of values. selected is an index into the list built here
// from one modem, so changing that list or its order can make the 1 to 4 used below pick another
// entry.
ConnectDlgValues ConnectValues(int selected)
{
    ConnectDlgValues v;
    v.lineDevices = 1;
    v.connections = CConnectDlg::BuildConnectionList({QStringLiteral("USB Modem (/dev/ttyACM0)")});
    v.selected = selected;
    v.address = "192.168.1.5";
    v.servicePort = 502;
    v.serial = {.baud = 19200, .dataBits = 8, .rtsControl = 65535, .dtrControl = 1, .rtsLead = 10, .rtsTail = 5};
    return v;
}

TEST(Screenshots, Dialogs)
{
    // Qt needs the application object before the first widget is constructed.
    UiApp();
    CConnectDlg tcp(ConnectValues(1));
    Shoot(tcp, "CConnectDlg_secure");
    CConnectDlg com(ConnectValues(4));
    Shoot(com, "CConnectDlg_com");
    CConnectDlg modem(ConnectValues(3));
    Shoot(modem, "CConnectDlg_modem");
    ConnectDlgValues raw = ConnectValues(2);
    raw.rawTcp = 1;
    CConnectDlg telnet(raw);
    Shoot(telnet, "CConnectDlg_rawtcp");
    CProtoDlg proto({1, 2000, 250, 0});
    Shoot(proto, "CProtoDlg");
    CCertDlg cert({"/home/operator/certs/client.crt", "/home/operator/certs/client.key"});
    Shoot(cert, "CCertDlg");
    // The call state source is shared by all CConnStatus dialogs, so the previous one is kept and
    // put back after the shot.
    const auto previous = CConnStatus::SetCallStateSource([] { return QByteArray("Dialing"); });
    CConnStatus status("0049 30 1234567");
    Shoot(status, "CConnStatus");
    CConnStatus::SetCallStateSource(previous);
    CDisconnectDlg disconnect({"192.168.1.5", "COMM1"});
    Shoot(disconnect, "CDisconnectDlg");
    CDisconnectDlg none({});
    Shoot(none, "CDisconnectDlg_empty");

    ArrayDlgValues def;
    def.connections = {"192.168.1.5", "COMM1"};
    def.connectionName = "COMM1";
    def.scanRate = 6000;
    def.function = 3;
    def.address = 40001;
    def.displayFormat = 12; // "Float (BADC, byte swap)"
    CArrayDlg array(def);
    Shoot(array, "CArrayDlg");
    // The same values are used again with this one flag changed, so the two pictures differ by the
    // form variant alone.
    def.isForm = true;
    CArrayDlg form(def);
    Shoot(form, "CArrayDlg_form");
}

TEST(Screenshots, DefinitionPane)
{
    UiApp();
    CAppCore app;
    CKestrov64Doc doc(app);
    doc.Display().SetHexAddresses(1);
    doc.Poll().EditRequest().node = 247;
    doc.Poll().EditRequest().function = 3;
    // 0x1A is 26 in decimal; with hex addresses switched on above, the picture shows which
    // notation the pane uses.
    doc.Poll().EditRequest().address = 0x1A;
    doc.Poll().EditRequest().quantity = 2000;
    doc.Poll().SetPollCount(123456);
    // The two counters differ by 56, so a pane that swapped them or showed one twice could be
    // spotted.
    doc.Poll().SetResponseCount(123400);
    CPointView pane(doc);
    // Without a parent layout nothing else gives the pane its size, so it takes the one it asks
    // for.
    pane.resize(pane.sizeHint());
    Shoot(pane, "CPointView");
}
} // namespace
