#pragma once

#include "forms/CTextEnumeration.h"
#include "forms/ui/CPropertyDlg.h"

#include <functional>
#include <optional>

class QListWidget;

// "Register Text Enumeration Properties" (163): the point, the "Display
// List" of entries with "Add" and "Delete", font and colours.
class CTextEnumPropDlg : public CPropertyDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 163,
        kList = 1200,
        kAdd = 1201,
        kDeleteEntry = 1202,
    };
    explicit CTextEnumPropDlg(const TextEnumDlgValues& values, QWidget* parent = nullptr);

    const TextEnumDlgValues& Values() const { return values; }
    void accept() override;

    // The entry dialog, replaceable so a test can answer it (empty: Cancel).
    using EntryEditor = std::function<std::optional<CTextEnumeration>(QWidget*, const CTextEnumeration&)>;
    static EntryEditor SetEntryEditor(EntryEditor editor);

private:
    void Add();
    void EditLine(int row);
    void DeleteLine();
    void ShowLines(int select);

    TextEnumDlgValues values;
    QListWidget* list = nullptr;
    QPushButton* deleteEntry = nullptr;
};
