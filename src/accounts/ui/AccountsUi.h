#pragma once

// The music-library account views: the provider sign-in dialog, the connected-account tile,
// the accounts section shared by the "accounts" side pane and the "Music Libraries" dialog, and
// the dialog's "Offline Hymns" card. The views only read AccountState and rebuild from it;
// every action goes through it. UI thread only.

#include "accounts/AccountState.h"
#include "accounts/ui/AddAccountDialogState.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QProgressBar;
class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vsp::design {
class AppButton;
class AppDialog;
class InlineBanner;
class StatusBadge;
} // namespace vsp::design

namespace vsp::accounts_ui {

/// What the views use; by default the process's account state and the studio's hymn catalogue.
struct AccountsUiServices {
    AccountState* accounts = nullptr;
    std::function<HymnCatalogRef()> catalog{};
    /// Asks for the ".hymn" files to import; empty when the user cancels. Qt's file-open dialog
    /// over `parent` when not given.
    std::function<QStringList(QWidget* parent)> chooseHymnFiles{};
    /// Asks for the one ".hymn" file that replaces a custom hymn; empty when the user cancels.
    std::function<QString(QWidget* parent)> chooseHymnFile{};
};
/// The services in use (filled with the defaults on first use).
const AccountsUiServices& accountsUiServices();
/// Replaces the services (tests); an empty value restores the defaults.
void setAccountsUiServices(std::optional<AccountsUiServices> services);

/// "Cantorium" or "Tessaline Music".
QString providerDisplayName(HymnProviderType provider);
/// "Synced: HH:MM" in local time.
QString accountLastSyncedText(const DateTime& time);

/// The dialog body of one sign-in, for one provider and optionally an account to sign in again.
class AddProviderAccountDialog : public QWidget {
    Q_OBJECT
public:
    AddProviderAccountDialog(HymnProviderType provider, std::optional<ConnectedHymnAccount> initialAccount,
                             QWidget* parent = nullptr);
    ~AddProviderAccountDialog() override;

    const AddAccountDialogState& state() const;
    QLineEdit* labelField() const { return label_; }
    QLineEdit* userField() const { return user_; }
    QLineEdit* passwordField() const { return password_; }
    design::AppButton* signInButton() const { return signIn_; }
    design::AppButton* cancelButton() const { return cancel_; }
    /// Null for the publisher, which has no browser sign-in.
    design::AppButton* browserButton() const { return browser_; }
    design::InlineBanner* errorBanner() const { return banner_; }

    void submit();
    void signInWithBrowser();
    /// The dialog closed: a sign-in still running finishes in the account state but changes
    /// and shows nothing here.
    void detach();
    bool isDetached() const;

signals:
    /// True after a sign-in, false after Cancel.
    void done(bool signedIn);

private:
    void render();
    void succeed(const QString& fallbackName);

    HymnProviderType provider_;
    std::optional<ConnectedHymnAccount> initial_;
    std::unique_ptr<AddAccountDialogMachine> machine_;
    QLineEdit* label_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    design::AppButton* browser_ = nullptr;
    design::AppButton* signIn_ = nullptr;
    design::AppButton* cancel_ = nullptr;
    design::InlineBanner* banner_ = nullptr;
};

/// Shows the sign-in dialog over the window of `context`; the callback gets true after a
/// sign-in, false after Cancel, none when dismissed otherwise. Returns the open dialog.
design::AppDialog* showProviderLoginDialog(QWidget* context, HymnProviderType provider,
                                           std::optional<ConnectedHymnAccount> initialAccount = std::nullopt,
                                           std::function<void(std::optional<bool>)> onClosed = {});

/// The toast after a sign-in: how many songs the account's first purchase sync found.
struct SyncOutcomeToast {
    QString title{};
    QString subtitle{};
    bool warning = false;
    friend bool operator==(const SyncOutcomeToast&, const SyncOutcomeToast&) = default;
};
SyncOutcomeToast syncOutcomeToast(HymnProviderType provider,
                                  const std::optional<ConnectedHymnAccount>& account,
                                  const QString& fallbackName);

/// One connected account: a header (provider, label, purchased count, status) that expands to
/// the e-mail, last sync, any problem and the actions.
class ConnectedAccountTile : public QWidget {
    Q_OBJECT
public:
    explicit ConnectedAccountTile(ConnectedHymnAccount account, QWidget* parent = nullptr);
    void setAccount(ConnectedHymnAccount account);
    const ConnectedHymnAccount& account() const { return account_; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

    design::StatusBadge* badge() const { return badge_; }
    QLabel* countLabel() const { return count_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    /// Null while collapsed or when absent.
    design::AppButton* signInAgainButton() const { return signInAgain_; }
    design::AppButton* refreshButton() const { return refresh_; }
    design::AppButton* signOutButton() const { return signOut_; }
    design::InlineBanner* problemBanner() const { return problem_; }
    QString detailsText() const;

    /// The problem shown for a sync state; none when there is none.
    static std::optional<QString> problemText(const ConnectedHymnAccount& account);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void disconnectAccount();

    ConnectedHymnAccount account_;
    bool expanded_ = false;
    QWidget* header_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* chevron_ = nullptr;
    design::StatusBadge* badge_ = nullptr;
    QWidget* body_ = nullptr;
    QLabel* details_ = nullptr;
    design::InlineBanner* problem_ = nullptr;
    design::AppButton* signInAgain_ = nullptr;
    design::AppButton* refresh_ = nullptr;
    design::AppButton* signOut_ = nullptr;
    QBoxLayout* actions_ = nullptr;
    QBoxLayout* headerRow_ = nullptr;
    QBoxLayout* texts_ = nullptr;
};

/// The "Music Libraries" heading with "Add Account" and one tile per account (or the empty card),
/// following AccountState's account list. `interactionScope` is "accounts_pane" or "account_dialog".
class AccountsSection : public QWidget {
    Q_OBJECT
public:
    explicit AccountsSection(const QString& interactionScope, QWidget* parent = nullptr);
    ~AccountsSection() override;
    QList<ConnectedAccountTile*> tiles() const;
    bool showsEmptyCard() const { return emptyCard_ != nullptr; }
    /// The notice that the keyring is unavailable (hidden while the stored accounts are read);
    /// its "Try Again" asks the keyring once more.
    design::InlineBanner* keyringBanner() const { return keyringBanner_; }
    design::AppButton* keyringRetryButton() const { return keyringRetry_; }
    /// The notice that this run's account save waits for another studio's save (hidden otherwise).
    design::InlineBanner* saveWaitBanner() const { return saveWaitBanner_; }
    design::AppButton* addAccountButton() const { return add_; }
    /// The add-account menu's choice, as the menu entries run it.
    void chooseProvider(HymnProviderType provider);

private:
    void rebuild(const std::vector<ConnectedHymnAccount>& accounts);
    void showAddAccountMenu(QWidget* anchor);

    QString scope_;
    design::AppButton* add_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QWidget* emptyCard_ = nullptr;
    design::InlineBanner* keyringBanner_ = nullptr;
    design::AppButton* keyringRetry_ = nullptr;
    design::InlineBanner* saveWaitBanner_ = nullptr;
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

/// The dialog's "Offline Hymns" card: the purchased count and the batch download of them all.
class OfflineHymnsCard : public QWidget {
    Q_OBJECT
public:
    explicit OfflineHymnsCard(QWidget* parent = nullptr);
    ~OfflineHymnsCard() override;
    QString statusText() const;
    QString progressText() const;
    design::AppButton* downloadButton() const { return download_; }
    QProgressBar* progressBar() const { return bar_; }
    design::StatusBadge* countBadge() const { return badge_; }

private:
    void render();

    design::StatusBadge* badge_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* progress_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* error_ = nullptr;
    design::AppButton* download_ = nullptr;
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

/// "Downloading <a> of <b> (<pct>%)", the percent truncated; 0 % for a total under 1.
QString downloadingPurchasedText(int completed, int total);
/// A running batch on its line and bar: downloadingPurchasedText on `text`, `completed` of
/// `total` on `bar` (an empty bar for a total under 1).
void showBatchProgress(QLabel* text, QProgressBar* bar, int completed, int total);

/// The side pane of the "accounts" tab.
QWidget* buildAccountsPane();
/// Shows the "Music Libraries" dialog; `onClosed` runs when it closes.
design::AppDialog* showAccountDualAuthDialog(QWidget* context, std::function<void()> onClosed = {});

/// The pane of a left-bar tab this area owns ("accounts", "downloads"), else null. The caller owns it.
QWidget* buildAccountsUiPane(const QString& tabId);

} // namespace vsp::accounts_ui
