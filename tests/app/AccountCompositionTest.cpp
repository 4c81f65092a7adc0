// The accounts as the program wires them: signing in at fakes of the catalogue service makes a
// hymn's sheet music appear on the centre stage (its warning banner goes), the purchased hymn
// downloads into the hymn cache under a temporary HOME, a hymn downloaded from the Hymn Catalog
// tab lands in the cache and its row shows it, and without a keyring service the accounts of
// older versions stay where they are.

#include "accounts/AccountState.h"
#include "accounts/ui/AccountSaveCloseGuard.h"
#include "accounts/ui/AccountsUi.h"
#include "accounts/ui/DownloadsPane.h"
#include "app/AccountWiring.h"
#include "app/MainWindow.h"
#include "database/AppDatabase.h"
#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/InlineBanner.h"
#include "hymns/HymnCacheCatalog.h"
#include "hymns/HymnObjectBuilder.h"
#include "hymns/HymnPortionData.h"
#include "model/ExternalUrl.h"
#include "model/Logger.h"
#include "model/PreferenceStore.h"
#include "model/Scheduler.h"
#include "net/HttpClient.h"
#include "shell/ProgramStudio.h"
#include "shell/StudioPanes.h"
#include "shell/VesperlineHome.h"
#include "studio/CatalogSyncMachine.h"
#include "studio/StudioState.h"
#include "support/FakeHttpServer.h"
#include "support/FakeSecretService.h"
#include "support/FloodHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace vsp::app {
namespace {

using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;

/// A temporary HOME with the folders the studio expects, for the whole test program.
class TemporaryHome {
public:
    TemporaryHome()
    {
        qputenv("HOME", dir_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/.local/share")).toUtf8());
        for (auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::AppDataLocation}) {
            QDir().mkpath(QStandardPaths::writableLocation(location));
        }
        setPreferenceStore(
            std::make_unique<QSettingsPreferenceStore>(dir_.path() + QStringLiteral("/prefs.ini")));
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

TemporaryHome& temporaryHome()
{
    static TemporaryHome home;
    return home;
}

QByteArray json(const char* text) { return QByteArray(text); }

FakeResponse jsonReply(int status, const QByteArray& body)
{
    return FakeResponse{.status = status, .headers = {{"Content-Type", "application/json"}}, .body = body};
}

QByteArray sheetMusicRecord(const QString& id = QStringLiteral("h1"))
{
    HymnPartObjectBuilder verse{.type = HymnPartype::Verse1,
                                .label = QStringLiteral("Verse 1"),
                                .content = QStringLiteral("Morning has broken")};
    verse.assets.emplace().emplaceBack().data = QByteArray("\x89PNG page one");
    return HymnObjectBuilder{
        .id = id,
        .title = QStringLiteral("Morning Hymn"),
        .number = QStringLiteral("12"),
        .hymnal = HymnalObjectBuilder{.id = QStringLiteral("other"), .title = QStringLiteral("Other")},
        .parts = QList{verse}}
        .toBytes();
}

std::vector<design::InlineBanner*> visibleBanners(QWidget& window)
{
    std::vector<design::InlineBanner*> shown;
    for (design::InlineBanner* banner : window.findChildren<design::InlineBanner*>()) {
        if (banner->isVisible()) {
            shown.push_back(banner);
        }
    }
    return shown;
}

// An earlier start proved the keyring empty; since then a studio with another HOME stored a list
// on the same keyring. A start whose unlock prompt is dismissed shows the keyring banner, not "No
// Music Libraries Connected"; Try Again with the prompt answered shows the stored account. First
// in this file: no refresh or save of an earlier test may ask this keyring before the start does.
TEST(AccountComposition, AKeyringProvenEmptyBeforeStillShowsTheBannerWhenItsPromptIsDismissed)
{
    temporaryHome();
    PreferenceStore& prefs = preferenceStore();
    prefs.setBool(QStringLiteral("connected_accounts_confirmed_empty_v1"), true);
    prefs.remove(QStringLiteral("connected_accounts_stored_v1"));
    prefs.remove(QStringLiteral("migrated_legacy_accounts_v1"));
    testing::FakeSecretService keyring;
    keyring.entries[QStringLiteral("keyring_unlocked_check_v1")] = QStringLiteral("1");
    keyring.entries[QStringLiteral("connected_accounts_v1")] = QStringLiteral(
        R"([{"id":"tlm_else","providerType":"tlm","email":"else@example.org","token":"t-else"}])");
    keyring.locked = true;
    keyring.prompts = {testing::FakeSecretService::Prompt::dismissed};
    net::httpClient().setBaseUrl(net::Host::CatalogApi, QStringLiteral("http://127.0.0.1:1"));
    net::httpClient().setBaseUrl(net::Host::CatalogDownload, QStringLiteral("http://127.0.0.1:1"));
    installAccountServices(makeKeychainSecureStorageBackend({.runner = keyring.runner()}));
    accountState().publishAccounts({});
    QFuture<void> init = accountState().init({});
    ASSERT_TRUE(testing::waitUntil([&] { return init.isFinished(); }));

    QWidget window;
    auto* section = new accounts_ui::AccountsSection(QStringLiteral("settings_pane"), &window);
    window.resize(600, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(testing::waitUntil([&] { return section->keyringBanner()->isVisible(); }))
        << "the keyring banner with Try Again";
    EXPECT_FALSE(section->showsEmptyCard());
    EXPECT_EQ(keyring.writes, 0);

    keyring.prompts = {testing::FakeSecretService::Prompt::answered};
    QTest::mouseClick(section->keyringRetryButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return section->tiles().size() == 1; }))
        << "the list stored from elsewhere shows";
    EXPECT_EQ(section->tiles().front()->account().email, QStringLiteral("else@example.org"));
    EXPECT_TRUE(testing::waitUntil([&] { return !section->keyringBanner()->isVisible(); }));
    // The next test starts once the account's refresh and the save after it are done with this
    // keyring.
    ASSERT_TRUE(testing::waitUntil([] {
        const std::vector<ConnectedHymnAccount>& shown = accountState().accounts().peek();
        return std::none_of(shown.begin(), shown.end(),
                            [](const ConnectedHymnAccount& a) { return a.isLoading(); }) &&
               !accountState().savePending();
    }));
    accountState().publishAccounts({});
    net::httpClient().setBaseUrl(net::Host::CatalogApi, QString());
    net::httpClient().setBaseUrl(net::Host::CatalogDownload, QString());
}

TEST(AccountComposition, SigningInUnlocksSheetMusicAndThePurchasedHymnDownloads)
{
    temporaryHome();
    const QByteArray record = sheetMusicRecord();
    FakeHttpServer api;
    FakeHttpServer download;
    api.setHandler([](const FakeRequest& r) -> FakeResponse {
        if (r.target == "/api/collections/users/auth-with-password") {
            return r.body.contains("\"password\":\"right\"")
                       ? jsonReply(
                             200,
                             json(
                                 R"({"token":"session-token","record":{"id":"user_1","email":"singer@example.org"}})"))
                       : jsonReply(400, json(R"({"message":"Failed to authenticate."})"));
        }
        if (r.target == "/api/collections/users/auth-refresh") {
            return jsonReply(
                200,
                json(R"({"token":"fresh-token","record":{"id":"user_1","email":"singer@example.org"}})"));
        }
        if (r.target == "/v1/users/user_1/access") {
            return jsonReply(200, json(R"({"accessible_hymns":[{"id":"h1"}]})"));
        }
        return FakeResponse{.status = 404};
    });
    download.setHandler([&record](const FakeRequest& r) -> FakeResponse {
        if (r.target == "/hymns/h1/hymn.fb" && r.headers.value("authorization") == "Bearer fresh-token") {
            return FakeResponse{.status = 200, .body = record};
        }
        if (r.target == "/api/cnm/auth") {
            return jsonReply(401, json(R"({"error":"Failed to authenticate."})"));
        }
        return FakeResponse{.status = 401};
    });
    net::httpClient().setBaseUrl(net::Host::CatalogApi, api.baseUrl());
    net::httpClient().setBaseUrl(net::Host::CatalogDownload, download.baseUrl());
    installAccountServices(std::make_unique<MemorySecureStorageBackend>());
    accountState().publishAccounts({});

    // The service holds the hymn as sheet music; nobody has bought it yet.
    const HymnMetadata hymn{.id = QStringLiteral("h1"),
                            .number = QStringLiteral("12"),
                            .hymnalId = QStringLiteral("other"),
                            .title = QStringLiteral("Morning Hymn")};
    shell::ProgramStudio studio;
    shell::VesperlineHome home(studio,
                               {.left = shell::buildStudioLeftPane, .right = shell::buildStudioRightPane});
    home.resize(1440, 900);
    home.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&home));
    // The studio's own start-up loading (catalogue, accounts, autosave) runs first; it may
    // restore a service, so the hymn goes in once it is through.
    ASSERT_TRUE(testing::waitUntil(
        [] {
            const CatalogSyncState& sync = studioState().catalogSyncMachine.state();
            return !std::holds_alternative<CatalogUninitialized>(sync) &&
                   !std::holds_alternative<CatalogLocalReady>(sync);
        },
        30'000));
    const HymnPortionData parts = hymnPortionDataFromRecord(hymn, record);
    studioState().serviceItems.set({[&] {
        ServiceHymnItem item{{.uniqueId = QStringLiteral("hymn_1")}};
        item.metadata = hymn;
        item.supportedPortions = {parts.supportedPortions.begin(), parts.supportedPortions.end()};
        item.portions = {parts.defaultSequence.begin(), parts.defaultSequence.end()};
        item.viewMode = QStringLiteral("images");
        return item;
    }()});
    studioState().activeSlideIndex.set(1);

    ASSERT_TRUE(testing::waitUntil([&] { return visibleBanners(home).size() == 1; }, 60'000))
        << "the stage warns that the sheet music is locked";
    EXPECT_EQ(studio.viewModel().activeSlide()->viewMode, QStringLiteral("lyrics"));

    // A wrong password is refused with the service's worded error, and nothing is stored.
    QFuture<bool> refused =
        accountState().addAccount(HymnProviderType::cnm, QStringLiteral("singer"), QStringLiteral("wrong"));
    ASSERT_TRUE(testing::waitUntil([&] { return refused.isFinished(); }));
    try {
        refused.waitForFinished();
        ADD_FAILURE() << "the sign-in should fail";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid email or password. Please check your credentials and try again.");
    }
    EXPECT_FALSE(accountState().hasAnyAccountLoggedIn());

    QFuture<bool> signIn =
        accountState().addAccount(HymnProviderType::cnm, QStringLiteral("singer"), QStringLiteral("right"));
    ASSERT_TRUE(testing::waitUntil([&] { return signIn.isFinished(); }));
    ASSERT_TRUE(signIn.result());
    EXPECT_TRUE(accountState().isPurchased(QStringLiteral("h1")));
    EXPECT_EQ(accountState().getAuthTokenForHymn(hymn), QStringLiteral("fresh-token"));
    ASSERT_TRUE(testing::waitUntil([&] { return visibleBanners(home).empty(); }, 60'000))
        << "the banner goes once the hymn is purchased";
    EXPECT_EQ(studio.viewModel().activeSlide()->viewMode, QStringLiteral("images"));
    EXPECT_EQ(studio.viewModel().activeSlide()->imageBytes, QByteArray("\x89PNG page one"));

    QFuture<void> batch = accountState().batchDownloadAllPurchased({hymn});
    ASSERT_TRUE(testing::waitUntil([&] { return batch.isFinished(); }));
    EXPECT_EQ(accountState().batchDownloadState().peek(), BatchDownloadState(BatchDownloadCompleted{1}));
    QFuture<QSet<QString>> cached = getCachedHymnIds();
    ASSERT_TRUE(testing::waitUntil([&] { return cached.isFinished(); }));
    EXPECT_TRUE(cached.result().contains(QStringLiteral("h1"))) << "the hymn is in the hymn cache";

    // A hymn no host has is a failed download, not the built-in sample counted as one.
    const HymnMetadata missing{
        .id = QStringLiteral("h2"), .number = QStringLiteral("13"), .title = QStringLiteral("Evening Hymn")};
    QFuture<void> failing = accountState().batchDownloadHymns({missing});
    ASSERT_TRUE(testing::waitUntil([&] { return failing.isFinished(); }));
    const auto* failed = std::get_if<BatchDownloadFailed>(&accountState().batchDownloadState().peek());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message.toStdString(),
              "\"Evening Hymn\" could not be downloaded: the catalogue answered with status 401.");
    EXPECT_EQ(failed->completed, 1);
    EXPECT_EQ(failed->total, 1);

    accountState().publishAccounts({});
    studioState().serviceItems.set({});
}

// A sign-in whose answer is 1 GiB: it is refused at the cap, and the user is told the answer was
// too large, not that the server could not be reached. The answer announces its length, so the
// cap refuses it by that size at once; read up to the cap instead, it would race the sign-in's
// time-out on a busy machine (that an unannounced flood stops at the cap is the network layer's
// own test).
TEST(AccountComposition, AnOversizedSignInAnswerIsSaidToBeTooLarge)
{
    temporaryHome();
    testing::FloodHttpServer flood(1024LL * 1024 * 1024, testing::FloodHttpServer::Framing::Announced);
    net::httpClient().setBaseUrl(net::Host::CatalogApi, flood.baseUrl());
    net::httpClient().setBaseUrl(net::Host::CatalogDownload, flood.baseUrl());
    installAccountServices(std::make_unique<MemorySecureStorageBackend>());
    QFuture<bool> signIn =
        accountState().addAccount(HymnProviderType::cnm, QStringLiteral("singer"), QStringLiteral("right"));
    ASSERT_TRUE(testing::waitUntil([&] { return signIn.isFinished(); }, 60'000));
    try {
        signIn.waitForFinished();
        ADD_FAILURE() << "the sign-in should fail";
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(QStringLiteral("larger than 16777216 bytes"))) << e.what();
        EXPECT_FALSE(message.contains(QStringLiteral("reach"), Qt::CaseInsensitive)) << e.what();
        EXPECT_FALSE(message.contains(QStringLiteral("Connection failed"))) << e.what();
    }
    EXPECT_FALSE(accountState().hasAnyAccountLoggedIn());
    EXPECT_LT(flood.sent(), 2 * (net::kMaxJsonAnswerBytes + 24 * 1024 * 1024)) << "two hosts were asked";
    net::httpClient().setBaseUrl(net::Host::CatalogApi, QString());
    net::httpClient().setBaseUrl(net::Host::CatalogDownload, QString());
}

TEST(AccountComposition, ADownloadFromTheHymnCatalogTabLandsInTheCacheAndItsRowSaysSo)
{
    temporaryHome();
    QByteArray record = sheetMusicRecord(QStringLiteral("h9"));
    FakeHttpServer download;
    download.setHandler([&record](const FakeRequest& r) -> FakeResponse {
        if (r.target == "/api/hymns?provider=tlm") {
            return jsonReply(
                200, json(R"([{"id":"h9","number":"409","hymnal_id":"other","title":"Vesper Canticle"}])"));
        }
        if (r.target == "/hymns/h9/hymn.fb") {
            return FakeResponse{.status = 200, .body = record};
        }
        return FakeResponse{.status = 404};
    });
    net::httpClient().setBaseUrl(net::Host::CatalogApi, download.baseUrl());
    net::httpClient().setBaseUrl(net::Host::CatalogDownload, download.baseUrl());
    installAccountServices(std::make_unique<MemorySecureStorageBackend>());
    accountState().publishAccounts({});

    shell::ProgramStudio studio;
    shell::VesperlineHome home(studio,
                               {.left = shell::buildStudioLeftPane, .right = shell::buildStudioRightPane});
    home.resize(1440, 900);
    home.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&home));
    // The studio's start-up syncs the catalogue from the fake host, which lists the hymn.
    const auto listed = [] {
        const HymnCatalog& catalog = studioState().hymnCatalog.peek();
        return std::any_of(catalog.begin(), catalog.end(),
                           [](const HymnMetadata& h) { return h.id == QLatin1String("h9"); });
    };
    ASSERT_TRUE(testing::waitUntil(listed, 30'000));
    ASSERT_TRUE(testing::waitUntil(
        [] { return std::holds_alternative<CatalogSynced>(studioState().catalogSyncMachine.state()); },
        30'000));

    // The left panes as main composes them.
    home.selectLeftTab(LeftSidebarTab::downloads, true);
    accounts_ui::DownloadsPane* pane = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        pane = home.findChild<accounts_ui::DownloadsPane*>();
        return pane != nullptr && pane->isVisible();
    })) << "the Hymn Catalog tab shows its pane";
    pane->setQuery(QStringLiteral("Vesper Canticle"));
    const auto row = [pane]() -> QModelIndex {
        for (int i = 0; i < pane->model()->rowCount(); ++i) {
            if (pane->model()->index(i).data(accounts_ui::HymnCatalogModel::HymnIdRole) ==
                QStringLiteral("h9")) {
                return pane->model()->index(i);
            }
        }
        return {};
    };
    ASSERT_TRUE(row().isValid());
    EXPECT_FALSE(row().data(accounts_ui::HymnCatalogModel::CachedRole).toBool());

    // The user presses the row's Download button.
    pane->list()->scrollTo(row());
    const auto actions = accounts_ui::hymnRowActions(row(), pane->list()->visualRect(row()));
    ASSERT_EQ(actions.size(), 1);
    ASSERT_EQ(actions.front().first, accounts_ui::HymnRowAction::download);
    QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {}, actions.front().second.center());
    ASSERT_TRUE(testing::waitUntil([&] {
        return row().data(accounts_ui::HymnCatalogModel::CachedRole).toBool();
    })) << "the row shows the hymn as cached";
    EXPECT_FALSE(pane->isDownloading(QStringLiteral("h9")));
    EXPECT_EQ(accounts_ui::hymnRowActions(row(), {0, 0, 300, 46}).front().first,
              accounts_ui::HymnRowAction::updateDownload);
    EXPECT_TRUE(row().data(Qt::DisplayRole).toString().contains(QStringLiteral("Cached")));
    QFuture<std::optional<HymnsCacheData>> cached =
        appDatabase().hymnsCache().selectById(QStringLiteral("h9"));
    ASSERT_TRUE(testing::waitUntil([&] { return cached.isFinished(); }));
    ASSERT_TRUE(cached.result().has_value()) << "the hymn is in the hymn cache of the temporary home";
    EXPECT_EQ(cached.result()->flatbufferBytes, record);
}

TEST(AccountComposition, BrowserSignInThroughTheDefaultBrowser)
{
    temporaryHome();
    FakeHttpServer api;
    api.setHandler([](const FakeRequest& r) -> FakeResponse {
        if (r.target == "/api/collections/users/auth-refresh" &&
            r.headers.value("authorization") == "Bearer from-browser") {
            return jsonReply(
                200, json(R"({"token":"verified","record":{"id":"user_5","email":"reader@example.org"}})"));
        }
        if (r.target == "/v1/users/user_5/access") {
            return jsonReply(200, json(R"({"accessible_hymns":[{"id":"h7"}]})"));
        }
        return FakeResponse{.status = 404};
    });
    net::httpClient().setBaseUrl(net::Host::CatalogApi, api.baseUrl());
    // Only used to build the login page's address; the browser below never goes there.
    net::httpClient().setBaseUrl(net::Host::CatalogWeb, QStringLiteral("http://127.0.0.1:9"));
    installAccountServices(std::make_unique<MemorySecureStorageBackend>());
    accountState().publishAccounts({});

    // The browser: it is asked to open the login page, and the service sends it back to the
    // callback address with a token and the state it was given.
    std::optional<QUrl> loginPage;
    setExternalUrlOpener([&](const QUrl& url) {
        loginPage = url;
        return true;
    });
    QFuture<bool> signIn = accountState().addAccountWithWeb(HymnProviderType::cnm);
    ASSERT_TRUE(testing::waitUntil([&] { return loginPage.has_value(); }));
    const QUrlQuery login(*loginPage);
    QUrl callback(login.queryItemValue(QStringLiteral("app_callback"), QUrl::FullyDecoded));
    callback.setQuery(QStringLiteral("token=from-browser&state=") +
                      login.queryItemValue(QStringLiteral("state")));
    QTcpSocket browser;
    browser.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(callback.port()));
    ASSERT_TRUE(browser.waitForConnected(5'000));
    browser.write("GET " + callback.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray page;
    ASSERT_TRUE(testing::waitUntil([&] {
        page += browser.readAll();
        return browser.state() == QAbstractSocket::UnconnectedState;
    }));
    setExternalUrlOpener({});
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(page.contains("Signed in to Cantorium"));

    ASSERT_TRUE(testing::waitUntil([&] { return signIn.isFinished(); }));
    ASSERT_TRUE(signIn.result());
    ASSERT_EQ(accountState().accounts().peek().size(), 1u);
    EXPECT_EQ(accountState().accounts().peek()[0].email, QStringLiteral("reader@example.org"));
    EXPECT_TRUE(accountState().isPurchased(QStringLiteral("h7")));
    EXPECT_EQ(accountState().cnmToken(), QStringLiteral("verified"));
    accountState().publishAccounts({});
}

/// The catalogue service's password sign-in for one user (with no purchases), on `api`, which
/// the process's client is pointed at.
void serveSignInOf(FakeHttpServer& api, const QByteArray& userId, const QByteArray& email,
                   const QByteArray& token)
{
    api.setHandler([userId, email, token](const FakeRequest& r) -> FakeResponse {
        if (r.target == "/api/collections/users/auth-with-password") {
            return jsonReply(200, R"({"token":")" + token + R"(","record":{"id":")" + userId +
                                      R"(","email":")" + email + R"("}})");
        }
        if (r.target == "/v1/users/" + userId + "/access") {
            return jsonReply(200, json(R"({"accessible_hymns":[]})"));
        }
        return FakeResponse{.status = 404};
    });
    net::httpClient().setBaseUrl(net::Host::CatalogApi, api.baseUrl());
    net::httpClient().setBaseUrl(net::Host::CatalogDownload, api.baseUrl());
}

/// The e-mails of the account list the keyring holds, in order.
QStringList storedEmailsIn(testing::FakeSecretService& keyring)
{
    QStringList emails;
    const QString text = keyring.entries[QStringLiteral("connected_accounts_v1")];
    for (const QJsonValue& account : QJsonDocument::fromJson(text.toUtf8()).array()) {
        emails << account.toObject().value(QStringLiteral("email")).toString();
    }
    return emails;
}

TEST(AccountComposition, ADismissedUnlockPromptShowsTheBannerAndTheNextSaveKeepsTheStoredAccounts)
{
    temporaryHome();
    FakeHttpServer api;
    serveSignInOf(api, "user_9", "new@example.org", "new-token");

    // An earlier run stored four accounts (and marked the move of older ones done, as it does
    // once the keyring confirmed a list); the keyring is locked now.
    const QString key = QStringLiteral("connected_accounts_v1");
    testing::FakeSecretService keyring;
    QJsonArray four;
    for (const char* name : {"ana", "ben", "cara", "dan"}) {
        const QString n = QString::fromLatin1(name);
        four.append(QJsonObject{{"id", QStringLiteral("tlm_") + n},
                                {"providerType", QStringLiteral("tlm")},
                                {"displayName", QStringLiteral("Tessaline Music")},
                                {"email", n + QStringLiteral("@example.org")},
                                {"token", QStringLiteral("token-") + n}});
    }
    keyring.entries[key] = QString::fromUtf8(QJsonDocument(four).toJson(QJsonDocument::Compact));
    keyring.locked = true;
    preferenceStore().setBool(QStringLiteral("migrated_legacy_accounts_v1"), true);
    const auto storedEmails = [&] { return storedEmailsIn(keyring); };
    const QStringList stored = storedEmails();

    installAccountServices(makeKeychainSecureStorageBackend({.runner = keyring.runner()}));
    accountState().publishAccounts({});
    // The user cancels "Unlock Login Keyring".
    keyring.prompts = {testing::FakeSecretService::Prompt::dismissed};
    QFuture<void> init = accountState().init({});
    ASSERT_TRUE(testing::waitUntil([&] { return init.isFinished(); }));
    EXPECT_EQ(keyring.promptsShown, 1);

    // The Accounts tab says the keyring is shut, not that nothing is connected.
    QWidget window;
    auto* section = new accounts_ui::AccountsSection(QStringLiteral("settings_pane"), &window);
    window.resize(600, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(testing::waitUntil([&] { return section->keyringBanner()->isVisible(); }))
        << "the keyring banner with Try Again";
    for (const QLabel* label : section->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->isVisible() && label->text() == QStringLiteral("No Music Libraries Connected"));
    }

    // A sign-in whose save prompt the user answers: the four stay, the new one joins them.
    keyring.prompts = {testing::FakeSecretService::Prompt::answered};
    QFuture<bool> signIn = accountState().addAccount(HymnProviderType::cnm, QStringLiteral("new@example.org"),
                                                     QStringLiteral("right"));
    ASSERT_TRUE(testing::waitUntil([&] { return signIn.isFinished(); }));
    ASSERT_TRUE(signIn.result());
    ASSERT_TRUE(testing::waitUntil([&] { return storedEmails().size() == 5; }))
        << storedEmails().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(storedEmails(), stored + QStringList{QStringLiteral("new@example.org")});
    ASSERT_TRUE(testing::waitUntil([&] { return section->tiles().size() == 5; }))
        << "the stored accounts show again";
    EXPECT_FALSE(section->keyringBanner()->isVisible());
    accountState().publishAccounts({});
}

TEST(AccountComposition, AKeyringThatStopsAnsweringShowsTheBannerAndTryAgainSavesOnceItIsBack)
{
    temporaryHome();
    FakeHttpServer api;
    serveSignInOf(api, "user_5", "late@example.org", "late-token");

    // An earlier run stored one account; the keyring is open.
    const QString key = QStringLiteral("connected_accounts_v1");
    testing::FakeSecretService keyring;
    keyring.entries[key] = QStringLiteral(
        R"([{"id":"tlm_ana","providerType":"tlm","email":"ana@example.org","token":"t-ana"}])");
    preferenceStore().setBool(QStringLiteral("connected_accounts_stored_v1"), true);
    const auto storedEmails = [&] { return storedEmailsIn(keyring); };
    ManualScheduler deadlines;
    installAccountServices(
        makeKeychainSecureStorageBackend({.runner = keyring.runner(), .scheduler = &deadlines}));
    accountState().publishAccounts({});
    QFuture<void> init = accountState().init({});
    ASSERT_TRUE(testing::waitUntil([&] { return init.isFinished(); }));

    QWidget window;
    auto* section = new accounts_ui::AccountsSection(QStringLiteral("settings_pane"), &window);
    window.resize(600, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(testing::waitUntil([&] { return section->tiles().size() == 1; }));
    EXPECT_FALSE(section->keyringBanner()->isVisible());

    // The keyring service ends while the save's unlock prompt is up: it never answers.
    keyring.unanswered = true;
    QFuture<bool> signIn = accountState().addAccount(
        HymnProviderType::cnm, QStringLiteral("late@example.org"), QStringLiteral("right"));
    ASSERT_TRUE(testing::waitUntil([&] { return section->tiles().size() == 2; })) << "shown at once";
    EXPECT_FALSE(section->keyringBanner()->isVisible());
    // Nothing answers however long one waits: every job's deadline passes (the save's, and that
    // of the purchase sync the start began).
    ASSERT_TRUE(testing::waitUntil([&] {
        deadlines.advance(kKeychainJobDeadline);
        return section->keyringBanner()->isVisible() && signIn.isFinished();
    })) << "past the deadline, the keyring banner";
    EXPECT_EQ(section->tiles().size(), 2) << "the account stays for this run";
    EXPECT_EQ(storedEmails(), QStringList{QStringLiteral("ana@example.org")});

    // The service is back (a new one: the old session is gone); what it never answered is given
    // up, and the user clicks Try Again.
    keyring.unanswered = false;
    keyring.restart();
    ASSERT_TRUE(testing::waitUntil([&] {
        if (keyring.stuckJobs() > 0) {
            deadlines.advance(kKeychainJobDeadline);
        }
        return keyring.stuckJobs() == 0;
    }));
    design::AppButton* retry = nullptr;
    for (design::AppButton* button : section->keyringBanner()->findChildren<design::AppButton*>()) {
        if (button->label() == QStringLiteral("Try Again")) {
            retry = button;
        }
    }
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return storedEmails().size() == 2; }))
        << storedEmails().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(storedEmails(),
              (QStringList{QStringLiteral("ana@example.org"), QStringLiteral("late@example.org")}));
    EXPECT_TRUE(testing::waitUntil([&] { return !section->keyringBanner()->isVisible(); }));
    EXPECT_GE(keyring.reconnects, 1);
    // The next test starts once this keyring has answered everything asked of it.
    QFuture<void> settled = accountState().retryStoredAccounts();
    ASSERT_TRUE(testing::waitUntil([&] { return settled.isFinished(); }));
    accountState().publishAccounts({});
}

// A list stored by a newer version, or holding a record this one refuses: the accounts it can
// take show and sync, and the start's own save writes every other record back as it was stored,
// in its place, with the fields this version does not know. No host ever sees the token of an
// account whose provider this version does not know, nor that of a record it did not take.
TEST(AccountComposition, StoredRecordsThisVersionCannotTakeAreWrittenBackUnchangedAndTheirTokensNeverSent)
{
    temporaryHome();
    std::vector<FakeRequest> seen;
    FakeHttpServer api;
    api.setHandler([&seen](const FakeRequest& r) -> FakeResponse {
        seen.push_back(r);
        if (r.target == "/api/collections/users/auth-refresh" &&
            r.headers.value("authorization") == "Bearer choir-token") {
            return jsonReply(
                200, json(R"({"token":"choir-token","record":{"id":"user_1","email":"choir@example.org"}})"));
        }
        if (r.target == "/v1/users/user_1/access") {
            return jsonReply(200, json(R"({"accessible_hymns":[{"id":"h1"},{"id":"h2"}]})"));
        }
        return jsonReply(503, json(R"({"error":"Service busy"})"));
    });
    net::httpClient().setBaseUrl(net::Host::CatalogApi, api.baseUrl());
    net::httpClient().setBaseUrl(net::Host::CatalogDownload, api.baseUrl());

    const QString hugeToken(20'000, QLatin1Char('x'));
    const QJsonObject known{{"id", "cnm_1"},
                            {"providerType", "cnm"},
                            {"displayName", "Choir"},
                            {"email", "choir@example.org"},
                            {"token", "choir-token"},
                            {"userId", "user_1"},
                            {"purchasedIds", QJsonArray{"h1"}},
                            {"colour", "blue"},
                            {"nextVersion", QJsonObject{{"sync", QJsonArray{1, 2}}}}};
    const QJsonObject pastBound{
        {"id", "cnm_big"}, {"providerType", "cnm"}, {"email", "big@example.org"}, {"token", hugeToken}};
    const QJsonObject unknownProvider{{"id", "psalm_1"},
                                      {"providerType", "psalmody"},
                                      {"email", "cantor@example.org"},
                                      {"token", "psalm-token"},
                                      {"psalter", "1912"}};
    const QJsonObject publisher{
        {"id", "tlm_4"}, {"providerType", "tlm"}, {"email", "pub@example.org"}, {"token", "tlm-token"}};
    const QString key = QStringLiteral("connected_accounts_v1");
    auto backend = std::make_unique<MemorySecureStorageBackend>();
    MemorySecureStorageBackend* keyring = backend.get();
    keyring->put(key,
                 QString::fromUtf8(QJsonDocument(QJsonArray{known, pastBound, unknownProvider, publisher})
                                       .toJson(QJsonDocument::Compact)));
    preferenceStore().setBool(QStringLiteral("migrated_legacy_accounts_v1"), true);
    installAccountServices(std::move(backend));
    accountState().publishAccounts({});
    QFuture<void> init = accountState().init({});
    ASSERT_TRUE(testing::waitUntil([&] { return init.isFinished(); }));

    QStringList shown;
    for (const ConnectedHymnAccount& account : accountState().accounts().peek()) {
        shown << account.id;
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("cnm_1"), QStringLiteral("tlm_4")}));

    // The start's refreshes end in a save: the purchases of one, the error of the other.
    const auto stored = [&] { return QJsonDocument::fromJson(keyring->values().at(key).toUtf8()).array(); };
    ASSERT_TRUE(testing::waitUntil([&] {
        const QJsonArray list = stored();
        return list.size() == 4 && list[0].toObject()["purchasedIds"].toArray().size() == 2 &&
               list[3].toObject().contains(QStringLiteral("lastError")) &&
               std::none_of(accountState().accounts().peek().begin(), accountState().accounts().peek().end(),
                            [](const ConnectedHymnAccount& a) { return a.isLoading(); });
    })) << keyring->values().at(key).left(600).toStdString();
    const QJsonArray list = stored();
    EXPECT_EQ(list[1].toObject(), pastBound);
    EXPECT_EQ(list[2].toObject(), unknownProvider);
    EXPECT_EQ(list[0].toObject()["colour"], known["colour"]);
    EXPECT_EQ(list[0].toObject()["nextVersion"], known["nextVersion"]);
    EXPECT_EQ(list[3].toObject()["id"], QStringLiteral("tlm_4"));

    // Removing the account before them keeps them, in their order.
    QFuture<void> removal = accountState().removeAccount(QStringLiteral("cnm_1"));
    ASSERT_TRUE(testing::waitUntil([&] { return removal.isFinished(); }));
    ASSERT_EQ(stored().size(), 3);
    EXPECT_EQ(stored()[0].toObject(), pastBound);
    EXPECT_EQ(stored()[1].toObject(), unknownProvider);

    ASSERT_FALSE(seen.empty()) << "the known accounts were refreshed";
    for (const FakeRequest& request : seen) {
        const QByteArray whole = request.target + request.body + request.headers.value("authorization");
        EXPECT_FALSE(whole.contains("psalm-token")) << request.target.toStdString();
        EXPECT_FALSE(whole.contains(hugeToken.toUtf8())) << request.target.toStdString();
    }
    accountState().publishAccounts({});
    net::httpClient().setBaseUrl(net::Host::CatalogApi, QString());
    net::httpClient().setBaseUrl(net::Host::CatalogDownload, QString());
}

/// The Accounts tab's save notice in `window`, once the tab is shown.
design::InlineBanner* saveWaitBannerIn(QWidget* window)
{
    auto* section = window != nullptr ? window->findChild<accounts_ui::AccountsSection*>() : nullptr;
    return section != nullptr ? section->saveWaitBanner() : nullptr;
}

/// The button of the close question that says `label`; null when the question is not on screen
/// (or the window is gone).
design::AppButton* closeQuestionButton(QWidget* window, const QString& label)
{
    auto* guard = window != nullptr ? window->findChild<accounts_ui::AccountSaveCloseGuard*>() : nullptr;
    if (guard == nullptr || guard->question() == nullptr || !guard->question()->isVisible()) {
        return nullptr;
    }
    for (design::AppButton* button : guard->question()->findChildren<design::AppButton*>()) {
        if (button->label() == label && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

// Two studios on one keyring: another one's save holds the shared lock (its keyring waits on an
// unlock prompt) while this one signs an account in. The Accounts tab says the save waits for the
// other window; closing the window does not drop the save: the window says the account is not
// stored yet, and, kept waiting, closes by itself once it is stored. "Close Anyway" closes it
// with the change lost, which it said; everything is done by keys.
TEST(AccountComposition, ClosingWithASaveQueuedBehindAnotherStudioStoresTheAccountOrSaysItIsNot)
{
    temporaryHome();
    // The lock lives in the session's runtime folder: this test's own, so that no other program
    // on the machine waits for the lock it holds.
    QTemporaryDir runtime;
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    FakeHttpServer api;
    serveSignInOf(api, "user_7", "yves@example.org", "yves-token");
    auto backend = std::make_unique<MemorySecureStorageBackend>();
    MemorySecureStorageBackend* keyring = backend.get();
    keyring->put(QStringLiteral("connected_accounts_v1"), QStringLiteral("[]"));
    installAccountServices(std::move(backend));
    accountState().publishAccounts({});
    const auto stored = [&](const QString& email) {
        const auto it = keyring->values().find(QStringLiteral("connected_accounts_v1"));
        return it != keyring->values().end() && it->second.contains(email);
    };

    shell::ProgramStudio studio;
    QPointer<shell::VesperlineHome> home = buildMainWindow(studio);
    home->setAttribute(Qt::WA_DeleteOnClose); // as the window orchestrator shows it
    home->resize(1440, 900);
    home->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(home));
    home->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(home));
    home->selectLeftTab(LeftSidebarTab::accounts, true);
    ASSERT_TRUE(testing::waitUntil([&] { return saveWaitBannerIn(home) != nullptr; }));
    QLockFile otherStudio(accountStoreLockPath());
    ASSERT_TRUE(otherStudio.tryLock(0));
    QFuture<bool> signIn = accountState().addAccount(
        HymnProviderType::cnm, QStringLiteral("yves@example.org"), QStringLiteral("right"));
    ASSERT_TRUE(testing::waitUntil([&] {
        return accountState().savePending() && saveWaitBannerIn(home)->isVisible();
    })) << "the Accounts tab says the save waits for the other window";
    EXPECT_FALSE(stored(QStringLiteral("yves@example.org")));

    // The user closes the window: it stays, and says the account is not stored yet.
    home->close();
    ASSERT_TRUE(home);
    ASSERT_TRUE(testing::waitUntil([&] { return closeQuestionButton(home, QStringLiteral("Keep Open")); }));
    EXPECT_TRUE(home->isVisible());
    design::AppDialog* question = home->findChild<accounts_ui::AccountSaveCloseGuard*>()->question();
    bool named = false;
    for (const QLabel* label : question->findChildren<QLabel*>()) {
        named = named || label->text().contains(QStringLiteral("Another Vesperline window is still saving"));
    }
    EXPECT_TRUE(named) << "the question says why the account is not stored";
    // Escape keeps it open, also once the save is done later.
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : question,
                    Qt::Key_Escape);
    ASSERT_TRUE(testing::waitUntil(
        [&] { return closeQuestionButton(home, QStringLiteral("Keep Open")) == nullptr; }));
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->isVisible());

    // Closed again, and this time the other studio ends its save while the question is up: the
    // account is stored, and the window goes by itself.
    home->close();
    ASSERT_TRUE(testing::waitUntil([&] { return closeQuestionButton(home, QStringLiteral("Keep Open")); }));
    otherStudio.unlock();
    ASSERT_TRUE(testing::waitUntil([&] { return home.isNull(); }))
        << "the window closes once the save is done";
    EXPECT_TRUE(stored(QStringLiteral("yves@example.org")));
    EXPECT_FALSE(accountState().savePending());

    // Another window, another change waiting behind the other studio: "Close Anyway", reached by
    // Tab and pressed with Return, closes it without the change.
    FakeHttpServer api2;
    serveSignInOf(api2, "user_8", "zoe@example.org", "zoe-token");
    shell::ProgramStudio studio2;
    QPointer<shell::VesperlineHome> second = buildMainWindow(studio2);
    second->setAttribute(Qt::WA_DeleteOnClose);
    second->resize(1440, 900);
    second->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    second->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));
    ASSERT_TRUE(testing::waitUntil([] { return !accountState().savePending(); }));
    ASSERT_TRUE(otherStudio.tryLock(0));
    QFuture<bool> signIn2 = accountState().addAccount(
        HymnProviderType::cnm, QStringLiteral("zoe@example.org"), QStringLiteral("right"));
    ASSERT_TRUE(testing::waitUntil([] {
        return accountState().savePending() &&
               accountState().saveStatus().peek() == AccountSaveStatus::waitingForOtherStudio;
    }));
    second->close();
    design::AppButton* closeAnyway = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        closeAnyway = closeQuestionButton(second, QStringLiteral("Close Anyway"));
        return closeAnyway != nullptr;
    }));
    QWidget* secondQuestion = second->findChild<accounts_ui::AccountSaveCloseGuard*>()->question();
    for (int tab = 0; tab < 8 && QApplication::focusWidget() != closeAnyway; ++tab) {
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : secondQuestion,
                        Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), closeAnyway);
    QTest::keyClick(closeAnyway, Qt::Key_Return);
    ASSERT_TRUE(testing::waitUntil([&] { return second.isNull(); }));
    EXPECT_FALSE(stored(QStringLiteral("zoe@example.org"))) << "told, not stored";

    // The other studio ends; the save this process still had runs (the program would have ended).
    otherStudio.unlock();
    QFuture<bool> done = accountState().whenSaved();
    ASSERT_TRUE(testing::waitUntil([&] { return done.isFinished() && !accountState().savePending(); }));
    accountState().publishAccounts({});
    qputenv("XDG_RUNTIME_DIR", previousRuntime);
    if (previousRuntime.isEmpty()) {
        qunsetenv("XDG_RUNTIME_DIR");
    }
}

TEST(AccountComposition, WithoutAKeyringServiceLegacyAccountsStayWithOneWarning)
{
    temporaryHome();
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        GTEST_SKIP() << "a session bus runs here; the keyring may be real";
    }
    PreferenceStore& prefs = preferenceStore();
    prefs.remove(QStringLiteral("migrated_legacy_accounts_v1")); // the studio's start-up above set it
    prefs.setString(QStringLiteral("cnm_token"), QStringLiteral("legacy-token"));
    prefs.setString(QStringLiteral("cnm_email"), QStringLiteral("old@example.org"));
    net::httpClient().setBaseUrl(net::Host::CatalogApi, QStringLiteral("http://127.0.0.1:1"));
    net::httpClient().setBaseUrl(net::Host::CatalogDownload, QStringLiteral("http://127.0.0.1:1"));

    std::vector<log::LogRecord> warnings;
    const auto stop = log::addRecordListener([&](const log::LogRecord& r) {
        if (r.level == log::Level::Warning && r.loggerName == QLatin1String("vsp.accounts")) {
            warnings.push_back(r);
        }
    });
    installAccountServices(); // the desktop keyring, as the program uses it
    accountState().publishAccounts({});
    QFuture<void> init = accountState().init({});
    ASSERT_TRUE(testing::waitUntil([&] { return init.isFinished(); }, 60'000));
    stop();

    ASSERT_EQ(accountState().accounts().peek().size(), 1u) << "the legacy account is usable in this run";
    EXPECT_EQ(prefs.getString(QStringLiteral("cnm_token")), QStringLiteral("legacy-token"))
        << "and stays for the next";
    EXPECT_EQ(prefs.getBool(QStringLiteral("migrated_legacy_accounts_v1")), std::nullopt);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].message.contains(QLatin1String("keyring is unavailable")));
    accountState().publishAccounts({});
}

} // namespace
} // namespace vsp::app
