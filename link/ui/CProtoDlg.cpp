/*
 * Edits the protocol mode, the two times and the write option on a private copy of the preset. The
 * constructor shows the copy in the controls, and accept() reads them back and replaces it once
 * both numbers have passed. Cancel leaves the copy equal to the preset.
 */
#include "link/ui/CProtoDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Builds a box with one ASCII and one RTU button, whose group ids are the stored mode numbers:
// asciiMode and the number after it. With asciiMode 2, ASCII is mode 2 and RTU is mode 3.
QGroupBox* ModeGroup(const QString& title, QButtonGroup* group, int asciiId, int rtuId, int asciiMode)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    auto* ascii = WithId(new QRadioButton(QStringLiteral("ASCII")), asciiId);
    auto* rtu = WithId(new QRadioButton(QStringLiteral("RTU")), rtuId);
    layout->addWidget(ascii);
    layout->addWidget(rtu);
    // One exclusive group over both boxes: choosing a mode clears the other three.
    group->addButton(ascii, asciiMode);
    group->addButton(rtu, asciiMode + 1);
    return box;
}

// Puts a caller's edit field in a titled box with its unit; the box becomes the parent of the
// field.
QGroupBox* ValueGroup(const QString& title, QLineEdit* edit, const QString& unit)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QHBoxLayout(box);
    layout->addWidget(edit);
    layout->addWidget(new QLabel(unit));
    layout->addStretch();
    return box;
}
} // namespace

CProtoDlg::CProtoDlg(const ProtoDlgValues& preset, QWidget* parent) : QDialog(parent), values(preset)
{
    setObjectName(ControlName(IDD));
    setWindowTitle(QStringLiteral("Modbus Protocol Selections"));

    modes = new QButtonGroup(this);
    modes->setExclusive(true);
    auto* standard = ModeGroup(QStringLiteral("STANDARD"), modes, kStdAscii, kStdRtu, 0);
    auto* daniel = ModeGroup(QStringLiteral("DANIEL/ENRON/OMNI"), modes, kDanAscii, kDanRtu, 2);
    // button() returns null for a mode outside 0 to 3. No button is checked then, and accept()
    // keeps that mode unless the user picks one.
    if (QAbstractButton* b = modes->button(values.mode))
        b->setChecked(true);

    timeoutEdit = WithId(new QLineEdit(QString::number(values.timeout)), kTimeout);
    delayEdit = WithId(new QLineEdit(QString::number(values.pollDelay)), kPollDelay);
    for (QLineEdit* e : {timeoutEdit, delayEdit})
        e->setMaximumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 10 + 12);

    forceCheck =
        WithId(new QCheckBox(QStringLiteral("Force modbus command 15 and 16 for single-point writes.")), kForce);
    forceCheck->setChecked(values.forceMultiWrite != 0);
    auto* note = new QLabel(QStringLiteral(
        "(To be used in cases where the slave does not support the single-point write functions 05 and 06.)"));
    note->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    WithId(buttons->button(QDialogButtonBox::Ok), 1);
    WithId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CProtoDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CProtoDlg::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(standard, 0, 0);
    grid->addWidget(daniel, 0, 1);
    grid->addWidget(ValueGroup(QStringLiteral("Slave Response Timeout"), timeoutEdit, QStringLiteral("ms")), 1, 0);
    grid->addWidget(ValueGroup(QStringLiteral("Delay Between Polls"), delayEdit, QStringLiteral("ms")), 1, 1);
    grid->addWidget(forceCheck, 2, 0, 1, 2);
    grid->addWidget(note, 3, 0, 1, 2);
    grid->setRowMinimumHeight(4, 6);
    grid->addWidget(buttons, 5, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // A word-wrapped label has no firm width of its own. Tying it to the length of the check box
    // text keeps the note from being squeezed into many short lines.
    note->setMinimumWidth(note->fontMetrics().horizontalAdvance(forceCheck->text()) + 24);
}

// Works on a copy so that a valid timeout followed by a refused delay changes nothing in values.
void CProtoDlg::accept()
{
    ProtoDlgValues read = values;
    // The limits are in milliseconds, 10 to 300000, so the longest timeout is five minutes.
    if (!DataExchange::ReadInt(timeoutEdit, read.timeout, 10, 300000))
        return;
    if (!DataExchange::ReadUInt(delayEdit, read.pollDelay))
        return;
    // checkedId() is -1 when no button is checked; the preset mode is kept in that case.
    read.mode = modes->checkedId() >= 0 ? modes->checkedId() : values.mode;
    read.forceMultiWrite = forceCheck->isChecked() ? 1 : 0;
    values = read;
    QDialog::accept();
}
