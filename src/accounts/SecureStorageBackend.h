#pragma once

// The operating system's secret store behind one small interface: the keyring of the desktop
// (QtKeychain: the Secret Service on Linux, the Keychain on macOS, the credential store on
// Windows), or a store in memory for tests.
//
// A backend reports "no secret store here" (no implementation on this platform, no keyring
// service running, a platform error, access refused) as SecureStorageUnavailable; any other
// failure is a plain std::runtime_error. UI thread only.

#include "model/Scheduler.h"

#include <QFuture>
#include <QString>
#include <chrono>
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

/// One keyring job under way.
struct KeychainJob {
    /// How the job ended; the future never fails (a failure is in the result), and it may never
    /// finish at all: a keyring service that ended while its unlock prompt was up never answers.
    QFuture<KeychainJobResult> result{};
    /// Gives the job up: whatever the library holds for it (its queue of jobs) is let go, and a
    /// late answer is dropped. Empty when there is nothing to let go.
    std::function<void()> abandon{};
};

/// The keyring jobs of one process.
struct KeychainJobRunner {
    /// Starts one job.
    std::function<KeychainJob(const KeychainJobRequest&)> start{};
    /// Drops the connection to the keyring service, so that the next job makes a new one (with a
    /// new session). Empty when there is no connection to drop.
    std::function<void()> reconnect{};
};

/// Runs real QtKeychain jobs under the service name "Vesperline", never falling back to a
/// plain file. Its reconnect drops libsecret's connection to the Secret Service.
KeychainJobRunner qtKeychainJobRunner();

/// How long a keyring job may take, its unlock prompt included, before it is given up.
inline constexpr std::chrono::milliseconds kKeychainJobDeadline{60'000};

struct KeychainBackendOptions {
    KeychainJobRunner runner = qtKeychainJobRunner();
    /// The deadlines' timers; the real scheduler when null.
    Scheduler* scheduler = nullptr;
    std::chrono::milliseconds jobDeadline = kKeychainJobDeadline;
};

/// Whether a keyring job's error says that the keyring service was restarted under the
/// connection the library kept: the Secret Service then no longer knows the session the library
/// opened with it ("The session does not exist", "The session wrapping the secret does not
/// exist"), nor can it decode a secret sent for that session.
bool keychainServiceRestarted(const KeychainJobResult& result);

/// The desktop's keyring: what its jobs report, turned into this interface's answers. Note that
/// the Secret Service reports a locked keyring whose unlock prompt was dismissed as
/// EntryNotFound, exactly like an empty one: a read answers "nothing stored" then too, and
/// telling the two apart is the caller's part (see AccountState).
///
/// Every job has a deadline: past it the job is abandoned and the call fails as unavailable. A
/// job whose answer says the keyring service restarted is run once more on a new connection.
std::unique_ptr<SecureStorageBackend> makeKeychainSecureStorageBackend(KeychainBackendOptions options = {});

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
