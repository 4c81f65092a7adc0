#pragma once

// The platform's own updater (an appcast-driven component outside this system): it is given
// the feed address, checks on its own schedule, downloads, installs and restarts, and reports
// a downloaded update. This build has none; NullNativeUpdater stands in so that every step of
// the updater runs, and installUpdate() falls back to the download page.

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace vsp {

class NativeUpdater {
public:
    struct DownloadedUpdate {
        std::optional<QString> version = std::nullopt;
        std::optional<QString> displayVersion = std::nullopt;
        std::optional<QString> fileUrl = std::nullopt;
        std::optional<QString> releaseNotesUrl = std::nullopt;
    };
    /// Runs once when the operation ends: none on success, else the error text.
    using Completion = std::function<void(const std::optional<QString>& error)>;

    virtual ~NativeUpdater() = default;
    virtual void setFeedUrl(const QUrl& feed, Completion done) = 0;
    virtual void setScheduledCheckInterval(std::chrono::seconds interval, Completion done) = 0;
    /// In the background it checks silently; in the foreground it shows its own dialog,
    /// downloads, installs and restarts the application.
    virtual void checkForUpdates(bool inBackground, Completion done) = 0;
    /// Called on the UI thread when an update has been downloaded.
    virtual void addUpdateDownloadedListener(std::function<void(const DownloadedUpdate&)> listener) = 0;
};

/// No native updater: settings and background checks succeed and do nothing; a foreground
/// check (the one that would install) fails, so callers fall back to the download page.
class NullNativeUpdater final : public NativeUpdater {
public:
    void setFeedUrl(const QUrl&, Completion done) override { done(std::nullopt); }
    void setScheduledCheckInterval(std::chrono::seconds, Completion done) override { done(std::nullopt); }
    void checkForUpdates(bool inBackground, Completion done) override
    {
        done(inBackground ? std::nullopt
                          : std::optional<QString>(QStringLiteral("No native updater in this build")));
    }
    void addUpdateDownloadedListener(std::function<void(const DownloadedUpdate&)>) override {}
};

} // namespace vsp
