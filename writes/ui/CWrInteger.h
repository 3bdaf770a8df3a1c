#pragma once

#include "writes/ui/CWriteDlg.h"

class QLineEdit;

// Write Register (dialog 143): a signed 32-bit decimal value, for a 16-bit
// register (low 16 bits written) or a long integer pair.
class CWrInteger : public CWriteDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 143
    };
    explicit CWrInteger(const WriteDlgValues& preset, QWidget* parent = nullptr);

protected:
    bool ReadValue(WriteDlgValues& read) override;

private:
    QLineEdit* value = nullptr;
};
