/*
 * Turns a document's traffic into labelled text. Text builds the whole export in memory, and Save
 * passes it to SafeSave as a single write.
 */
#include "scan/TrafficExport.h"

#include "common/ArchiveError.h"
#include "common/SafeSave.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"

#include <QIODevice>

namespace {
constexpr char kBlockBreak[] = "\r\n\r\n";
constexpr char kSendLabel[] = "XMT: ";
constexpr char kReceiveLabel[] = "\r\nRCV: ";
} // namespace

QByteArray TrafficExport::Text(const CKestrov64Doc& doc)
{
    QByteArray out;
    const int length = doc.TrafficLength();
    out.reserve(length * 6 + 64);
    uint8_t previous = 0;
    char text[8];
    for (int k = 0; k < length; ++k) {
        const uint8_t direction = doc.TrafficDir(k);
        // Directions 0, 0, 1, 1, 0 give two bytes without a label, a RCV block of two and an XMT
        // block of one.
        if (direction != previous) {
            out.append(kBlockBreak);
            out.append(direction == 0 ? kSendLabel : kReceiveLabel);
            previous = direction;
        }
        const int n = TrafficByteChars(text, doc.TrafficByte(k), doc.Display().Format(), false);
        out.append(text, n);
    }
    return out;
}

bool TrafficExport::Save(const QString& path, const CKestrov64Doc& doc, QString* failure)
{
    const QByteArray text = Text(doc);
    return SafeSave::Write(
        path,
        [&text](QIODevice& device) {
            // A short write counts as a failure too, and the exception is how this callback
            // reports it.
            if (device.write(text) != text.size())
                throw ArchiveError(device.errorString().toLocal8Bit().toStdString());
        },
        failure);
}
