/*
 * Edits a 16-bit register as a row of check boxes, highest bit on the left. The constructor
 * spreads the preset over the boxes and ReadValue puts them together again.
 */
#include "writes/ui/CWrBinDlg.h"

#include "common/ui/ControlId.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

CWrBinDlg::CWrBinDlg(const WriteDlgValues& preset, QWidget* parent)
    : CWriteDlg(IDD, QStringLiteral("Write Register"), preset, false, parent)
{
    auto* group = new QGroupBox(QStringLiteral("Bit Pattern"));
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(2);
    for (int k = 0; k < 16; ++k) {
        const int bit = 15 - k;
        bits[k] = WithId(new QCheckBox, 1008 + k);
        bits[k]->setChecked((values.integer >> bit) & 1);
        bits[k]->setToolTip(QStringLiteral("Bit %1").arg(bit));
        // Nibbles apart, so the pattern reads like its hex digits.
        const int column = k + k / 4;
        grid->addWidget(new QLabel(QString::number(bit)), 0, column, Qt::AlignHCenter);
        grid->addWidget(bits[k], 1, column, Qt::AlignHCenter);
    }
    for (int gap : {4, 9, 14})
        grid->setColumnMinimumWidth(gap, 6);
    SetValueGroup(group);
}

bool CWrBinDlg::ReadValue(WriteDlgValues& read)
{
    // Starts from zero, so preset bits above 15 are dropped. Boxes 0 and 15 checked give 32768 + 1
    // = 32769.
    int64_t v = 0;
    for (int k = 0; k < 16; ++k)
        if (bits[k]->isChecked())
            v |= int64_t{1} << (15 - k);
    read.integer = v;
    return true;
}
