#pragma once

// The hymn usage reports for copyright-licence (CCLI) reporting and planning: the reporting
// period, the per-hymn rows of a period, the song rotation of the whole history, three health
// figures, and the CSV, clipboard and PDF forms of the rows. Everything here is a pure function
// of a list of usage events and the current time, so the reports can be computed on any thread
// from a copy of the events.

#include "documents/HymnUsageEvent.h"
#include "model/DateTime.h"
#include "model/StateMachine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>
#include <vector>

namespace vsp {

/// The reporting periods, in the order the reporting pane offers them.
enum class AnalyticsDatePreset {
    past7Days,
    past30Days,
    pastQuarter,
    past6Months,
    pastYear,
    ytd,
    allTime,
    custom
};

/// "past7Days", "past30Days", ... (what the reporting pane sends to telemetry).
QString analyticsDatePresetName(AnalyticsDatePreset preset);

struct PresetDateFilter {
    AnalyticsDatePreset preset = AnalyticsDatePreset::pastQuarter;
    friend bool operator==(const PresetDateFilter&, const PresetDateFilter&) = default;
};

/// A custom range; a missing bound resolves like the past quarter's start, or now.
struct CustomDateRangeFilter {
    std::optional<DateTime> start{};
    std::optional<DateTime> end{};
    friend bool operator==(const CustomDateRangeFilter&, const CustomDateRangeFilter&) = default;
};

using AnalyticsDateFilter = std::variant<PresetDateFilter, CustomDateRangeFilter>;

struct SelectPresetDateFilter {
    AnalyticsDatePreset preset = AnalyticsDatePreset::pastQuarter;
};
/// Sets the start of a custom range, keeping the end of a custom range already set.
struct SetCustomStartDateFilter {
    DateTime start{};
};
/// Sets the end of a custom range, keeping the start of a custom range already set.
struct SetCustomEndDateFilter {
    DateTime end{};
};

using AnalyticsDateFilterEvent =
    std::variant<SelectPresetDateFilter, SetCustomStartDateFilter, SetCustomEndDateFilter>;

AnalyticsDateFilter transitionAnalyticsDateFilter(const AnalyticsDateFilter& filter,
                                                  const AnalyticsDateFilterEvent& event);

using AnalyticsDateFilterMachine = SignalStateMachine<AnalyticsDateFilter, AnalyticsDateFilterEvent>;

/// The preset a filter shows as active: `custom` for a custom range.
AnalyticsDatePreset activePreset(const AnalyticsDateFilter& filter);

/// Both bounds inclusive, in UTC.
struct AnalyticsDateRange {
    DateTime start{};
    DateTime end{};
    friend bool operator==(const AnalyticsDateRange&, const AnalyticsDateRange&) = default;
};

AnalyticsDateRange resolveDateRange(const AnalyticsDateFilter& filter, const DateTime& now);

/// One hymn of the reporting period.
struct HymnReportingRow {
    QString title{};
    std::optional<QString> hymnNumber{};
    QString hymnalId{};
    std::optional<QString> ccliNumber{};
    std::optional<QString> stakeholders{};
    int timesPresented = 0;
    DateTime firstUsed{};
    DateTime lastUsed{};
    /// Distinct service titles, sorted by character codes.
    QStringList services{};
    friend bool operator==(const HymnReportingRow&, const HymnReportingRow&) = default;
};

/// One hymn of the whole history.
struct SongRotationRow {
    QString title{};
    QString hymnalId{};
    /// Whole days since the last use; never negative.
    qint64 daysSinceLastSung = 0;
    friend bool operator==(const SongRotationRow&, const SongRotationRow&) = default;
};

struct HymnAnalyticsHealthMetrics {
    int totalPresentations = 0;
    int uniqueSongs = 0;
    double averageSongsPerService = 0.0;
    friend bool operator==(const HymnAnalyticsHealthMetrics&, const HymnAnalyticsHealthMetrics&) = default;
};

/// The events whose time lies in the range (both bounds inclusive), in list order.
std::vector<HymnUsageEvent> filterUsageEvents(const std::vector<HymnUsageEvent>& events,
                                              const AnalyticsDateRange& range);

/// Rows of the given (filtered) events: most presented first, then by title in lower case.
std::vector<HymnReportingRow> reportingRows(const std::vector<HymnUsageEvent>& events);
/// Rows of every event: longest unsung first.
std::vector<SongRotationRow> songRotationRows(const std::vector<HymnUsageEvent>& events, const DateTime& now);
HymnAnalyticsHealthMetrics healthMetrics(const std::vector<HymnUsageEvent>& events);

/// Everything the reporting pane shows for one filter.
struct UsageReport {
    AnalyticsDateRange range{};
    HymnAnalyticsHealthMetrics metrics{};
    std::vector<HymnReportingRow> rows{};
    std::vector<SongRotationRow> rotation{};
    friend bool operator==(const UsageReport&, const UsageReport&) = default;
};

UsageReport computeUsageReport(const std::vector<HymnUsageEvent>& events, const AnalyticsDateFilter& filter,
                               const DateTime& now);

/// The CSV of the rows: a header line, then one line per row, each ending with "\n". Fields are
/// quoted as RFC 4180 asks; a value that a spreadsheet would take for a formula is written so
/// that it shows as text.
QString ccliCsv(const std::vector<HymnReportingRow>& rows);
/// Tab-separated lines, each ending with "\n", for the clipboard (pasted into spreadsheets): a
/// value that looks like a formula is guarded as in the CSV.
QString clipboardReport(const std::vector<HymnReportingRow>& rows);
/// A US Letter PDF: heading, period, three figures and the table of rows (its header row
/// repeated on every page). Needs a QGuiApplication; safe on a worker thread. Throws on failure.
QByteArray usageSummaryPdf(const std::vector<HymnReportingRow>& rows,
                           const HymnAnalyticsHealthMetrics& metrics, const AnalyticsDateRange& range);

/// The figure as the pane and the PDF show it: one decimal place.
QString formatAverage(double value);

// The back-fill scan of saved service orders.

struct AnalyticsScanIdle {
    std::optional<int> lastImportedCount{};
    friend bool operator==(const AnalyticsScanIdle&, const AnalyticsScanIdle&) = default;
};
struct AnalyticsScanning {
    friend bool operator==(const AnalyticsScanning&, const AnalyticsScanning&) = default;
};
using AnalyticsScanState = std::variant<AnalyticsScanIdle, AnalyticsScanning>;

struct AnalyticsScanStarted {};
struct AnalyticsScanFinished {
    int count = 0;
};
struct AnalyticsScanFailed {};
using AnalyticsScanEvent = std::variant<AnalyticsScanStarted, AnalyticsScanFinished, AnalyticsScanFailed>;

AnalyticsScanState transitionAnalyticsScan(const AnalyticsScanState& state, const AnalyticsScanEvent& event);

using AnalyticsScanMachine = SignalStateMachine<AnalyticsScanState, AnalyticsScanEvent>;

} // namespace vsp
