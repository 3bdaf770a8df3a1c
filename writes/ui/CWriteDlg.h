#pragma once

#include "writes/ui/WriteDlgValues.h"

#include <QDialog>

class QGridLayout;
class QLineEdit;

// What every single-point write dialog has: "Node:" (1030), "Address:" (1025),
// "&Update" (IDOK) and "Cancel", with the value control of the subclass
// between them. "&Update" reads node and address, then the value, with the
// class library's messages; on a refusal the dialog stays open with the field
// focused.
class CWriteDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        kAddress = 1025,
        kNode = 1030,
        kValue = 1014,
        kUpdate = 1,
        kCancel = 2,
    };

    const WriteDlgValues& Values() const { return values; }

    void accept() override;

protected:
    // addressChecked: the address must lie in 1..65536 (coil dialog); else
    // it is any unsigned number whose low 16 bits are used.
    CWriteDlg(int idd, const QString& caption, const WriteDlgValues& preset, bool addressChecked, QWidget* parent);

    // Puts the value control (with its label, if any) between the address and
    // the buttons. Called once by the subclass's constructor.
    void SetValueRow(const QString& label, QWidget* control);
    void SetValueGroup(QWidget* group);
    // Reads the value control into values; false after a refusal.
    virtual bool ReadValue(WriteDlgValues& read) = 0;
    // A value edit as the dialogs use it.
    static QLineEdit* ValueEdit(const QString& text);

    WriteDlgValues values;

private:
    QGridLayout* grid = nullptr;
    QLineEdit* node = nullptr;
    QLineEdit* address = nullptr;
    bool addressChecked = false;
};
