/*
 * Edits a register value as unsigned decimal text.
 */
#include "writes/ui/CWrRegDlg.h"

#include "common/ui/DataExchange.h"

#include <QLineEdit>

CWrRegDlg::CWrRegDlg(const WriteDlgValues& preset, QWidget* parent)
    : CWriteDlg(IDD, QStringLiteral("Write Register"), preset, false, parent)
{
    value = ValueEdit(QString::number(static_cast<uint32_t>(values.integer)));
    SetValueRow(QStringLiteral("Value:"), value);
}

bool CWrRegDlg::ReadValue(WriteDlgValues& read)
{
    uint32_t v = 0;
    if (!DataExchange::ReadUInt(value, v))
        return false;
    // Stored at full width: 65537 stays 65537 here, and its low 16 bits are 1.
    read.integer = v;
    return true;
}
