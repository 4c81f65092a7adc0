/*
 * Builds the objects the account features depend on and hands them to accountState() in a single
 * configure call. The token store works on the given backend, and the provider strategies share
 * the process's HTTP client. Batch downloads go through hymnCacheDownloader, which turns a
 * fallback result into a failed future.
 */
#include "app/AccountWiring.h"

#include "accounts/AccountAsync.h"
#include "accounts/CnmProviderStrategy.h"
#include "accounts/SecureTokenStore.h"
#include "hymns/HymnPortionData.h"
#include "model/PreferenceStore.h"
#include "model/Scheduler.h"
#include "net/HttpClient.h"

#include <QStandardPaths>

namespace vsp::app {

HymnDownloader hymnCacheDownloader()
{
    return [](const HymnMetadata& hymn, const std::optional<QString>& authToken) {
        // The continuation runs in accountsContext(), and an AccountError thrown there becomes the
        // failure of the returned future. The title is captured by value because the hymn
        // reference need not outlive this call.
        return fetchHymnPortionData(hymn, {.authToken = authToken})
            .then(accountsContext(), [title = hymn.title](const HymnPortionData& data) {
                if (data.isFallback) {
                    throw AccountError(QStringLiteral("\"%1\" could not be downloaded: %2.")
                                           .arg(title, data.notDeliveredReason.isEmpty()
                                                           ? QStringLiteral("no catalogue host delivered it")
                                                           : data.notDeliveredReason));
                }
            });
    };
}

QString accountStoreLockPath()
{
    // The runtime folder belongs to the user's session, as the keyring service does; every
    // studio of that session finds the lock there, whatever its HOME.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/vesperline-accounts.lock");
}

void installAccountServices(std::unique_ptr<SecureStorageBackend> backend)
{
    // Keeps the owning pointers together at one heap address, so the raw pointers and references
    // taken from them below stay valid.
    struct Services {
        std::unique_ptr<SecureStorageBackend> backend{};
        std::unique_ptr<SecureTokenStore> store{};
        std::unique_ptr<CnmProviderStrategy> cnm{};
        std::unique_ptr<TlmProviderStrategy> tlm{};
    };
    // Like accountState() itself, never destroyed: late continuations may still reach them.
    auto* services = new Services{.backend = std::move(backend)};
    // The store is built on *services->backend, so the backend has to be in place before this
    // line. The preference store is passed as a function and looked up when that function is
    // called.
    services->store = std::make_unique<SecureTokenStore>(
        *services->backend, []() -> PreferenceStore& { return preferenceStore(); });
    services->cnm = std::make_unique<CnmProviderStrategy>(net::httpClient(), defaultScheduler());
    services->tlm = std::make_unique<TlmProviderStrategy>(net::httpClient());
    // Comes last because get() on a pointer not yet filled would hand over null.
    accountState().configure({.tokenStore = services->store.get(),
                              .preferences = []() -> PreferenceStore& { return preferenceStore(); },
                              .cnm = services->cnm.get(),
                              .tlm = services->tlm.get(),
                              .downloadHymn = hymnCacheDownloader(),
                              .storeLockPath = accountStoreLockPath()});
}

} // namespace vsp::app
