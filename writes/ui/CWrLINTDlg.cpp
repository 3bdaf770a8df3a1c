/*
 * Edits a 32-bit value as unsigned decimal text.
 */
#include "writes/ui/CWrLINTDlg.h"

#include "common/ui/DataExchange.h"

#include <QLineEdit>

CWrLINTDlg::CWrLINTDlg(const WriteDlgValues& preset, QWidget* parent)
    : CWriteDlg(IDD, QStringLiteral("Write Unsigned Long Integer"), preset, false, parent)
{
    // The cast makes a negative preset show as its unsigned pattern: -1 appears as 4294967295.
    // Reading back stores that positive number.
    value = ValueEdit(QString::number(static_cast<uint32_t>(values.integer)));
    SetValueRow(QStringLiteral("Value:"), value);
}

bool CWrLINTDlg::ReadValue(WriteDlgValues& read)
{
    uint32_t v = 0;
    if (!DataExchange::ReadUInt(value, v))
        return false;
    read.integer = v;
    return true;
}
