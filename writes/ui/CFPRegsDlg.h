#pragma once

#include "writes/ui/CBlockEditor.h"

#include <vector>

class QLineEdit;

// The floating-point register editor (dialog 142): one single-precision value
// per row ("%3.2f"), rows labelled by the value's first register, and the
// floating-point pattern files ("From File" 1025, "To File" 1026).
class CFPRegsDlg : public CBlockEditor
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 142,
        kFromFile = 1025,
        kToFile = 1026,
        kAddressLabel = 1027,
        kLengthLabel = 1028,
    };
    static constexpr const char* kCaption = "16:  PRESET MULTIPLE REGISTERS (Floating-Pt)";

    CFPRegsDlg(uint32_t start, int registersPerValue, std::vector<float> values, QWidget* parent = nullptr);

    // At least 60 values; the first Entries() are the block's.
    const std::vector<float>& Values() const { return values; }

    void FromFile();
    void ToFile();

protected:
    void ShowRow(int row, int entry) override;
    void HideRow(int row, bool hidden) override;
    bool CommitFocusedRow() override;
    uint32_t RowAddress(int entry) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CommitRow(int row);

    int perValue;
    std::vector<float> values;
    std::array<QLineEdit*, kRows> edits{};
    int focusedRow = -1;
};
