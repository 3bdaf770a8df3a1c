/*
 * Edits a register value as signed decimal text.
 */
#include "writes/ui/CWrInteger.h"

#include "common/ui/DataExchange.h"

#include <QLineEdit>

CWrInteger::CWrInteger(const WriteDlgValues& preset, QWidget* parent)
    : CWriteDlg(IDD, QStringLiteral("Write Register"), preset, false, parent)
{
    // The cast keeps the low 32 bits and reads them as signed: 65535 stays 65535, while 4294967295
    // shows as -1.
    value = ValueEdit(QString::number(static_cast<int32_t>(values.integer)));
    SetValueRow(QStringLiteral("Value:"), value);
}

bool CWrInteger::ReadValue(WriteDlgValues& read)
{
    int32_t v = 0;
    if (!DataExchange::ReadInt(value, v))
        return false;
    read.integer = v;
    return true;
}
