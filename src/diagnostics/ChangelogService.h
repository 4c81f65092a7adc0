#pragma once

// The release notes: a Markdown document on the maker's web service ("/changelog"), kept in a
// file of its own ("changelog.md" in the application's data folder) so that "What's New" opens
// at once and without a network. The cache is refreshed in the background after every update
// check and whenever the dialog opens. Nothing here reaches the user as an error: failures are
// logged at FINE. UI thread only.
//
// Only the first maxKeptBytes of the document are kept and shown: the newest releases come
// first, and a document the size of a book would cost every "What's New" and every start. A
// longer document is cut at a line end and ends with a line that points to the web page.

#include "model/PreferenceStore.h"
#include "net/HttpClient.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vsp {

class ChangelogService {
public:
    static constexpr std::chrono::milliseconds fetchTimeout{8'000};
    /// The most of the document kept and shown, in bytes of UTF-8.
    static constexpr qsizetype maxKeptBytes = 64 * 1024;
    /// The most of an answer read at all; the rest of a longer one is not waited for.
    static constexpr qint64 maxAnswerBytes = net::kMaxJsonAnswerBytes;
    /// Where earlier versions kept the text, inside the settings; moved to the file once and removed.
    static constexpr const char* markdownKey = "cached_changelog_markdown";
    static constexpr const char* versionKey = "cached_changelog_version";
    /// The line that ends a document cut at maxKeptBytes.
    static QString cutNote();
    /// The first maxKeptBytes of `body` (cut at a line end, with cutNote()), decoded.
    static QString keptPart(const QByteArray& body);

    struct Options {
        /// The HTTP seam; the process-wide client when null.
        net::HttpClient* http = nullptr;
        /// The process-wide store when empty.
        std::function<PreferenceStore*()> preferences = {};
        /// appVersion() when empty.
        QString runningVersion = {};
        /// The cache file; "<application data folder>/changelog.md" when empty, the folder that
        /// main resolves as the application-support folder.
        QString cacheFile = {};
    };

    ChangelogService();
    explicit ChangelogService(Options options);
    ~ChangelogService();
    ChangelogService(const ChangelogService&) = delete;
    ChangelogService& operator=(const ChangelogService&) = delete;

    /// Fetches the document and, when it is not blank, stores its kept part (keptPart()) with
    /// the running version. A failure keeps the old cache. `done` runs when finished.
    void fetchAndCache(std::function<void()> done = {});
    /// The cached text, or none.
    std::optional<QString> cached() const;
    /// What the dialog shows: the cached text (refreshed in the background), else the document
    /// fetched now, else "" when there is none. `done` runs on this thread, later.
    void load(std::function<void(const QString& markdown)> done);
    /// The changelog page on the maker's site, none when the build has no maker address.
    std::optional<QUrl> webPage();

private:
    void fetch(std::function<void(const std::optional<QString>& body, const QString& error)> done);
    net::HttpClient& http();
    PreferenceStore* preferences() const;
    /// Moves a text that an earlier version kept in the settings into the file and removes the
    /// key (a look-up only, once it is gone).
    void migrateFromSettings() const;
    /// Writes the cache file whole (any thread); why it failed, else "".
    static QString writeCacheFile(const QString& path, const QByteArray& bytes);

    Options options_;
    QString runningVersion_;
    QString cacheFile_;
    std::unique_ptr<QObject> context_;
};

/// The process-wide changelog, created on first use, never destroyed.
ChangelogService& changelogService();

} // namespace vsp
