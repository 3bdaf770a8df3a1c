#pragma once

#include "writes/BlockWrite.h"
#include "writes/ui/CBlockEditor.h"

#include <vector>

class QLabel;
class QLineEdit;

// The 16-bit register editor (dialog 125): edits 1051..1058 in hex, signed or
// unsigned mode, "(HEX)" labels 1059..1066 in hex mode, and the 16-bit
// pattern files ("From File" 1025, "To File" 1026).
class CRegsDlg : public CBlockEditor
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 125,
        kFromFile = 1025,
        kToFile = 1026,
        kAddressLabel = 1027,
        kLengthLabel = 1028,
        kFirstHexLabel = 1059,
    };
    CRegsDlg(const QString& caption, uint32_t start, BlockWrite::RowMode mode, std::vector<uint32_t> values,
             QWidget* parent = nullptr);

    // Always at least 60 entries (the pattern files hold 60); the first
    // Entries() are the block.
    const std::vector<uint32_t>& Values() const { return values; }

    void FromFile();
    void ToFile();

protected:
    void ShowRow(int row, int entry) override;
    void HideRow(int row, bool hidden) override;
    bool CommitFocusedRow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CommitRow(int row);

    BlockWrite::RowMode mode;
    std::vector<uint32_t> values;
    std::array<QLineEdit*, kRows> edits{};
    std::array<QLabel*, kRows> hexLabels{};
    int focusedRow = -1;
    bool refusing = false;
};
