#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

class QCheckBox;
class QLineEdit;

// What the Mask Write Register dialog edits.
struct Fun22Values
{
    uint32_t node = 1;
    uint32_t address = 1;
    uint16_t andMask = 0xFFFF;
    uint16_t orMask = 0x0000;
};

// Mask Write Register (dialog 159): node, address and the AND and OR masks of
// function 22 edited bit by bit. AND boxes 1008..1023 are bits 15..0; the OR
// boxes are 1024, 1026..1029, 1031..1041 (1025 and 1030 are the edits).
class CFun22Dlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 159,
        kAddress = 1025,
        kNode = 1030,
    };
    static constexpr std::array<int, 16> kAndIds{1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015,
                                                 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023};
    static constexpr std::array<int, 16> kOrIds{1024, 1026, 1027, 1028, 1029, 1031, 1032, 1033,
                                                1034, 1035, 1036, 1037, 1038, 1039, 1040, 1041};

    explicit CFun22Dlg(const Fun22Values& preset, QWidget* parent = nullptr);

    const Fun22Values& Values() const { return values; }

    void accept() override;

private:
    Fun22Values values;
    QLineEdit* node = nullptr;
    QLineEdit* address = nullptr;
    std::array<QCheckBox*, 16> andBoxes{};
    std::array<QCheckBox*, 16> orBoxes{};
};
