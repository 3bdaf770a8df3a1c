/*
 * Edits a dial's face, sweep and needle in a dialog that works on its own copy of the values.
 * Check boxes write to the copy as they are toggled, and the source and color controls get
 * pointers into it; typed numbers and the face file wait for accept(). There they are read in a
 * fixed order into a second copy, which replaces the first only when the required fields have
 * passed.
 */
#include "forms/ui/CDialPropDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "forms/PropertyRules.h"
#include "forms/PropertyStore.h"
#include "forms/ui/ItemChoosers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDialPropDlg::CDialPropDlg(const DialDlgValues& preset, QWidget* parent)
    : CPropertyDlg(IDD, tr("Dial Properties"), parent), values(preset)
{
    using namespace PropertyStore;
    auto* layout = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    // These point at the member copy, not at preset, so the caller's struct stays untouched.
    top->addLayout(RegisterSource(&values.point, &values.scaling));

    auto* dial = new QVBoxLayout;
    auto* face = new QGroupBox(tr("Face"));
    auto* faceLayout = new QHBoxLayout(face);
    sourceFile = Edit(kSourceFile, QString::fromLocal8Bit(values.faceFile));
    auto* browse = WithId(new QPushButton(tr("Browse")), kBrowse);
    faceLayout->addLayout(Row(tr("Source File:"), sourceFile));
    faceLayout->addWidget(browse);
    // The chooser gets the name now in the field, typed or preset; an empty result leaves it
    // alone.
    connect(browse, &QPushButton::clicked, this, [this] {
        if (const auto path = ItemChoosers::ChooseBitmap(this, sourceFile->text().toLocal8Bit()))
            sourceFile->setText(QString::fromLocal8Bit(*path));
    });
    dial->addWidget(face);

    auto* sweep = new QGroupBox(tr("Sweep"));
    auto* sweepGrid = new QGridLayout(sweep);
    // Two points define the sweep: an angle and a value for zero, and the same for full scale.
    zeroAngle = Edit(kZeroAngle, FloatText(values.zeroAngle));
    fullAngle = Edit(kFullAngle, FloatText(values.fullAngle));
    zeroValue = Edit(kZeroValue, FloatText(values.zeroValue));
    fullValue = Edit(kFullValue, FloatText(values.fullValue));
    sweepGrid->addWidget(new QLabel(tr("Degrees")), 0, 1);
    sweepGrid->addWidget(new QLabel(tr("Value")), 0, 2);
    sweepGrid->addWidget(new QLabel(tr("Zero")), 1, 0);
    sweepGrid->addWidget(zeroAngle, 1, 1);
    sweepGrid->addWidget(zeroValue, 1, 2);
    sweepGrid->addWidget(new QLabel(tr("Full Scale")), 2, 0);
    sweepGrid->addWidget(fullAngle, 2, 1);
    sweepGrid->addWidget(fullValue, 2, 2);
    auto* clockwise = Check(kClockwise, tr("ClockWise"), values.clockwise != 0);
    connect(clockwise, &QCheckBox::toggled, this, [this](bool on) { values.clockwise = on ? 1 : 0; });
    sweepGrid->addWidget(clockwise, 3, 0, 1, 3);
    dial->addWidget(sweep);

    auto* needle = new QGroupBox(tr("Needle"));
    auto* needleGrid = new QGridLayout(needle);
    auto* center = Check(kCenter, tr("Center"), values.center != 0);
    needleX = Edit(kNeedleX, QString::number(values.needleX));
    needleY = Edit(kNeedleY, QString::number(values.needleY));
    needleWidth = Edit(kNeedleWidth, QString::number(values.needleWidth));
    needleLength = Edit(kNeedleLength, QString::number(values.needleLength));
    needleGrid->addWidget(center, 0, 0);
    needleGrid->addLayout(Row(tr("X:"), needleX), 0, 1);
    needleGrid->addLayout(Row(tr("Y:"), needleY), 0, 2);
    needleGrid->addLayout(Row(tr("Width:"), needleWidth), 1, 1);
    needleGrid->addLayout(Row(tr("Length:"), needleLength), 1, 2);
    needleGrid->addWidget(ColorButton(tr("Color"), kNeedleColor, &values.needleColor), 1, 0);
    // A centered needle needs no typed position, so X and Y are disabled while the box is on.
    // Their text stays and counts again once it is cleared.
    auto centered = [this](bool on) {
        values.center = on ? 1 : 0;
        needleX->setEnabled(!on);
        needleY->setEnabled(!on);
    };
    connect(center, &QCheckBox::toggled, this, centered);
    // Sets the enabled state for the preset, since connect() does not replay the initial check.
    centered(values.center != 0);
    dial->addWidget(needle);
    top->addLayout(dial);
    layout->addLayout(top);
    Finish(layout);
}

void CDialPropDlg::accept()
{
    using PropertyRules::kMaxAngle;
    using PropertyRules::kMinAngle;
    // center and clockwise come along as the check boxes left them; the test of read.center
    // further down depends on that.
    DialDlgValues read = values;
    if (!ReadPoint(read.point) || !ReadFloat(zeroAngle, read.zeroAngle, kMinAngle, kMaxAngle) ||
        !ReadFloat(zeroValue, read.zeroValue) || !ReadFloat(fullAngle, read.fullAngle, kMinAngle, kMaxAngle) ||
        !ReadFloat(fullValue, read.fullValue))
        return;
    // With the box on, X and Y are skipped: leftover text such as "abc" cannot block the dialog,
    // and a needleX of 40 stays 40. With it off, the bounds also admit negative positions, down to
    // -kMaxSide.
    if (read.center == 0 &&
        (!DataExchange::ReadInt(needleX, read.needleX, -PropertyRules::kMaxSide, PropertyRules::kMaxSide) ||
         !DataExchange::ReadInt(needleY, read.needleY, -PropertyRules::kMaxSide, PropertyRules::kMaxSide)))
        return;
    if (!DataExchange::ReadInt(needleWidth, read.needleWidth, 0, PropertyRules::kMaxLineWidth) ||
        !DataExchange::ReadInt(needleLength, read.needleLength, 0, PropertyRules::kMaxSide))
        return;
    read.faceFile = sourceFile->text().toLocal8Bit();
    values = read;
    CPropertyDlg::accept();
}
