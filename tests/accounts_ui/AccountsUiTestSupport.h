/*
 * Wires the account views to test doubles and withdraws them again. The constructor points the
 * HTTP client at the local server, gives the account state its store, strategies and download
 * hook, and then installs the services the views look up. Sign-in and purchase requests end in
 * answer(), while a hymn download asked of the account state goes to a lambda that records the id
 * and can fail. Tests steer the outcome through purchases, failOn and catalogue, which are read at
 * the time of each call.
 */
#pragma once

// The account views over a real AccountState whose providers talk to a fake of the publisher's
// sign-in proxy on 127.0.0.1, with the secure store in memory and a 120-hymn catalogue.

#include "../accounts/AccountTestSupport.h"
#include "accounts/AccountAsync.h"
#include "accounts/AccountState.h"
#include "accounts/CnmProviderStrategy.h"
#include "accounts/SecureStorageBackend.h"
#include "accounts/SecureTokenStore.h"
#include "accounts/ui/AccountsUi.h"
#include "model/PreferenceStore.h"
#include "model/Scheduler.h"
#include "net/HttpClient.h"

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace vsp::testing {

// Id and number are the same decimal text, starting at 1: hymn 7 has id "7", number "7" and title
// "Hymn 7".
inline HymnCatalogRef catalogue120()
{
    std::vector<HymnMetadata> hymns;
    for (int i = 1; i <= 120; ++i) {
        hymns.push_back({.id = QString::number(i),
                         .number = QString::number(i),
                         .hymnalId = QStringLiteral("tlm"),
                         .title = QStringLiteral("Hymn %1").arg(i)});
    }
    return std::make_shared<const std::vector<HymnMetadata>>(std::move(hymns));
}

class AccountsUiFixture : public ::testing::Test {
protected:
    AccountsUiFixture()
    {
        proxy.setHandler([this](const FakeRequest& r) { return answer(r); });
        http.setBaseUrl(net::Host::CatalogDownload, proxy.baseUrl());
        state.configure({.tokenStore = &store,
                         .preferences = [this]() -> PreferenceStore& { return prefs; },
                         .cnm = &cnm,
                         .tlm = &tlm,
                         .downloadHymn =
                             [this](const HymnMetadata& hymn, const std::optional<QString>&) -> QFuture<void> {
                                 // Recorded before the failure check, so the id that fails is in
                                 // the list as well.
                                 downloaded.push_back(hymn.id);
                                 if (hymn.id == failOn) {
                                     return failedFuture<void>(
                                         AccountError(QStringLiteral("Hymn server unreachable")));
                                 }
                                 return readyFuture();
                             },
                         .storeLockPath = home.filePath(QStringLiteral("accounts.lock"))});
        accounts_ui::setAccountsUiServices(
            accounts_ui::AccountsUiServices{.accounts = &state, .catalog = [this] { return catalogue; }});
        window.resize(900, 700);
        window.show();
    }
    // The services hold a pointer to state and a lambda that captures this, so they are withdrawn
    // while both still exist.
    ~AccountsUiFixture() override { accounts_ui::setAccountsUiServices(std::nullopt); }

    FakeResponse answer(const FakeRequest& r)
    {
        if (r.target == "/api/tlm/auth") {
            const Json body = Json::parse(r.body.toStdString());
            // A missing field reads as an empty string and so ends in the 401 below.
            if (body.value("username", "") == "organist" && body.value("password", "") == "s3cret-Pass") {
                return jsonReply(200, R"({"access_token":"tlm-token-1","email":"organist@example.org"})");
            }
            return jsonReply(401, R"({"error":"Invalid username or password"})");
        }
        if (r.target == "/api/hymns?provider=tlm") {
            return jsonReply(200, purchases);
        }
        return FakeResponse{.status = 404};
    }

    // The order of these members matters: cnm and tlm are built from http, prefs from a path in
    // home, and store from backend, so each must stay declared after what it uses.
    FakeHttpServer proxy;
    QByteArray purchases =
        R"([{"id":1},{"id":2},{"id":3},{"id":4},{"id":5},{"id":6},{"id":7},{"id":8},{"id":9},{"id":10},{"id":11},{"id":12}])";
    net::HttpClient http{net::BaseUrls{}};
    CnmProviderStrategy cnm{http, defaultScheduler(),
                            CnmProviderStrategy::Settings{.retryDelay = std::chrono::milliseconds(2)}};
    TlmProviderStrategy tlm{http};
    QTemporaryDir home;
    QSettingsPreferenceStore prefs{home.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStorageBackend backend;
    SecureTokenStore store{backend, [this]() -> PreferenceStore& { return prefs; }};
    AccountState state;
    HymnCatalogRef catalogue = catalogue120();
    std::vector<QString> downloaded;
    QString failOn;
    QWidget window;
};

} // namespace vsp::testing
