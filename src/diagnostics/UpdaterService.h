#pragma once

// Finds out whether a newer release exists (its own check of the appcast feed on the maker's
// web service, "/appcast.xml") and lets the user install it through the native updater, with
// the download page in the browser as the fallback. The outcome is a state machine whose
// state is reactive. UI thread only; nothing here throws.

#include "diagnostics/NativeUpdater.h"
#include "model/DateTime.h"
#include "model/Reactive.h"
#include "model/StateMachine.h"
#include "net/HttpClient.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vsp {

struct UpdaterUnsupported {
    friend bool operator==(const UpdaterUnsupported&, const UpdaterUnsupported&) = default;
};
struct UpdaterIdle {
    friend bool operator==(const UpdaterIdle&, const UpdaterIdle&) = default;
};
struct UpdaterChecking {
    friend bool operator==(const UpdaterChecking&, const UpdaterChecking&) = default;
};
struct UpdaterUpToDate {
    QString currentVersion = {};
    DateTime checkedAt = {};
    friend bool operator==(const UpdaterUpToDate&, const UpdaterUpToDate&) = default;
};
struct UpdaterAvailable {
    QString latestVersion = {};
    QString currentVersion = {};
    std::optional<QString> downloadUrl = std::nullopt;
    std::optional<QString> releaseNotesUrl = std::nullopt;
    DateTime checkedAt = {};
    bool isDownloaded = false;
    friend bool operator==(const UpdaterAvailable&, const UpdaterAvailable&) = default;
};
struct UpdaterError {
    /// Shown to the user.
    QString message = {};
    DateTime failedAt = {};
    friend bool operator==(const UpdaterError&, const UpdaterError&) = default;
};
using UpdaterState = std::variant<UpdaterUnsupported, UpdaterIdle, UpdaterChecking, UpdaterUpToDate,
                                  UpdaterAvailable, UpdaterError>;

struct UpdaterPlatformSupported {};
struct UpdaterCheckStarted {};
struct UpdaterCheckUpToDate {
    QString currentVersion = {};
};
struct UpdaterCheckFoundUpdate {
    QString latestVersion = {};
    QString currentVersion = {};
    std::optional<QString> downloadUrl = std::nullopt;
    std::optional<QString> releaseNotesUrl = std::nullopt;
};
struct UpdaterCheckFailed {
    QString message = {};
};
struct UpdaterUpdateDownloaded {
    std::optional<QString> version = std::nullopt;
    std::optional<QString> downloadUrl = std::nullopt;
    std::optional<QString> releaseNotesUrl = std::nullopt;
};
using UpdaterEvent = std::variant<UpdaterPlatformSupported, UpdaterCheckStarted, UpdaterCheckUpToDate,
                                  UpdaterCheckFoundUpdate, UpdaterCheckFailed, UpdaterUpdateDownloaded>;

/// What the transition needs besides state and event; times come from the process clock.
struct UpdaterTransitionContext {
    QString runningVersion = {};
    /// The maker's download page, none when the build has no maker address.
    std::optional<QString> downloadPageUrl = std::nullopt;
};

/// Pairs that are not allowed return the state unchanged (the machine refuses them).
UpdaterState transitionUpdaterState(const UpdaterState& state, const UpdaterEvent& event,
                                    const UpdaterTransitionContext& context);

/// One feed item.
struct AppcastRelease {
    QString version = {};
    std::optional<std::int64_t> build = std::nullopt;
    std::optional<QString> url = std::nullopt;
    std::optional<QString> releaseNotesUrl = std::nullopt;
    friend bool operator==(const AppcastRelease&, const AppcastRelease&) = default;
};

/// The newest item of an appcast feed for `platform` ("windows": the enclosure's sparkle:os
/// must start with "windows"); none when no item qualifies.
std::optional<AppcastRelease> parseLatestAppcastRelease(const QString& feedText,
                                                        const QString& platform = QStringLiteral("windows"));
/// The platform name of this build's feed items: "windows", "macos" or "linux".
QString currentUpdaterPlatform();
/// Piece by piece (missing pieces 0); on a tie, both builds present and the candidate's greater.
bool isVersionNewer(const QString& candidate, const QString& current,
                    std::optional<std::int64_t> candidateBuild = std::nullopt,
                    std::optional<std::int64_t> currentBuild = std::nullopt);
class UpdaterService {
public:
    static constexpr std::chrono::seconds checkInterval{86'400};
    static constexpr std::chrono::milliseconds feedTimeout{10'000};

    struct Options {
        /// The platform updater; a NullNativeUpdater when null.
        NativeUpdater* nativeUpdater = nullptr;
        /// The HTTP seam; the process-wide client when null.
        net::HttpClient* http = nullptr;
        /// Opens the download page in the browser; openExternalUrl when empty.
        std::function<bool(const QUrl&)> openUrl = {};
        /// Refreshes the cached changelog; started without waiting after every check.
        std::function<void()> refreshChangelog = {};
        QString runningVersion = {};
        /// The feed items that count ("windows", "macos", "linux"); this platform's when empty.
        QString platform = {};
    };

    UpdaterService();
    explicit UpdaterService(Options options);
    ~UpdaterService();
    UpdaterService(const UpdaterService&) = delete;
    UpdaterService& operator=(const UpdaterService&) = delete;

    /// Leaves Unsupported, registers the native listener once, hands the native updater the
    /// feed address and a daily check and asks it for a background check (a failure is logged
    /// as a warning and skips the rest), then refreshes the changelog. `done` runs when finished.
    void initialize(std::function<void()> done = {});
    /// One check of the feed; `done` later receives the state afterwards. While a check runs it
    /// receives the current state (UpdaterChecking) without a second request.
    void checkForUpdates(std::function<void(const UpdaterState&)> done = {});
    /// The native updater's install; when that fails, the download page (the given address, else
    /// the available release's, else the maker's "/download") in the browser. `done` receives
    /// whether something was started.
    void installUpdate(const std::optional<QString>& downloadUrl = std::nullopt,
                       std::function<void(bool)> done = {});

    const reactive::Value<UpdaterState>& state() const { return machine_.stateSignal(); }
    const reactive::Derived<bool>& isChecking() const { return isChecking_; }
    SignalStateMachine<UpdaterState, UpdaterEvent>& stateMachine() { return machine_; }
    const QString& runningVersion() const { return runningVersion_; }

private:
    void onUpdateDownloaded(const NativeUpdater::DownloadedUpdate& update);
    void refreshChangelog();
    void deliver(std::function<void()> fn);
    net::HttpClient& http();
    std::optional<QString> downloadPage();

    Options options_;
    std::unique_ptr<NativeUpdater> nullUpdater_;
    NativeUpdater* native_;
    QString runningVersion_;
    QString platform_;
    SignalStateMachine<UpdaterState, UpdaterEvent> machine_;
    reactive::Derived<bool> isChecking_;
    bool listenerRegistered_ = false;
    std::unique_ptr<QObject> context_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The process-wide updater, created on first use, never destroyed.
UpdaterService& updaterService();

} // namespace vsp
