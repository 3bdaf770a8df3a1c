#include "link/ui/CDisconnectDlg.h"

#include "common/ui/ControlId.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CDisconnectDlg::CDisconnectDlg(const QList<QByteArray>& connectionNames, QWidget* parent,
                               const QStringList& descriptions)
    : QDialog(parent), names(connectionNames)
{
    setObjectName(ControlName(IDD));
    setWindowTitle(QStringLiteral("Select Connection"));

    list = WithId(new QComboBox, kConnections);
    list->setMinimumContentsLength(24);
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Names without a matching description are shown themselves, so a short or empty description
    // list is allowed.
    for (qsizetype i = 0; i < names.size(); ++i)
        list->addItem(i < descriptions.size() ? descriptions[i] : QString::fromLocal8Bit(names[i]));
    // Preselects the last connection; with no names this gives -1, no selection.
    list->setCurrentIndex(static_cast<int>(names.size()) - 1);

    auto* group = new QGroupBox(QStringLiteral("Active Connections"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(list);

    select = WithId(new QPushButton(QStringLiteral("Select")), 1);
    auto* cancel = WithId(new QPushButton(QStringLiteral("Cancel")), 2);
    select->setDefault(true);
    select->setEnabled(!names.isEmpty());
    connect(select, &QPushButton::clicked, this, &CDisconnectDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CDisconnectDlg::reject);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(select);
    buttons->addWidget(cancel);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDisconnectDlg::Preselect(const QByteArray& name)
{
    const qsizetype index = name.isEmpty() ? -1 : names.indexOf(name);
    if (index >= 0)
        list->setCurrentIndex(static_cast<int>(index));
}

// Looks the name up by index and not by the text shown, which may be a description. It is stored
// before the base class closes the dialog.
void CDisconnectDlg::accept()
{
    const int index = list->currentIndex();
    if (index < 0 || index >= names.size())
        return; // nothing chosen: stay open
    chosen = names[index];
    QDialog::accept();
}
