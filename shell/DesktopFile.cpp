/*
 * Sorts a file into one of three kinds, trusting its leading bytes over its suffix.
 */
#include "shell/DesktopFile.h"

#include <QFile>
#include <QFileInfo>

DesktopFile::Kind DesktopFile::KindOf(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // The longest signature is a length byte plus the 14 characters of "Kestrov 1.01FP", 15 in
        // all.
        const QByteArray head = file.read(15);
        // The literal is split because "\x046" would be read as one hex escape.
        if (head.startsWith(QByteArrayLiteral("\x04"
                                              "6.00")))
            return Kind::Configuration;
        if (head.startsWith(QByteArrayLiteral("\x0c"
                                              "Kestrov 1.01")) ||
            head.startsWith(QByteArrayLiteral("\x0e"
                                              "Kestrov 1.01FP")))
            return Kind::Pattern;
    }
    // Reached for unreadable files too; "PLANT.TST" counts as tst.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("tst"))
        return Kind::Configuration;
    if (suffix == QLatin1String("pat"))
        return Kind::Pattern;
    return Kind::Document;
}
