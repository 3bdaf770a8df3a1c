// libFuzzer target: any bytes as a form document file, item section
// included. Reading ends in a loaded form or the read error, never in a crash
// or undefined behaviour (UBSan does not recover). A loaded form is written
// back and must read again, and its items are polled for their values and
// routed a reply, as a running form would.
#include "common/Archive.h"
#include "forms/CFormItems.h"
#include "forms/CMMI_Item.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TrendItem.h"
#include "scan/CAppCore.h"
#include "scan/RequestKind.h"
#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"
#include "scan/PasswordVerifier.h"

#include <QBuffer>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_form";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* gui = new QGuiApplication(argc, argv); // fonts need it; never destroyed
    (void)gui;
    static CAppCore* app = [] {
        CFormItems::Install();
        return new CAppCore;
    }();
    QBuffer in;
    in.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    in.open(QIODevice::ReadOnly);
    CKestrov64Doc doc(*app);
    QString error;
    if (!DocumentFile::Read(in, doc, &error))
        return 0;
    CFormItems* items = CFormItems::Of(doc);
    for (const auto& item : items->items) {
        if (auto* value = dynamic_cast<CMMI_RegisterItem*>(item.get())) {
            (void)value->GetScaledValue();
            CModbusMsg reply;
            reply.CopyFrom(value->request);
            reply.result = 0;
            reply.data[0] = 0xFFFF;
            items->RouteReply(reply);
        } else if (auto* trend = dynamic_cast<CMMI_TrendItem*>(item.get())) {
            (void)trend->Tick(doc.Poll().ScanRate());
            for (int pen = 0; pen < CMMI_TrendItem::kPens; ++pen) {
                CModbusMsg reply(trend->pens[static_cast<size_t>(pen)].request);
                reply.result = 0;
                trend->TakeSample(pen, reply);
            }
        }
    }
    // A stored plain password would be turned into a verifier on writing;
    // that costs its deliberate 200000 rounds and is tested on its own.
    if (!PasswordVerifier::IsVerifier(doc.Form().LockPassword()))
        doc.Form().SetLockPassword({});
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        Archive ar(&out, Archive::Mode::Store);
        DocumentFile::Write(ar, doc);
        ar.flush();
    }
    QBuffer again;
    again.setData(out.data());
    again.open(QIODevice::ReadOnly);
    CKestrov64Doc reread(*app);
    if (!DocumentFile::Read(again, reread, &error))
        std::abort(); // what we wrote we must be able to read
    return 0;
}
