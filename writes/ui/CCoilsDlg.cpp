/*
 * Edits a block of coils as On/Off pairs; clicks write straight into values, so there is no text
 * to check and the base class's CommitFocusedRow() is enough.
 */
#include "writes/ui/CCoilsDlg.h"

#include "common/ui/ControlId.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

CCoilsDlg::CCoilsDlg(const QString& caption, uint32_t first, std::vector<uint32_t> preset, QWidget* parent)
    : CBlockEditor(IDD, caption, kAddressLabel, kLengthLabel, first, static_cast<int>(preset.size()),
                   static_cast<int>(preset.size()), parent),
      values(std::move(preset))
{
    for (int r = 0; r < kRows; ++r) {
        const size_t i = static_cast<size_t>(r);
        on[i] = WithId(new QRadioButton(QStringLiteral("On")), kFirstRowControl + r);
        off[i] = WithId(new QRadioButton(QStringLiteral("Off")), kFirstOff + r);
        // Radio buttons under one parent exclude each other, so each row needs its own group to
        // keep its choice apart from the others.
        auto* pair = new QButtonGroup(this);
        pair->addButton(on[i]);
        pair->addButton(off[i]);
        RowGrid()->addWidget(on[i], r, 1);
        RowGrid()->addWidget(off[i], r, 2);
        // Offset() is read at click time: row 3 at offset 8 sets entry 11. clicked is not emitted
        // by setChecked(), so redrawing changes no value.
        connect(on[i], &QRadioButton::clicked, this, [this, r] { values[static_cast<size_t>(Offset() + r)] = 1; });
        connect(off[i], &QRadioButton::clicked, this, [this, r] { values[static_cast<size_t>(Offset() + r)] = 0; });
    }
    Finish();
}

void CCoilsDlg::ShowRow(int row, int entry)
{
    const bool isOn = values[static_cast<size_t>(entry)] == 1;
    (isOn ? on : off)[static_cast<size_t>(row)]->setChecked(true);
}

void CCoilsDlg::HideRow(int row, bool hidden)
{
    on[static_cast<size_t>(row)]->setHidden(hidden);
    off[static_cast<size_t>(row)]->setHidden(hidden);
}
