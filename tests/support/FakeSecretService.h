#pragma once

// A desktop keyring as QtKeychain reports it on the Secret Service: the job results the real
// library gives, for a keyring that may be locked and whose unlock prompt the "user" answers or
// dismisses. A dismissed prompt on a read ends in EntryNotFound (the library cannot tell it from
// an empty keyring); on a write it ends in OtherError. Feed runner() to
// makeKeychainSecureStorageBackend.
//
// Like the library, each runner (one per process of the program) runs its jobs one at a time: a
// job that never answers holds the ones after it until it is abandoned. And like the service,
// a restart forgets the sessions that the connections made before it opened: their jobs fail
// with "The session does not exist" (reads) or "The session wrapping the secret does not exist"
// (writes), as gnome-keyring answers, until they reconnect. UI thread.

#include "accounts/SecureStorageBackend.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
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
    /// While set, a job that starts never answers (the service ended with its prompt up).
    bool unanswered = false;
    /// While set, writes are neither applied nor answered until releaseWrites().
    bool holdWrites = false;
    /// Jobs given up by their callers, and reconnections made.
    int abandoned = 0;
    int reconnects = 0;

    /// The service restarts: it no longer knows the sessions opened with it before.
    void restart() { ++generation_; }

    /// Jobs that started while `unanswered` was set and were not given up yet.
    int stuckJobs() const { return stuck_; }

    /// Writes held so far (holdWrites), in the order they were started.
    std::size_t heldWrites() const { return held_.size(); }
    /// Applies and answers the held writes in their order; later writes are no longer held.
    void releaseWrites()
    {
        holdWrites = false;
        std::deque<Held> held;
        held.swap(held_);
        for (Held& h : held) {
            deliver(h.connection, h.job, answer(h.job->request));
        }
    }

    /// A runner as one process of the program has it: its own connection and queue.
    KeychainJobRunner runner()
    {
        auto connection = std::make_shared<Connection>();
        connection->generation = generation_;
        return KeychainJobRunner{
            .start = [this,
                      connection](const KeychainJobRequest& request) { return start(connection, request); },
            .reconnect =
                [this, connection] {
                    ++reconnects;
                    connection->generation = generation_;
                },
        };
    }

private:
    struct Job {
        KeychainJobRequest request;
        QPromise<KeychainJobResult> promise;
        bool abandoned = false;
        bool done = false;
        bool stuck = false;
    };
    struct Connection {
        int generation = 0;
        std::deque<std::shared_ptr<Job>> queue;
        std::shared_ptr<Job> running;
    };
    struct Held {
        std::shared_ptr<Connection> connection;
        std::shared_ptr<Job> job;
    };

    KeychainJob start(const std::shared_ptr<Connection>& connection, const KeychainJobRequest& request)
    {
        auto job = std::make_shared<Job>();
        job->request = request;
        job->promise.start();
        QFuture<KeychainJobResult> result = job->promise.future();
        connection->queue.push_back(job);
        startNext(connection);
        return KeychainJob{
            .result = result,
            .abandon =
                [this, connection, job] {
                    if (job->done || job->abandoned) {
                        return;
                    }
                    job->abandoned = true;
                    ++abandoned;
                    if (job->stuck) {
                        --stuck_;
                    }
                    std::erase(connection->queue, job);
                    if (connection->running == job) {
                        connection->running.reset();
                        startNext(connection);
                    }
                },
        };
    }

    void startNext(const std::shared_ptr<Connection>& connection)
    {
        if (connection->running || connection->queue.empty()) {
            return;
        }
        std::shared_ptr<Job> job = connection->queue.front();
        connection->queue.pop_front();
        connection->running = job;
        if (unanswered) {
            job->stuck = true;
            ++stuck_;
            return; // holds the queue until it is abandoned
        }
        if (connection->generation != generation_) {
            // gnome-keyring's words: a read asks for secrets in the session, a write sends one in it.
            const bool reading = job->request.kind == KeychainJobRequest::Kind::read;
            deliver(connection, job,
                    KeychainJobResult{
                        .error = QKeychain::OtherError,
                        .errorString =
                            reading ? QStringLiteral("The session does not exist")
                                    : QStringLiteral("The session wrapping the secret does not exist")});
            return;
        }
        if (holdWrites && job->request.kind == KeychainJobRequest::Kind::write) {
            held_.push_back(Held{connection, job});
            return;
        }
        deliver(connection, job, answer(job->request));
    }

    void deliver(const std::shared_ptr<Connection>& connection, const std::shared_ptr<Job>& job,
                 const KeychainJobResult& result)
    {
        // Like a job, the result arrives from the event loop, never within start().
        QTimer::singleShot(0, QCoreApplication::instance(), [this, connection, job, result] {
            if (job->abandoned) {
                return;
            }
            job->done = true;
            job->promise.addResult(result);
            job->promise.finish();
            if (connection->running == job) {
                connection->running.reset();
            }
            startNext(connection);
        });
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

    int generation_ = 0;
    int stuck_ = 0;
    std::deque<Held> held_;
};

} // namespace vsp::testing
