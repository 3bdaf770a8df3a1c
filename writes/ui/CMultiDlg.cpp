/*
 * Asks for the slave, address and number of points of a block write and publishes them only when
 * all checks pass. The constructor shows the preset; accept reads the edits into a separate
 * record, applies the fixed ranges, then the optional limit that depends on the address. A failed
 * check leaves the dialog open and the stored values as they were.
 */
#include "writes/ui/CMultiDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CMultiDlg::CMultiDlg(const QString& caption, const MultiDlgValues& preset, QWidget* parent)
    : QDialog(parent), values(preset)
{
    setObjectName(ControlName(IDD));
    setWindowTitle(caption);
    slave = WithId(new QLineEdit(QString::number(values.slave)), kSlave);
    address = WithId(new QLineEdit(QString::number(values.address)), kAddress);
    count = WithId(new QLineEdit(QString::number(values.count)), kCount);
    auto* grid = new QGridLayout;
    const QString labels[] = {QStringLiteral("Slave Device:"), QStringLiteral("Address:"),
                              QStringLiteral("Number of Points:")};
    QLineEdit* edits[] = {slave, address, count};
    for (int i = 0; i < 3; ++i) {
        // Room for seven digits plus 12 pixels for the frame and margins.
        edits[i]->setFixedWidth(edits[i]->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 7 + 12);
        grid->addWidget(new QLabel(labels[i]), i, 0);
        grid->addWidget(edits[i], i, 1, Qt::AlignLeft);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    WithId(buttons->button(QDialogButtonBox::Ok), 1);
    WithId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMultiDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CMultiDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CMultiDlg::accept()
{
    MultiDlgValues read;
    // The chain stops at the first field that fails, so later ones are not read.
    if (!DataExchange::ReadInt(slave, read.slave, 0, 255) || !DataExchange::ReadInt(address, read.address) ||
        !DataExchange::ReadInt(count, read.count, 1, 128))
        return;
    // Said here, before the editor is filled, rather than by the link after it.
    if (countLimit.most) {
        // The limit needs the address just read, so it comes after the fixed range: if it yields
        // 100, a count of 120 passes 1..128 but is refused here.
        const int most = countLimit.most(read.address);
        if (read.count > most) {
            DataExchange::Refuse(count, QStringLiteral("Enter an integer between 1 and %1.").arg(most),
                                 countLimit.reason.arg(most));
            return;
        }
    }
    // Stored before the dialog closes, so the values are current once it reports acceptance.
    values = read;
    QDialog::accept();
}
