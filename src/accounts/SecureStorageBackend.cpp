#include "accounts/SecureStorageBackend.h"

#include "accounts/AccountAsync.h"

#include <QPromise>
#include <qt6keychain/keychain.h>

namespace vsp {

namespace {

const QString keychainService = QStringLiteral("Vesperline");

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

class KeychainBackend final : public SecureStorageBackend {
public:
    explicit KeychainBackend(KeychainJobRunner runJob)
        : runJob_(std::move(runJob))
    {
    }

    QFuture<std::optional<QString>> read(const QString& key) override
    {
        return runJob_(KeychainJobRequest{.kind = KeychainJobRequest::Kind::read, .key = key})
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
        return runJob_(KeychainJobRequest{.kind = KeychainJobRequest::Kind::write, .key = key, .text = value})
            .then(accountsContext(), [](const KeychainJobResult& result) {
                if (result.error != QKeychain::NoError) {
                    std::rethrow_exception(failureOf(result));
                }
            });
    }

private:
    KeychainJobRunner runJob_;
};

} // namespace

KeychainJobRunner qtKeychainJobRunner()
{
    return [](const KeychainJobRequest& request) {
        auto promise = std::make_shared<QPromise<KeychainJobResult>>();
        promise->start();
        QKeychain::Job* job = nullptr;
        if (request.kind == KeychainJobRequest::Kind::read) {
            job = new QKeychain::ReadPasswordJob(keychainService);
        } else {
            auto* writer = new QKeychain::WritePasswordJob(keychainService);
            writer->setTextData(request.text);
            job = writer;
        }
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(request.key);
        QObject::connect(job, &QKeychain::Job::finished, accountsContext(), [promise](QKeychain::Job* done) {
            KeychainJobResult result{.error = done->error(), .errorString = done->errorString()};
            if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(done);
                reader != nullptr && done->error() == QKeychain::NoError) {
                result.text = reader->textData();
            }
            promise->addResult(std::move(result));
            promise->finish();
        });
        job->start();
        return promise->future();
    };
}

std::unique_ptr<SecureStorageBackend> makeKeychainSecureStorageBackend(KeychainJobRunner runJob)
{
    return std::make_unique<KeychainBackend>(std::move(runJob));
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
