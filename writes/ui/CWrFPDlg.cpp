#include "writes/ui/CWrFPDlg.h"

#include "common/ui/DataExchange.h"

#include <QLineEdit>

CWrFPDlg::CWrFPDlg(const WriteDlgValues& preset, QWidget* parent)
    : CWriteDlg(IDD, QStringLiteral("Write Floating Pt."), preset, false, parent)
{
    // Accepting the text unchanged reads back the six shown digits: 1234.5678 comes back as
    // 1234.57.
    value = ValueEdit(QString::number(static_cast<double>(values.number), 'g', 6));
    SetValueRow(QStringLiteral("Value:"), value);
}

bool CWrFPDlg::ReadValue(WriteDlgValues& read)
{
    return DataExchange::ReadFloat(value, read.number);
}
