/*
 * Gives the shared write dialog a 16-bit hexadecimal value field; ReadValue() passes the number on
 * after the edit's Commit() succeeds, and otherwise returns false with read unchanged.
 */
#include "writes/ui/CHxRegDlg.h"

#include "common/ui/ControlId.h"
#include "writes/ui/HexValueEdit.h"

CHxRegDlg::CHxRegDlg(const WriteDlgValues& preset, QWidget* parent)
    : CWriteDlg(IDD, QStringLiteral("Write Register"), preset, false, parent)
{
    value = WithId(new HexValueEdit(16, static_cast<uint32_t>(values.integer)), kValue);
    value->setFixedWidth(value->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 14 + 12);
    SetValueRow(QStringLiteral("Value, (HEX):"), value);
}

bool CHxRegDlg::ReadValue(WriteDlgValues& read)
{
    if (!value->Commit())
        return false;
    read.integer = value->Value();
    return true;
}
