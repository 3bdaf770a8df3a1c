#include "forms/ui/CTrendPropDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "forms/PropertyRules.h"
#include "forms/ui/CPenPropDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CTrendPropDlg::CTrendPropDlg(const TrendDlgValues& preset, QWidget* parent)
    : CPropertyDlg(IDD, tr("Trend Chart Properties"), parent), values(preset)
{
    auto* layout = new QVBoxLayout;
    auto* top = new QHBoxLayout;

    auto* chart = new QVBoxLayout;
    auto* dimensions = new QGroupBox(tr("Dimensions"));
    auto* dimLayout = new QHBoxLayout(dimensions);
    height = Edit(kHeight, QString::number(values.height));
    width = Edit(kWidth, QString::number(values.width));
    dimLayout->addLayout(Row(tr("Height"), height));
    dimLayout->addLayout(Row(tr("Width"), width));
    chart->addWidget(dimensions);

    auto* span = new QGroupBox(tr("TimeSpan"));
    auto* spanLayout = new QHBoxLayout(span);
    timeSpan = Edit(kTimeSpan, QString::number(values.timeSpan));
    auto* seconds = WithId(new QRadioButton(tr("Seconds")), kSeconds);
    auto* minutes = WithId(new QRadioButton(tr("Minutes")), kMinutes);
    (values.spanInSeconds != 0 ? seconds : minutes)->setChecked(true);
    connect(seconds, &QRadioButton::toggled, this, [this](bool on) { values.spanInSeconds = on ? 1 : 0; });
    spanLayout->addWidget(timeSpan);
    spanLayout->addWidget(seconds);
    spanLayout->addWidget(minutes);
    chart->addWidget(span);
    maxPoints = Edit(kMaxPoints, QString::number(values.maxPoints));
    chart->addLayout(Row(tr("Max Points:"), maxPoints));
    lineWidth = Edit(kLineWidth, QString::number(values.borderWidth));
    chart->addLayout(Row(tr("Line Width:"), lineWidth));
    top->addLayout(chart);

    auto* options = new QVBoxLayout;
    auto flag = [this, options](int id, const QString& text, int32_t* field) {
        auto* box = Check(id, text, *field != 0);
        connect(box, &QCheckBox::toggled, this, [field](bool on) { *field = on ? 1 : 0; });
        options->addWidget(box);
    };
    flag(kShowScale, tr("Show Scaling"), &values.showScale);
    flag(kShowBorder, tr("Show Border"), &values.showBorder);
    flag(kShowGrid, tr("Show Grid"), &values.showGrid);
    options->addWidget(ColorButton(tr("Background"), kBackColor, &values.backColor));
    options->addWidget(ColorButton(tr("Border"), kBorderColor, &values.borderColor));
    top->addLayout(options);

    auto* pens = new QGroupBox(tr("Data Sources"));
    auto* penLayout = new QVBoxLayout(pens);
    for (int pen = 0; pen < static_cast<int>(values.pens.size()); ++pen) {
        auto* button = WithId(new QPushButton(tr("Pen %1").arg(pen + 1)), kFirstPen + pen);
        connect(button, &QPushButton::clicked, this, [this, pen] { EditPen(pen); });
        penLayout->addWidget(button);
    }
    top->addWidget(pens);
    layout->addLayout(top);
    Finish(layout);
}

void CTrendPropDlg::EditPen(int pen)
{
    const auto index = static_cast<size_t>(pen);
    CPenPropDlg dialog(pen + 1, values.pens[index], this);
    if (dialog.exec() == QDialog::Accepted) {
        values.pens[index] = dialog.Values();
        values.penEdited[index] = true;
    } else if (dialog.Values().rangeEdited) {
        // "Scaling Limits" writes at once, as in the other dialogs.
        const ScalingValues& range = dialog.Values().scaling;
        ScalingValues& kept = values.pens[index].scaling;
        kept.scaledLow = range.scaledLow;
        kept.scaledHigh = range.scaledHigh;
        kept.rawLow = range.rawLow;
        kept.rawHigh = range.rawHigh;
        values.penRangeEdited[index] = true;
    }
}

void CTrendPropDlg::accept()
{
    TrendDlgValues read = values;
    const bool inSeconds = read.spanInSeconds != 0;
    if (!DataExchange::ReadInt(height, read.height, 0, PropertyRules::kMaxSide) ||
        !DataExchange::ReadInt(width, read.width, 0, PropertyRules::kMaxSide) ||
        !DataExchange::ReadInt(timeSpan, read.timeSpan, PropertyRules::TimeSpanMin(inSeconds),
                               PropertyRules::TimeSpanMax(inSeconds)) ||
        !DataExchange::ReadInt(maxPoints, read.maxPoints, PropertyRules::kMinPoints, PropertyRules::kMaxPoints) ||
        !DataExchange::ReadInt(lineWidth, read.borderWidth, 0, PropertyRules::kMaxLineWidth))
        return;
    values = read;
    CPropertyDlg::accept();
}
