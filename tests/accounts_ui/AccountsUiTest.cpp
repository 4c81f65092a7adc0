// The sign-in dialog, the account tiles, the accounts section and the Offline Hymns card over a
// real account state whose publisher sign-in is faked on 127.0.0.1.

#include "AccountsUiTestSupport.h"
#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/AppToast.h"
#include "design/AppToastCard.h"
#include "design/FocusRing.h"
#include "design/InlineBanner.h"
#include "design/StatusBadge.h"
#include "design/Theme.h"
#include "shell/StudioPanes.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>

namespace vsp {
namespace {

using namespace vsp::testing;
using namespace vsp::accounts_ui;

// Adds to the shared fixture what the dialog tests need to observe: the form inside an open
// dialog, the toasts on the window, the number of sign-in requests that were sent, and how the
// dialog closed.
class AccountsUi : public AccountsUiFixture {
protected:
    // Returns the form inside the dialog, or null when no dialog opened. The result of closing
    // arrives later through closedWith, so tests wait on that field instead of on the form, which
    // may be gone by then.
    AddProviderAccountDialog* openSignIn(HymnProviderType provider,
                                         std::optional<ConnectedHymnAccount> initial = std::nullopt)
    {
        design::AppDialog* dialog = showProviderLoginDialog(
            &window, provider, std::move(initial), [this](std::optional<bool> r) { closedWith = r; });
        return dialog ? dialog->findChild<AddProviderAccountDialog*>() : nullptr;
    }
    QStringList toastTitles() const
    {
        QStringList titles;
        // A window without a toast host gives an empty list, so "no toast" can be checked without
        // creating a host first.
        if (design::ToastHost* host = design::ToastHost::find(&window)) {
            for (design::AppToastCard* card : host->toasts()) {
                titles << card->title();
            }
        }
        return titles;
    }
    // Counts the sign-in address alone, so requests for the song list that follows do not blur the
    // number.
    int signInCalls() const
    {
        return static_cast<int>(
            std::count_if(proxy.requests().begin(), proxy.requests().end(),
                          [](const FakeRequest& r) { return r.target == "/api/tlm/auth"; }));
    }
    // Two levels tell four cases apart: an empty outer value means still open, an empty inner
    // value means dismissed, true means signed in and false means cancelled.
    std::optional<std::optional<bool>> closedWith;
};

TEST(AddAccountDialogMachine, StartsOnlyWhenIdleAndFinishesOnlyWhenRunning)
{
    const AddAccountDialogState editing = AddAccountEditing{};
    const AddAccountDialogState submitting = AddAccountSubmittingCredentials{};
    const AddAccountDialogState web = AddAccountAwaitingWebAuth{};
    const AddAccountDialogState done = AddAccountSucceeded{};
    const AddAccountDialogState error = AddAccountError{QStringLiteral("old")};
    struct Case {
        AddAccountDialogState from;
        AddAccountDialogEvent event;
        AddAccountDialogState to;
    };
    // An ignored event is written as a row whose end state equals its start. Submitting counts
    // from editing or error, and success counts while a sign-in is running. Failure also applies
    // to editing and error, which the empty-field check needs because it fails before anything was
    // submitted. A succeeded dialog stays as it is.
    const std::vector<Case> cases{
        {editing, AddAccountCredentialsSubmitted{}, submitting},
        {error, AddAccountCredentialsSubmitted{}, submitting},
        {submitting, AddAccountCredentialsSubmitted{}, submitting},
        {web, AddAccountCredentialsSubmitted{}, web},
        {editing, AddAccountWebAuthStarted{}, web},
        {submitting, AddAccountWebAuthStarted{}, submitting},
        {submitting, AddAccountAuthSucceeded{}, done},
        {web, AddAccountAuthSucceeded{}, done},
        {editing, AddAccountAuthSucceeded{}, editing},
        {editing, AddAccountAuthFailed{QStringLiteral("x")}, AddAccountError{QStringLiteral("x")}},
        {error, AddAccountAuthFailed{QStringLiteral("new")}, AddAccountError{QStringLiteral("new")}},
        {done, AddAccountAuthFailed{QStringLiteral("x")}, done},
        {done, AddAccountCredentialsSubmitted{}, done},
    };
    // The index goes into the message because the rows have no names of their own.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(transitionAddAccountDialog(cases[i].from, cases[i].event), cases[i].to) << "case " << i;
    }
    // Both kinds of running sign-in count as busy, the password one and the browser one; an error
    // does not, so the form can be used again.
    EXPECT_TRUE(isBusy(submitting));
    EXPECT_TRUE(isBusy(web));
    EXPECT_FALSE(isBusy(error));
}

TEST_F(AccountsUi, PasswordSignInShowsErrorsThenAddsTheAccountWithoutLoggingThePassword)
{
    // Capturing starts before the dialog opens, so both the refused and the accepted attempt fall
    // within the search at the end.
    LogCapture log;
    AddProviderAccountDialog* dialog = openSignIn(HymnProviderType::tlm);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->browserButton(), nullptr) << "the publisher has no browser sign-in";
    EXPECT_EQ(dialog->labelField()->text(), QStringLiteral("Tessaline Music"));
    EXPECT_EQ(dialog->passwordField()->echoMode(), QLineEdit::Password);

    // Empty fields: nothing is sent.
    dialog->submit();
    EXPECT_EQ(dialog->state(), AddAccountDialogState{AddAccountError{
                                   QStringLiteral("Please enter username/email and password")}});
    EXPECT_TRUE(proxy.requests().empty());

    // A refused password: the worded message, and the buttons are usable again.
    dialog->userField()->setText(QStringLiteral("organist"));
    dialog->passwordField()->setText(QStringLiteral("wrong-Pass"));
    // Enter in the password field submits the form. The busy state is set before keyClick returns,
    // which is why the next checks need no wait.
    QTest::keyClick(dialog->passwordField(), Qt::Key_Return);
    EXPECT_TRUE(isBusy(dialog->state()));
    EXPECT_FALSE(dialog->signInButton()->isEnabled());
    EXPECT_EQ(dialog->signInButton()->label(), QStringLiteral("Signing in..."));
    // The second Enter arrives while the first request is still open. It must leave the request
    // count at 1.
    QTest::keyClick(dialog->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<AddAccountError>(dialog->state()); }));
    EXPECT_EQ(signInCalls(), 1) << "Enter while a sign-in runs starts no second one";
    EXPECT_FALSE(dialog->errorBanner()->isHidden());
    EXPECT_FALSE(dialog->errorBanner()->message().isEmpty());
    EXPECT_TRUE(dialog->signInButton()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());

    // The right password: the dialog closes with true and the toast counts the synced songs.
    dialog->labelField()->setText(QStringLiteral("Main Sanctuary"));
    dialog->passwordField()->setText(QStringLiteral("s3cret-Pass"));
    // Submitting straight from the error state is allowed, so the user can correct the password
    // without reopening the dialog.
    dialog->submit();
    ASSERT_TRUE(waitUntil([&] { return closedWith.has_value(); }));
    EXPECT_EQ(*closedWith, std::optional<bool>(true));
    // The account carries the edited label and not the provider name that the field was filled
    // with at first.
    ASSERT_EQ(state.accounts().get().size(), 1u);
    EXPECT_EQ(state.accounts().get()[0].displayName, QStringLiteral("Main Sanctuary"));
    EXPECT_TRUE(toastTitles().contains(QStringLiteral("Signed in — 12 songs synced")))
        << toastTitles().join(u'|').toStdString();
    // Covers the password of the accepted attempt as well as the refused one, since success and
    // failure may log different lines.
    EXPECT_FALSE(log.text().contains(QStringLiteral("s3cret-Pass")));
    EXPECT_FALSE(log.text().contains(QStringLiteral("wrong-Pass")));
}

TEST_F(AccountsUi, ClosingTheDialogDuringASignInStillAddsTheAccountButShowsNoToast)
{
    AddProviderAccountDialog* dialog = openSignIn(HymnProviderType::tlm);
    ASSERT_NE(dialog, nullptr);
    dialog->userField()->setText(QStringLiteral("organist"));
    dialog->passwordField()->setText(QStringLiteral("s3cret-Pass"));
    dialog->submit();
    // Closes the dialog before the event loop has had a chance to deliver the answer. From here on
    // the form is not touched, as it may already have been deleted.
    design::AppDialog::openDialogs(&window).front()->finish();
    ASSERT_TRUE(waitUntil([&] { return state.accounts().get().size() == 1; }));
    // The absence of a toast cannot be waited for, so a late one gets 50 ms to appear before the
    // list is checked.
    QTest::qWait(50);
    // The outer value is set because the dialog did close; the inner one is empty because finish()
    // was given no result.
    EXPECT_EQ(*closedWith, std::nullopt) << "dismissed, not signed in through the dialog";
    EXPECT_TRUE(toastTitles().isEmpty());
}

TEST_F(AccountsUi, CancelClosesWithFalseAndASignInAgainPrefillsTheAccount)
{
    AddProviderAccountDialog* dialog = openSignIn(HymnProviderType::cnm);
    ASSERT_NE(dialog, nullptr);
    // The browser button depends on the provider: it exists for this one and is null for the
    // publisher.
    ASSERT_NE(dialog->browserButton(), nullptr);
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closedWith.has_value(); }));
    // Cancel reports false, which callers can tell from the empty result of a dismissed dialog.
    EXPECT_EQ(*closedWith, std::optional<bool>(false));

    // An account being signed in again brings its e-mail into the form. Its label consists of two
    // spaces and counts as empty, so the provider name takes its place, and the password has to be
    // typed again.
    ConnectedHymnAccount expired{.id = QStringLiteral("cnm_1"),
                                 .providerType = HymnProviderType::cnm,
                                 .displayName = QStringLiteral("  "),
                                 .email = QStringLiteral("singer@example.org")};
    dialog = openSignIn(HymnProviderType::cnm, expired);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelField()->text(), QStringLiteral("Cantorium"))
        << "an empty label falls back to the provider";
    EXPECT_EQ(dialog->userField()->text(), QStringLiteral("singer@example.org"));
    EXPECT_TRUE(dialog->passwordField()->text().isEmpty());
}

TEST(SyncOutcomeToast, CountsSongsOrGivesTheProvidersAdvice)
{
    // Twelve different ids, because the set would merge duplicates and the title counts its size.
    const ConnectedHymnAccount twelve{
        .email = QStringLiteral("a@example.org"),
        .purchasedIds = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                         QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                         QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"),
                         QStringLiteral("12")},
        .syncState = AccountSynced{}};
    EXPECT_EQ(syncOutcomeToast(HymnProviderType::tlm, twelve, QStringLiteral("fallback")),
              (SyncOutcomeToast{QStringLiteral("Signed in — 12 songs synced"),
                                QStringLiteral("Tessaline Music: a@example.org")}));
    // The copy keeps the synced state and loses the ids and the address: a sync that worked but
    // found nothing. That is shown as a warning with advice, not as an error.
    const ConnectedHymnAccount none = twelve.copyWith({.email = QString(), .purchasedIds = QSet<QString>{}});
    const SyncOutcomeToast zero = syncOutcomeToast(HymnProviderType::cnm, none, QStringLiteral("fallback"));
    EXPECT_EQ(zero.title, QStringLiteral("Signed in — 0 songs found"));
    EXPECT_TRUE(zero.warning);
    EXPECT_TRUE(zero.subtitle.contains(QStringLiteral("try signing in with Tessaline Music")));
    // This copy still holds twelve ids, yet the sync error decides the title. The error text
    // becomes the subtitle and the warning flag is set.
    const ConnectedHymnAccount failed =
        twelve.copyWith({.syncState = AccountSyncState{AccountSyncError{QStringLiteral("Boom")}}});
    EXPECT_EQ(
        syncOutcomeToast(HymnProviderType::cnm, failed, {}),
        (SyncOutcomeToast{QStringLiteral("Signed in — song sync failed"), QStringLiteral("Boom"), true}));
    // Without an account there is no count to report, so the title stays general.
    EXPECT_EQ(syncOutcomeToast(HymnProviderType::cnm, std::nullopt, QStringLiteral("me")).title,
              QStringLiteral("Signed in successfully!"));
}

TEST(ConnectedAccountTileView, ShowsCountBadgeProblemAndActionsForEachSyncState)
{
    const DateTime seven = DateTime::fromFields(2026, 3, 1, 7, 5);
    struct Case {
        const char* name;
        AccountSyncState sync;
        QSet<QString> purchased;
        bool zeroSongs;
        QString badge;
        bool expanded;
        bool signInAgain;
        bool refreshEnabled;
    };
    // The first two rows differ in sync state alone: no songs is marked as a finding once a sync
    // has finished, not while the account is idle. A running sync blocks refresh. An error opens
    // the tile but keeps the "Connected" badge, and a required sign-in changes the badge too.
    const std::vector<Case> cases{
        {"synced, none bought",
         AccountSynced{seven},
         {},
         true,
         QStringLiteral("Connected"),
         false,
         false,
         true},
        {"idle, none bought", AccountSyncIdle{}, {}, false, QStringLiteral("Connected"), false, false, true},
        {"syncing",
         AccountSyncing{seven},
         {QStringLiteral("1")},
         false,
         QStringLiteral("Connected"),
         false,
         false,
         false},
        {"error",
         AccountSyncError{QStringLiteral("Exception: Server said no"), seven},
         {},
         false,
         QStringLiteral("Connected"),
         true,
         true,
         true},
        {"reauth",
         AccountReauthRequired{QStringLiteral("401"), seven},
         {},
         false,
         QStringLiteral("Sign In Required"),
         true,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tile for each row, so the expansion checked below comes from the initial state and
        // not from an earlier row.
        ConnectedAccountTile tile({.id = QStringLiteral("tlm_1"),
                                   .providerType = HymnProviderType::tlm,
                                   .displayName = QStringLiteral(" tessaline music "),
                                   .email = QStringLiteral("o@example.org"),
                                   .purchasedIds = c.purchased,
                                   .syncState = c.sync});
        EXPECT_EQ(tile.countLabel()->property("zeroSongs").toBool(), c.zeroSongs);
        EXPECT_EQ(tile.badge()->label(), c.badge);
        EXPECT_EQ(tile.isExpanded(), c.expanded);
        // " tessaline music " matches "Tessaline Music" once spaces and case are ignored.
        // Repeating it as a subtitle would tell the user nothing new.
        EXPECT_TRUE(tile.subtitleLabel()->isHidden()) << "the label equals the provider name";
        // Has to come after the isExpanded check above, which it would overwrite. isVisible() is
        // true only for a widget whose parents are shown as well, so the tile is opened and shown
        // before the buttons are checked.
        tile.setExpanded(true);
        tile.show();
        EXPECT_EQ(tile.signInAgainButton()->isVisible(), c.signInAgain);
        EXPECT_EQ(tile.refreshButton()->isEnabled(), c.refreshEnabled);
        EXPECT_TRUE(tile.signOutButton()->isEnabled());
        EXPECT_TRUE(tile.detailsText().contains(QStringLiteral("o@example.org")));
    }
    // "Youth" differs from the provider name, so here the subtitle line is needed.
    ConnectedAccountTile tile({.id = QStringLiteral("x"),
                               .displayName = QStringLiteral("Youth"),
                               .syncState = AccountSynced{seven}});
    EXPECT_FALSE(tile.subtitleLabel()->isHidden());
    // Hours and minutes have two digits on a 24-hour clock: 7:05 becomes 07:05 and half past seven
    // in the evening 19:30.
    EXPECT_EQ(accountLastSyncedText(seven), QStringLiteral("Synced: 07:05"));
    EXPECT_EQ(accountLastSyncedText(DateTime::fromFields(2026, 3, 1, 19, 30)),
              QStringLiteral("Synced: 19:30"));
    // The "Exception: " prefix is stripped, so the user reads the message alone.
    EXPECT_EQ(ConnectedAccountTile::problemText(
                  {.syncState = AccountSyncError{QStringLiteral("Exception: Server said no")}}),
              QStringLiteral("Server said no"));

    // A failed refresh expands a collapsed tile.
    tile.setExpanded(false);
    // The new state reaches an existing tile through setAccount, unlike the rows above, where it
    // was given at construction.
    tile.setAccount(tile.account().copyWith(
        {.syncState = AccountSyncState{AccountReauthRequired{QStringLiteral("401")}}}));
    EXPECT_TRUE(tile.isExpanded());
    EXPECT_EQ(tile.badge()->label(), QStringLiteral("Sign In Required"));
}

TEST(ConnectedAccountTileView, TheKeyboardsFocusRingOnTheActionsIsWhole)
{
    // A synced account hides Sign in again and one needing a sign-in shows it, so the row of
    // buttons is laid out in both of its forms.
    for (const AccountSyncState& sync : {AccountSyncState{AccountSynced{DateTime::now()}},
                                         AccountSyncState{AccountReauthRequired{QStringLiteral("401")}}}) {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* tile = new ConnectedAccountTile(
            {.id = QStringLiteral("tlm_1"), .providerType = HymnProviderType::tlm, .syncState = sync},
            &window);
        column->addWidget(tile);
        // The action buttons show in an expanded tile; collapsed, they would be skipped below and
        // the test would check nothing.
        tile->setExpanded(true);
        window.resize(360, 300);
        window.show();
        // Qt gives keyboard focus to widgets of the active window, so without activation no ring
        // would appear.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        for (design::AppButton* button :
             {tile->signInAgainButton(), tile->refreshButton(), tile->signOutButton()}) {
            if (!button->isVisible()) {
                continue;
            }
            // Setting focus on a widget that already has it sends no new focus event. Clearing it
            // first makes sure the Tab reason reaches the button, even if activating the window
            // had focused it.
            button->clearFocus();
            button->setFocus(Qt::TabFocusReason);
            // Pending events are handled first, so the ring has followed the focus before it is
            // measured.
            QCoreApplication::processEvents();
            ASSERT_TRUE(design::focusRingVisible(button))
                << button->label().toStdString() << " focus " << button->hasFocus();
            EXPECT_TRUE(design::focusRingWhole(button))
                << "the ring of " << button->label().toStdString() << " is cut off";
        }
    }
}

TEST_F(AccountsUi, SectionFollowsTheAccountListAndTheMenuOpensTheProvidersSignIn)
{
    AccountsSection section(QStringLiteral("accounts_pane"));
    EXPECT_TRUE(section.showsEmptyCard());
    EXPECT_TRUE(section.tiles().isEmpty());

    state.publishAccounts({{.id = QStringLiteral("tlm_1"),
                            .providerType = HymnProviderType::tlm,
                            .displayName = QStringLiteral("Main")},
                           {.id = QStringLiteral("cnm_1"),
                            .providerType = HymnProviderType::cnm,
                            .displayName = QStringLiteral("Youth")}});
    ASSERT_EQ(section.tiles().size(), 2);
    EXPECT_FALSE(section.showsEmptyCard());
    EXPECT_EQ(section.tiles()[0]->account().displayName, QStringLiteral("Main"));
    // Opens the tile of cnm_1, which is second now and becomes the first one once tlm_1 is gone.
    section.tiles()[1]->setExpanded(true);

    // The synced state does not open a tile by itself, so an expanded cnm_1 afterwards can only
    // have kept what the user chose. Its changed position shows that this is tied to the account
    // and not to the index.
    state.publishAccounts({{.id = QStringLiteral("cnm_1"),
                            .providerType = HymnProviderType::cnm,
                            .displayName = QStringLiteral("Youth"),
                            .syncState = AccountSynced{DateTime::now()}}});
    ASSERT_EQ(section.tiles().size(), 1);
    EXPECT_TRUE(section.tiles()[0]->isExpanded()) << "a rebuilt list keeps a tile's own state";

    // The dialog is looked up on the fixture's window, so the section has to belong to that window
    // before it opens one.
    section.setParent(&window);
    section.chooseProvider(HymnProviderType::tlm);
    const QList<design::AppDialog*> dialogs = design::AppDialog::openDialogs(&window);
    ASSERT_EQ(dialogs.size(), 1);
    // A missing browser button identifies the publisher's form, which confirms that the chosen
    // provider was passed on.
    EXPECT_EQ(dialogs[0]->findChild<AddProviderAccountDialog*>()->browserButton(), nullptr);
    dialogs[0]->finish();
}

TEST_F(AccountsUi, TheSectionSaysWhenTheKeyringIsShutAndTryAgainLoadsTheStoredAccounts)
{
    backend.put(
        QStringLiteral("connected_accounts_v1"),
        QStringLiteral(R"([{"id":"tlm_1","providerType":"tlm","displayName":"Main","email":"a@b.org",)"
                       R"("token":"t1","purchasedIds":[]}])"));
    // The account is stored first and the keyring shut afterwards, so init meets data that exists
    // but cannot be read.
    backend.setAvailable(false);
    // Init finishes even with the keyring shut; the trouble shows in the banner and does not leave
    // the future hanging.
    ASSERT_TRUE(finishes(state.init(catalogue)));
    AccountsSection section(QStringLiteral("accounts_pane"));
    section.setParent(&window);
    section.show();
    EXPECT_FALSE(section.keyringBanner()->isHidden());
    EXPECT_TRUE(section.keyringBanner()->message().contains(QStringLiteral("keyring is unavailable")));
    EXPECT_FALSE(section.showsEmptyCard()) << "the stored accounts are not known to be none";

    // The keyring has to be back before the click, because the click is what starts the new
    // attempt to load.
    backend.setAvailable(true);
    QTest::mouseClick(section.keyringRetryButton(), Qt::LeftButton, {},
                      section.keyringRetryButton()->rect().center(), 500);
    // The tile is built from the stored entry, which proves that the failed first load did not
    // overwrite it.
    ASSERT_TRUE(waitUntil([&] { return section.tiles().size() == 1; }));
    EXPECT_EQ(section.tiles()[0]->account().displayName, QStringLiteral("Main"));
    EXPECT_TRUE(section.keyringBanner()->isHidden());
    EXPECT_FALSE(section.showsEmptyCard());
}

TEST_F(AccountsUi, TheKeyringBannersTryAgainShowsAWholeFocusRing)
{
    backend.setAvailable(false);
    ASSERT_TRUE(finishes(state.init(catalogue)));
    // Both themes are run with a new host each, so nothing laid out under the first one carries
    // over.
    for (const design::ThemeMode mode : {design::ThemeMode::Dark, design::ThemeMode::Light}) {
        design::themeManager().setMode(mode);
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        auto* section = new AccountsSection(QStringLiteral("accounts_pane"), &host);
        column->addWidget(section);
        // The stretch takes up the spare height, so the section keeps its natural size and the
        // banner is not pulled apart in a 400-pixel window.
        column->addStretch(1);
        host.resize(360, 400);
        host.show();
        QApplication::setActiveWindow(&host);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        ASSERT_FALSE(section->keyringBanner()->isHidden());
        design::AppButton* retry = section->keyringRetryButton();
        retry->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(design::focusRingVisible(retry));
        EXPECT_TRUE(design::focusRingWhole(retry)) << "the ring of Try Again is cut off";
        // The limits scale with the banner: at 300 pixels the button must stay below 150 and the
        // message above 200. A button sharing the message's row or stretched to full width would
        // break one of them.
        EXPECT_LT(retry->width(), section->keyringBanner()->width() / 2) << "the button keeps its own size";
        EXPECT_GT(section->keyringBanner()->messageLabel()->width(),
                  section->keyringBanner()->width() * 2 / 3)
            << "the message keeps the banner's width to wrap in";
        // geometry() is relative to the parent widget, so the comparison holds while the button
        // and the label share one.
        EXPECT_EQ(retry->geometry().left(), section->keyringBanner()->messageLabel()->geometry().left())
            << "the button lines up with the text above it";
        // With the variable set to a directory, a picture for each theme is saved there for
        // viewing. Without it the test writes nothing.
        if (const QString look = qEnvironmentVariable("VSP_LOOK_DIR"); !look.isEmpty()) {
            host.grab().save(look + (mode == design::ThemeMode::Dark ? "/keyring_retry_ring_dark.png"
                                                                     : "/keyring_retry_ring_light.png"));
        }
    }
    // The theme manager is shared by the whole process, so the mode is put back for the tests that
    // follow.
    design::themeManager().setMode(design::ThemeMode::Dark);
}

TEST_F(AccountsUi, OfflineCardSaysReadyOnlyAfterABatchWentThroughAndShowsFailures)
{
    // The percentage is cut off, not rounded: 2 of 3 is 66.67 and reads 66. A total of zero gives
    // 0% instead of dividing by zero.
    EXPECT_EQ(downloadingPurchasedText(1, 3), QStringLiteral("Downloading 1 of 3 (33%)"));
    EXPECT_EQ(downloadingPurchasedText(2, 3), QStringLiteral("Downloading 2 of 3 (66%)"));
    EXPECT_EQ(downloadingPurchasedText(0, 0), QStringLiteral("Downloading 0 of 0 (0%)"));

    OfflineHymnsCard card;
    card.setParent(&window);
    card.show();
    EXPECT_EQ(card.countBadge()->label(), QStringLiteral("0 purchased hymns"));
    EXPECT_FALSE(card.downloadButton()->isEnabled());
    // Having nothing to download is not the same as being ready, so the card must not claim it
    // before a batch has run.
    EXPECT_NE(card.statusText(), QStringLiteral("All purchased hymns are ready for offline use"));

    state.publishAccounts(
        {{.id = QStringLiteral("tlm_1"),
          .providerType = HymnProviderType::tlm,
          .token = QStringLiteral("t"),
          .purchasedIds = {QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("9")}}});
    EXPECT_EQ(card.countBadge()->label(), QStringLiteral("3 purchased hymns"));
    ASSERT_TRUE(card.downloadButton()->isEnabled());

    // The download of 7, the middle one of the three, is made to fail, so the batch breaks with
    // work before and after it.
    failOn = QStringLiteral("7");
    card.downloadButton()->click();
    ASSERT_TRUE(waitUntil(
        [&] { return std::holds_alternative<BatchDownloadFailed>(state.batchDownloadState().get()); }));
    EXPECT_NE(card.statusText(), QStringLiteral("All purchased hymns are ready for offline use"));
    EXPECT_TRUE(card.downloadButton()->isVisible()) << "a failed batch can be started again";

    // Both are reset before the second run: the failure is lifted, and the list will hold the
    // downloads of this batch alone.
    failOn.clear();
    downloaded.clear();
    card.downloadButton()->click();
    ASSERT_TRUE(waitUntil(
        [&] { return std::holds_alternative<BatchDownloadCompleted>(state.batchDownloadState().get()); }));
    // The ids come from a QSet, which has no fixed order, yet they are expected as 3, 7, 9. The
    // batch therefore has to bring them into order itself.
    EXPECT_EQ(downloaded,
              (std::vector<QString>{QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("9")}));
    EXPECT_EQ(card.statusText(), QStringLiteral("All purchased hymns are ready for offline use"));
    // A finished batch clears its progress line, so it does not stand beside the ready message.
    EXPECT_TRUE(card.progressText().isEmpty());
}

TEST_F(AccountsUi, MusicLibrariesDialogShowsTheAccountsAndClosesWithDone)
{
    bool closed = false;
    design::AppDialog* dialog = showAccountDualAuthDialog(&window, [&] { closed = true; });
    ASSERT_NE(dialog, nullptr);
    auto* section = dialog->findChild<AccountsSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->showsEmptyCard());
    // Published while the dialog is open; the section inside has to pick up the change on its own.
    state.publishAccounts({{.id = QStringLiteral("tlm_1"), .providerType = HymnProviderType::tlm}});
    EXPECT_EQ(section->tiles().size(), 1) << "a new account shows without reopening the dialog";
    // The button is found by its label, so renaming "Done" breaks this search.
    design::AppButton* done = nullptr;
    for (design::AppButton* button : dialog->findChildren<design::AppButton*>()) {
        if (button->label() == QStringLiteral("Done")) {
            done = button;
        }
    }
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(done->isEnabled());
    done->click();
    // The callback may run after click() has returned, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return closed; }));
}

TEST(AccountsPaneWiring, TheStudiosAccountsTabIsTheAccountsPane)
{
    // The builder hands back a bare pointer without a parent to delete it, so the test takes
    // ownership.
    std::unique_ptr<QWidget> pane(shell::buildStudioLeftPane(QStringLiteral("accounts")));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->objectName(), QStringLiteral("accountsPane"));
    // findChild searches the whole tree below the pane, so the section may sit at any depth.
    EXPECT_NE(pane->findChild<AccountsSection*>(), nullptr);
}

} // namespace
} // namespace vsp
