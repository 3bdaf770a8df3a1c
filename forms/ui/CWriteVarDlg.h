#pragma once

#include "forms/ItemWrite.h"
#include "forms/WriteAsk.h"

#include <QDialog>

#include <optional>
#include <vector>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;

// "Write Modbus Variable" with a value (resource 151): "Enter New Value", one
// edit preset with the current value, OK and Cancel. OK keeps the dialog open
// with the limits message while the entry lies outside the limits.
class CWriteValueDlg : public QDialog
{
    Q_OBJECT

public:
    enum : int
    {
        IDD = 151
    };
    CWriteValueDlg(const ItemWrite::Limits& limits, float initial, QWidget* parent = nullptr);

    QLineEdit* Edit() const { return edit; }
    float Value() const { return value; }
    void accept() override;

private:
    ItemWrite::Limits limits;
    float value = 0.0f;
    QLineEdit* edit = nullptr;
};

// "Write Modbus Variable" with a list (resource 165): "Select New Value" and a
// drop-down of the entry texts, the first one selected.
class CWriteListDlg : public QDialog
{
    Q_OBJECT

public:
    enum : int
    {
        IDD = 165
    };
    explicit CWriteListDlg(const std::vector<QByteArray>& texts, QWidget* parent = nullptr);

    QComboBox* List() const { return list; }

private:
    QComboBox* list = nullptr;
};

// The dialogs above as the items' way of asking, modal on parent.
class DialogWriteAsk : public IWriteAsk
{
public:
    explicit DialogWriteAsk(QWidget* parent) : parent(parent) {}
    std::optional<float> AskValue(float low, float high, float initial) override;
    std::optional<size_t> AskChoice(const std::vector<QByteArray>& texts) override;

private:
    QWidget* parent;
};
