/*
 * Edits the node, address and two 16-bit masks of a mask write. The constructor spreads each mask
 * over 16 check boxes with MaskGroup(), and accept() gathers them again with Mask(). Both count
 * boxes from the left, so box k stands for bit 15 - k in each direction. Values() changes when
 * accept() succeeds; until then it returns the preset.
 */
#include "writes/ui/CFun22Dlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A row of 16 boxes, bit 15 on the left, nibbles set apart.
QGroupBox* MaskGroup(const QString& title, const std::array<int, 16>& ids, uint16_t mask,
                     std::array<QCheckBox*, 16>& boxes)
{
    auto* group = new QGroupBox(title);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(2);
    for (int k = 0; k < 16; ++k) {
        // The index runs left to right, against the bit number: box 0 is bit 15 and box 10 is bit
        // 5.
        const int bit = 15 - k;
        boxes[static_cast<size_t>(k)] = WithId(new QCheckBox, ids[static_cast<size_t>(k)]);
        boxes[static_cast<size_t>(k)]->setChecked((mask >> bit) & 1);
        // One column is skipped after every four boxes: k = 3 goes to column 3, k = 4 to column 5
        // and k = 15 to column 18. That leaves columns 4, 9 and 14 empty for the gaps set below.
        const int column = k + k / 4;
        grid->addWidget(new QLabel(QString::number(bit)), 0, column, Qt::AlignHCenter);
        grid->addWidget(boxes[static_cast<size_t>(k)], 1, column, Qt::AlignHCenter);
    }
    for (int gap : {4, 9, 14})
        grid->setColumnMinimumWidth(gap, 6);
    return group;
}

uint16_t Mask(const std::array<QCheckBox*, 16>& boxes)
{
    uint16_t mask = 0;
    // Undoes the order used by MaskGroup(): box 0 adds 0x8000 and box 15 adds 0x0001. Changing one
    // of the two loops alone would mirror the masks.
    for (int k = 0; k < 16; ++k)
        if (boxes[static_cast<size_t>(k)]->isChecked())
            mask = static_cast<uint16_t>(mask | (1u << (15 - k)));
    return mask;
}
} // namespace

CFun22Dlg::CFun22Dlg(const Fun22Values& preset, QWidget* parent) : QDialog(parent), values(preset)
{
    setObjectName(ControlName(IDD));
    setWindowTitle(QStringLiteral("Mask Write Register"));
    node = WithId(new QLineEdit(QString::number(values.node)), kNode);
    address = WithId(new QLineEdit(QString::number(values.address)), kAddress);
    for (QLineEdit* e : {node, address})
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 7 + 12);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Node:")), 0, 0);
    top->addWidget(node, 0, 1, Qt::AlignLeft);
    top->addWidget(new QLabel(QStringLiteral("Address:")), 1, 0);
    top->addWidget(address, 1, 1, Qt::AlignLeft);
    top->setColumnStretch(1, 1);

    auto* buttons = new QDialogButtonBox;
    auto* update = WithId(buttons->addButton(QStringLiteral("&Update"), QDialogButtonBox::AcceptRole), 1);
    update->setDefault(true);
    WithId(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFun22Dlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFun22Dlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(MaskGroup(QStringLiteral("AND Mask"), kAndIds, values.andMask, andBoxes));
    layout->addWidget(MaskGroup(QStringLiteral("OR Mask"), kOrIds, values.orMask, orBoxes));
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CFun22Dlg::accept()
{
    // Work on a copy: if either number cannot be read, the dialog stays open and values is left as
    // it was, with no half-taken input.
    Fun22Values read = values;
    if (!DataExchange::ReadUInt(node, read.node) || !DataExchange::ReadUInt(address, read.address))
        return;
    read.andMask = Mask(andBoxes);
    read.orMask = Mask(orBoxes);
    values = read;
    QDialog::accept();
}
