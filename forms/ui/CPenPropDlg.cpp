/*
 * Edits one pen of a trend: its register point, scaling, chart limits, line width and colour. Most
 * choices go into values as they are made, through the shared groups' pointers and the handlers
 * here. The limits, the width and the point's numbers are read from their fields in accept.
 */
#include "forms/ui/CPenPropDlg.h"

#include "common/ui/DataExchange.h"
#include "forms/PropertyRules.h"
#include "forms/PropertyStore.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CPenPropDlg::CPenPropDlg(int penNumber, const PenDlgValues& preset, QWidget* parent)
    : CPropertyDlg(IDD, tr("Trend Data Source (Pen #%1)").arg(penNumber), parent), values(preset)
{
    using namespace PropertyStore;
    auto* layout = new QVBoxLayout;
    auto* enabled = Check(kEnabled, tr("Enabled"), values.enabled != 0);
    connect(enabled, &QCheckBox::toggled, this, [this](bool on) { values.enabled = on ? 1 : 0; });
    layout->addWidget(enabled);
    auto* top = new QHBoxLayout;
    top->addWidget(
        PointGroup(&values.point, {tr("INPUT REGISTER"), kInputRegister, tr("HOLDING REGISTER"), kHoldingRegister}));
    auto* right = new QVBoxLayout;
    // Only a "Range" dialog closed with OK sets rangeEdited; a change of format does not.
    right->addWidget(FormatGroup(&values.scaling, false, {}, [this] { values.rangeEdited = true; }));
    chartHigh = Edit(kChartHigh, FloatText(values.chartHigh));
    chartLow = Edit(kChartLow, FloatText(values.chartLow));
    lineWidth = Edit(kLineWidth, QString::number(values.penWidth));
    right->addLayout(Row(tr("Chart High Limit:"), chartHigh));
    right->addLayout(Row(tr("Chart Low Limit:"), chartLow));
    right->addLayout(Row(tr("Line Width:"), lineWidth));
    right->addWidget(ColorButton(tr("Pen Color"), kPenColor, &values.penColor));
    right->addStretch();
    top->addLayout(right);
    layout->addLayout(top);
    // A pen is a sub-dialog, so it gets plain OK and Cancel.
    Finish(layout, true);
}

void CPenPropDlg::accept()
{
    // Fields are read into a copy, so when a later one is refused, the earlier ones have not
    // reached values. The first refusal ends the chain.
    PenDlgValues read = values;
    if (!ReadPoint(read.point) || !ReadFloat(chartHigh, read.chartHigh) || !ReadFloat(chartLow, read.chartLow) ||
        !DataExchange::ReadInt(lineWidth, read.penWidth, 0, PropertyRules::kMaxLineWidth))
        return;
    values = read;
    CPropertyDlg::accept();
}
