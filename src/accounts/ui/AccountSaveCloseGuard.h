#pragma once

// A window that holds account changes on their way to the keyring does not close from under
// them. A close while a save is queued or under way waits for it, briefly; a save that is still
// not done then (its turn waits for another studio's save, or the keyring waits on its unlock
// prompt) is said before the window goes, with "Keep Open" and "Close Anyway". While the close
// waits, the question on screen or not, the window closes as soon as the save is done; "Keep
// Open" ends the close. UI thread.

#include <QPointer>
#include <QWidget>
#include <chrono>

namespace vsp {
class AccountState;
}

namespace vsp::design {
class AppDialog;
}

namespace vsp::accounts_ui {

/// How long a close waits for a pending account save before the user is asked: well inside the
/// time a quit may take, and long enough for a keyring that answers at all.
inline constexpr std::chrono::milliseconds kAccountSaveCloseWait{2'000};

class AccountSaveCloseGuard : public QObject {
    Q_OBJECT
public:
    /// Guards the closing of `window` (its child from then on) against the saves of `state`, which
    /// must outlive it.
    AccountSaveCloseGuard(QWidget* window, AccountState& state,
                          std::chrono::milliseconds wait = kAccountSaveCloseWait);

    /// The question on screen; null when none is.
    design::AppDialog* question() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void waitForSave();
    void watchSave(int request);
    void ask();
    void closeNow();

    QPointer<QWidget> window_;
    AccountState& state_;
    std::chrono::milliseconds wait_;
    /// Counts the closes asked for: what an earlier one started ends quietly.
    int closeRequest_ = 0;
    bool waiting_ = false;
    bool closing_ = false;
    QPointer<design::AppDialog> question_;
};

} // namespace vsp::accounts_ui
