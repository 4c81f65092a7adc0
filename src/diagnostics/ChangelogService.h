#pragma once

// The release notes: a Markdown document on the maker's web service ("/changelog"), kept in the
// preference store so that "What's New" opens at once and without a network. The cache is
// refreshed in the background after every update check and whenever the dialog opens. Nothing
// here reaches the user as an error: failures are logged at FINE. UI thread only.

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
    static constexpr const char* markdownKey = "cached_changelog_markdown";
    static constexpr const char* versionKey = "cached_changelog_version";

    struct Options {
        /// The HTTP seam; the process-wide client when null.
        net::HttpClient* http = nullptr;
        /// The process-wide store when empty.
        std::function<PreferenceStore*()> preferences = {};
        /// appVersion() when empty.
        QString runningVersion = {};
    };

    ChangelogService();
    explicit ChangelogService(Options options);
    ~ChangelogService();
    ChangelogService(const ChangelogService&) = delete;
    ChangelogService& operator=(const ChangelogService&) = delete;

    /// Fetches the document and, when it is not blank, stores it exactly as received with the
    /// running version. A failure keeps the old cache. `done` runs when finished.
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

    Options options_;
    QString runningVersion_;
    std::unique_ptr<QObject> context_;
};

/// The process-wide changelog, created on first use, never destroyed.
ChangelogService& changelogService();

} // namespace vsp
