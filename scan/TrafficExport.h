#pragma once

#include <QByteArray>
#include <QString>

class CKestrov64Doc;

// View > Export Traffic Data: the bytes of a document's traffic ring, oldest
// first, as bracketed byte texts in blocks by direction. A change to sending
// starts "\r\n\r\nXMT: ", a change to receiving "\r\n\r\n\r\nRCV: "; the walk
// starts as if the previous byte had been sent, so leading sent bytes carry
// no label. A document with no traffic since it was made or reset gives an
// empty file.
class TrafficExport
{
public:
    static QByteArray Text(const CKestrov64Doc& doc);
    // Written in one go through SafeSave; on failure *failure reads
    // "<path>: <reason>" and an existing file keeps its content.
    static bool Save(const QString& path, const CKestrov64Doc& doc, QString* failure = nullptr);
};
