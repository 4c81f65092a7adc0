/*
 * Holds back a window's close event while the account state has a save pending, then closes the
 * window itself once the save is done or the user insists. A held close starts a timer that leads
 * to the question and, side by side with it, a watch on the save. Both carry the number of the
 * request that started them, so leftovers of an ended wait do nothing.
 */
#include "accounts/ui/AccountSaveCloseGuard.h"

#include "accounts/AccountAsync.h"
#include "accounts/AccountState.h"
#include "design/AppConfirmDialog.h"
#include "design/AppDialog.h"
#include "design/Icon.h"
#include "model/Logger.h"

#include <QCloseEvent>
#include <QTimer>

namespace vsp::accounts_ui {

namespace {

log::Logger closeGuardLog() { return log::Logger::get(QStringLiteral("vsp.accounts")); }

} // namespace

AccountSaveCloseGuard::AccountSaveCloseGuard(QWidget* window, AccountState& state,
                                             std::chrono::milliseconds wait)
    : QObject(window)
    , window_(window)
    , state_(state)
    , wait_(wait)
{
    window->installEventFilter(this);
}

bool AccountSaveCloseGuard::eventFilter(QObject* watched, QEvent* event)
{
    // closing_ lets through the close that closeNow() makes, even with a save still pending.
    if (watched != window_ || event->type() != QEvent::Close || closing_ || !state_.savePending()) {
        return QObject::eventFilter(watched, event);
    }
    event->ignore();
    // A further close during the wait is swallowed too, but starts no second timer or watch.
    if (!waiting_) {
        waitForSave();
    }
    return true;
}

design::AppDialog* AccountSaveCloseGuard::question() const { return question_; }

void AccountSaveCloseGuard::waitForSave()
{
    waiting_ = true;
    // After "Keep Open" the watch of request 1 is still running. Closing again makes request 2,
    // and the old watch finds 1 != 2 and stops.
    const int request = ++closeRequest_;
    closeGuardLog().info(QStringLiteral("The window waits for an account save before it closes"));
    QTimer::singleShot(wait_, this, [this, request] {
        if (request == closeRequest_ && waiting_ && !question_ && state_.savePending()) {
            ask();
        }
    });
    watchSave(request);
}

void AccountSaveCloseGuard::watchSave(int request)
{
    // The flag it delivers is not used; savePending() decides whether to go on waiting.
    state_.whenSaved().then(this, [this, request](bool) {
        if (request != closeRequest_ || !waiting_) {
            return;
        }
        // Saves queued meanwhile are waited for as well.
        if (state_.savePending()) {
            watchSave(request);
            return;
        }
        closeNow();
    });
}

void AccountSaveCloseGuard::ask()
{
    // The wording is chosen once, when the question opens, and does not follow later changes of
    // the status.
    const bool otherStudio = state_.saveStatus().peek() == AccountSaveStatus::waitingForOtherStudio;
    closeGuardLog().info(QStringLiteral("An account save was still pending at close; asking the user"));
    question_ = design::showAppConfirmDialog(
        window_,
        {.title = QStringLiteral("Accounts Not Yet Stored"),
         .message =
             otherStudio
                 ? QStringLiteral("Another Vesperline window is still saving accounts, so the account "
                                  "changes made here are not stored yet. If you close now, they are "
                                  "lost. This window closes by itself as soon as they are stored.")
                 : QStringLiteral("The system keyring has not yet stored the account changes made here. "
                                  "If you close now, they are lost. This window closes by itself as "
                                  "soon as they are stored."),
         .confirmLabel = QStringLiteral("Close Anyway"),
         .cancelLabel = QStringLiteral("Keep Open"),
         .icon = design::icons::Hourglass,
         .interactionPrefix = QStringLiteral("account_save_close_guard")},
        [this, guard = QPointer<AccountSaveCloseGuard>(this), request = closeRequest_](bool confirmed) {
            // closeNow() sets closing_ before it finishes the question, so an answer caused by
            // that ends here instead of closing a second time.
            if (!guard || closing_ || request != closeRequest_) {
                return;
            }
            // Cleared before closeNow(), which would otherwise finish a question that has already
            // been answered.
            question_ = nullptr;
            if (confirmed) {
                closeGuardLog().warning(QStringLiteral(
                    "The window was closed before its account changes were stored; they are lost"));
                closeNow();
                return;
            }
            // Kept open: the window stays, also once the save is done, until it is closed again.
            waiting_ = false;
        });
}

void AccountSaveCloseGuard::closeNow()
{
    // Has to come before close(): that call sends a new close event through eventFilter(), which
    // would hold it again after "Close Anyway", when the save is still pending.
    closing_ = true;
    waiting_ = false;
    if (question_) {
        question_->finish(QVariant(false));
    }
    if (window_) {
        window_->close();
    }
}

} // namespace vsp::accounts_ui
