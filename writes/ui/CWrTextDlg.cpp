#include "writes/ui/CWrTextDlg.h"

#include "common/ui/DataExchange.h"

#include <QLineEdit>

CWrTextDlg::CWrTextDlg(const WriteDlgValues& preset, int maxChars, QWidget* parent)
    : CWriteDlg(IDD, QStringLiteral("Write Text"), preset, false, parent)
{
    value = ValueEdit(QString::fromLatin1(values.text.data(), static_cast<qsizetype>(values.text.size())));
    value->setMaxLength(maxChars);
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 24);
    SetValueRow(QStringLiteral("Text:"), value);
}

bool CWrTextDlg::ReadValue(WriteDlgValues& read)
{
    const QString typed = value->text();
    // A register holds bytes: a character beyond 8 bits has no faithful byte.
    for (QChar c : typed) {
        if (c.unicode() > 0xFF) {
            DataExchange::Refuse(value, QStringLiteral("Enter 8-bit characters only."));
            return false;
        }
    }
    const QByteArray bytes = typed.toLatin1();
    read.text.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}
