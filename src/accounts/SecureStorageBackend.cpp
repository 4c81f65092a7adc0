#include "accounts/SecureStorageBackend.h"

#include "accounts/AccountAsync.h"
#include "model/Logger.h"

#include <QLibrary>
#include <QPointer>
#include <QPromise>
#include <qt6keychain/keychain.h>

namespace vsp {

namespace {

const QString keychainService = QStringLiteral("Vesperline");

log::Logger keychainLog() { return log::Logger::get(QStringLiteral("vsp.accounts")); }

bool meansUnavailable(QKeychain::Error error)
{
    // A keyring that refused access (a write whose unlock prompt was dismissed ends here) holds
    // the accounts as surely as a missing one: neither may be read as "nothing stored".
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError || error == QKeychain::AccessDeniedByUser ||
           error == QKeychain::AccessDenied;
}

std::exception_ptr failureOf(const KeychainJobResult& result)
{
    const auto error = static_cast<QKeychain::Error>(result.error);
    const QString text = QStringLiteral("Secure storage: ") + result.errorString;
    if (meansUnavailable(error)) {
        return std::make_exception_ptr(SecureStorageUnavailable(text.toStdString()));
    }
    return std::make_exception_ptr(std::runtime_error(text.toStdString()));
}

/// The job's answer, or SecureStorageUnavailable once `deadline` has passed without one (the job
/// is then abandoned).
QFuture<KeychainJobResult> answerWithin(const KeychainJobRunner& runner, Scheduler& scheduler,
                                        std::chrono::milliseconds deadline, const KeychainJobRequest& request)
{
    struct Race {
        QPromise<KeychainJobResult> promise;
        TimerHandle deadline;
        bool settled = false;
    };
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<KeychainJobResult> answer = race->promise.future();
    KeychainJob job = runner.start(request);
    // The timer keeps the race alive until it fires or the answer comes, whichever is first; the
    // first one drops the timer.
    race->deadline = scheduler.singleShot(deadline, [race, abandon = job.abandon, deadline] {
        if (race->settled) {
            return;
        }
        race->settled = true;
        keychainLog().warning(QStringLiteral("A keyring job did not answer within %1 s and was given up")
                                  .arg(deadline.count() / 1000));
        if (abandon) {
            abandon();
        }
        race->promise.setException(std::make_exception_ptr(
            SecureStorageUnavailable(QStringLiteral("The keyring did not answer within %1 s")
                                         .arg(deadline.count() / 1000)
                                         .toStdString())));
        race->promise.finish();
        race->deadline = TimerHandle();
    });
    job.result.then(accountsContext(), [race](const KeychainJobResult& result) {
        if (race->settled) {
            return;
        }
        race->settled = true;
        race->promise.addResult(result);
        race->promise.finish();
        race->deadline = TimerHandle();
    });
    return answer;
}

class KeychainBackend final : public SecureStorageBackend {
public:
    explicit KeychainBackend(KeychainBackendOptions options)
        : jobs_(std::make_shared<Jobs>(Jobs{
              .runner = std::move(options.runner),
              .scheduler = options.scheduler != nullptr ? options.scheduler : &defaultScheduler(),
              .deadline = options.jobDeadline,
          }))
    {
    }

    QFuture<std::optional<QString>> read(const QString& key) override
    {
        return run(jobs_, KeychainJobRequest{.kind = KeychainJobRequest::Kind::read, .key = key})
            .then(accountsContext(), [](const KeychainJobResult& result) {
                if (result.error == QKeychain::NoError) {
                    return std::optional<QString>(result.text);
                }
                if (result.error == QKeychain::EntryNotFound) {
                    return std::optional<QString>();
                }
                std::rethrow_exception(failureOf(result));
            });
    }

    QFuture<void> write(const QString& key, const QString& value) override
    {
        return run(jobs_,
                   KeychainJobRequest{.kind = KeychainJobRequest::Kind::write, .key = key, .text = value})
            .then(accountsContext(), [](const KeychainJobResult& result) {
                if (result.error != QKeychain::NoError) {
                    std::rethrow_exception(failureOf(result));
                }
            });
    }

private:
    struct Jobs {
        KeychainJobRunner runner;
        Scheduler* scheduler = nullptr;
        std::chrono::milliseconds deadline{};
    };

    /// Every job goes through here: its deadline, and one more try on a new connection when the
    /// answer says the keyring service restarted under the old one.
    static QFuture<KeychainJobResult> run(const std::shared_ptr<Jobs>& jobs,
                                          const KeychainJobRequest& request, bool reconnected = false)
    {
        return answerWithin(jobs->runner, *jobs->scheduler, jobs->deadline, request)
            .then(
                accountsContext(),
                [jobs, request, reconnected](const KeychainJobResult& result) -> QFuture<KeychainJobResult> {
                    if (reconnected || !keychainServiceRestarted(result)) {
                        return readyFuture(result);
                    }
                    keychainLog().info(
                        QStringLiteral("The keyring service was restarted; connecting to it again (%1)")
                            .arg(result.errorString));
                    if (jobs->runner.reconnect) {
                        jobs->runner.reconnect();
                    }
                    return run(jobs, request, true);
                })
            .unwrap();
    }

    std::shared_ptr<Jobs> jobs_;
};

/// Drops libsecret's Secret Service object, which holds the connection and the session it opened
/// with the service; the next call opens new ones. QtKeychain loads libsecret by this name, so
/// this resolves into the very library its jobs use. Nothing happens where libsecret is missing
/// (QtKeychain then uses another backend, which keeps no session).
void disconnectSecretService()
{
    using Disconnect = void (*)();
    static const Disconnect disconnect = [] {
        QLibrary secret(QStringLiteral("secret-1"), 0);
        return reinterpret_cast<Disconnect>(secret.resolve("secret_service_disconnect"));
    }();
    if (disconnect != nullptr) {
        disconnect();
    }
}

KeychainJob startQtKeychainJob(const KeychainJobRequest& request)
{
    struct Run {
        QPromise<KeychainJobResult> promise;
        QPointer<QKeychain::Job> job;
        bool abandoned = false;
        bool releasing = false;
    };
    auto run = std::make_shared<Run>();
    run->promise.start();
    QFuture<KeychainJobResult> result = run->promise.future();
    QKeychain::Job* job = nullptr;
    if (request.kind == KeychainJobRequest::Kind::read) {
        job = new QKeychain::ReadPasswordJob(keychainService);
    } else {
        auto* writer = new QKeychain::WritePasswordJob(keychainService);
        writer->setTextData(request.text);
        job = writer;
    }
    // Deleted here once the library has answered, never before: the library's callback still
    // reaches a job that was given up.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(request.key);
    run->job = job;
    QObject::connect(job, &QKeychain::Job::finished, accountsContext(), [run](QKeychain::Job* done) {
        if (run->releasing) {
            return;
        }
        done->deleteLater();
        if (run->abandoned) {
            return;
        }
        KeychainJobResult answer{.error = done->error(), .errorString = done->errorString()};
        if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(done);
            reader != nullptr && done->error() == QKeychain::NoError) {
            answer.text = reader->textData();
        }
        run->promise.addResult(std::move(answer));
        run->promise.finish();
    });
    job->start();
    return KeychainJob{
        .result = result,
        .abandon =
            [run] {
                if (run->abandoned || run->promise.future().isFinished()) {
                    return;
                }
                run->abandoned = true;
                if (run->job) {
                    // QtKeychain runs its jobs one at a time and starts the next once the running
                    // one reports its end: reporting it for the job given up lets the next ones go.
                    run->releasing = true;
                    run->job->emitFinishedWithError(QKeychain::OtherError,
                                                    QStringLiteral("Given up: the keyring did not answer"));
                    run->releasing = false;
                }
                // Settled now: nothing waits on it afterwards, the application's end included.
                run->promise.addResult(
                    KeychainJobResult{.error = QKeychain::OtherError,
                                      .errorString = QStringLiteral("Given up: the keyring did not answer")});
                run->promise.finish();
            },
    };
}

} // namespace

bool keychainServiceRestarted(const KeychainJobResult& result)
{
    if (result.error != QKeychain::OtherError) {
        return false;
    }
    // The service's words for a session it does not know: "The session does not exist", "The
    // session wrapping the secret does not exist", or D-Bus's for an object path it lacks.
    const QString text = result.errorString.toLower();
    const bool unknownSession =
        text.contains(QLatin1String("session")) &&
        (text.contains(QLatin1String("does not exist")) || text.contains(QLatin1String("no such")) ||
         text.contains(QLatin1String("/org/freedesktop/secrets/session/")));
    return unknownSession || text.contains(QLatin1String("transferred or encrypted in an invalid way"));
}

KeychainJobRunner qtKeychainJobRunner()
{
    return KeychainJobRunner{.start = startQtKeychainJob, .reconnect = disconnectSecretService};
}

std::unique_ptr<SecureStorageBackend> makeKeychainSecureStorageBackend(KeychainBackendOptions options)
{
    return std::make_unique<KeychainBackend>(std::move(options));
}

QFuture<std::optional<QString>> MemorySecureStorageBackend::read(const QString& key)
{
    if (!available_) {
        return failedFuture<std::optional<QString>>(
            SecureStorageUnavailable("No secret store in this session"));
    }
    if (!readFailure_.isEmpty()) {
        return failedFuture<std::optional<QString>>(std::runtime_error(readFailure_.toStdString()));
    }
    const auto it = values_.find(key);
    return readyFuture(it == values_.end() ? std::optional<QString>() : std::optional<QString>(it->second));
}

QFuture<void> MemorySecureStorageBackend::write(const QString& key, const QString& value)
{
    if (!available_) {
        return failedFuture<void>(SecureStorageUnavailable("No secret store in this session"));
    }
    if (!writeFailure_.isEmpty()) {
        return failedFuture<void>(std::runtime_error(writeFailure_.toStdString()));
    }
    ++writes_;
    values_[key] = value;
    return readyFuture();
}

} // namespace vsp
