/*
 * Lets the user pick an item kind from a list and turns the row into a type code. Ask is the usual
 * way in: it runs the dialog modally and returns what Chosen finds, or nothing on Cancel.
 */
#include "forms/ui/CInsertItemDlg.h"

#include "forms/ItemType.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

CInsertItemDlg::CInsertItemDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CInsertItemDlg"));
    setWindowTitle(tr("Custom Display"));
    auto* prompt = new QLabel(tr("Select Item to Insert:"), this);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("itemKinds"));
    // The order of these texts defines the codes, because Chosen computes them from the row alone.
    for (const char* text : ItemType::kInsertionTexts)
        list->addItem(QString::fromLatin1(text));
    // Makes OK give a result without any click in the list.
    list->setCurrentRow(0);
    prompt->setBuddy(list);
    connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(list);
    layout->addWidget(buttons);
    list->setFocus();
}

std::optional<int> CInsertItemDlg::Chosen() const
{
    const int row = list->currentRow();
    // Qt reports row -1 when no row is current.
    if (row < 0)
        return std::nullopt;
    // Row 0 is kFirst and row 2 is kFirst + 2.
    return row + ItemType::kFirst;
}

std::optional<int> CInsertItemDlg::Ask(QWidget* parent)
{
    CInsertItemDlg dlg(parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.Chosen();
}
