/*
 * Declares a small dialog that holds its own copy of one entry and replaces it on a successful
 * accept.
 */
#pragma once

#include "forms/CTextEnumeration.h"
#include "forms/ui/CPropertyDlg.h"

// "Enumerated Text Display" (164): one entry of a text enumeration.
class CEnumEntryDlg : public CPropertyDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 164,
        kValue = 1190,
        kText = 1191,
    };
    explicit CEnumEntryDlg(const CTextEnumeration& entry, QWidget* parent = nullptr);

    // Still the preset if the dialog was cancelled.
    const CTextEnumeration& Entry() const { return entry; }
    void accept() override;

private:
    CTextEnumeration entry;
    QLineEdit* value = nullptr;
    QLineEdit* text = nullptr;
};
