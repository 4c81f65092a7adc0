#pragma once

// "Hymn Analytics & CCLI": the hymn usage reports of a chosen period with copy, CSV and PDF
// export and the back-fill scan of saved services. The figures are computed off the UI thread
// whenever the usage events or the period change; the pane shows the newest result. UI thread.

#include "documents/UsageReports.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace vsp {
class FileDialogs;
class HymnAnalyticsService;
class StudioState;
} // namespace vsp

namespace vsp::design {
class AppButton;
class FilterChipPill;
class InlineBanner;
class StatCard;
} // namespace vsp::design

namespace vsp::documents_ui {

class UsageCardList;

struct HymnReportingPaneServices {
    HymnAnalyticsService* analytics = nullptr;
    StudioState* studio = nullptr;
    /// The save dialogs of the CSV and PDF exports.
    std::shared_ptr<FileDialogs> dialogs{};
    /// Puts plain text on the clipboard; the system clipboard when not given.
    std::function<void(const QString& text)> copyText{};
};

class HymnReportingPane : public QWidget {
    Q_OBJECT
public:
    /// The services must outlive the pane.
    explicit HymnReportingPane(HymnReportingPaneServices services, QWidget* parent = nullptr);
    ~HymnReportingPane() override;

    // What the pane shows (for tests and the gallery).
    QStringList statValues() const;
    /// The status banner's text; empty while none is shown.
    QString statusMessage() const;
    int selectedTab() const { return tab_; }
    /// The titles of the cards of the selected tab; empty with the empty-state view.
    QStringList cardTitles() const;
    bool showsEmptyState() const;
    design::AppButton* scanButton() const { return scan_; }
    /// The report last shown.
    const UsageReport& shownReport() const { return report_; }

    void selectPreset(AnalyticsDatePreset preset);
    void selectTab(int tab);
    void copyReport();
    void exportCsv();
    void exportPdf();
    void scanSavedServices();

signals:
    /// A new report is on screen.
    void reportShown();

private:
    void requestReport();
    void showReport(const UsageReport& report);
    void updateList();
    void setStatus(const QString& message, bool failed = false);

    HymnReportingPaneServices services_;
    int tab_ = 0;
    UsageReport report_{};
    std::vector<std::pair<AnalyticsDatePreset, design::FilterChipPill*>> chips_;
    std::vector<design::StatCard*> stats_;
    design::AppButton* scan_ = nullptr;
    design::InlineBanner* banner_ = nullptr;
    design::InlineBanner* errorBanner_ = nullptr;
    QWidget* tabToggle_ = nullptr;
    UsageCardList* cards_ = nullptr;
    QWidget* emptyState_ = nullptr;
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vsp::documents_ui
