#pragma once

// The left side bar's "settings" tab: appearance, experimental features, privacy and
// diagnostics, about (updates, changelog, feedback, forum) and the open-source licences. The pane
// keeps no state of its own: every control reads a reactive value of another service and writes
// through that service, and each section rebuilds when what it reads changes. UI thread only.

#include "documents/HymnAnalyticsService.h"
#include "model/Reactive.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace vsp {
class FeatureFlagService;
class TelemetryService;
class UpdaterService;
class StudioState;
} // namespace vsp

namespace vsp::diagnostics {

struct SettingsPaneServices {
    /// The process-wide service when null.
    StudioState* studio = nullptr;
    TelemetryService* telemetry = nullptr;
    FeatureFlagService* flags = nullptr;
    UpdaterService* updater = nullptr;
    HymnAnalyticsService* analytics = nullptr;
    /// The redacted log text; VspLogging::exportSanitizedLogs when empty.
    std::function<QString()> sanitizedLogs{};
    /// Asks where to save; an empty answer means cancelled. A save dialog when empty.
    std::function<QString(QWidget* context, const QString& suggestedName)> chooseSavePath{};
    /// Opens a page in the browser; openExternalUrl when empty.
    std::function<bool(const QUrl& url)> openUrl{};
    /// The changelog and feedback dialogs when empty.
    std::function<void(QWidget* context)> showChangelog{};
    std::function<void(QWidget* context)> showFeedback{};
    /// Required: the licence page of the studio's commands.
    std::function<void(QWidget* context)> showLicensePage{};
    /// The community forum's base address; the build setting when empty.
    QString forumBaseUrl{};
};

/// Hooks the composition fills once (views that live in other targets); every settings pane
/// built by buildSettingsPane starts from them.
SettingsPaneServices& settingsPaneDefaults();

class SettingsPane : public QWidget {
    Q_OBJECT
public:
    /// Throws std::invalid_argument without `services.showLicensePage`.
    explicit SettingsPane(SettingsPaneServices services, QWidget* parent = nullptr);
    ~SettingsPane() override;

    /// The two long-running actions of the Privacy & Diagnostics section.
    void exportDiagnosticsLogs();
    void confirmClearHymnAnalytics();

private:
    QWidget* buildAppearance();
    QWidget* buildExperimental();
    QWidget* buildPrivacy();
    QWidget* buildAbout();
    QWidget* buildOpenSource();
    void rebuildExperimental();
    void rebuildUpdateBanner();
    void openForum(const QString& path);
    bool isShown() const;

    SettingsPaneServices services_;
    QVBoxLayout* experimentalLayout_ = nullptr;
    QWidget* experimentalHost_ = nullptr;
    QVBoxLayout* bannerLayout_ = nullptr;
    QWidget* themeCards_[3] = {};
    // Declared last: effects stop before the widgets they update go.
    std::vector<reactive::Effect> effects_;
};

/// The "settings" tab's pane, or null for any other tab.
QWidget* buildSettingsPane(const QString& tabId);

} // namespace vsp::diagnostics
