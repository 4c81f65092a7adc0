#pragma once

// Credentials (the connected accounts with their access tokens) in the operating system's
// secret store. Plain copies that older versions left in the preference store are moved into
// the secret store when first read, and the legacy plain account keys are removed on request.
// Nothing secret is ever written to the preference store.
//
// When the secret store is unavailable (no keyring service, no implementation on this
// platform), one WARNING is logged per process: reads fall back to a plain copy, writes store
// nothing, and the caller is told so. UI thread only.

#include "accounts/SecureStorageBackend.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vsp {

class PreferenceStore;

/// What a read of the secret store found.
struct SecretRead {
    /// The value; none when absent.
    std::optional<QString> value = std::nullopt;
    /// False when the secret store was unavailable: `value` is then at most a plain copy, and
    /// none means "not known", never "nothing stored".
    bool fromSecureStore = true;
    friend bool operator==(const SecretRead&, const SecretRead&) = default;
};

class SecureTokenStore {
public:
    /// `backend` and the store `preferences` returns must outlive this object.
    SecureTokenStore(SecureStorageBackend& backend, std::function<PreferenceStore&()> preferences);

    /// The plain account keys of older versions, in purge order.
    static const QStringList& legacyPlaintextKeys();

    /// The secret value; none when neither store holds a non-empty one. Fails only for secret
    /// store failures other than unavailability.
    QFuture<std::optional<QString>> read(const QString& key);
    /// read(), telling as well whether the secret store answered.
    QFuture<SecretRead> readSecret(const QString& key);
    /// True once the secret store confirmed the write; false when it is unavailable and
    /// nothing was stored. Fails for other secret store failures.
    QFuture<bool> write(const QString& key, const QString& value);
    /// Removes the legacy plain keys that are present; a failure ends the pass with a WARNING.
    void purgeLegacyPlaintextKeys();

    bool fallbackWarningLogged() const { return fallbackLogged_; }

private:
    void removeFromPrefsQuietly(const QString& key);
    void logFallbackOnce(const QString& error);
    std::optional<QString> plainCopy(const QString& key);

    SecureStorageBackend& backend_;
    std::function<PreferenceStore&()> preferences_;
    bool fallbackLogged_ = false;
};

} // namespace vsp
