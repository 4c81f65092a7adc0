/*
 * Keeps credentials in the secret store and clears plain copies out of the preference store along
 * the way. A read asks the backend first and turns to a plain copy only when the backend holds
 * nothing or is unavailable; a copy found after an empty answer is written to the backend before
 * it is removed. Unavailability becomes an ordinary result, while other backend failures travel on
 * through the returned future. The continuations run in accountsContext() and capture this, so the
 * store has to outlive them.
 */
#include "accounts/SecureTokenStore.h"

#include "accounts/AccountAsync.h"
#include "model/Logger.h"
#include "model/PreferenceStore.h"

namespace vsp {

namespace {

log::Logger tokenStoreLog() { return log::Logger::get(QStringLiteral("vsp.accounts")); }

} // namespace

SecureTokenStore::SecureTokenStore(SecureStorageBackend& backend,
                                   std::function<PreferenceStore&()> preferences)
    : backend_(backend)
    , preferences_(std::move(preferences))
{
}

const QStringList& SecureTokenStore::legacyPlaintextKeys()
{
    static const QStringList keys{
        QStringLiteral("cnm_token"),         QStringLiteral("cnm_email"), QStringLiteral("cnm_user_id"),
        QStringLiteral("cnm_purchased_ids"), QStringLiteral("tlm_token"), QStringLiteral("tlm_email"),
        QStringLiteral("tlm_purchased_ids"),
    };
    return keys;
}

std::optional<QString> SecureTokenStore::plainCopy(const QString& key)
{
    try {
        std::optional<QString> text = preferences_().getString(key);
        // An empty text counts as absent, so it is never migrated and never returned as a
        // credential.
        if (text && text->isEmpty()) {
            return std::nullopt;
        }
        return text;
    } catch (const std::exception& e) {
        // The message names the key only, not the text. A failed lookup then looks like a missing
        // copy to the caller.
        tokenStoreLog().log(log::Level::Fine, QStringLiteral("Could not read a plain copy of \"%1\"").arg(key),
                          log::ErrorInfo::from(e));
        return std::nullopt;
    }
}

QFuture<std::optional<QString>> SecureTokenStore::read(const QString& key)
{
    return readSecret(key).then(accountsContext(), [](const SecretRead& read) { return read.value; });
}

QFuture<SecretRead> SecureTokenStore::readSecret(const QString& key)
{
    // The continuation itself returns a future, because a migration has to wait for a second
    // backend call; unwrap() flattens the two levels, so that onFailed() sees failures of either
    // call.
    return backend_.read(key)
        .then(accountsContext(),
              [this, key](const std::optional<QString>& secure) -> QFuture<SecretRead> {
                  // An empty stored value is treated like none and lets a plain copy take its
                  // place.
                  if (secure && !secure->isEmpty()) {
                      removeFromPrefsQuietly(key);
                      return readyFuture(SecretRead{.value = secure});
                  }
                  const std::optional<QString> plain = plainCopy(key);
                  if (!plain) {
                      return readyFuture(SecretRead{});
                  }
                  // A plain copy left by an older version: move it into the secret store.
                  return backend_.write(key, *plain).then(accountsContext(), [this, key, plain] {
                      // Reached only once the backend has confirmed the write. If the write fails,
                      // the plain copy stays where it is and the next read tries the move again.
                      removeFromPrefsQuietly(key);
                      tokenStoreLog().info(
                          QStringLiteral("Migrated credential key \"%1\" to OS secure storage").arg(key));
                      return SecretRead{.value = plain};
                  });
              })
        .unwrap()
        .onFailed(accountsContext(), [this, key](const SecureStorageUnavailable& e) {
            // Also covers a migration whose write found the store unavailable: the plain copy is
            // still in place then and is what the caller gets.
            logFallbackOnce(QString::fromUtf8(e.what()));
            return SecretRead{.value = plainCopy(key), .fromSecureStore = false};
        });
}

QFuture<bool> SecureTokenStore::write(const QString& key, const QString& value)
{
    return backend_.write(key, value)
        .then(accountsContext(),
              [this, key] {
                  // Once the new value is stored, an older plain copy must not survive to be
                  // picked up by a later fallback.
                  removeFromPrefsQuietly(key);
                  return true;
              })
        .onFailed(accountsContext(), [this](const SecureStorageUnavailable& e) {
            logFallbackOnce(QString::fromUtf8(e.what()));
            return false;
        });
}

void SecureTokenStore::purgeLegacyPlaintextKeys()
{
    try {
        PreferenceStore& prefs = preferences_();
        for (const QString& key : legacyPlaintextKeys()) {
            if (prefs.contains(key)) {
                prefs.remove(key);
            }
        }
    } catch (const std::exception& e) {
        tokenStoreLog().warning(QStringLiteral("Failed to purge legacy plaintext keys"),
                              log::ErrorInfo::from(e));
    }
}

void SecureTokenStore::removeFromPrefsQuietly(const QString& key)
{
    try {
        PreferenceStore& prefs = preferences_();
        if (prefs.contains(key)) {
            prefs.remove(key);
        }
    } catch (const std::exception& e) {
        tokenStoreLog().log(log::Level::Fine,
                          QStringLiteral("Could not remove the plain copy of \"%1\"").arg(key),
                          log::ErrorInfo::from(e));
    }
}

void SecureTokenStore::logFallbackOnce(const QString& error)
{
    // Reads and writes share this flag and nothing resets it, so the first fallback is the one
    // that gets logged.
    if (fallbackLogged_) {
        return;
    }
    fallbackLogged_ = true;
    tokenStoreLog().warning(
        QStringLiteral("The operating system's secure keyring is unavailable; connected accounts are kept in "
                       "memory for this run only"),
        log::ErrorInfo{.text = error, .type = QStringLiteral("vsp::SecureStorageUnavailable")});
}

} // namespace vsp
