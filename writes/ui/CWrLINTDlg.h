#pragma once

#include "writes/ui/CWriteDlg.h"

class QLineEdit;

// Write Unsigned Long Integer (dialog 140): an unsigned 32-bit decimal value.
class CWrLINTDlg : public CWriteDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 140
    };
    explicit CWrLINTDlg(const WriteDlgValues& preset, QWidget* parent = nullptr);

protected:
    bool ReadValue(WriteDlgValues& read) override;

private:
    QLineEdit* value = nullptr;
};
