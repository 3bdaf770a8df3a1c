#pragma once

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <memory>

class IFormItems;

// What a custom form keeps beside its poll: whether it is locked and the
// password that unlocks it, its item list and the view that shows it. A
// plain value of the document; the views that change it send the hints.
class FormState
{
public:
    FormState();
    ~FormState();
    FormState(const FormState&) = delete;
    FormState& operator=(const FormState&) = delete;

    // 1 while locked (as stored), else 0.
    int32_t Locked() const { return locked_; }
    void SetLocked(int32_t locked) { locked_ = locked; }
    // A verifier (PasswordVerifier), or the plain text of an older file.
    const QByteArray& LockPassword() const { return lockPassword_; }
    void SetLockPassword(const QByteArray& password) { lockPassword_ = password; }

    // The form's items; every document has a list (empty for a scan window)
    // when a maker is installed, else none and form files are refused.
    IFormItems* Items() const { return items_.get(); }
    void SetItems(std::unique_ptr<IFormItems> items);

    // The form view showing the document, if any (not owned).
    QObject* View() const { return view_; }
    void SetView(QObject* view) { view_ = view; }

private:
    int32_t locked_ = 0;
    QByteArray lockPassword_;
    std::unique_ptr<IFormItems> items_;
    QObject* view_ = nullptr;
};
