/*
 * Runs the bitmap item's property dialog on its own copy of the values. The check box updates the
 * copy at once; file name and dimensions are taken from their fields in accept(), which commits
 * only when both numbers parse.
 */
#include "forms/ui/CBmpPropDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "forms/PropertyRules.h"
#include "forms/ui/ItemChoosers.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CBmpPropDlg::CBmpPropDlg(const BmpDlgValues& preset, QWidget* parent)
    : CPropertyDlg(IDD, tr("Bitmap Properties"), parent), values(preset)
{
    auto* layout = new QVBoxLayout;
    auto* drawFirst = Check(kDrawFirst, tr("Draw First"), false);
    // The box starts unchecked whatever preset says, and no signal has fired yet, so the field is
    // cleared to match: a preset of 1 becomes 0.
    values.drawFirst = 0;
    connect(drawFirst, &QCheckBox::toggled, this, [this](bool on) { values.drawFirst = on ? 1 : 0; });
    layout->addWidget(drawFirst);
    source = Edit(kSource, QString::fromLocal8Bit(values.fileName));
    auto* browse = WithId(new QPushButton(tr("Browse")), kBrowse);
    // Without a chosen path the optional is empty and the typed name stays.
    connect(browse, &QPushButton::clicked, this, [this] {
        if (const auto path = ItemChoosers::ChooseBitmap(this, source->text().toLocal8Bit()))
            source->setText(QString::fromLocal8Bit(*path));
    });
    auto* sourceRow = Row(tr("Source:"), source);
    sourceRow->addWidget(browse);
    layout->addLayout(sourceRow);
    auto* dimensions = new QGroupBox(tr("Display Dimensions"));
    auto* dimLayout = new QHBoxLayout(dimensions);
    height = Edit(kHeight, QString::number(values.height));
    width = Edit(kWidth, QString::number(values.width));
    dimLayout->addLayout(Row(tr("Height"), height));
    dimLayout->addLayout(Row(tr("Width"), width));
    layout->addWidget(dimensions);
    Finish(layout);
}

void CBmpPropDlg::accept()
{
    BmpDlgValues read = values;
    if (!DataExchange::ReadInt(height, read.height, 0, PropertyRules::kMaxSide) ||
        !DataExchange::ReadInt(width, read.width, 0, PropertyRules::kMaxSide))
        return;
    // The name is taken as typed, after the two numbers that can still keep the dialog open.
    read.fileName = source->text().toLocal8Bit();
    values = read;
    CPropertyDlg::accept();
}
