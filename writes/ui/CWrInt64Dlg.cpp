#include "writes/ui/CWrInt64Dlg.h"

#include "common/ui/DataExchange.h"

#include <QLineEdit>

CWrInt64Dlg::CWrInt64Dlg(const WriteDlgValues& preset, bool isUnsigned_, QWidget* parent)
    : CWriteDlg(IDD,
                isUnsigned_ ? QStringLiteral("Write 64-bit Unsigned Integer") : QStringLiteral("Write 64-bit Integer"),
                preset, false, parent),
      isUnsigned(isUnsigned_)
{
    value = ValueEdit(isUnsigned ? QString::number(static_cast<uint64_t>(values.integer))
                                 : QString::number(static_cast<qlonglong>(values.integer)));
    // Room for the longest value, "-9223372036854775808", without scrolling.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-9223372036854775808")) + 16);
    SetValueRow(QStringLiteral("Value:"), value);
}

bool CWrInt64Dlg::Parse(const QString& text, bool isUnsigned, int64_t& bits)
{
    const QString t = text.trimmed();
    bool ok = false;
    if (isUnsigned) {
        // toULongLong would take "-1" as 2^64 - 1.
        if (t.startsWith(u'-') || t.startsWith(u'+'))
            return false;
        const qulonglong v = t.toULongLong(&ok, 10);
        if (ok)
            bits = static_cast<int64_t>(v);
        return ok;
    }
    const qlonglong v = t.toLongLong(&ok, 10);
    if (ok)
        bits = v;
    return ok;
}

bool CWrInt64Dlg::ReadValue(WriteDlgValues& read)
{
    int64_t bits = 0;
    if (!Parse(value->text(), isUnsigned, bits)) {
        DataExchange::Refuse(value, isUnsigned ? QStringLiteral("Enter an integer between 0 and 18446744073709551615.")
                                               : QStringLiteral("Enter an integer between -9223372036854775808 and "
                                                                "9223372036854775807."));
        return false;
    }
    read.integer = bits;
    return true;
}
