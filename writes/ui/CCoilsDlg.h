#pragma once

#include "writes/ui/CBlockEditor.h"

#include <vector>

class QRadioButton;

// The coil editor (dialog 110): "On" (1051..1058) and "Off" (1059..1066) per
// row; a click sets the entry at once.
class CCoilsDlg : public CBlockEditor
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 110,
        kAddressLabel = 1026,
        kLengthLabel = 1005,
        kFirstOff = 1059,
    };
    CCoilsDlg(const QString& caption, uint32_t start, std::vector<uint32_t> values, QWidget* parent = nullptr);

    const std::vector<uint32_t>& Values() const { return values; }

protected:
    void ShowRow(int row, int entry) override;
    void HideRow(int row, bool hidden) override;

private:
    std::vector<uint32_t> values;
    std::array<QRadioButton*, kRows> on{};
    std::array<QRadioButton*, kRows> off{};
};
