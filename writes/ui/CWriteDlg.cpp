/*
 * Common frame of the single-point write dialogs. The constructor lays out node, address and
 * buttons and leaves grid row 2 free, which the subclass constructor fills through SetValueRow or
 * SetValueGroup. Update leads to accept, which checks node, address and value in that order and
 * replaces the stored values when all three pass.
 */
#include "writes/ui/CWriteDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The digits argument sets the visible width, not a limit on input; the ranges are checked in
// accept.
QLineEdit* NumberEdit(int id, const QString& text, int digits)
{
    auto* edit = WithId(new QLineEdit(text), id);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * digits + 12);
    return edit;
}
} // namespace

CWriteDlg::CWriteDlg(int idd, const QString& caption, const WriteDlgValues& preset, bool checked, QWidget* parent)
    : QDialog(parent), values(preset), addressChecked(checked)
{
    setObjectName(ControlName(idd));
    setWindowTitle(caption);
    node = NumberEdit(kNode, QString::number(values.node), 5);
    address = NumberEdit(kAddress, QString::number(values.address), 7);

    grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Node:")), 0, 0);
    grid->addWidget(node, 0, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Address:")), 1, 0);
    grid->addWidget(address, 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QDialogButtonBox;
    auto* update = WithId(buttons->addButton(QStringLiteral("&Update"), QDialogButtonBox::AcceptRole), kUpdate);
    update->setDefault(true);
    WithId(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), kCancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CWriteDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CWriteDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    // Ties the dialog to its layout's size hint, so it also fits the value control added later by
    // the subclass.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CWriteDlg::SetValueRow(const QString& label, QWidget* control)
{
    grid->addWidget(new QLabel(label), 2, 0);
    grid->addWidget(control, 2, 1, Qt::AlignLeft);
}

void CWriteDlg::SetValueGroup(QWidget* group)
{
    // Spans both columns, as a group box carries its own title and needs no label cell.
    grid->addWidget(group, 2, 0, 1, 2);
}

QLineEdit* CWriteDlg::ValueEdit(const QString& text)
{
    return NumberEdit(kValue, text, 14);
}

void CWriteDlg::accept()
{
    // Works on a copy, so a refusal halfway leaves values as they were. Fields that ReadValue does
    // not set keep their preset.
    WriteDlgValues read = values;
    int32_t n = 0;
    if (!DataExchange::ReadInt(node, n, 0, 255))
        return;
    read.node = static_cast<uint32_t>(n);
    if (addressChecked) {
        int32_t a = 0;
        if (!DataExchange::ReadInt(address, a, 1, 65536))
            return;
        read.address = static_cast<uint32_t>(a);
    } else if (!DataExchange::ReadUInt(address, read.address)) {
        // Without the range check an address such as 70000 is accepted and kept whole in the
        // result.
        return;
    }
    // The virtual call comes last, so a bad node or address is reported before the value is looked
    // at.
    if (!ReadValue(read))
        return;
    values = read;
    QDialog::accept();
}
