/*
 * Puts one main window with one sample document through a series of states and saves a PNG of
 * each, then shows the dialogs one at a time and saves those too. FillSample puts the values
 * straight into the document's poll request, and RtuReadExchange builds matching line traffic from
 * it, so no device is needed. The document and the frame are shared by the whole run: each picture
 * shows what the steps before it left behind, so moving a step can change later pictures. Save
 * counts the files written, and that count is the result.
 */
#include "shell/ui/Screenshots.h"

#include "forms/ui/PropertyScreenshots.h"
#include "link/ui/CCertDlg.h"
#include "link/ui/CConnStatus.h"
#include "link/ui/CConnectDlg.h"
#include "link/ui/CDisconnectDlg.h"
#include "link/ui/CProtoDlg.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CArrayDlg.h"
#include "scan/ui/CSaveFreqDlg.h"
#include "shell/ui/CAboutDlg.h"
#include "shell/ui/CAutoStartPath.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"
#include "tarquel/Checksum.h"
#include "writes/BlockWrite.h"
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
#include "writes/ui/CWrLINTDlg.h"
#include "writes/ui/CWrRegDlg.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>

#include <vector>

namespace {
// Words that give every display format something to show: pi in both
// register orders, 1.0, a double, negative and large numbers.
void FillSample(CKestrov64Doc& doc, int function, int quantity)
{
    // Writes into the live request, so the views show nothing new until the caller emits
    // updateViews. The caller must keep quantity within what r.data can hold, because the loop
    // writes that many words.
    CModbusMsg& r = doc.Poll().EditRequest();
    r.function = static_cast<uint8_t>(function);
    r.address = 1;
    r.quantity = static_cast<uint16_t>(quantity);
    // Clears a result left by an earlier picture: the traffic pictures follow the one that sets
    // NotConnected.
    r.result = 0;
    const uint16_t head[] = {0x4049, 0x0FDB, 0x3F80, 0x0000, 0x0000, 0x3F80, 0x0FDB, 0x4049,
                             0x4009, 0x21FB, 0x5444, 0x2D18, 0xFFFF, 0x8000, 0x002A, 0x00FF};
    // The first 16 words come from head whatever the function is. After those, bit functions get 1
    // at every index divisible by 3 (18, 21, ...), and registers get a spread of values cut to 16
    // bits: index 16 gives 19809, and index 53 gives 65578, which wraps to 42.
    for (int i = 0; i < quantity; ++i)
        r.data[static_cast<size_t>(i)] =
            i < 16 ? head[i]
                   : static_cast<uint16_t>(function <= TQ_FN_READ_DISCRETE_INPUTS ? (i % 3 == 0)
                                                                                  : (i * 1237 + 17) & 0xFFFF);
}

// One read of the document's definition on an RTU line, byte by byte as the
// library reports the traffic: the request (direction 0), then the slave's
// reply carrying the document's data words (direction 1), each with its CRC.
std::vector<uint16_t> RtuReadExchange(const CModbusMsg& r)
{
    // Appends the CRC low byte first, the order Modbus RTU sends it in. It covers whatever the
    // frame holds at the call, so it must come last.
    const auto crc = [](std::vector<uint8_t>& frame) {
        const uint16_t c = tarquel::Checksum::Crc16(frame.data(), frame.size());
        frame.push_back(static_cast<uint8_t>(c & 0xFF));
        frame.push_back(static_cast<uint8_t>(c >> 8));
    };
    // Adding 0xFFFF and masking subtracts 1 without going below zero: 1 becomes 0, and 0 becomes
    // 0xFFFF, the last point.
    const unsigned wireAddress = (r.address + 0xFFFFu) & 0xFFFFu; // 1-based point number, 0 = 65536
    std::vector<uint8_t> query{r.node,
                               r.function,
                               static_cast<uint8_t>(wireAddress >> 8),
                               static_cast<uint8_t>(wireAddress),
                               static_cast<uint8_t>(r.quantity >> 8),
                               static_cast<uint8_t>(r.quantity)};
    crc(query);
    // The third byte is the byte count, filled in once the data has been appended.
    std::vector<uint8_t> reply{r.node, r.function, 0};
    if (r.function <= TQ_FN_READ_DISCRETE_INPUTS) {
        // Eight points to a byte, the first one in the lowest bit, and any nonzero word counts as
        // on. The inner loop stops at quantity, so the unused high bits of the last byte stay 0:
        // 100 points take 13 bytes, with four bits used in the last.
        for (int i = 0; i < r.quantity; i += 8) {
            uint8_t bits = 0;
            for (int b = 0; b < 8 && i + b < r.quantity; ++b)
                bits |= r.WordAt(i + b) ? static_cast<uint8_t>(1u << b) : 0;
            reply.push_back(bits);
        }
    } else {
        // Each register goes out high byte first.
        for (int i = 0; i < r.quantity; ++i) {
            reply.push_back(static_cast<uint8_t>(r.WordAt(i) >> 8));
            reply.push_back(static_cast<uint8_t>(r.WordAt(i)));
        }
    }
    // Leaves out node, function and the count itself: ten registers make 23 bytes here, so the
    // count is 20. It has to be set before the CRC, which covers it. One byte holds the count for
    // at most 127 registers.
    reply[2] = static_cast<uint8_t>(reply.size() - 3);
    crc(reply);
    // Each byte gets a word of its own, with bit 8 as the direction: 0x03 in the query stays
    // 0x003, and in the reply it becomes 0x103. A read of ten registers gives 33 words, 8 for the
    // query and 25 for the reply.
    std::vector<uint16_t> words;
    for (uint8_t b : query)
        words.push_back(b);
    for (uint8_t b : reply)
        words.push_back(static_cast<uint16_t>(0x100 | b));
    return words;
}

// Takes one picture of w, which must already be shown and in the state wanted. Only a file really
// written raises count; the callers here ignore the return value, so a failed picture shows up
// only as a lower total.
bool Save(QWidget* w, const QString& dir, const QString& name, int& count)
{
    // Menus and bars are brought up to date at idle time; take the picture after that.
    if (auto* frame = qobject_cast<CMainFrame*>(w))
        frame->OnIdle();
    // Lets queued events, such as updates asked for by the last change, run before the grab; the
    // second pass picks up what the first may have left.
    QApplication::processEvents();
    QApplication::processEvents();
    const bool ok = w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    count += ok ? 1 : 0;
    return ok;
}
} // namespace

// Needs the QApplication to exist. If dir cannot be made, the run still goes on, and the pictures
// that cannot be saved are missing from the count.
int WriteScreenshots(const QString& dir)
{
    QDir().mkpath(dir);
    int count = 0;
    CMainFrame frame;
    frame.resize(1000, 640);
    frame.show();
    CChildFrame* child = frame.NewDocument();
    CKestrov64Doc* doc = child->Document();
    doc->Poll().SetScanRate(60000); // no poll ticks while the pictures are taken
    emit doc->updateViews(CKestrov64Doc::HintScanRate);
    FillSample(*doc, 3, 60);
    // Done after frame.show(), when the MDI area has been laid out. The child is made a little
    // smaller than the area, so its own frame is in the picture as well.
    child->resize(frame.MdiArea()->viewport()->size() - QSize(40, 30));
    emit doc->updateViews(CKestrov64Doc::HintDefinition);

    // Indexed by the format number, so the order must follow DisplayFormat. A format added to the
    // first group needs its name here, or its entry is a null pointer.
    static const char* const names[DisplayFormat::Count] = {"binary",     "hex",         "unsigned",    "float-lsrf",
                                                            "float-msrf", "double-lsrf", "double-msrf", "integer",
                                                            "long-lsrf",  "long-msrf",   "ulong-lsrf",  "ulong-msrf"};
    for (int f = 0; f < DisplayFormat::Count; ++f) {
        frame.OnDisplayFormat(f);
        // The number is padded to two digits so the files sort in format order: format 0 becomes
        // main-format-00-binary.png.
        Save(&frame, dir, QStringLiteral("main-format-%1-%2").arg(f, 2, 10, QLatin1Char('0')).arg(names[f]), count);
    }
    // The byte orders and kinds after the twelve, named by their automation keys.
    for (int f = DisplayFormat::Count; f < DisplayFormat::AllCount; ++f) {
        frame.OnDisplayFormat(f);
        // FindFormat's result is used unchecked, so every number from Count up to AllCount needs
        // an entry there.
        Save(&frame, dir,
             QStringLiteral("main-format-%1-%2")
                 .arg(f, 2, 10, QLatin1Char('0'))
                 .arg(QString::fromLatin1(FindFormat(f)->key).replace(QLatin1Char('_'), QLatin1Char('-'))),
             count);
    }
    frame.OnDisplayFormat(DisplayFormat::Unsigned);
    // Called once before the picture and once after it, as a toggle, so the later pictures are
    // back to the usual addresses.
    frame.OnHexAddresses();
    Save(&frame, dir, QStringLiteral("main-hex-addresses"), count);
    frame.OnHexAddresses();

    FillSample(*doc, 1, 100);
    emit doc->updateViews(CKestrov64Doc::HintDefinition);
    Save(&frame, dir, QStringLiteral("main-coils"), count);

    // Changes the result alone, so this picture keeps the coil definition and values of the one
    // before.
    doc->Poll().EditRequest().result = ResultCode::NotConnected;
    emit doc->updateViews(CKestrov64Doc::HintNewData);
    Save(&frame, dir, QStringLiteral("main-not-connected"), count);

    // Traffic: a window on the serial line COMM1 switched to the traffic
    // display, then polls of ten holding registers arrive one by one as the
    // link delivers them, a value moving between them, until the oldest lines
    // have scrolled away; then two more after a switch to Unsigned.
    doc->Poll().SetConnectionName("COMM1");
    doc->UpdateTitle();
    // The name is set in the document and in the frame's own text. Both are put back after the
    // traffic pictures.
    frame.Core().connectionText = QStringLiteral("COMM1");
    frame.OnDisplayFormat(DisplayFormat::Hex);
    FillSample(*doc, 3, 10);
    emit doc->updateViews(CKestrov64Doc::HintDefinition);
    frame.OnShowTraffic(1);
    // One poll as the link would deliver it: the value changes first, so the reply built from the
    // request carries it, then the poll is counted, the traffic added, the response counted and
    // the views told. Index 9 is the last of the ten registers; it goes from 0x0100 at n = 0 to
    // 0x0145 at n = 23.
    const auto poll = [doc](int n) {
        doc->Poll().EditRequest().data[9] = static_cast<uint16_t>(0x0100 + n * 3);
        const std::vector<uint16_t> words = RtuReadExchange(doc->Poll().Request());
        doc->Poll().CountPoll();
        doc->AddTraffic(words.data(), static_cast<int>(words.size()));
        doc->Poll().CountResponse();
        emit doc->updateViews(CKestrov64Doc::HintNewData);
    };
    for (int n = 0; n < 24; ++n)
        poll(n);
    Save(&frame, dir, QStringLiteral("main-traffic"), count);
    frame.OnDisplayFormat(DisplayFormat::Unsigned);
    // n carries on from the first loop, so the moving value continues at 0x0148 and does not start
    // over.
    for (int n = 24; n < 26; ++n)
        poll(n);
    Save(&frame, dir, QStringLiteral("main-traffic-unsigned"), count);
    // Undoes the traffic setup, so the dialogs opened from here on do not find COMM1 in the
    // document or the frame.
    frame.OnShowTraffic(0);
    doc->Poll().SetConnectionName({});
    doc->UpdateTitle();
    frame.Core().connectionText.clear();

    // The dialogs, each as it first opens.
    {
        ConnectDlgValues v;
        v.connections = CConnectDlg::BuildConnectionList({});
        v.address = "192.168.1.5";
        CConnectDlg d(v, &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-connect"), count);
    }
    {
        ConnectDlgValues v;
        v.connections = CConnectDlg::BuildConnectionList({});
        // Picks an entry by its place in the list built above; it must stay a serial one for the
        // picture to match its name.
        v.selected = 3;
        CConnectDlg d(v, &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-connect-serial"), count);
    }
    {
        CProtoDlg d(ProtoDlgValues{}, &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-protocol"), count);
    }
    {
        CCertDlg d(CertDlgValues{"client.crt", "client.key"}, &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-certificates"), count);
    }
    {
        // A fixed call state stands in for the real one while the picture is taken. The source is
        // static, so the previous one is put back, after the dialog has been ended.
        const auto previous = CConnStatus::SetCallStateSource([] { return QByteArray("Dialing"); });
        CConnStatus d("5551234", &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-connection-status"), count);
        d.reject();
        CConnStatus::SetCallStateSource(previous);
    }
    {
        CDisconnectDlg d({"192.168.1.5", "COMM1"}, &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-disconnect"), count);
    }
    {
        // Reads the live document, so the picture shows the ten holding registers left by the
        // traffic part.
        CArrayDlg d(CArrayDlg::FromDocument(*doc, {"192.168.1.5", "COMM1"}), &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-definition"), count);
    }
    {
        CSaveFreqDlg d(2, 900, &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-capture-frequency"), count);
    }
    {
        CAboutDlg d(&frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-about"), count);
    }
    {
        CAutoStartPath d(QStringLiteral("/home/user/plant.tst"), {}, &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-autostart"), count);
    }
    // The write dialogs and the block editors.
    {
        // Shows the dialog without exec(), which would wait for a user. These dialogs all live
        // until the end of the block, so each is closed here to be gone before the next one is
        // shown.
        const auto shoot = [&](QDialog& d, const char* name) {
            d.show();
            Save(&d, dir, QString::fromLatin1(name), count);
            d.reject();
        };
        // One set of values serves all the single writes: a field is changed just before the
        // dialog that shows it is made.
        WriteDlgValues v{1, 100, 0, 0};
        v.integer = 1;
        CWrCoilDlg coil(v, &frame);
        shoot(coil, "dialog-write-coil");
        v.integer = 4464;
        CWrRegDlg reg(v, &frame);
        shoot(reg, "dialog-write-register");
        v.integer = -2;
        CWrInteger integer(v, &frame);
        shoot(integer, "dialog-write-integer");
        v.integer = 0x2345;
        CHxRegDlg hex(v, &frame);
        shoot(hex, "dialog-write-hex");
        v.integer = 0x8001;
        CWrBinDlg bits(v, &frame);
        shoot(bits, "dialog-write-bits");
        v.number = 3.14159f;
        CWrFPDlg fp(v, &frame);
        shoot(fp, "dialog-write-float");
        // One more than 16 bits can hold, so the picture shows a value that needs both registers.
        v.integer = 65536;
        CWrLINTDlg ulong(v, &frame);
        shoot(ulong, "dialog-write-ulong");
        v.integer = 0x00012345;
        CWrLHEXDla longHex(v, &frame);
        shoot(longHex, "dialog-write-long-hex");
        CMultiDlg block(QString::fromLatin1(CMultiDlg::kRegistersCaption), MultiDlgValues{1, 100, 128}, &frame);
        shoot(block, "dialog-block");
        // Seven of the twenty are on: 0, 3, 6, 9, 12, 15 and 18.
        std::vector<uint32_t> coils(20);
        for (size_t i = 0; i < coils.size(); ++i)
            coils[i] = i % 3 == 0;
        CCoilsDlg coilEditor(QString::fromLatin1(CMultiDlg::kCoilsCaption), 40, coils, &frame);
        shoot(coilEditor, "dialog-block-coils");
        // The same ten words go to both register editors, so the two pictures differ only in row
        // mode: 0x8001 is 32769 in the unsigned one.
        std::vector<uint32_t> words{1, 4, 7, 0xFFFF, 13, 16, 0x8001, 22, 25, 28};
        CRegsDlg unsignedEditor(QString::fromLatin1(CMultiDlg::kRegistersCaption), 100, BlockWrite::RowMode::Unsigned,
                                words, &frame);
        shoot(unsignedEditor, "dialog-block-registers");
        CRegsDlg hexEditor(QString::fromLatin1(CMultiDlg::kRegistersCaption), 100, BlockWrite::RowMode::Hex, words,
                           &frame);
        shoot(hexEditor, "dialog-block-registers-hex");
        CFPRegsDlg floatEditor(100, 2, {1.0f, 3.14159f, -2.5f, 0.1f, 1000.0f}, &frame);
        shoot(floatEditor, "dialog-block-floats");
        CFun22Dlg mask(Fun22Values{1, 100, 0xFFFE, 0x0001}, &frame);
        shoot(mask, "dialog-mask-write");
    }
    // The property dialogs of the form items.
    count += WriteItemPropertyScreenshots(&frame, dir);
    // Clears the modified mark on every child, so no sample document counts as unsaved when the
    // frame goes.
    for (CChildFrame* f : frame.Frames())
        f->SetModified(false);
    return count;
}
