#include "accounts/SecureStorageBackend.h"

#include "accounts/AccountAsync.h"

#include <QPromise>
#include <qt6keychain/keychain.h>

namespace vsp {

namespace {

const QString keychainService = QStringLiteral("Vesperline");

bool meansUnavailable(QKeychain::Error error)
{
    // A locked keyring whose unlock prompt was dismissed (or refused otherwise) holds the
    // accounts as surely as a missing one: neither may be read as "nothing stored".
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError || error == QKeychain::AccessDeniedByUser ||
           error == QKeychain::AccessDenied;
}

std::exception_ptr failureOf(const QKeychain::Job& job)
{
    const QString text = QStringLiteral("Secure storage: ") + job.errorString();
    if (meansUnavailable(job.error())) {
        return std::make_exception_ptr(SecureStorageUnavailable(text.toStdString()));
    }
    return std::make_exception_ptr(std::runtime_error(text.toStdString()));
}

class KeychainBackend final : public SecureStorageBackend {
public:
    QFuture<std::optional<QString>> read(const QString& key) override
    {
        auto promise = std::make_shared<QPromise<std::optional<QString>>>();
        promise->start();
        auto* job = new QKeychain::ReadPasswordJob(keychainService);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, accountsContext(), [promise](QKeychain::Job* done) {
            auto* reader = static_cast<QKeychain::ReadPasswordJob*>(done);
            if (reader->error() == QKeychain::NoError) {
                promise->addResult(std::optional<QString>(reader->textData()));
            } else if (reader->error() == QKeychain::EntryNotFound) {
                promise->addResult(std::optional<QString>());
            } else {
                promise->setException(failureOf(*reader));
            }
            promise->finish();
        });
        job->start();
        return promise->future();
    }

    QFuture<void> write(const QString& key, const QString& value) override
    {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        auto* job = new QKeychain::WritePasswordJob(keychainService);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        job->setTextData(value);
        QObject::connect(job, &QKeychain::Job::finished, accountsContext(), [promise](QKeychain::Job* done) {
            if (done->error() != QKeychain::NoError) {
                promise->setException(failureOf(*done));
            }
            promise->finish();
        });
        job->start();
        return promise->future();
    }
};

} // namespace

std::unique_ptr<SecureStorageBackend> makeKeychainSecureStorageBackend()
{
    return std::make_unique<KeychainBackend>();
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
