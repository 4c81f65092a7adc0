#pragma once

// How the studio signs an account in at a hymn provider and keeps its purchases fresh: one
// constant strategy object per provider (the catalogue service's and the music publisher's).
// All requests go through the HTTP seam; every operation is asynchronous and fails with a
// message worded for users. UI thread only.

#include "accounts/ConnectedHymnAccount.h"
#include "model/HymnMetadata.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace vsp {

namespace net {
class HttpClient;
}

/// A hymn catalogue shared between the operations that read it; null when there is none.
using HymnCatalogRef = std::shared_ptr<const std::vector<HymnMetadata>>;

class HymnProviderStrategy {
public:
    virtual ~HymnProviderStrategy() = default;

    /// Password sign-in. The new account is returned even when its first purchase sync failed
    /// (then in an error state).
    virtual QFuture<ConnectedHymnAccount> authenticate(const HymnCatalogRef& catalog,
                                                       const std::optional<QString>& displayName,
                                                       const QString& password,
                                                       const QString& username) const = 0;
    /// Browser sign-in; none when the provider offers none.
    virtual std::optional<QFuture<ConnectedHymnAccount>>
    authenticateWithWeb(const HymnCatalogRef& catalog, const std::optional<QString>& displayName) const;
    /// The hymn ids the account may download. The default fails: not every provider offers a
    /// plain purchase list.
    virtual QFuture<QSet<QString>> syncPurchases(const ConnectedHymnAccount& account) const;
    /// The account with fresh purchases, in AccountSynced(now). The default syncs purchases
    /// without refreshing the token.
    virtual QFuture<ConnectedHymnAccount>
    refreshAccountSessionAndPurchases(const ConnectedHymnAccount& account,
                                      const HymnCatalogRef& catalog) const;
};

/// The music publisher, reached through the catalogue service's proxy on its download host.
class TlmProviderStrategy final : public HymnProviderStrategy {
public:
    /// `http` must outlive the strategy.
    explicit TlmProviderStrategy(net::HttpClient& http)
        : http_(http)
    {
    }

    QFuture<ConnectedHymnAccount> authenticate(const HymnCatalogRef& catalog,
                                               const std::optional<QString>& displayName,
                                               const QString& password,
                                               const QString& username) const override;
    QFuture<QSet<QString>> syncPurchases(const ConnectedHymnAccount& account) const override;

    /// The service's error text of a failed reply ("error", "message" or "details"), else
    /// `fallback`.
    static QString parseError(const QByteArray& body, const QString& fallback);

private:
    net::HttpClient& http_;
};

/// "<prefix><local clock in microseconds>", the id of a new account.
QString newAccountId(const QString& prefix);
/// The trimmed display name when not empty, else `fallback`.
QString displayNameOr(const std::optional<QString>& displayName, const QString& fallback);

} // namespace vsp
