#pragma once

// The operating system's secret store behind one small interface: the keyring of the desktop
// (QtKeychain: the Secret Service on Linux, the Keychain on macOS, the credential store on
// Windows), or a store in memory for tests.
//
// A backend reports "no secret store here" (no implementation on this platform, no keyring
// service running, a platform error, access refused) as SecureStorageUnavailable; any other
// failure is a plain std::runtime_error. UI thread only.

#include <QFuture>
#include <QString>
#include <functional>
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

/// One keyring operation as a QtKeychain job carries it.
struct KeychainJobRequest {
    enum class Kind { read, write };
    Kind kind = Kind::read;
    QString key{};
    /// The text a write stores.
    QString text{};
    friend bool operator==(const KeychainJobRequest&, const KeychainJobRequest&) = default;
};

/// How a QtKeychain job finished: its error code (a QKeychain::Error, 0 for none), its message,
/// and the text a read found.
struct KeychainJobResult {
    int error = 0;
    QString errorString{};
    QString text{};
    friend bool operator==(const KeychainJobResult&, const KeychainJobResult&) = default;
};

/// Runs one keyring job to its end; the future never fails (a failure is in the result).
using KeychainJobRunner = std::function<QFuture<KeychainJobResult>(const KeychainJobRequest&)>;

/// Runs real QtKeychain jobs under the service name "Vesperline", never falling back to a
/// plain file.
KeychainJobRunner qtKeychainJobRunner();

/// The desktop's keyring: what its jobs report, turned into this interface's answers. Note that
/// the Secret Service reports a locked keyring whose unlock prompt was dismissed as
/// EntryNotFound, exactly like an empty one: a read answers "nothing stored" then too, and
/// telling the two apart is the caller's part (see AccountState).
std::unique_ptr<SecureStorageBackend>
makeKeychainSecureStorageBackend(KeychainJobRunner runJob = qtKeychainJobRunner());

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
