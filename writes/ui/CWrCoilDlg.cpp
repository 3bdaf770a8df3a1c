/*
 * Edits a coil as an Off/On choice, passing true to the base class so that the address is
 * range-checked. Any nonzero preset selects On, while ReadValue returns exactly 0 or 1.
 */
#include "writes/ui/CWrCoilDlg.h"

#include "common/ui/ControlId.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>

CWrCoilDlg::CWrCoilDlg(const WriteDlgValues& preset, QWidget* parent)
    : CWriteDlg(IDD, QStringLiteral("Write Coil"), preset, true, parent)
{
    auto* group = new QGroupBox(QStringLiteral("Value"));
    off = WithId(new QRadioButton(QStringLiteral("Off")), 1015);
    on = WithId(new QRadioButton(QStringLiteral("On")), 1016);
    auto* buttons = new QButtonGroup(group);
    buttons->addButton(off);
    buttons->addButton(on);
    (values.integer != 0 ? on : off)->setChecked(true);
    auto* row = new QHBoxLayout(group);
    row->addWidget(off);
    row->addWidget(on);
    row->addStretch(1);
    SetValueGroup(group);
}

// Cannot refuse, since one of the two buttons is checked from the constructor on.
bool CWrCoilDlg::ReadValue(WriteDlgValues& read)
{
    read.integer = on->isChecked() ? 1 : 0;
    return true;
}
