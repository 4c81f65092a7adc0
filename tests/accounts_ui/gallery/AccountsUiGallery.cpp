// A developer's tool, not part of the studio: the accounts pane, the Music Libraries dialog and
// the sign-in dialogs over sample accounts in both themes, for looking at under Xvfb
// ("accounts_ui_gallery --out DIR" writes PNG screenshots and quits).

#include "accounts/ui/AccountsUi.h"
#include "accounts/ui/DownloadsPane.h"
#include "database/AppDatabase.h"
#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/Theme.h"
#include "studio/StudioState.h"
#include "support/TemporaryHome.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

using namespace vsp;
using namespace vsp::accounts_ui;

namespace {

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void shoot(QWidget& window, const QString& file)
{
    wait(400);
    window.grab().save(file);
    std::printf("wrote %s\n", qPrintable(file));
}

std::vector<ConnectedHymnAccount> sampleAccounts()
{
    const DateTime synced = DateTime::fromFields(2026, 12, 13, 9, 41);
    QSet<QString> bought;
    for (int i = 1; i <= 48; ++i) {
        bought.insert(QString::number(i));
    }
    return {
        {.id = QStringLiteral("tlm_1"),
         .providerType = HymnProviderType::tlm,
         .displayName = QStringLiteral("Main Sanctuary"),
         .email = QStringLiteral("music@stmarks.example.org"),
         .purchasedIds = bought,
         .syncState = AccountSynced{synced}},
        {.id = QStringLiteral("cnm_1"),
         .providerType = HymnProviderType::cnm,
         .displayName = QStringLiteral("Cantorium"),
         .email = QStringLiteral("youth@stmarks.example.org"),
         .syncState = AccountReauthRequired{QStringLiteral("401"), synced}},
        {.id = QStringLiteral("cnm_2"),
         .providerType = HymnProviderType::cnm,
         .displayName = QStringLiteral("Personal"),
         .email = QStringLiteral("me@example.org"),
         .syncState = AccountSynced{synced}},
    };
}

void shootTheme(const QString& out, const QString& suffix, AccountState& state)
{
    const design::Theme& theme = design::currentTheme();
    QWidget window;
    window.setObjectName(QStringLiteral("galleryWindow"));
    window.setStyleSheet(QStringLiteral("#galleryWindow { background: %1; }").arg(theme.background.name()));
    window.resize(1100, 820);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    QWidget* pane = buildAccountsPane();
    pane->setFixedWidth(360);
    row->addWidget(pane);
    row->addStretch(1);
    window.show();

    state.publishAccounts(sampleAccounts());
    shoot(window, out + QStringLiteral("/accounts-pane-") + suffix + QStringLiteral(".png"));

    // The keyboard on the first open tile's Sign Out: its focus ring whole.
    QApplication::setActiveWindow(&window);
    wait(100);
    for (ConnectedAccountTile* tile : pane->findChildren<ConnectedAccountTile*>()) {
        if (tile->signOutButton()->isVisible()) {
            tile->signOutButton()->setFocus(Qt::TabFocusReason);
            break;
        }
    }
    shoot(window, out + QStringLiteral("/accounts-sign-out-focus-") + suffix + QStringLiteral(".png"));
    window.setFocus(Qt::OtherFocusReason);

    design::AppDialog* dual = showAccountDualAuthDialog(&window);
    shoot(window, out + QStringLiteral("/music-libraries-") + suffix + QStringLiteral(".png"));
    dual->finish();
    wait(300);

    design::AppDialog* signIn = showProviderLoginDialog(&window, HymnProviderType::cnm);
    auto* body = signIn->findChild<AddProviderAccountDialog*>();
    body->userField()->setText(QStringLiteral("singer@example.org"));
    body->submit(); // no password: the error banner
    shoot(window, out + QStringLiteral("/sign-in-cantorium-") + suffix + QStringLiteral(".png"));
    signIn->finish();
    wait(300);

    design::AppDialog* publisher = showProviderLoginDialog(&window, HymnProviderType::tlm);
    shoot(window, out + QStringLiteral("/sign-in-tessaline-") + suffix + QStringLiteral(".png"));
    publisher->finish();
    wait(300);

    state.publishAccounts({});
    shoot(window, out + QStringLiteral("/accounts-empty-") + suffix + QStringLiteral(".png"));

    // The Hymn Catalog without an account: the sign-in prompt in place of the batch buttons.
    auto* downloads = new DownloadsPane;
    downloads->setFixedWidth(360);
    row->insertWidget(1, downloads);
    shoot(window, out + QStringLiteral("/downloads-signed-out-") + suffix + QStringLiteral(".png"));

    // Signed in, a batch running at 7 of 20 and a single download of hymn 4 beside it; the
    // states are set directly, as no catalogue service answers here.
    state.publishAccounts(sampleAccounts());
    downloads->machine().dispatch(SingleHymnDownloadStarted{QStringLiteral("4")});
    downloads->machine().dispatch(DownloadsBatchStarted{20});
    downloads->machine().dispatch(DownloadsBatchProgressed{7});
    shoot(window, out + QStringLiteral("/downloads-batch-") + suffix + QStringLiteral(".png"));

    // The batch stopped at a hymn no host had: the card says where, the buttons are back.
    downloads->machine().dispatch(DownloadsBatchProgressed{8});
    downloads->machine().dispatch(DownloadsBatchErrored{
        QStringLiteral("\"Abide with Me\" could not be downloaded. Please try again.")});
    downloads->machine().dispatch(SingleHymnDownloadFinished{QStringLiteral("4")});
    shoot(window, out + QStringLiteral("/downloads-stopped-") + suffix + QStringLiteral(".png"));

    // A search nothing matches.
    downloads->setQuery(QStringLiteral("no such hymn"));
    shoot(window, out + QStringLiteral("/downloads-empty-") + suffix + QStringLiteral(".png"));
    state.publishAccounts({});
}

} // namespace

int main(int argc, char** argv)
{
    // A home of its own: the hymn cache the panes read lives there and goes with the run.
    const vsp::testing::TemporaryHome home;
    QApplication app(argc, argv);
    QString out = QStringLiteral(".");
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--out")); at >= 0 && at + 1 < args.size()) {
        out = args.at(at + 1);
    }
    QDir().mkpath(out);
    design::themeManager();

    // An account state with no services: the views only read it here.
    AccountState state;
    setAccountsUiServices(AccountsUiServices{.accounts = &state, .catalog = [] { return HymnCatalogRef{}; }});

    static const char* const titles[] = {"Amazing Grace",     "Holy, Holy, Holy",
                                         "Be Thou My Vision", "Great Is Thy Faithfulness",
                                         "Abide with Me",     "Come Thou Fount"};
    std::vector<HymnMetadata> entries;
    QSet<QString> cached;
    for (int i = 1; i <= 60; ++i) {
        entries.push_back({.id = QString::number(i),
                           .number = QString::number(i),
                           .hymnalId = QStringLiteral("tlm"),
                           .title = QString::fromUtf8(titles[i % 6]),
                           .isCustom = i % 13 == 0});
        if (i % 3 == 0) {
            cached.insert(QString::number(i));
            appDatabase()
                .hymnsCache()
                .insert({.id = QString::number(i), .flatbufferBytes = QByteArray("cached record")})
                .waitForFinished();
        }
    }
    studioState().hymnCatalog.set(entries);
    studioState().cachedHymnIds.set(cached);

    design::themeManager().setMode(design::ThemeMode::Dark);
    shootTheme(out, QStringLiteral("dark"), state);
    design::themeManager().setMode(design::ThemeMode::Light);
    shootTheme(out, QStringLiteral("light"), state);
    return 0;
}
