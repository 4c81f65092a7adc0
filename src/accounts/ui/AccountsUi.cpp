/*
 * Builds the account screens: the sign-in dialog, a tile for a connected account, the section that
 * lists the tiles, the card for offline downloads, and the pane and dialog around them. They act
 * on the AccountState that accountsUiServices() hands out; buttons start operations there, and
 * reactive effects bring the outcome back by redrawing the widgets. The sign-in dialog has a state
 * machine of its own, which decides whether an attempt may start and which controls are enabled.
 * An override of the services has to be set before the widgets are made, since the section and the
 * card subscribe to the state they find at construction.
 */
#include "accounts/ui/AccountsUi.h"

#include "accounts/AccountAsync.h"
#include "accounts/ui/DownloadsPane.h"
#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/AppToast.h"
#include "design/DesignTelemetry.h"
#include "design/EmptyStateView.h"
#include "design/Icon.h"
#include "design/InlineBanner.h"
#include "design/PaneShell.h"
#include "design/PanelCard.h"
#include "design/StatusBadge.h"
#include "design/Theme.h"
#include "studio/StudioState.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace vsp::accounts_ui {

namespace {

/// Room a control's parent keeps around it for the keyboard's focus ring (drawn 3 px outside).
constexpr int kFocusRingRoom = 3;

using design::AppButton;
using design::AppButtonOptions;
using design::AppButtonSize;
using design::AppButtonVariant;

// The accent colours of the two providers and of the purchased count.
QColor chartColor(int index)
{
    // Indexes without a case of their own get the amber default. ConnectedAccountTile::render()
    // relies on this when it passes 5 for an account with zero songs.
    switch (index) {
    case 1:
        return design::hexColor("#3B82F6");
    case 2:
        return design::hexColor("#22C55E");
    case 4:
        return design::hexColor("#A855F7");
    default:
        return design::hexColor("#F59E0B");
    }
}

QColor providerColor(HymnProviderType provider)
{
    // Whatever is not cnm takes the other colour, and providerIcon() and providerDisplayName()
    // split the same way. A further provider would silently look like tlm until all three are
    // changed.
    return chartColor(provider == HymnProviderType::cnm ? 1 : 4);
}
design::Icon providerIcon(HymnProviderType provider)
{
    return provider == HymnProviderType::cnm ? design::icons::MusicList : design::icons::Book;
}

const QString kPublisherDescription =
    QStringLiteral("Unlocks the electronic editions of the Tessaline hymnals (main and supplement) and your "
                   "SoloPick purchases.");

// The override lives in a static inside a function, so it exists as soon as it is first asked for,
// whatever the order in which globals are initialized. The reference lets setAccountsUiServices()
// write to it.
std::optional<AccountsUiServices>& overrideServices()
{
    static std::optional<AccountsUiServices> services;
    return services;
}

// Returns a label without a parent; the layout it is added to gives it one. It wraps by default,
// and callers that need a single line turn that off. Without a valid colour no style sheet is set
// and the text keeps the inherited colour.
QLabel* label(const QString& text, int px, QFont::Weight weight = QFont::Normal, const QColor& color = {})
{
    auto* view = new QLabel(text);
    QFont font = view->font();
    font.setPixelSize(px);
    font.setWeight(weight);
    view->setFont(font);
    view->setWordWrap(true);
    if (color.isValid()) {
        view->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    }
    return view;
}

QString purchasedCountText(qsizetype n) { return QStringLiteral("%1 purchased hymns").arg(n); }

// The states that open a tile by themselves and turn the toast after a sign-in into a warning. An
// account that synced with zero songs is not among them; callers handle that case apart.
bool isProblemState(const AccountSyncState& state)
{
    return std::holds_alternative<AccountSyncError>(state) ||
           std::holds_alternative<AccountReauthRequired>(state);
}

QWidget* divider()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain QWidget does not paint a style sheet background without this attribute, and the line
    // would be invisible.
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(design::currentTheme().border.name(QColor::HexArgb)));
    return line;
}

// Exceptions go through the same normalizing as the errors an account stores, so that dialogs,
// tiles and toasts word a failure alike.
QString failureMessage(const std::exception& error)
{
    return ConnectedHymnAccount::normalizeErrorMessage(QString::fromStdString(error.what()));
}

} // namespace

// The result refers either to the defaults or into the override slot. A call of
// setAccountsUiServices() replaces what is in that slot, so the reference is for immediate use and
// not for keeping.
const AccountsUiServices& accountsUiServices()
{
    // Built once, on the first call, and accountState() is called for it even when an override is
    // set. The catalog function is different: each call copies the current catalog into a new
    // shared vector, so an operation that holds one is not touched by later catalog changes.
    static const AccountsUiServices defaults{
        .accounts = &accountState(),
        .catalog =
            [] { return std::make_shared<const std::vector<HymnMetadata>>(studioState().hymnCatalog.get()); },
    };
    return overrideServices() ? *overrideServices() : defaults;
}

void setAccountsUiServices(std::optional<AccountsUiServices> services)
{
    overrideServices() = std::move(services);
}

QString providerDisplayName(HymnProviderType provider)
{
    return provider == HymnProviderType::cnm ? QStringLiteral("Cantorium")
                                             : QStringLiteral("Tessaline Music");
}

QString accountLastSyncedText(const DateTime& time)
{
    // The time is shown in the local zone with both parts padded to two digits: five past nine in
    // the morning gives "Synced: 09:05". The date is left out.
    const DateTime::Fields local = time.toLocal().fields();
    return QStringLiteral("Synced: %1:%2")
        .arg(local.hour, 2, 10, QLatin1Char('0'))
        .arg(local.minute, 2, 10, QLatin1Char('0'));
}

// ---- Sign-in dialog ----------------------------------------------------------------------

AddProviderAccountDialog::AddProviderAccountDialog(HymnProviderType provider,
                                                   std::optional<ConnectedHymnAccount> initialAccount,
                                                   QWidget* parent)
    : QWidget(parent)
    , provider_(provider)
    , initial_(std::move(initialAccount))
    , machine_(std::make_unique<AddAccountDialogMachine>(AddAccountEditing{}, &transitionAddAccountDialog))
{
    // The order in which widgets are added below is their order on screen: browser sign-in where
    // there is one, the three fields, then the error banner.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Only cnm gets a browser button, which is why render() tests browser_ before it uses it.
    if (provider_ == HymnProviderType::cnm) {
        browser_ =
            new AppButton({.variant = AppButtonVariant::Outline,
                           .onPressed = [this] { signInWithBrowser(); },
                           .label = QStringLiteral("Sign In with Browser"),
                           .leadingIcon = design::icons::Globe,
                           .expand = true,
                           .interactionId = QStringLiteral("add_provider_account_dialog.web_signin.click")});
        column->addWidget(browser_);
        auto* separator = new QHBoxLayout;
        const QColor muted = design::currentTheme().mutedForeground;
        separator->setSpacing(8);
        separator->addWidget(divider(), 1, Qt::AlignVCenter);
        // Kept on one line, so that the two stretching dividers share the width that the text
        // leaves.
        auto* orText = label(QStringLiteral("or sign in with email & password"), 11, QFont::Normal, muted);
        orText->setWordWrap(false);
        separator->addWidget(orText);
        separator->addWidget(divider(), 1, Qt::AlignVCenter);
        column->addLayout(separator);
    }

    // Appends a caption and an edit to the column and returns the edit.
    auto field = [column](const QString& caption, const QString& hint) {
        column->addWidget(label(caption, 12, QFont::DemiBold));
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(hint);
        column->addWidget(edit);
        return edit;
    };
    label_ = field(QStringLiteral("Account Label"), QStringLiteral("e.g., Main Sanctuary, Youth, Personal"));
    user_ = field(QStringLiteral("Username or Email"), QStringLiteral("Username or Email"));
    password_ = field(QStringLiteral("Password"), QStringLiteral("Password"));
    password_->setEchoMode(QLineEdit::Password);
    // Keep the password out of input-method history and accessibility text.
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // Enter calls submit() directly rather than through the button, so it reports its own
    // interaction. The field also stays enabled while a sign-in runs, which leaves it to the
    // dispatch() check in submit() to turn a second attempt away.
    connect(password_, &QLineEdit::returnPressed, this, [this] {
        design::reportAndRun(QStringLiteral("add_provider_account_dialog.submit.submit"),
                             [this] { submit(); });
    });

    // An account being signed in again brings its own label. For a new account, or one whose name
    // is blank, the provider's name is filled in, so the field never starts empty.
    const QString initialLabel = initial_ ? initial_->displayName.trimmed() : QString();
    label_->setText(initialLabel.isEmpty() ? providerDisplayName(provider_) : initialLabel);
    if (initial_) {
        user_->setText(initial_->email);
    }

    // The blank message is a placeholder; render() sets the real text before it shows the banner.
    banner_ = new design::InlineBanner({.variant = design::InlineBannerVariant::Destructive,
                                        .icon = design::icons::ErrorCircle,
                                        .message = QStringLiteral(" "),
                                        .fullWidth = true});
    column->addWidget(banner_);

    // Cancel and Sign In are not added to this widget's layout. showProviderLoginDialog() passes
    // them to the shell, which shows them as the dialog's actions.
    cancel_ = new AppButton({.variant = AppButtonVariant::Outline,
                             .onPressed = [this] { emit done(false); },
                             .label = QStringLiteral("Cancel"),
                             .interactionId = QStringLiteral("add_provider_account_dialog.of.click")});
    signIn_ =
        new AppButton({.variant = AppButtonVariant::Primary,
                       .onPressed = [this] { submit(); },
                       .label = QStringLiteral("Sign In"),
                       .interactionId = QStringLiteral("add_provider_account_dialog.primary_button.click")});
    // The listener covers later changes only, so the first state is drawn by hand. Both come last
    // because render() uses the banner and all the buttons.
    machine_->addListener([this](const AddAccountDialogState&) { render(); });
    render();
}

AddProviderAccountDialog::~AddProviderAccountDialog()
{
    // A sign-in still running finishes in the account state but reaches this dialog no more.
    machine_->dispose();
}

// Called when the dialog finishes, which can be before this widget is destroyed. From then on
// isDetached() is true, and a sign-in that ends late changes nothing here.
void AddProviderAccountDialog::detach() { machine_->dispose(); }

bool AddProviderAccountDialog::isDetached() const { return machine_->isDisposed(); }

const AddAccountDialogState& AddProviderAccountDialog::state() const { return machine_->state(); }

// Derives every control from the machine's state and keeps no flags of its own. While either way
// of signing in runs, all buttons are disabled, Cancel included, and only the one that was used
// changes its label and shows the loading look.
void AddProviderAccountDialog::render()
{
    const AddAccountDialogState& state = machine_->state();
    const bool busy = isBusy(state);
    // Any state other than the error one hides the banner, so an old message disappears as soon as
    // a new attempt starts.
    if (const auto* error = std::get_if<AddAccountError>(&state)) {
        banner_->setMessage(error->message);
        banner_->show();
    } else {
        banner_->hide();
    }
    cancel_->setEnabled(!busy);
    signIn_->setEnabled(!busy);
    const bool submitting = std::holds_alternative<AddAccountSubmittingCredentials>(state);
    signIn_->setLabel(submitting ? QStringLiteral("Signing in...") : QStringLiteral("Sign In"));
    signIn_->setLoading(submitting);
    if (browser_) {
        const bool waiting = std::holds_alternative<AddAccountAwaitingWebAuth>(state);
        browser_->setEnabled(!busy);
        browser_->setLabel(waiting ? QStringLiteral("Waiting for browser sign-in...")
                                   : QStringLiteral("Sign In with Browser"));
        browser_->setLoading(waiting);
    }
}

void AddProviderAccountDialog::submit()
{
    // The user name and the label lose blanks at their ends, but the password is taken exactly as
    // typed, since such blanks can be part of it.
    const QString username = user_->text().trimmed();
    const QString password = password_->text();
    const QString displayName = label_->text().trimmed();
    if (username.isEmpty() || password.isEmpty()) {
        // A missing entry takes the same route as a refused sign-in, so the banner shows it
        // without a path of its own. No request is sent.
        machine_->dispatch(AddAccountAuthFailed{QStringLiteral("Please enter username/email and password")});
        return;
    }
    // The state changes before the request goes out. When the machine does not accept the event,
    // for instance because it is not in a state to start, nothing is sent.
    if (!machine_->dispatch(AddAccountCredentialsSubmitted{})) {
        return;
    }
    // An empty label is passed as none, not as an empty name. replaceAccountId is set only when
    // the dialog was opened for an existing account, so that signing in again renews that account
    // instead of asking for another one.
    SignInOptions options{.catalog = accountsUiServices().catalog ? accountsUiServices().catalog() : nullptr,
                          .displayName = displayName.isEmpty() ? std::nullopt : std::optional(displayName),
                          .replaceAccountId = initial_ ? std::optional(initial_->id) : std::nullopt};
    // Two things can have happened by the time the answer comes: the widget is gone, or it still
    // exists but its dialog has finished. The pointer covers the first and isDetached() the
    // second.
    QPointer<AddProviderAccountDialog> self(this);
    accountsUiServices()
        .accounts->addAccount(provider_, username, password, options)
        .then(this,
              [self, username](bool ok) {
                  if (!self || self->isDetached()) {
                      return;
                  }
                  if (ok) {
                      self->succeed(username);
                  } else {
                      // A plain false carries no reason, so normalizing an empty message supplies
                      // the text for the banner.
                      self->machine_->dispatch(
                          AddAccountAuthFailed{ConnectedHymnAccount::normalizeErrorMessage(QString())});
                  }
              })
        .onFailed(this, [self](const std::exception& error) {
            if (self && !self->isDetached()) {
                self->machine_->dispatch(AddAccountAuthFailed{failureMessage(error)});
            }
        });
}

void AddProviderAccountDialog::signInWithBrowser()
{
    // Takes only the label from the form; the user name and password fields play no part in this
    // way of signing in. The rest runs as in submit(), with a different starting event and a
    // different call on the account state.
    const QString displayName = label_->text().trimmed();
    if (!machine_->dispatch(AddAccountWebAuthStarted{})) {
        return;
    }
    SignInOptions options{.catalog = accountsUiServices().catalog ? accountsUiServices().catalog() : nullptr,
                          .displayName = displayName.isEmpty() ? std::nullopt : std::optional(displayName),
                          .replaceAccountId = initial_ ? std::optional(initial_->id) : std::nullopt};
    QPointer<AddProviderAccountDialog> self(this);
    accountsUiServices()
        .accounts->addAccountWithWeb(provider_, options)
        .then(this,
              [self](bool ok) {
                  if (!self || self->isDetached()) {
                      return;
                  }
                  if (ok) {
                      // No user name was typed here, so the name for the toast is looked up in
                      // steps: the email the account state holds for cnm, then the email of the
                      // account being signed in again, then the provider's name.
                      const auto& email = accountsUiServices().accounts->cnmEmail();
                      self->succeed(email            ? *email
                                    : self->initial_ ? self->initial_->email
                                                     : providerDisplayName(self->provider_));
                  } else {
                      self->machine_->dispatch(
                          AddAccountAuthFailed{ConnectedHymnAccount::normalizeErrorMessage(QString())});
                  }
              })
        .onFailed(this, [self](const std::exception& error) {
            if (self && !self->isDetached()) {
                self->machine_->dispatch(AddAccountAuthFailed{failureMessage(error)});
            }
        });
}

void AddProviderAccountDialog::succeed(const QString& fallbackName)
{
    // Ends here when the machine refuses the event, so that done() is emitted and the toast shown
    // once for an attempt.
    if (!machine_->dispatch(AddAccountAuthSucceeded{})) {
        return;
    }
    // The toast's content and the window are fetched before done(true), because that signal closes
    // the dialog and this widget may not be usable afterwards. Nothing after the emit touches a
    // member.
    const SyncOutcomeToast toast =
        syncOutcomeToast(provider_, accountsUiServices().accounts->lastAuthenticatedAccount(), fallbackName);
    QWidget* context = window();
    emit done(true);
    design::showAppToast(
        context, toast.title,
        {.subtitle = toast.subtitle,
         .variant = toast.warning ? design::AppToastVariant::Warning : design::AppToastVariant::Success,
         .interactionId = QStringLiteral("add_provider_account_dialog.close.click")});
}

SyncOutcomeToast syncOutcomeToast(HymnProviderType provider,
                                  const std::optional<ConnectedHymnAccount>& account,
                                  const QString& fallbackName)
{
    // The account's own email is preferred; the caller's name fills in when there is no account or
    // its email is empty.
    const QString shown = account && !account->email.isEmpty() ? account->email : fallbackName;
    // Checked before the count: when the sync failed, the number of songs says nothing about what
    // was bought. The sign-in itself still stands, so the title states both facts.
    if (account && isProblemState(account->syncState)) {
        return {.title = QStringLiteral("Signed in — song sync failed"),
                .subtitle =
                    account->lastError().value_or(ConnectedHymnAccount::normalizeErrorMessage(QString())),
                .warning = true};
    }
    const qsizetype count = account ? account->purchasedIds.size() : 0;
    // A missing account counts as a success without a number. So no account gives "Signed in
    // successfully!", an account with 12 ids gives "Signed in — 12 songs synced", and only an
    // account known to have none goes on to the warning below.
    if (!account || count != 0) {
        return {.title = count > 0 ? QStringLiteral("Signed in — %1 songs synced").arg(count)
                                   : QStringLiteral("Signed in successfully!"),
                .subtitle = providerDisplayName(provider) + QStringLiteral(": ") + shown};
    }
    // The hint depends on the provider, because an empty library often means that the account
    // belongs to the other one or that a different email was used for the purchases.
    return {.title = QStringLiteral("Signed in — 0 songs found"),
            .subtitle =
                provider == HymnProviderType::tlm
                    ? QStringLiteral("No songs were found for this Tessaline Music account. Check that you "
                                     "used the right email/provider, or contact Tessaline Music support.")
                    : QStringLiteral("No songs were found for this Cantorium account. Check that you used "
                                     "the right email, or try signing in with Tessaline Music instead."),
            .warning = true};
}

design::AppDialog* showProviderLoginDialog(QWidget* context, HymnProviderType provider,
                                           std::optional<ConnectedHymnAccount> initialAccount,
                                           std::function<void(std::optional<bool>)> onClosed)
{
    // The body is made first, since the shell's options take the body and its two buttons.
    auto* body = new AddProviderAccountDialog(provider, std::move(initialAccount));
    auto* shell = new design::AppDialogShell(
        {.title = QStringLiteral("Connect %1").arg(providerDisplayName(provider)),
         .subtitle = provider == HymnProviderType::tlm ? kPublisherDescription : QString(),
         .icon = providerIcon(provider),
         .iconColor = providerColor(provider),
         .child = body,
         .actions = {body->cancelButton(), body->signInButton()},
         .maxWidth = 440});
    // The dialog's result travels from done() through requestClose() to finished(): true after a
    // sign-in, false after Cancel.
    QObject::connect(body, &AddProviderAccountDialog::done, shell,
                     [shell](bool signedIn) { shell->requestClose(signedIn); });
    // May yield null, and that null is returned. In that case nothing is connected and onClosed is
    // never called, so a caller that waits for it has to check the result.
    design::AppDialog* dialog = design::AppDialog::open(context, shell);
    if (dialog) {
        // Ties the end of the dialog to the body's state machine, so that a sign-in still running
        // cannot report into a dialog that has closed.
        QObject::connect(dialog, &design::AppDialog::finished, body, &AddProviderAccountDialog::detach);
    }
    if (dialog && onClosed) {
        // A result that is not valid means the dialog was closed without an answer, and onClosed
        // gets none instead of false.
        QObject::connect(dialog, &design::AppDialog::finished, dialog, [onClosed](const QVariant& result) {
            onClosed(result.isValid() ? std::optional(result.toBool()) : std::nullopt);
        });
    }
    if (dialog) {
        // The label above is already filled in, so typing starts at the user name.
        body->userField()->setFocus();
    }
    return dialog;
}

// ---- Account tile ------------------------------------------------------------------------

ConnectedAccountTile::ConnectedAccountTile(ConnectedHymnAccount account, QWidget* parent)
    : QWidget(parent)
    , account_(std::move(account))
    , expanded_(isProblemState(account_.syncState))
{
    // The style sheet below selects by this name, which keeps the border and background on the
    // tile itself. Without the selector the child widgets would take them on as well.
    setObjectName(QStringLiteral("connectedAccountTile"));
    const design::Theme& theme = design::currentTheme();
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#connectedAccountTile { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(theme.card.name(QColor::HexArgb), theme.border.name(QColor::HexArgb)));

    // The keyboard's focus ring is drawn 3 px outside a button, inside the button's parent: the
    // header and the body take 3 px of the tile's padding as their own (render() sets the tile's
    // margins), so the ring around the actions is not cut off while everything stays 12 px from
    // the edge.
    constexpr int ring = kFocusRingRoom;
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);

    header_ = new QWidget;
    header_->setCursor(Qt::PointingHandCursor);
    // The header is a plain widget without a click signal, so eventFilter() watches it for the
    // mouse release. Clicks on the labels arrive there too, as a label passes on mouse events it
    // has no use for.
    header_->installEventFilter(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(ring, 0, ring, 0);
    row->setSpacing(10);
    auto* square = new QLabel;
    square->setFixedSize(28, 28);
    square->setAlignment(Qt::AlignCenter);
    const QColor accent = providerColor(account_.providerType);
    // Rendered for the screen's pixel ratio, so that the icon stays sharp on a scaled display.
    square->setPixmap(
        design::renderIcon(providerIcon(account_.providerType), 16, accent, devicePixelRatioF()));
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;")
                              .arg(design::withOpacity(accent, 0.15).name(QColor::HexArgb)));
    row->addWidget(square, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // This layout and the row are kept as members because resizeEvent() moves the badge from one
    // to the other.
    texts_ = texts;
    headerRow_ = row;
    title_ = label(QString(), 13, QFont::Bold);
    title_->setWordWrap(false);
    // Long labels and e-mails give way to the badge in a narrow side bar.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title_);
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    // Provider and count are separate labels on one line, since the count has a colour of its own
    // that changes with the account's state.
    subtitle_ = label(QString(), 11, QFont::Normal, theme.mutedForeground);
    subtitle_->setWordWrap(false);
    count_ = label(QString(), 11, QFont::DemiBold);
    count_->setWordWrap(false);
    line->addWidget(subtitle_);
    line->addWidget(count_);
    line->addStretch(1);
    texts->addLayout(line);
    row->addLayout(texts, 1);
    // Text and variant are only a start; render() sets both from the account.
    badge_ = new design::StatusBadge(QString(), design::StatusBadgeVariant::Success);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    chevron_ = new QLabel;
    chevron_->setFixedSize(16, 16);
    row->addWidget(chevron_, 0, Qt::AlignVCenter);
    column->addWidget(header_);

    body_ = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(ring, 0, ring, ring);
    bodyColumn->setSpacing(8);
    bodyColumn->addWidget(divider());
    details_ = label(QString(), 12, QFont::Normal, theme.mutedForeground);
    bodyColumn->addWidget(details_);
    problem_ = new design::InlineBanner({.variant = design::InlineBannerVariant::Destructive,
                                         .icon = design::icons::Warning,
                                         .message = QStringLiteral(" "),
                                         .fullWidth = true});
    bodyColumn->addWidget(problem_);
    auto* actions = new QBoxLayout(QBoxLayout::LeftToRight);
    actions->setSpacing(6);
    actions_ = actions;
    // The account is read when the button is pressed, so the dialog gets the latest state. Passing
    // it along prefills the form and makes the sign-in replace this account.
    signInAgain_ = new AppButton(
        {.variant = AppButtonVariant::Primary,
         .size = AppButtonSize::Sm,
         .onPressed = [this] { showProviderLoginDialog(this, account_.providerType, account_); },
         .label = QStringLiteral("Sign In Again"),
         .interactionId = QStringLiteral("connected_account_tile.sign_in_again.click")});
    refresh_ =
        new AppButton({.variant = AppButtonVariant::Outline,
                       .size = AppButtonSize::Sm,
                       .onPressed =
                           [this] {
                               const AccountsUiServices& services = accountsUiServices();
                               // The outcome reaches the tile through the account's sync state.
                               services.accounts->refreshAccount(
                                   account_.id, services.catalog ? services.catalog() : nullptr);
                           },
                       .label = QStringLiteral("Refresh Purchases"),
                       .leadingIcon = design::icons::Refresh,
                       .interactionId = QStringLiteral("connected_account_tile.outline_button.click")});
    // Does not sign out at once: disconnectAccount() asks first.
    signOut_ = new AppButton({.variant = AppButtonVariant::Ghost,
                              .size = AppButtonSize::Sm,
                              .onPressed = [this] { disconnectAccount(); },
                              .label = QStringLiteral("Sign Out"),
                              .leadingIcon = design::icons::SignOut,
                              .interactionId = QStringLiteral("connected_account_tile.discnect.click")});
    actions->addWidget(signInAgain_);
    actions->addWidget(refresh_);
    actions->addWidget(signOut_);
    // Takes up the spare width in a row, or the spare height in a stack, so that the buttons stay
    // together at the start.
    actions->addStretch(1);
    bodyColumn->addLayout(actions);
    column->addWidget(body_);
    render();
}

// Opens the tile only when the account turns from no problem to a problem. A tile the user has
// closed over a standing error therefore stays closed when the next update still carries an error,
// but opens again if the account recovers and then fails anew. The old state has to be read before
// account_ is replaced.
void ConnectedAccountTile::setAccount(ConnectedHymnAccount account)
{
    const bool wasProblem = isProblemState(account_.syncState);
    account_ = std::move(account);
    if (!wasProblem && isProblemState(account_.syncState)) {
        expanded_ = true;
    }
    render();
}

void ConnectedAccountTile::setExpanded(bool expanded)
{
    expanded_ = expanded;
    render();
}

// An expired session gets a fixed text, while a sync error gives the account's own message,
// normalized, with an empty one standing in when none was stored. Any other state gives none, and
// render() takes this as the sign that there is no problem.
std::optional<QString> ConnectedAccountTile::problemText(const ConnectedHymnAccount& account)
{
    if (std::holds_alternative<AccountReauthRequired>(account.syncState)) {
        return QStringLiteral("Session expired. Please sign in again to sync your purchases.");
    }
    if (std::holds_alternative<AccountSyncError>(account.syncState)) {
        return ConnectedHymnAccount::normalizeErrorMessage(account.lastError().value_or(QString()));
    }
    return std::nullopt;
}

QString ConnectedAccountTile::detailsText() const { return details_->text(); }

// Redraws the whole tile from account_ and expanded_ and is safe to repeat. The constructor,
// setAccount() and setExpanded() all end here, so a new dependency on either value belongs in this
// method.
void ConnectedAccountTile::render()
{
    const design::Theme& theme = design::currentTheme();
    const QString providerName = providerDisplayName(account_.providerType);
    // An empty list counts as zero songs only after a finished sync. While a sync runs or after it
    // failed, it just means that the songs are not known.
    const bool zeroSongs =
        account_.purchasedIds.isEmpty() && std::holds_alternative<AccountSynced>(account_.syncState);
    const bool needsSignIn = std::holds_alternative<AccountReauthRequired>(account_.syncState);
    const bool syncing = account_.isLoading();
    const std::optional<QString> problem = problemText(account_);
    // Compared without regard to case or blanks at the ends. An account named "cantorium" under
    // Cantorium shows the count alone, while one named "Youth" shows "Cantorium • 12 purchased
    // hymns", the bullet being part of the first label.
    const bool nameDiffers = account_.displayName.trimmed().toLower() != providerName.trimmed().toLower();

    title_->setText(account_.displayName);
    subtitle_->setText(nameDiffers ? providerName + QStringLiteral(" • ") : QString());
    subtitle_->setVisible(nameDiffers);
    count_->setText(purchasedCountText(account_.purchasedIds.size()));
    // Index 5 falls to the amber default of chartColor(), index 2 is the green of a normal count.
    count_->setStyleSheet(
        QStringLiteral("color: %1;").arg(chartColor(zeroSongs ? 5 : 2).name(QColor::HexArgb)));
    count_->setProperty("zeroSongs", zeroSongs);
    // Only an expired session changes the badge. After a sync error it still says "Connected", and
    // the problem is told in the body.
    badge_->setLabel(needsSignIn ? QStringLiteral("Sign In Required") : QStringLiteral("Connected"));
    badge_->setVariant(needsSignIn ? design::StatusBadgeVariant::Warning
                                   : design::StatusBadgeVariant::Success);
    chevron_->setPixmap(design::renderIcon(expanded_ ? design::icons::ChevronUp : design::icons::ChevronDown,
                                           14, theme.mutedForeground, devicePixelRatioF()));

    // The sides come to 9 px here plus 3 px in the header and body, 12 in all. At the bottom an
    // open tile has 7 plus the body's 3, a closed one the full 10, so the distance to the edge is
    // the same either way.
    body_->setVisible(expanded_);
    // The open body holds the 3 px under its actions itself.
    layout()->setContentsMargins(12 - kFocusRingRoom, 10, 12 - kFocusRingRoom,
                                 expanded_ ? 10 - kFocusRingRoom : 10);
    // Either line can be missing: the email when it is empty, the time when the account has never
    // synced. With neither, the label is hidden so that it leaves no gap.
    QStringList details;
    if (!account_.email.isEmpty()) {
        details << account_.email;
    }
    if (const std::optional<DateTime> synced = account_.lastSyncedAt()) {
        details << accountLastSyncedText(*synced);
    }
    details_->setText(details.join(QLatin1Char('\n')));
    details_->setVisible(!details.isEmpty());
    // The first two cases cannot meet, since a problem needs an error state and zeroSongs needs a
    // finished sync.
    if (problem) {
        problem_->setMessage(*problem);
        problem_->show();
    } else if (zeroSongs) {
        problem_->setMessage(
            QStringLiteral("0 songs synced. Check that you used the email associated with your "
                           "publisher purchases, or contact support."));
        problem_->show();
    } else {
        problem_->hide();
    }
    // Both kinds of message share one banner, and this property tells the zero songs hint from a
    // real problem.
    problem_->setProperty("warningOnly", !problem && zeroSongs);
    // Offered for a sync error as well as for an expired session, but not for zero songs, where
    // the sign-in itself worked.
    signInAgain_->setVisible(problem.has_value());
    // Signing in again and refreshing wait for a sync under way to end. Sign Out is left enabled,
    // so an account can be removed during a sync.
    signInAgain_->setEnabled(!syncing);
    refresh_->setEnabled(!syncing);
    refresh_->setLabel(syncing ? QStringLiteral("Refreshing...") : QStringLiteral("Refresh Purchases"));
    refresh_->setLoading(syncing);
}

// Switches between a wide and a narrow arrangement: at 360 px the badge sits in the header row and
// the buttons side by side, at 359 px the badge goes under the texts and the buttons stack. It
// runs on every resize, so each step first checks where things are and acts only when the limit is
// crossed.
void ConnectedAccountTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Under 360 px the actions stack so that none is cut off.
    const auto direction = width() < 360 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // indexOf() gives -1 when the badge is not in that layout, so each branch runs only if the
    // badge still has to move.
    if (direction == QBoxLayout::TopToBottom && headerRow_->indexOf(badge_) >= 0) {
        headerRow_->removeWidget(badge_);
        texts_->addWidget(badge_, 0, Qt::AlignLeft);
    } else if (direction == QBoxLayout::LeftToRight && texts_->indexOf(badge_) >= 0) {
        texts_->removeWidget(badge_);
        // Inserted at the chevron's index, which puts the badge back in front of it; simply adding
        // it would leave it at the far end.
        headerRow_->insertWidget(headerRow_->indexOf(chevron_), badge_, 0, Qt::AlignVCenter);
    }
    // Changing direction or alignment makes the layout start over, so it is done only when the
    // direction really differs.
    if (actions_->direction() != direction) {
        actions_->setDirection(direction);
        // In a stack a button without an alignment would be stretched to the full width; aligned
        // left it keeps its own. The empty alignment restores the normal row.
        const Qt::Alignment align = direction == QBoxLayout::TopToBottom ? Qt::AlignLeft : Qt::Alignment();
        for (QWidget* button : {static_cast<QWidget*>(signInAgain_), static_cast<QWidget*>(refresh_),
                                static_cast<QWidget*>(signOut_)}) {
            actions_->setAlignment(button, align);
        }
    }
}

bool ConnectedAccountTile::eventFilter(QObject* watched, QEvent* event)
{
    // The release is reported, toggles the tile and is used up here. Events of other kinds go on
    // to the header as usual.
    if (watched == header_ && event->type() == QEvent::MouseButtonRelease) {
        design::reportInteraction(QStringLiteral("connected_account_tile.set_state.click"));
        setExpanded(!expanded_);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ConnectedAccountTile::disconnectAccount()
{
    // Copied now, because the tile can receive another account state or be deleted while the
    // question is open. The confirmation then still acts on the account it named.
    const QString id = account_.id;
    const QString name = account_.displayName;
    QPointer<ConnectedAccountTile> self(this);
    // The toast is shown on the window, not on the tile: removing the account takes its tile away.
    // The window may itself be closed before the removal ends, hence the guarded pointer.
    QPointer<QWidget> window = this->window();
    design::showAppConfirmDialog(
        this,
        {.title = QStringLiteral("Disconnect Account?"),
         .message = QStringLiteral(
                        "Are you sure you want to disconnect \"%1\"? Sheet music unlocked by this account "
                        "will no longer be available until reconnected.")
                        .arg(name),
         .confirmLabel = QStringLiteral("Disconnect Account"),
         .interactionPrefix = QStringLiteral("connected_account_tile.disconnect")},
        [id, name, window](bool confirmed) {
            if (!confirmed) {
                return;
            }
            // The continuations run in accountsContext() instead of the tile's context. Tied to
            // the tile, they would be dropped along with it, and neither the confirmation nor a
            // failure would be told.
            accountsUiServices()
                .accounts->removeAccount(id)
                .then(accountsContext(),
                      [window, name] {
                          if (window) {
                              design::showAppToast(
                                  window, QStringLiteral("Disconnect Account"),
                                  {.subtitle = name,
                                   .variant = design::AppToastVariant::Info,
                                   .interactionId = QStringLiteral("connected_account_tile.close.click")});
                          }
                      })
                .onFailed(accountsContext(), [window](const std::exception& error) {
                    // A removal that could not be saved is said, not swallowed.
                    if (window) {
                        design::showAppToast(window, QStringLiteral("Could not disconnect the account"),
                                             {.subtitle = failureMessage(error),
                                              .variant = design::AppToastVariant::Destructive});
                    }
                });
        });
}

// ---- Accounts section --------------------------------------------------------------------

struct AccountsSection::Watch {
    reactive::Effect effect;
    reactive::Effect saveEffect;
};

// The scope becomes the prefix of the interaction ids. The same section serves the pane and the
// dialog, and "accounts_pane" and "account_dialog" keep their clicks apart.
AccountsSection::AccountsSection(const QString& interactionScope, QWidget* parent)
    : QWidget(parent)
    , scope_(interactionScope)
    , watch_(std::make_unique<Watch>())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Music Libraries"), 14, QFont::Bold), 1);
    // The button's action reads add_ when it is pressed, by which time the assignment is done. The
    // menu then opens under the button.
    add_ = new AppButton({.variant = AppButtonVariant::Outline,
                          .size = AppButtonSize::Sm,
                          .onPressed = [this] { showAddAccountMenu(add_); },
                          .label = QStringLiteral("Add Account"),
                          .leadingIcon = design::icons::Plus,
                          .interactionId = scope_ + QStringLiteral(".show_add_account_menu.click")});
    header->addWidget(add_);
    column->addLayout(header);
    // The retry button and both effects keep this pointer, so the account state has to outlive the
    // section.
    AccountState* state = accountsUiServices().accounts;
    // Pressing it only starts the attempt. The section learns how it went from the store's status,
    // which hides or keeps the banner.
    keyringRetry_ = new AppButton({.variant = AppButtonVariant::Outline,
                                   .size = AppButtonSize::Sm,
                                   .onPressed = [state] { state->retryStoredAccounts(); },
                                   .label = QStringLiteral("Try Again"),
                                   .interactionId = scope_ + QStringLiteral(".retry_keyring.click")});
    // The button goes under the text, which then has the banner's width to wrap in. It sits in
    // the banner itself, not in a row of its own: its focus ring is drawn 3 px outside it, in its
    // parent, and the banner's padding and the glyph's gap leave that room where a row of the
    // button's own size would cut the ring off.
    keyringBanner_ = new design::InlineBanner(
        {.variant = design::InlineBannerVariant::Warning,
         .icon = design::icons::Lock,
         .message = QStringLiteral("The system keyring is unavailable or locked, so your stored accounts "
                                   "cannot be read. Accounts you connect now are added to them once it "
                                   "opens."),
         .child = keyringRetry_,
         .childAlignment = Qt::AlignLeft});
    // Hidden until the effect below finds that the keyring is unavailable.
    keyringBanner_->hide();
    column->addWidget(keyringBanner_);
    saveWaitBanner_ = new design::InlineBanner(
        {.variant = design::InlineBannerVariant::Info,
         .icon = design::icons::Hourglass,
         .message = QStringLiteral("Waiting for another Vesperline window to finish saving accounts. The "
                                   "accounts changed here are stored as soon as it has.")});
    saveWaitBanner_->hide();
    column->addWidget(saveWaitBanner_);
    auto* listHost = new QWidget;
    // Has to exist before the effects are made: the first one fills it through rebuild() as soon
    // as it is created.
    list_ = new QVBoxLayout(listHost);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(8);
    column->addWidget(listHost);
    // One effect for the list and the keyring's state: the empty card depends on both ("No
    // libraries connected" would be untrue while the stored ones cannot be read), and the list is
    // built once per change, the first time included.
    watch_->effect = reactive::effect([this, state] {
        // Both values are read with get() on each run, so a change of either the status or the
        // accounts runs the effect again.
        const bool unavailable = state->storeStatus().get() == AccountStoreStatus::keyringUnavailable;
        keyringBanner_->setVisible(unavailable);
        rebuild(state->accounts().get());
    });
    // Its own effect: a save's turn coming and going rebuilds no tile.
    watch_->saveEffect = reactive::effect([this, state] {
        saveWaitBanner_->setVisible(state->saveStatus().get() == AccountSaveStatus::waitingForOtherStudio);
    });
}

AccountsSection::~AccountsSection()
{
    // The effects capture this and touch child widgets, so they are stopped before any part of the
    // section is torn down.
    watch_->effect.dispose();
    watch_->saveEffect.dispose();
}

// Reads the tiles from the layout, in the order on screen, instead of keeping a second list that
// could get out of step. The cast passes over the empty card, which sits in the same layout.
QList<ConnectedAccountTile*> AccountsSection::tiles() const
{
    QList<ConnectedAccountTile*> result;
    for (int i = 0; i < list_->count(); ++i) {
        if (auto* tile = qobject_cast<ConnectedAccountTile*>(list_->itemAt(i)->widget())) {
            result << tile;
        }
    }
    return result;
}

// Brings the list in line with the accounts by emptying the layout and filling it anew. Tiles
// whose account is still there are updated and reused, new accounts get a new tile, and the rest
// are removed. The order on screen follows the order of the accounts.
void AccountsSection::rebuild(const std::vector<ConnectedHymnAccount>& accounts)
{
    // Tiles are kept by account id so that an expanded tile stays expanded across a sync.
    QHash<QString, ConnectedAccountTile*> previous;
    // Has to be collected before the layout is emptied, since tiles() reads from it.
    for (ConnectedAccountTile* tile : tiles()) {
        previous.insert(tile->account().id, tile);
    }
    // This deletes only the layout's items. The widgets stay alive with their parent, which is
    // what allows the tiles to be added again below.
    while (QLayoutItem* item = list_->takeAt(0)) {
        delete item;
    }
    if (emptyCard_) {
        // Deleted later, not at once, as a signal from one of its buttons may still be on the way.
        // The card is made anew below if it is still needed.
        emptyCard_->deleteLater();
        emptyCard_ = nullptr;
    }
    for (const ConnectedHymnAccount& account : accounts) {
        // take() removes the entry it returns, so what remains in the map after the loop are the
        // tiles of accounts that are gone. For an unknown id it gives null.
        ConnectedAccountTile* tile = previous.take(account.id);
        if (tile) {
            tile->setAccount(account);
        } else {
            tile = new ConnectedAccountTile(account);
        }
        list_->addWidget(tile);
    }
    for (ConnectedAccountTile* gone : std::as_const(previous)) {
        // Deletion waits for the event loop, and without a layout the tile would stay visible at
        // its old place over the others until then.
        gone->hide();
        gone->deleteLater();
    }
    // A peek is enough here, because the effect that calls rebuild() has already read this status
    // with get().
    const bool keyringUnavailable =
        accountsUiServices().accounts->storeStatus().peek() == AccountStoreStatus::keyringUnavailable;
    if (accounts.empty() && !keyringUnavailable) {
        auto* card = new QWidget;
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(0, 0, 0, 0);
        // The action opens the same menu as the Add Account button, anchored to the card.
        auto* empty = new design::EmptyStateView(
            {.icon = design::icons::MusicList,
             .title = QStringLiteral("No Music Libraries Connected"),
             .message = QStringLiteral(
                 "Connect your Tessaline Music or Cantorium account to unlock sheet music from "
                 "your publisher purchases."),
             .actionLabel = QStringLiteral("Connect Music Library"),
             .onAction = [this, card] { showAddAccountMenu(card); },
             .actionIcon = design::icons::Plus});
        column->addWidget(empty);
        column->addWidget(divider());
        const QColor muted = design::currentTheme().mutedForeground;
        for (HymnProviderType provider : {HymnProviderType::cnm, HymnProviderType::tlm}) {
            column->addWidget(
                label(providerDisplayName(provider), 12, QFont::DemiBold, providerColor(provider)));
            if (provider == HymnProviderType::tlm) {
                column->addWidget(label(kPublisherDescription, 11, QFont::Normal, muted));
            }
        }
        // Remembered so that the next rebuild can remove it; tiles() does not report it.
        emptyCard_ = card;
        list_->addWidget(card);
    }
}

void AccountsSection::chooseProvider(HymnProviderType provider)
{
    // Menu entries are plain actions without the interaction id an AppButton carries, so the
    // choice is reported by hand.
    design::reportInteraction(scope_ + QStringLiteral(".show_provider_login_dialog.click"));
    showProviderLoginDialog(this, provider);
}

void AccountsSection::showAddAccountMenu(QWidget* anchor)
{
    // popup() returns while the menu is still open, so the menu cannot be a local object. It
    // deletes itself on closing, and each call makes a new one.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (HymnProviderType provider : {HymnProviderType::cnm, HymnProviderType::tlm}) {
        QString text = providerDisplayName(provider);
        if (provider == HymnProviderType::tlm) {
            text += QStringLiteral(" — electronic hymnals and SoloPick");
        }
        QAction* action =
            menu->addAction(design::makeQIcon(providerIcon(provider), providerColor(provider)), text);
        // The provider is captured by value, as the loop variable is gone by the time an entry is
        // chosen.
        connect(action, &QAction::triggered, this, [this, provider] { chooseProvider(provider); });
    }
    // Places the menu's top left corner at the anchor's bottom left one, in screen coordinates.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// ---- Offline Hymns card --------------------------------------------------------------------

QString downloadingPurchasedText(int completed, int total)
{
    // Calculated in floating point and then cut, not rounded: 2 of 3 gives 66, where integer
    // division would give 0. A total below 1 gives 0 and avoids dividing by zero.
    const int percent = total < 1 ? 0 : static_cast<int>(static_cast<double>(completed) / total * 100.0);
    return QStringLiteral("Downloading %1 of %2 (%3%)").arg(completed).arg(total).arg(percent);
}

void showBatchProgress(QLabel* text, QProgressBar* bar, int completed, int total)
{
    text->setText(downloadingPurchasedText(completed, total));
    // The maximum is at least 1, because a QProgressBar with the range 0 to 0 shows a busy
    // animation instead of an empty bar. The range is set before the value, as a value outside the
    // current range is ignored.
    bar->setRange(0, std::max(total, 1));
    bar->setValue(total < 1 ? 0 : completed);
}

struct OfflineHymnsCard::Watch {
    reactive::Effect effect;
};

OfflineHymnsCard::OfflineHymnsCard(QWidget* parent)
    : QWidget(parent)
    , watch_(std::make_unique<Watch>())
{
    const design::Theme& theme = design::currentTheme();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The text of this label and of the next ones stays empty here; render() fills them and shows
    // only those that fit the state of the batch.
    status_ = label(QString(), 12, QFont::Normal, design::hexColor("#A1A1AA"));
    column->addWidget(status_);
    progress_ = label(QString(), 12, QFont::DemiBold);
    column->addWidget(progress_);
    bar_ = new QProgressBar;
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    column->addWidget(bar_);
    error_ = label(QString(), 12, QFont::Normal, theme.destructiveText);
    column->addWidget(error_);
    download_ = new AppButton(
        {.variant = AppButtonVariant::Outline,
         .size = AppButtonSize::Sm,
         .onPressed =
             [] {
                 const AccountsUiServices& services = accountsUiServices();
                 // Without a catalog function, or when it returns null, the download is started
                 // with an empty list.
                 const HymnCatalogRef catalog = services.catalog ? services.catalog() : nullptr;
                 // Progress, end and failure arrive through the batch state;
                 // the failed future is observed so that it is never lost.
                 services.accounts
                     ->batchDownloadAllPurchased(catalog ? *catalog : std::vector<HymnMetadata>{})
                     .onFailed(accountsContext(), [](const std::exception&) {});
             },
         .label = QStringLiteral("Download All Purchased"),
         .leadingIcon = design::icons::CloudDownload,
         .interactionId = QStringLiteral("account_dialog.outline_button.click")});
    column->addWidget(download_, 0, Qt::AlignLeft);
    badge_ = new design::StatusBadge(QString(), design::StatusBadgeVariant::Success);
    auto* card = new design::PanelCard({.title = QStringLiteral("Offline Hymns"),
                                        .icon = design::icons::CloudDownload,
                                        .trailing = badge_,
                                        .child = body});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    AccountState* state = accountsUiServices().accounts;
    // The values read here are dropped: the reads make the effect run again when the batch, the
    // accounts or the custom entitlements change. render() then fetches what it needs itself.
    watch_->effect = reactive::effect([this, state] {
        state->batchDownloadState().get();
        state->accounts().get();
        state->customEntitlements().get();
        render();
    });
}

// As in AccountsSection, the effect must not run once the widgets it redraws are being destroyed.
OfflineHymnsCard::~OfflineHymnsCard() { watch_->effect.dispose(); }

QString OfflineHymnsCard::statusText() const { return status_->text(); }
QString OfflineHymnsCard::progressText() const
{
    // isHidden() tells whether render() hid the label itself. isVisible() would also be false
    // while the card's window is not shown, and the text would seem to be missing.
    return progress_->isHidden() ? QString() : progress_->text();
}

void OfflineHymnsCard::render()
{
    AccountState* state = accountsUiServices().accounts;
    const qsizetype purchased = state->allPurchasedIds().size();
    badge_->setLabel(purchasedCountText(purchased));
    // A copy, so the pointers taken from it below stay valid until the end of the method even if
    // the state moves on.
    const BatchDownloadState batch = state->batchDownloadState().get();
    // Only a batch that went through says the hymns are ready; before one, or after a failure,
    // the line says what the button does instead of claiming something not known to be true.
    if (std::holds_alternative<BatchDownloadCompleted>(batch)) {
        status_->setText(QStringLiteral("All purchased hymns are ready for offline use"));
    } else {
        status_->setText(QStringLiteral("Download your purchased hymns to use them offline"));
    }
    // At most one of the two is set, since the batch is in one state at a time. Before a batch and
    // after a completed one both are null, and the progress and the error are hidden.
    const auto* running = std::get_if<BatchDownloadInProgress>(&batch);
    const auto* failed = std::get_if<BatchDownloadFailed>(&batch);
    progress_->setVisible(running != nullptr);
    bar_->setVisible(running != nullptr);
    if (running) {
        showBatchProgress(progress_, bar_, running->completed, running->total);
    }
    error_->setVisible(failed != nullptr);
    if (failed) {
        error_->setText(failed->message);
    }
    // The button gives way to the progress while a batch runs, which also prevents starting a
    // second one from here. After a failure it is back, beside the message, for another try.
    download_->setVisible(running == nullptr);
    // With nothing purchased there is nothing to download, so the button stays in view but
    // disabled.
    download_->setEnabled(purchased != 0);
}

// ---- Pane and dialog ---------------------------------------------------------------------

QWidget* buildAccountsPane()
{
    auto* section = new AccountsSection(QStringLiteral("accounts_pane"));
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(14, 14, 14, 14);
    column->addWidget(section);
    // Takes the spare height, so that the section stays at the top of a tall pane instead of being
    // spread over it.
    column->addStretch(1);
    auto* pane = new design::PaneShell({.title = QStringLiteral("Accounts"),
                                        .icon = design::icons::PersonCircle,
                                        .child = host,
                                        .scrollable = true});
    pane->setObjectName(QStringLiteral("accountsPane"));
    return pane;
}

// Puts the account list and the offline card into one dialog with a single Done button. Returns
// null when the dialog could not be opened, and onClosed is not called in that case.
design::AppDialog* showAccountDualAuthDialog(QWidget* context, std::function<void()> onClosed)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AccountsSection(QStringLiteral("account_dialog")));
    column->addSpacing(20);
    column->addWidget(divider());
    column->addSpacing(16);
    column->addWidget(new OfflineHymnsCard);
    // The button has to exist before the shell that holds it, yet its action needs the shell. The
    // shared slot is empty when the button is made and filled once the shell exists, and its
    // guarded pointer turns null if the shell is destroyed, so a late press does nothing.
    auto shellRef = std::make_shared<QPointer<design::AppDialogShell>>();
    auto* doneButton = new AppButton({.variant = AppButtonVariant::Primary,
                                      .onPressed =
                                          [shellRef] {
                                              if (*shellRef) {
                                                  (*shellRef)->requestClose();
                                              }
                                          },
                                      .label = QStringLiteral("Done"),
                                      .interactionId = QStringLiteral("account_dialog.of.click")});
    auto* shell = new design::AppDialogShell(
        {.title = QStringLiteral("Music Libraries"),
         .subtitle =
             QStringLiteral("Sign in to Cantorium or Tessaline Music (electronic hymnals and SoloPick "
                            "purchases) to unlock sheet music."),
         .icon = design::icons::MusicList,
         .iconColor = design::hexColor("#60A5FA"),
         .child = body,
         .actions = {doneButton},
         .maxWidth = 680});
    *shellRef = shell;
    design::AppDialog* dialog = design::AppDialog::open(context, shell);
    // Runs for every way the dialog finishes, since the result it carries is not looked at.
    if (dialog && onClosed) {
        QObject::connect(dialog, &design::AppDialog::finished, dialog,
                         [onClosed](const QVariant&) { onClosed(); });
    }
    return dialog;
}

// Makes a new pane on each call and leaves it to the caller, without a parent. Any tab id other
// than the two known here gives null, so that the caller can tell that the tab is not one of
// these.
QWidget* buildAccountsUiPane(const QString& tabId)
{
    if (tabId == QLatin1String("accounts")) {
        return buildAccountsPane();
    }
    if (tabId == QLatin1String("downloads")) {
        return new DownloadsPane;
    }
    return nullptr;
}

} // namespace vsp::accounts_ui
