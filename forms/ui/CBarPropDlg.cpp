/*
 * Builds the bar graph's property dialog over a private copy of the caller's values and collects
 * the edits in it. Radio buttons and check boxes write to that copy as they are toggled, and the
 * color and source controls are handed pointers into it. The limits and the line width stay as
 * text until accept() parses them. accept() commits them together or, if one fails, leaves the
 * dialog open.
 */
#include "forms/ui/CBarPropDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "forms/PropertyRules.h"
#include "forms/PropertyStore.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CBarPropDlg::CBarPropDlg(const BarDlgValues& preset, QWidget* parent)
    : CPropertyDlg(IDD, tr("Bar Graph Properties"), parent), values(preset)
{
    using namespace PropertyStore;
    auto* layout = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    top->addLayout(RegisterSource(&values.point, &values.scaling));

    auto* bar = new QVBoxLayout;
    auto* orientation = new QGroupBox(tr("Orientation"));
    auto* orientationLayout = new QVBoxLayout(orientation);
    auto* horizontal = WithId(new QRadioButton(tr("Horizontal")), kHorizontal);
    auto* vertical = WithId(new QRadioButton(tr("Vertical")), kVertical);
    (values.vertical != 0 ? vertical : horizontal)->setChecked(true);
    orientationLayout->addWidget(horizontal);
    orientationLayout->addWidget(vertical);
    // One connection is enough: both buttons share a parent and so exclude each other, and picking
    // Horizontal sends toggled(false) here. The initial check was set before connecting, so it
    // stores nothing.
    connect(vertical, &QRadioButton::toggled, this, [this](bool on) { values.vertical = on ? 1 : 0; });
    bar->addWidget(orientation);
    // Shown with two decimals, so 7.5 appears as 7.50.
    highLimit = Edit(kHighLimit, QString::asprintf("%3.2f", static_cast<double>(values.highLimit)));
    lowLimit = Edit(kLowLimit, QString::asprintf("%3.2f", static_cast<double>(values.lowLimit)));
    bar->addLayout(Row(tr("High Limit:"), highLimit));
    bar->addLayout(Row(tr("Low Limit:"), lowLimit));
    auto* showScale = Check(kShowScale, tr("Show Scaling"), values.showScale != 0);
    connect(showScale, &QCheckBox::toggled, this, [this](bool on) { values.showScale = on ? 1 : 0; });
    bar->addWidget(showScale);
    auto* showBorder = Check(kShowBorder, tr("Show Border"), values.showBorder != 0);
    bar->addWidget(showBorder);
    lineWidth = Edit(kLineWidth, QString::number(values.borderWidth));
    bar->addLayout(Row(tr("Line Width:"), lineWidth));

    auto* colors = new QGroupBox(tr("Colors"));
    auto* colorLayout = new QHBoxLayout(colors);
    colorLayout->addWidget(ColorButton(tr("Fill"), kFillColor, &values.fillColor));
    colorLayout->addWidget(ColorButton(tr("Background"), kBackColor, &values.backColor));
    auto* border = ColorButton(tr("Border"), kBorderColor, &values.borderColor);
    colorLayout->addWidget(border);
    bar->addWidget(colors);
    // Uses lineWidth and border, so both have to be created before this runs.
    auto showBorderControls = [this, border](bool on) {
        values.showBorder = on ? 1 : 0;
        lineWidth->setEnabled(on);
        border->setEnabled(on);
    };
    connect(showBorder, &QCheckBox::toggled, this, showBorderControls);
    // connect() does not report the state already set, so it is applied once by hand: a showBorder
    // of 0 opens with both border controls disabled.
    showBorderControls(values.showBorder != 0);
    top->addLayout(bar);
    layout->addLayout(top);
    Finish(layout);
}

void CBarPropDlg::accept()
{
    // Parsing goes into a copy: if the low limit fails after the high limit was read, values has
    // taken neither.
    BarDlgValues read = values;
    if (!ReadPoint(read.point) || !ReadFloat(highLimit, read.highLimit) || !ReadFloat(lowLimit, read.lowLimit) ||
        !DataExchange::ReadInt(lineWidth, read.borderWidth, 0, PropertyRules::kMaxLineWidth))
        return;
    values = read;
    CPropertyDlg::accept();
}
