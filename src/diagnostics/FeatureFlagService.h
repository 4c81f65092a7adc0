#pragma once

// Remote feature flags (featureFlagService()). The maker's flag service evaluates a
// FeatureFlagContext; the snapshot it returns is stored as pending and takes effect at the next
// launch, so the snapshot in force stays the same for a whole run. On top come the compiled-in
// defaults (VspFlag) and the user's overrides of eligible experimental flags, which take effect
// at once.
//
// isEnabled() and the derived values are reactive: reading them inside a derived value, effect
// or view re-runs it when they change. Nothing here throws; every failure is logged FINE on
// "vsp.shared.flags" and the studio runs on the snapshot in force, else on the defaults.
// UI thread only.

#include "diagnostics/FeatureFlagContext.h"
#include "diagnostics/FeatureFlagSnapshot.h"
#include "model/PreferenceStore.h"
#include "model/Reactive.h"
#include "net/HttpClient.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace vsp {

class FeatureFlagService {
public:
    static constexpr std::chrono::milliseconds refreshTimeout{10'000};
    static inline const QString activeSnapshotKey = QStringLiteral("vsp_flags_active_snapshot");
    static inline const QString pendingSnapshotKey = QStringLiteral("vsp_flags_pending_snapshot");
    static inline const QString overridesKey = QStringLiteral("vsp_flags_experimental_overrides");

    struct Options {
        /// Obtains the preference store at init(); null means "unavailable".
        std::function<PreferenceStore*()> preferences = [] { return &preferenceStore(); };
        /// The HTTP seam; the process-wide client when null.
        net::HttpClient* http = nullptr;
        /// Whether the user shares diagnostics; the process-wide telemetry opt-in when null.
        /// While it is false no evaluation request is sent: the request carries the device id
        /// and account hashes, and opting out leaves only the copyright counter going out.
        std::function<bool()> diagnosticsEnabled = nullptr;
    };

    FeatureFlagService();
    explicit FeatureFlagService(Options options);
    ~FeatureFlagService();
    FeatureFlagService(const FeatureFlagService&) = delete;
    FeatureFlagService& operator=(const FeatureFlagService&) = delete;

    /// Loads the stored state (a pending snapshot becomes the active one), then starts
    /// refresh(context) without waiting.
    void init(const FeatureFlagContext& context);
    /// Asks the flag service to evaluate `context`; an answer becomes the pending snapshot for
    /// the next launch. `done` (optional) later receives true for a usable 200 or a 304, false
    /// otherwise and without a request while diagnostics are switched off.
    void refresh(const FeatureFlagContext& context, std::function<void(bool)> done = {});

    /// The flag's boolean value; `fallback`, else the VspFlag default, when the snapshot in
    /// force lacks it or its value is not a boolean. A kill switch wins over overrides and
    /// defaults. Reactive.
    bool isEnabled(const QString& key, std::optional<bool> fallback = std::nullopt) const;

    /// Overrides an experimental flag (counts only while the flag is experimental and eligible).
    void setExperimentalOverride(const QString& key, bool enabled);
    void resetExperimentalOverrides();

    const reactive::Value<FeatureFlagSnapshot>& activeSnapshot() const { return active_; }
    const reactive::Value<std::optional<FeatureFlagSnapshot>>& pendingSnapshot() const { return pending_; }
    const reactive::Value<QMap<QString, bool>>& experimentalOverrides() const { return overrides_; }
    /// Eligible, not killed experimental flags of the snapshot in force, by title.
    const reactive::Derived<QList<ExperimentalFlagEntry>>& eligibleExperimentalFlags() const
    {
        return eligible_;
    }
    /// "key", "key=false" or "key=<value>" for every flag whose effective value differs from its
    /// baseline, sorted.
    const reactive::Derived<QStringList>& activeExperimentIds() const { return experimentIds_; }
    /// A fetched snapshot with flags and another config version waits for the next launch.
    const reactive::Derived<bool>& hasPendingUpdate() const { return hasPendingUpdate_; }

private:
    std::optional<FeatureFlagSnapshot> readStoredSnapshot(const QString& key) const;
    void loadAndPromote();
    void storeOverrides();

    Options options_;
    PreferenceStore* preferences_ = nullptr;
    std::optional<QByteArray> lastRequestBody_;
    std::optional<QString> lastEtag_;
    reactive::Value<FeatureFlagSnapshot> active_;
    reactive::Value<std::optional<FeatureFlagSnapshot>> pending_;
    reactive::Value<QMap<QString, bool>> overrides_{{}, reactive::Notify::Always};
    reactive::Derived<QList<ExperimentalFlagEntry>> eligible_;
    reactive::Derived<QStringList> experimentIds_;
    reactive::Derived<bool> hasPendingUpdate_;
    // Receives the answers; destroyed with the service, so a late answer finds no one.
    std::unique_ptr<QObject> context_;
};

/// The process-wide service, created on first use, never destroyed.
FeatureFlagService& featureFlagService();

} // namespace vsp
