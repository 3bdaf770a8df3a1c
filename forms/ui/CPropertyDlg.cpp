/*
 * Supplies the building blocks of the item property dialogs. A subclass constructor calls the
 * group functions with pointers into its own values, puts the returned widgets into a layout and
 * ends with Finish. From then on the handlers write check box, combo, radio, font and colour
 * changes straight through those pointers, so the values must live as long as the controls. Slave
 * and point address are the exception: they stay text until the subclass's accept calls ReadPoint.
 */
#include "forms/ui/CPropertyDlg.h"

#include "common/ui/ControlId.h"
#include "forms/PropertyStore.h"
#include "common/ui/DataExchange.h"
#include "forms/PropertyRules.h"
#include "forms/ui/CScalingDlg.h"
#include "forms/ui/ItemChoosers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CPropertyDlg::CPropertyDlg(int idd, const QString& caption, QWidget* parent) : QDialog(parent)
{
    setObjectName(ControlName(idd));
    setWindowTitle(caption);
}

// The widgets are created without a parent; setLayout makes the dialog own them. Whatever its
// caption, the second button ends in reject.
void CPropertyDlg::Finish(QBoxLayout* content, bool plainButtons)
{
    auto* buttons = new QHBoxLayout;
    auto* update = WithId(new QPushButton(plainButtons ? tr("OK") : tr("&Update")), kUpdate);
    auto* erase = WithId(new QPushButton(plainButtons ? tr("Cancel") : tr("&Delete")), kDelete);
    update->setDefault(true);
    connect(update, &QPushButton::clicked, this, &QDialog::accept);
    connect(erase, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(update);
    buttons->addWidget(erase);
    content->addLayout(buttons);
    setLayout(content);
}

QBoxLayout* CPropertyDlg::Row(const QString& label, QWidget* field)
{
    auto* row = new QHBoxLayout;
    auto* text = new QLabel(label);
    text->setBuddy(field);
    row->addWidget(text);
    row->addWidget(field, 1);
    return row;
}

// A maxLength of 0 leaves Qt's own limit in place.
QLineEdit* CPropertyDlg::Edit(int id, const QString& text, int maxLength)
{
    auto* edit = WithId(new QLineEdit(text), id);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

QCheckBox* CPropertyDlg::Check(int id, const QString& text, bool checked)
{
    auto* box = WithId(new QCheckBox(text), id);
    box->setChecked(checked);
    return box;
}

CPropertyDlg::PointKinds CPropertyDlg::RegisterKinds()
{
    using namespace PropertyStore;
    return {tr("INPUT REGISTER"), kInputRegister, tr("HOLDING REGISTER"), kHoldingRegister, kHoldingRegister};
}

// PointGroup also sets the slave and address edits that ReadPoint uses later.
QLayout* CPropertyDlg::RegisterSource(PointValues* point, ScalingValues* scaling)
{
    auto* source = new QVBoxLayout;
    source->addWidget(PointGroup(point, RegisterKinds()));
    source->addWidget(FormatGroup(scaling, false));
    return source;
}

// Meant for one call per dialog: a second would point slave and address at the new edits, and
// ReadPoint would no longer see the first ones.
QGroupBox* CPropertyDlg::PointGroup(PointValues* values, const PointKinds& kinds)
{
    auto* group = new QGroupBox(tr("Data Source"));
    auto* layout = new QVBoxLayout(group);
    auto* connection = WithId(new QComboBox, kConnection);
    for (const QByteArray& name : values->connections)
        connection->addItem(QString::fromLocal8Bit(name));
    // Filling a combo box already selects its first entry, so the stored selection is set
    // afterwards and the handler connected last; otherwise the filling would overwrite
    // values->selected.
    connection->setCurrentIndex(values->selected);
    connect(connection, &QComboBox::currentIndexChanged, this, [values](int index) { values->selected = index; });
    layout->addLayout(Row(tr("Connection:"), connection));

    auto* types = new QGroupBox(tr("Point Type"));
    auto* typeLayout = new QVBoxLayout(types);
    auto* first = WithId(new QRadioButton(kinds.first), kFirstType);
    auto* second = WithId(new QRadioButton(kinds.second), kSecondType);
    typeLayout->addWidget(first);
    typeLayout->addWidget(second);
    (values->function == kinds.secondCode ? second : first)->setChecked(true);
    // Brings the stored code into line with the buttons: a code that is neither of the two becomes
    // firstCode. A caller that needs another code must save it before the call and restore it
    // after.
    values->function = second->isChecked() ? kinds.secondCode : kinds.firstCode;
    layout->addWidget(types);

    QCheckBox* write = nullptr;
    if (kinds.writable != 0) {
        write = Check(kWriteEnabled, tr("Write Enabled"), values->writeEnabled != 0);
        // Writing is possible only for the writable code, so for the other type the box starts
        // cleared and disabled. The handler is connected after that, so merely opening the dialog
        // does not change writeEnabled.
        write->setEnabled(values->function == kinds.writable);
        if (values->function != kinds.writable)
            write->setChecked(false);
        connect(write, &QCheckBox::toggled, this, [values](bool on) { values->writeEnabled = on ? 1 : 0; });
        layout->addWidget(write);
    }
    // The lambda holds its own copy of kinds, because callers pass temporaries that are gone by
    // the time a button is clicked.
    auto choose = [values, write, kinds](int32_t code) {
        values->function = code;
        if (!write)
            return;
        // With RegisterKinds, a click on holding register keeps the box as it is, and one on input
        // register clears it. With clearOnEither both clicks clear it, even one on the type
        // already chosen.
        if (kinds.clearOnEither || code != kinds.writable) {
            write->setChecked(false);
            // Set directly as well, since a box that is already clear sends no toggled signal.
            values->writeEnabled = 0;
            values->writeClearedAtOnce = true;
        }
        write->setEnabled(code == kinds.writable);
    };
    // Uses clicked, not toggled, so only the user's choice counts and setChecked above has no
    // effect here.
    connect(first, &QRadioButton::clicked, this, [choose, kinds] { choose(kinds.firstCode); });
    connect(second, &QRadioButton::clicked, this, [choose, kinds] { choose(kinds.secondCode); });

    slave = Edit(kSlave, QString::number(values->slave));
    address = Edit(kAddress, QString::number(values->address));
    layout->addLayout(Row(tr("Slave Address:"), slave));
    layout->addLayout(Row(tr("Point Address:"), address));
    return group;
}

// An edit that was never built is skipped. The slave address may already be stored when the point
// address is refused, so callers pass a copy and drop it on false.
bool CPropertyDlg::ReadPoint(PointValues& values)
{
    return (!slave || DataExchange::ReadInt(slave, values.slave)) &&
           (!address || DataExchange::ReadInt(address, values.address));
}

// The callbacks may be empty and are then skipped. They run after the new value is stored, so they
// can read it.
QGroupBox* CPropertyDlg::FormatGroup(ScalingValues* values, bool registerValueDialog, std::function<void()> onFormat,
                                     std::function<void()> onRange)
{
    auto* group = new QGroupBox(tr("Display Format"));
    auto* layout = new QHBoxLayout(group);
    auto* format = WithId(new QComboBox, kFormat);
    format->addItems(PropertyRules::FormatTexts(registerValueDialog));
    // A stored format outside the list shows as no selection and is kept until the user picks one.
    format->setCurrentIndex(values->format >= 0 && values->format < format->count() ? values->format : -1);
    auto* range = WithId(new QPushButton(tr("Range")), kRange);
    range->setEnabled(PropertyRules::RangeEnabled(values->format));
    layout->addWidget(format, 1);
    layout->addWidget(range);
    connect(format, &QComboBox::currentIndexChanged, this, [values, range, onFormat](int index) {
        // Index -1 means that nothing is selected and must not be stored as a format.
        if (index < 0)
            return;
        values->format = index;
        range->setEnabled(PropertyRules::RangeEnabled(index));
        if (onFormat)
            onFormat();
    });
    connect(range, &QPushButton::clicked, this, [this, values, onRange] {
        if (CScalingDlg::Edit(this, *values) && onRange)
            onRange();
    });
    return group;
}

// The button keeps the pointer and reads the colour through it each time, so the chooser opens on
// the latest choice.
QPushButton* CPropertyDlg::ColorButton(const QString& text, int id, ColorRef* color)
{
    auto* button = WithId(new QPushButton(text), id);
    // A swatch shows the colour the button stands for.
    const auto show = [button, color] {
        QPixmap swatch(14, 14);
        swatch.fill(color->ToQColor());
        button->setIcon(QIcon(swatch));
    };
    show();
    connect(button, &QPushButton::clicked, this, [this, color, show] {
        // No colour chosen leaves both the value and the swatch alone.
        if (const auto chosen = ItemChoosers::ChooseColor(this, *color)) {
            *color = *chosen;
            show();
        }
    });
    return button;
}

// The font button is usable only without "Use Default", and the background button only without
// "Transparent". Switching either box on keeps the stored font or colour, so it is back when the
// box is cleared.
QGroupBox* CPropertyDlg::StyleGroup(StyleValues* values, bool withTransparent)
{
    auto* group = new QGroupBox(tr("Appearance"));
    auto* layout = new QHBoxLayout(group);

    auto* fontBox = new QGroupBox(tr("Font"));
    auto* fontLayout = new QVBoxLayout(fontBox);
    auto* useDefault = Check(kUseDefaultFont, tr("Use Default"), values->useDefaultFont != 0);
    auto* select = WithId(new QPushButton(tr("Select")), kSelectFont);
    select->setEnabled(values->useDefaultFont == 0);
    fontLayout->addWidget(useDefault);
    fontLayout->addWidget(select);
    connect(useDefault, &QCheckBox::toggled, this, [values, select](bool on) {
        values->useDefaultFont = on ? 1 : 0;
        select->setEnabled(!on);
    });
    connect(select, &QPushButton::clicked, this, [this, values] {
        if (const auto chosen = ItemChoosers::ChooseFont(this, values->logFont))
            values->logFont = *chosen;
    });
    layout->addWidget(fontBox);

    auto* colorBox = new QGroupBox(tr("Color"));
    auto* colorLayout = new QVBoxLayout(colorBox);
    colorLayout->addWidget(ColorButton(tr("Select"), kTextColor, &values->textColor));
    colorLayout->addStretch();
    layout->addWidget(colorBox);

    auto* backBox = new QGroupBox(tr("Background Style"));
    auto* backLayout = new QVBoxLayout(backBox);
    auto* back = ColorButton(tr("Select"), kBackColor, &values->backColor);
    // Without the box the background button stays enabled, whatever values->transparent holds.
    if (withTransparent) {
        auto* transparent = Check(kTransparent, tr("Transparent"), values->transparent != 0);
        back->setEnabled(values->transparent == 0);
        connect(transparent, &QCheckBox::toggled, this, [values, back](bool on) {
            values->transparent = on ? 1 : 0;
            back->setEnabled(!on);
        });
        backLayout->addWidget(transparent);
    }
    backLayout->addWidget(back);
    layout->addWidget(backBox);
    return group;
}

// Both limits are allowed values, and on false the target is left untouched.
bool CPropertyDlg::ReadFloat(QLineEdit* edit, float& value, double min, double max)
{
    double entered = 0.0;
    if (!DataExchange::ReadDouble(edit, entered))
        return false;
    // Compared as double, before the conversion: 1e39 is still an ordinary number here but would
    // be too large for a float.
    if (entered < min || entered > max) {
        DataExchange::Refuse(edit, tr("Enter a number between %1 and %2.").arg(min).arg(max));
        return false;
    }
    value = static_cast<float>(entered);
    return true;
}

bool CPropertyDlg::ReadFloat(QLineEdit* edit, float& value)
{
    // Beyond single precision a value would be stored as infinity, which no
    // later scaling can use.
    return ReadFloat(edit, value, -3.4e38, 3.4e38);
}

// Six significant digits hide the noise of single precision: 0.1f gives "0.1", and 1500000 gives
// "1.5e+06".
QString CPropertyDlg::FloatText(float value)
{
    return QString::asprintf("%g", static_cast<double>(value));
}
