#pragma once

#include "forms/PropertyValues.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What every item property dialog shares: "&Update" (OK) and "&Delete"
// (Cancel), and the groups of controls several dialogs have (connection and
// point, display format with "Range", font, colours). The groups edit the
// plain values the dialog holds; they are built in the subclass's
// constructor with pointers into its values.
class CPropertyDlg : public QDialog
{
    Q_OBJECT
public:
    // Control ids shared by the dialogs (each dialog adds its own).
    enum : int
    {
        kUpdate = 1,
        kDelete = 2,
        kSlave = 1023,
        kAddress = 1025,
        kConnection = 1112,
        kFirstType = 1030, // the point type that polls (input, or coil)
        kSecondType = 1031,
        kWriteEnabled = 1032,
        kFormat = 1040,
        kRange = 1041,
        kDecimals = 1042,
        kUseDefaultFont = 1050,
        kSelectFont = 1051,
        kTextColor = 1052,
        kTransparent = 1053,
        kBackColor = 1054,
        kDisplayString = 1060,
        kWidth = 1070,
        kHeight = 1071,
        kBorderColor = 1080,
        kLineWidth = 1081,
    };

    // Floating point in [min, max] ("Enter a number between %1 and %2.").
    static bool ReadFloat(QLineEdit* edit, float& value, double min, double max);
    static bool ReadFloat(QLineEdit* edit, float& value);
    static QString FloatText(float value);

protected:
    CPropertyDlg(int idd, const QString& caption, QWidget* parent);

    // The button bar; called last by the subclass. Sub-dialogs (a pen, an
    // enumeration entry) have plain OK and Cancel.
    void Finish(QBoxLayout* content, bool plainButtons = false);

    // "Connection:", the two point-type buttons (texts and the function
    // codes they stand for), "Slave Address:", "Point Address:" and, when
    // writable is non-zero, "Write Enabled", possible only for that function
    // code. clearOnEither: any choice of point type clears "Write Enabled"
    // (the register bit dialog).
    struct PointKinds
    {
        QString first;
        int32_t firstCode;
        QString second;
        int32_t secondCode;
        int32_t writable = 0;
        bool clearOnEither = false;
    };
    QGroupBox* PointGroup(PointValues* values, const PointKinds& kinds);
    // Input or holding register, writable when holding.
    static PointKinds RegisterKinds();
    // The "Data Source" column of the bar graph and dial dialogs: the
    // register point, then its format and range.
    QLayout* RegisterSource(PointValues* point, ScalingValues* scaling);
    // Reads slave and point address; false (focus on the field) on a bad entry.
    bool ReadPoint(PointValues& values);

    // "Display Format" with "Range"; a change stores the format at once.
    // onFormat: told after every change (for controls that follow the format);
    // onRange: after "Scaling Limits" closed with OK.
    QGroupBox* FormatGroup(ScalingValues* values, bool registerValueDialog, std::function<void()> onFormat = {},
                           std::function<void()> onRange = {});

    // "Font" ("Use Default", "Select"), "Color" ("Select") and "Background
    // Style" ("Transparent", "Select"). withTransparent: the background
    // group has its "Transparent" box.
    QGroupBox* StyleGroup(StyleValues* values, bool withTransparent = true);
    // A button that opens the colour chooser on *color and stores at once.
    QPushButton* ColorButton(const QString& text, int id, ColorRef* color);

    QLineEdit* Edit(int id, const QString& text, int maxLength = 0);
    QCheckBox* Check(int id, const QString& text, bool checked);
    // Row of a label and a field.
    static QBoxLayout* Row(const QString& label, QWidget* field);

private:
    QLineEdit* slave = nullptr;
    QLineEdit* address = nullptr;
};
