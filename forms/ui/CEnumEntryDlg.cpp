/*
 * Edits one value and text pair; accept replaces the stored entry only after the number has been
 * read.
 */
#include "forms/ui/CEnumEntryDlg.h"

#include "common/ui/DataExchange.h"
#include "forms/PropertyRules.h"

#include <QPushButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

CEnumEntryDlg::CEnumEntryDlg(const CTextEnumeration& preset, QWidget* parent)
    : CPropertyDlg(IDD, tr("Enumerated Text Display"), parent), entry(preset)
{
    auto* layout = new QVBoxLayout;
    // A fresh entry (0 with no text) shows an empty field instead of 0; an entry of 0 with the
    // text "Off" does show 0.
    value = Edit(kValue, entry.text.isEmpty() && entry.value == 0 ? QString() : QString::number(entry.value));
    text = Edit(kText, QString::fromLocal8Bit(entry.text), PropertyRules::kMaxStateText);
    layout->addLayout(Row(tr("Enumerated Register Value"), value));
    layout->addLayout(Row(tr("Display String"), text));
    Finish(layout, true);
}

void CEnumEntryDlg::accept()
{
    // Read into a new object, so a refused number leaves entry untouched.
    CTextEnumeration read;
    if (!DataExchange::ReadUInt(value, read.value))
        return;
    read.text = text->text().toLocal8Bit();
    entry = read;
    CPropertyDlg::accept();
}
