#pragma once

#include "forms/ui/CPropertyDlg.h"

#include <functional>
#include <optional>
#include <vector>

// "Hot Text Properties" (169): the text, its look and the prepared write
// ("Action").
class CHotTextPropDlg : public CPropertyDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 169,
        kWriteCoil = 1210,
        kWriteRegister = 1211,
        kLength = 1212,
        kWriteData = 1213,
        kBorderWidth = 1214,
    };
    explicit CHotTextPropDlg(const HotTextDlgValues& values, QWidget* parent = nullptr);

    const HotTextDlgValues& Values() const { return values; }
    void accept() override;

    // "Write Data" opens the block editors of the writes, which this room
    // cannot name: the program installs them (shell/ui/FormWriteEditors),
    // a test may answer instead. registers: the register editor, else the
    // coil editor; returns the edited words, empty on Cancel.
    using DataEditor = std::function<std::optional<std::vector<uint16_t>>(
        QWidget* parent, bool registers, uint32_t start, const std::vector<uint16_t>& words)>;
    static DataEditor SetDataEditor(DataEditor editor);

private:
    void WriteData();

    HotTextDlgValues values;
    QLineEdit* text = nullptr;
    QLineEdit* length = nullptr;
    QLineEdit* borderWidth = nullptr;
};
