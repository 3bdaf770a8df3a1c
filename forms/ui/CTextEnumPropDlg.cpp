#include "forms/ui/CTextEnumPropDlg.h"

#include "common/ui/ControlId.h"
#include "forms/EnumerationList.h"
#include "forms/PropertyStore.h"
#include "forms/ui/CEnumEntryDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {
CTextEnumPropDlg::EntryEditor entryEditor;

std::optional<CTextEnumeration> EditEntry(QWidget* parent, const CTextEnumeration& entry)
{
    if (entryEditor)
        return entryEditor(parent, entry);
    CEnumEntryDlg dialog(entry, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Entry();
}
} // namespace

CTextEnumPropDlg::EntryEditor CTextEnumPropDlg::SetEntryEditor(EntryEditor editor)
{
    return std::exchange(entryEditor, std::move(editor));
}

CTextEnumPropDlg::CTextEnumPropDlg(const TextEnumDlgValues& preset, QWidget* parent)
    : CPropertyDlg(IDD, tr("Register Text Enumeration Properties"), parent), values(preset)
{
    using namespace PropertyStore;
    auto* layout = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    top->addWidget(PointGroup(&values.point, RegisterKinds()));
    auto* display = new QGroupBox(tr("Display List"));
    auto* displayLayout = new QVBoxLayout(display);
    list = WithId(new QListWidget, kList);
    list->setFont(QFont(QStringLiteral("monospace")));
    displayLayout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    auto* add = WithId(new QPushButton(tr("Add")), kAdd);
    deleteEntry = WithId(new QPushButton(tr("Delete")), kDeleteEntry);
    buttons->addWidget(add);
    buttons->addWidget(deleteEntry);
    displayLayout->addLayout(buttons);
    top->addWidget(display, 1);
    layout->addLayout(top);
    layout->addWidget(StyleGroup(&values.style));

    connect(add, &QPushButton::clicked, this, &CTextEnumPropDlg::Add);
    connect(deleteEntry, &QPushButton::clicked, this, &CTextEnumPropDlg::DeleteLine);
    connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { EditLine(list->row(item)); });
    connect(list, &QListWidget::itemSelectionChanged, this,
            [this] { deleteEntry->setEnabled(!list->selectedItems().isEmpty()); });
    ShowLines(-1);
    Finish(layout);
}

void CTextEnumPropDlg::ShowLines(int select)
{
    list->clear();
    for (const QByteArray& line : values.lines)
        list->addItem(QString::fromLocal8Bit(line));
    if (select >= 0)
        list->setCurrentRow(select);
    deleteEntry->setEnabled(!list->selectedItems().isEmpty());
}

void CTextEnumPropDlg::Add()
{
    if (const auto entry = EditEntry(this, CTextEnumeration{})) {
        EnumerationList::Insert(values.lines, *entry);
        ShowLines(static_cast<int>(values.lines.indexOf(EnumerationList::Line(*entry))));
    }
}

void CTextEnumPropDlg::EditLine(int row)
{
    if (row < 0 || row >= values.lines.size())
        return;
    const CTextEnumeration old = EnumerationList::EntryOf(values.lines[row]);
    if (const auto entry = EditEntry(this, old)) {
        values.lines.removeAt(row);
        EnumerationList::Insert(values.lines, *entry);
        ShowLines(static_cast<int>(values.lines.indexOf(EnumerationList::Line(*entry))));
    }
}

void CTextEnumPropDlg::DeleteLine()
{
    const int row = list->currentRow();
    if (row < 0 || row >= values.lines.size())
        return;
    values.lines.removeAt(row);
    ShowLines(-1);
}

void CTextEnumPropDlg::accept()
{
    TextEnumDlgValues read = values;
    if (!ReadPoint(read.point))
        return;
    values = read;
    CPropertyDlg::accept();
}
