// libFuzzer target: any bytes as a scan document file. Reading ends in a loaded
// document or the read error, never in a crash or undefined behaviour (built
// with UBSan, so a signed overflow on a stored value fails the run). A loaded
// document is written back and read again, as File > Save and Open would, and
// its frame rectangle goes through the check the window uses.
#include "common/Archive.h"
#include "scan/CAppCore.h"
#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"
#include "scan/PasswordVerifier.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CAppCore* app = new CAppCore; // never destroyed: it outlives every run
    QBuffer in;
    in.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    in.open(QIODevice::ReadOnly);
    CKestrov64Doc doc(*app);
    QString error;
    if (!DocumentFile::Read(in, doc, &error))
        return 0;
    (void)DocumentFile::CanPlaceWindow(doc.Placement().Rect());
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
