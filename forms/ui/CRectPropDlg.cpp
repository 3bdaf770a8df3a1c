#include "forms/ui/CRectPropDlg.h"

#include "common/ui/DataExchange.h"
#include "forms/PropertyRules.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CRectPropDlg::CRectPropDlg(const RectDlgValues& preset, QWidget* parent)
    : CPropertyDlg(IDD, tr("Rectangle Properties"), parent), values(preset)
{
    auto* layout = new QVBoxLayout;
    auto* drawFirst = Check(kDrawFirst, tr("Draw First"), false);
    values.drawFirst = 0;
    connect(drawFirst, &QCheckBox::toggled, this, [this](bool on) { values.drawFirst = on ? 1 : 0; });
    layout->addWidget(drawFirst);
    auto* dimensions = new QGroupBox(tr("Dimensions"));
    auto* dimLayout = new QHBoxLayout(dimensions);
    height = Edit(kHeight, QString::number(values.height));
    width = Edit(kWidth, QString::number(values.width));
    dimLayout->addLayout(Row(tr("Height"), height));
    dimLayout->addLayout(Row(tr("Width"), width));
    layout->addWidget(dimensions);

    auto* fill = new QHBoxLayout;
    auto* transparent = Check(kTransparent, tr("Transparent Background"), values.transparent != 0);
    auto* fillColor = ColorButton(tr("Fill Color"), kFillColor, &values.fillColor);
    fillColor->setEnabled(values.transparent == 0);
    connect(transparent, &QCheckBox::toggled, this, [this, fillColor](bool on) {
        values.transparent = on ? 1 : 0;
        fillColor->setEnabled(!on);
    });
    fill->addWidget(transparent);
    fill->addWidget(fillColor);
    layout->addLayout(fill);
    auto* line = new QHBoxLayout;
    lineWidth = Edit(kLineWidth, QString::number(values.lineWidth));
    line->addLayout(Row(tr("Line Width:"), lineWidth));
    line->addWidget(ColorButton(tr("Line Color"), kLineColor, &values.lineColor));
    layout->addLayout(line);
    Finish(layout);
}

void CRectPropDlg::accept()
{
    RectDlgValues read = values;
    if (!DataExchange::ReadInt(height, read.height, 0, PropertyRules::kMaxSide) ||
        !DataExchange::ReadInt(width, read.width, 0, PropertyRules::kMaxSide) ||
        !DataExchange::ReadInt(lineWidth, read.lineWidth, 0, PropertyRules::kMaxLineWidth))
        return;
    values = read;
    CPropertyDlg::accept();
}
