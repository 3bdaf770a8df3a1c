#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QListWidget;

// "Custom Display" (resource 144): the item kinds a rubber band can become,
// under "Select Item to Insert:", in type-code order, the first one selected.
// A double-click in the list acts as OK.
class CInsertItemDlg : public QDialog
{
    Q_OBJECT

public:
    enum : int
    {
        IDD = 144
    };
    explicit CInsertItemDlg(QWidget* parent = nullptr);

    QListWidget* List() const { return list; }
    // The chosen type code (list position + 1), or none.
    std::optional<int> Chosen() const;

    // Runs the dialog modally: the chosen type code, or none when cancelled.
    static std::optional<int> Ask(QWidget* parent);

private:
    QListWidget* list = nullptr;
};
