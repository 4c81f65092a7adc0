#pragma once

// A desktop keyring as QtKeychain reports it on the Secret Service: the job results the real
// library gives, for a keyring that may be locked and whose unlock prompt the "user" answers or
// dismisses. A dismissed prompt on a read ends in EntryNotFound (the library cannot tell it from
// an empty keyring); on a write it ends in OtherError. Feed it to
// makeKeychainSecureStorageBackend. UI thread.

#include "accounts/SecureStorageBackend.h"

#include <QFuture>
#include <QTimer>
#include <deque>
#include <map>
#include <memory>
#include <qt6keychain/keychain.h>

namespace vsp::testing {

class FakeSecretService {
public:
    enum class Prompt { answered, dismissed };

    /// Entries by key.
    std::map<QString, QString> entries;
    bool locked = false;
    /// The answers to the unlock prompts to come; when empty, a prompt is dismissed.
    std::deque<Prompt> prompts;
    int promptsShown = 0;
    int writes = 0;

    /// The runner the backend is built with; `this` must outlive it.
    KeychainJobRunner runner()
    {
        return [this](const KeychainJobRequest& request) { return run(request); };
    }

private:
    QFuture<KeychainJobResult> run(const KeychainJobRequest& request)
    {
        const KeychainJobResult result = answer(request);
        // Like a job, the result arrives from the event loop, never within start().
        auto promise = std::make_shared<QPromise<KeychainJobResult>>();
        promise->start();
        QTimer::singleShot(0, [promise, result] {
            promise->addResult(result);
            promise->finish();
        });
        return promise->future();
    }

    KeychainJobResult answer(const KeychainJobRequest& request)
    {
        const bool reading = request.kind == KeychainJobRequest::Kind::read;
        if (locked) {
            ++promptsShown;
            const Prompt prompt = prompts.empty() ? Prompt::dismissed : prompts.front();
            if (!prompts.empty()) {
                prompts.pop_front();
            }
            if (prompt == Prompt::dismissed) {
                return reading ? KeychainJobResult{.error = QKeychain::EntryNotFound,
                                                   .errorString = QStringLiteral("No match")}
                               : KeychainJobResult{.error = QKeychain::OtherError,
                                                   .errorString = QStringLiteral(
                                                       "Cannot create an item in a locked collection")};
            }
            locked = false;
        }
        if (reading) {
            const auto it = entries.find(request.key);
            if (it == entries.end()) {
                return KeychainJobResult{.error = QKeychain::EntryNotFound,
                                         .errorString = QStringLiteral("No match")};
            }
            return KeychainJobResult{.text = it->second};
        }
        ++writes;
        entries[request.key] = request.text;
        return KeychainJobResult{};
    }
};

} // namespace vsp::testing
