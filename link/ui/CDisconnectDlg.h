#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QStringList>

class QComboBox;
class QPushButton;

// Select Connection (dialog 131): picks one of the open connections to close.
// Accepted only by "Select" with an entry chosen; Chosen() is its name.
class CDisconnectDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 131,
        kConnections = 1000
    };

    // names: the open connections in list order; the last one is preselected.
    // descriptions, when given, are what the list shows for each (a name with
    // its address and port, so that namesakes of one host can be told apart).
    explicit CDisconnectDlg(const QList<QByteArray>& names, QWidget* parent = nullptr,
                            const QStringList& descriptions = {});

    QByteArray Chosen() const { return chosen; }
    // Puts the choice on the first connection of this name (the window's
    // own), when there is one; otherwise the last one stays chosen.
    void Preselect(const QByteArray& name);

    void accept() override;

private:
    QList<QByteArray> names;
    QComboBox* list = nullptr;
    QPushButton* select = nullptr;
    QByteArray chosen;
};
