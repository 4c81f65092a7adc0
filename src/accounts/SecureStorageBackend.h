#pragma once

// The operating system's secret store behind one small interface: the keyring of the desktop
// (QtKeychain: the Secret Service on Linux, the Keychain on macOS, the credential store on
// Windows), or a store in memory for tests.
//
// A backend reports "no secret store here" (no implementation on this platform, no keyring
// service running, a platform error, a locked keyring whose unlock was dismissed or refused) as
// SecureStorageUnavailable; any other failure is a plain std::runtime_error. UI thread only.

#include <QFuture>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vsp {

class SecureStorageUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecureStorageBackend {
public:
    virtual ~SecureStorageBackend() = default;
    /// The stored value; none when the key holds nothing.
    virtual QFuture<std::optional<QString>> read(const QString& key) = 0;
    /// Finishes once the store has confirmed the write.
    virtual QFuture<void> write(const QString& key, const QString& value) = 0;
};

/// The desktop's keyring through QtKeychain, under the service name "Vesperline". Never falls
/// back to a plain file.
std::unique_ptr<SecureStorageBackend> makeKeychainSecureStorageBackend();

/// A secret store in memory (tests). It can play a missing keyring or a refused write.
class MemorySecureStorageBackend final : public SecureStorageBackend {
public:
    QFuture<std::optional<QString>> read(const QString& key) override;
    QFuture<void> write(const QString& key, const QString& value) override;

    /// False: every call fails with SecureStorageUnavailable.
    void setAvailable(bool available) { available_ = available; }
    /// Non-empty: every write fails with this message (a failure other than unavailability).
    void setWriteFailure(QString message) { writeFailure_ = std::move(message); }
    /// Non-empty: every read fails with this message (a failure other than unavailability).
    void setReadFailure(QString message) { readFailure_ = std::move(message); }
    const std::map<QString, QString>& values() const { return values_; }
    void put(const QString& key, const QString& value) { values_[key] = value; }
    int writeCount() const { return writes_; }

private:
    std::map<QString, QString> values_;
    bool available_ = true;
    QString writeFailure_;
    QString readFailure_;
    int writes_ = 0;
};

} // namespace vsp
