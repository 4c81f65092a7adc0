/*
 * Turns hymn usage events into report figures, and those into CSV, clipboard text and a PDF
 * summary. A date filter changes through a transition function and is resolved against a given
 * "now" into a UTC range. computeUsageReport then groups the events inside that range into rows
 * and metrics, while the rotation list looks at the whole history. The exporters take finished
 * rows and neither filter nor sort them again, so the order set during grouping is the order on
 * paper. No state is kept between calls: the scan state machine at the end also takes the old
 * state and returns the next one.
 */
#include "documents/UsageReports.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPalette>
#include <QPdfWriter>
#include <QSet>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <array>
#include <stdexcept>

namespace vsp {

namespace {

// Instants are compared and subtracted in microseconds. A day is 86,400,000,000 of them, more than
// 32 bits hold, so sums with these constants must stay in std::int64_t.
constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kDay = 86'400 * kSecond;

// Steps back in blocks of exactly 24 hours, so the time of day in UTC is kept: 7 days before 15:30
// UTC on the 20th is 15:30 UTC on the 13th, not midnight.
DateTime daysBefore(const DateTime& now, std::int64_t days) { return now.addMicroseconds(-days * kDay); }

/// "YYYY-MM-DD" of the instant in UTC.
QString utcDate(const DateTime& instant)
{
    // Converting first makes the printed date agree with the UTC days that healthMetricsOf counts;
    // an event late in the evening local time may therefore show the next day's date.
    const DateTime::Fields f = instant.toUtc().fields();
    return QStringLiteral("%1-%2-%3")
        .arg(f.year, 4, 10, QLatin1Char('0'))
        .arg(f.month, 2, 10, QLatin1Char('0'))
        .arg(f.day, 2, 10, QLatin1Char('0'));
}

} // namespace

QString analyticsDatePresetName(AnalyticsDatePreset preset)
{
    // There is no default label, so a compiler can warn when a new preset has no name here. The
    // return after the switch covers a value outside the enumerators and gives the quarter's name.
    switch (preset) {
    case AnalyticsDatePreset::past7Days:
        return QStringLiteral("past7Days");
    case AnalyticsDatePreset::past30Days:
        return QStringLiteral("past30Days");
    case AnalyticsDatePreset::pastQuarter:
        return QStringLiteral("pastQuarter");
    case AnalyticsDatePreset::past6Months:
        return QStringLiteral("past6Months");
    case AnalyticsDatePreset::pastYear:
        return QStringLiteral("pastYear");
    case AnalyticsDatePreset::ytd:
        return QStringLiteral("ytd");
    case AnalyticsDatePreset::allTime:
        return QStringLiteral("allTime");
    case AnalyticsDatePreset::custom:
        return QStringLiteral("custom");
    }
    return QStringLiteral("pastQuarter");
}

AnalyticsDateFilter transitionAnalyticsDateFilter(const AnalyticsDateFilter& filter,
                                                  const AnalyticsDateFilterEvent& event)
{
    // Null when the filter is a preset. The branches below use this to tell whether there are
    // custom bounds worth keeping.
    const auto* custom = std::get_if<CustomDateRangeFilter>(&filter);
    if (const auto* select = std::get_if<SelectPresetDateFilter>(&event)) {
        if (select->preset != AnalyticsDatePreset::custom) {
            return PresetDateFilter{.preset = select->preset};
        }
        // Choosing "custom" while a custom range is active returns it unchanged, so bounds already
        // picked survive. Coming from a preset, the range starts with neither bound set, and
        // resolveDateRange fills them in.
        return custom ? filter : AnalyticsDateFilter{CustomDateRangeFilter{}};
    }
    // Setting a bound always ends in a custom range, even from a preset; the other bound is then
    // unset. With a custom range active only the named bound changes, and an event without a value
    // in it clears that bound again.
    CustomDateRangeFilter next = custom ? *custom : CustomDateRangeFilter{};
    if (const auto* setStart = std::get_if<SetCustomStartDateFilter>(&event)) {
        next.start = setStart->start;
    } else if (const auto* setEnd = std::get_if<SetCustomEndDateFilter>(&event)) {
        next.end = setEnd->end;
    }
    return next;
}

AnalyticsDatePreset activePreset(const AnalyticsDateFilter& filter)
{
    if (const auto* preset = std::get_if<PresetDateFilter>(&filter)) {
        return preset->preset;
    }
    return AnalyticsDatePreset::custom;
}

AnalyticsDateRange resolveDateRange(const AnalyticsDateFilter& filter, const DateTime& nowAnyZone)
{
    // The year for "ytd" and the returned bounds are taken from this UTC value, so the caller's
    // time zone does not change the result.
    const DateTime now = nowAnyZone.toUtc();
    if (const auto* custom = std::get_if<CustomDateRangeFilter>(&filter)) {
        // An unset start counts 90 days back from now, not from the chosen end. The bounds are not
        // put in order: a start later than the end passes through, and inRange then keeps no
        // events.
        return AnalyticsDateRange{.start = custom->start ? custom->start->toUtc() : daysBefore(now, 90),
                                  .end = custom->end ? custom->end->toUtc() : now};
    }
    DateTime start;
    switch (std::get<PresetDateFilter>(filter).preset) {
    case AnalyticsDatePreset::past7Days:
        start = daysBefore(now, 7);
        break;
    case AnalyticsDatePreset::past30Days:
        start = daysBefore(now, 30);
        break;
    // A preset filter that holds "custom" carries no bounds; it gets the same 90 days as a custom
    // range with nothing set. transitionAnalyticsDateFilter does not build such a filter, but a
    // caller could.
    case AnalyticsDatePreset::pastQuarter:
    case AnalyticsDatePreset::custom:
        start = daysBefore(now, 90);
        break;
    case AnalyticsDatePreset::past6Months:
        start = daysBefore(now, 180);
        break;
    case AnalyticsDatePreset::pastYear:
        start = daysBefore(now, 365);
        break;
    case AnalyticsDatePreset::ytd:
        // The year is read in UTC, so around New Year the range follows the UTC year even where
        // the local calendar still shows the other one.
        start = DateTime::fromFields(now.fields().year, 1, 1, 0, 0, 0, 0, true);
        break;
    case AnalyticsDatePreset::allTime:
        // "All time" begins at the epoch, 1970-01-01, so an event stamped before that falls
        // outside the range.
        start = DateTime::fromMicrosecondsSinceEpoch(0, true);
        break;
    }
    return AnalyticsDateRange{.start = start, .end = now};
}

std::vector<HymnUsageEvent> filterUsageEvents(const std::vector<HymnUsageEvent>& events,
                                              const AnalyticsDateRange& range)
{
    std::vector<HymnUsageEvent> kept;
    const std::int64_t start = range.start.microsecondsSinceEpoch();
    const std::int64_t end = range.end.microsecondsSinceEpoch();
    for (const HymnUsageEvent& event : events) {
        const std::int64_t at = event.timestamp.microsecondsSinceEpoch();
        // Both ends are inclusive: an event stamped exactly at "now" counts. inRange applies the
        // same test, and the two must stay alike or the filtered list and the report would
        // disagree.
        if (at >= start && at <= end) {
            kept.push_back(event);
        }
    }
    return kept;
}

namespace {

using EventView = std::vector<const HymnUsageEvent*>;

// The view holds pointers into the caller's vector, not copies. It is valid only while that vector
// lives and is not changed, so views stay inside the functions that make them.
EventView viewOf(const std::vector<HymnUsageEvent>& events)
{
    EventView view;
    view.reserve(events.size());
    for (const HymnUsageEvent& event : events) {
        view.push_back(&event);
    }
    return view;
}

// The same selection as filterUsageEvents without copying the events; input order is kept, which
// matters to reportingRowsOf.
EventView inRange(const std::vector<HymnUsageEvent>& events, const AnalyticsDateRange& range)
{
    EventView view;
    const std::int64_t start = range.start.microsecondsSinceEpoch();
    const std::int64_t end = range.end.microsecondsSinceEpoch();
    for (const HymnUsageEvent& event : events) {
        const std::int64_t at = event.timestamp.microsecondsSinceEpoch();
        if (at >= start && at <= end) {
            view.push_back(&event);
        }
    }
    return view;
}

/// The UTC calendar day of an instant, as a day number.
std::int64_t utcDay(const DateTime& instant)
{
    const std::int64_t micros = instant.microsecondsSinceEpoch();
    // Rounds down on both sides of the epoch, where plain division would round towards zero and
    // merge two days into day 0. One microsecond before the epoch gives -((1 + kDay - 1) / kDay) =
    // -1, and exactly one day before also gives -1.
    return micros >= 0 ? micros / kDay : -((-micros + kDay - 1) / kDay);
}

// Groups by hymnId in one pass. The hash gives a hymn's index in `rows`, and `services` runs
// parallel to it. Indexes are used because the vector may move its elements as it grows. Title,
// number and hymnal come from the first event seen for the hymn, so input order decides when
// events disagree.
std::vector<HymnReportingRow> reportingRowsOf(const EventView& events)
{
    std::vector<HymnReportingRow> rows;
    std::vector<QSet<QString>> services;
    QHash<QString, std::size_t> rowOf;
    for (const HymnUsageEvent* eventPointer : events) {
        const HymnUsageEvent& event = *eventPointer;
        const auto found = rowOf.constFind(event.hymnId);
        if (found == rowOf.cend()) {
            // The index is taken before the push, so it names the element about to be added.
            // `rows` and `services` must both grow here, or the indexes would stop matching.
            rowOf.insert(event.hymnId, rows.size());
            rows.push_back(HymnReportingRow{.title = event.title,
                                            .hymnNumber = event.hymnNumber,
                                            .hymnalId = event.hymnalId,
                                            .ccliNumber = event.ccliNumber,
                                            .stakeholders = event.stakeholders,
                                            .timesPresented = 1,
                                            .firstUsed = event.timestamp.toUtc(),
                                            .lastUsed = event.timestamp.toUtc()});
            services.push_back({event.serviceTitle});
            continue;
        }
        HymnReportingRow& row = rows[*found];
        row.timesPresented += 1;
        // The first event that has a licence number supplies it, and later ones do not overwrite
        // it. The same goes for the stakeholders, so the two may come from different events.
        if (!row.ccliNumber) {
            row.ccliNumber = event.ccliNumber;
        }
        if (!row.stakeholders) {
            row.stakeholders = event.stakeholders;
        }
        // Events need not arrive in time order, so both ends are compared. An event between the
        // two dates changes neither.
        if (event.timestamp < row.firstUsed) {
            row.firstUsed = event.timestamp.toUtc();
        }
        if (row.lastUsed < event.timestamp) {
            row.lastUsed = event.timestamp.toUtc();
        }
        services[*found].insert(event.serviceTitle);
    }
    // The titles must be attached before the rows are sorted, because `services` keeps the order
    // of first appearance. A set holds a title once, so a service of the same name on three
    // Sundays is listed once.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QStringList titles(services[i].cbegin(), services[i].cend());
        // QString's operator< compares UTF-16 code units: upper case before lower case.
        std::sort(titles.begin(), titles.end());
        rows[i].services = titles;
    }
    // Most presented first, then by title without regard to case. Being stable, the sort leaves
    // hymns with equal count and title in the order they were first seen, so the same input gives
    // the same report.
    std::stable_sort(rows.begin(), rows.end(), [](const HymnReportingRow& a, const HymnReportingRow& b) {
        if (a.timesPresented != b.timesPresented) {
            return a.timesPresented > b.timesPresented;
        }
        return a.title.toLower() < b.title.toLower();
    });
    return rows;
}

HymnAnalyticsHealthMetrics healthMetricsOf(const EventView& events)
{
    // Without events there are no services to divide by, so the default metrics are returned. Past
    // this point at least one service exists and the division is defined.
    if (events.empty()) {
        return {};
    }
    QSet<QString> hymns;
    // A service is one title on one UTC calendar day.
    QHash<QString, QSet<std::int64_t>> serviceDays;
    for (const HymnUsageEvent* event : events) {
        hymns.insert(event->hymnId);
        serviceDays[event->serviceTitle].insert(utcDay(event->timestamp));
    }
    // Adds up the distinct days of each title. If "Morning" was held on two days and "Evening" on
    // one, that is 3 services; with 6 events the average is 6 / 3 = 2.0. A hymn shown twice in one
    // service adds two to the total.
    qsizetype services = 0;
    for (const QSet<std::int64_t>& days : std::as_const(serviceDays)) {
        services += days.size();
    }
    const int total = static_cast<int>(events.size());
    return HymnAnalyticsHealthMetrics{.totalPresentations = total,
                                      .uniqueSongs = static_cast<int>(hymns.size()),
                                      .averageSongsPerService = double(total) / double(services)};
}

} // namespace

std::vector<HymnReportingRow> reportingRows(const std::vector<HymnUsageEvent>& events)
{
    return reportingRowsOf(viewOf(events));
}

// Finds the latest use of each hymn and turns it into whole days before `now`, longest unused
// first. Only hymns with at least one event can appear. Title and hymnal come from the first event
// of the hymn, not from the latest.
std::vector<SongRotationRow> songRotationRows(const std::vector<HymnUsageEvent>& events, const DateTime& now)
{
    struct Group {
        QString title;
        QString hymnalId;
        std::int64_t lastUsed = 0;
    };
    std::vector<Group> groups;
    QHash<QString, std::size_t> groupOf;
    for (const HymnUsageEvent& event : events) {
        const std::int64_t at = event.timestamp.microsecondsSinceEpoch();
        const auto found = groupOf.constFind(event.hymnId);
        if (found == groupOf.cend()) {
            groupOf.insert(event.hymnId, groups.size());
            groups.push_back(Group{.title = event.title, .hymnalId = event.hymnalId, .lastUsed = at});
        } else {
            groups[*found].lastUsed = std::max(groups[*found].lastUsed, at);
        }
    }
    std::vector<SongRotationRow> rows;
    rows.reserve(groups.size());
    const std::int64_t nowMicros = now.microsecondsSinceEpoch();
    for (const Group& group : groups) {
        // Whole days are elapsed time, not calendar days: 47 hours gives 1. A use stamped later
        // than `now` gives 0 instead of a negative number.
        const std::int64_t since = nowMicros - group.lastUsed;
        rows.push_back(SongRotationRow{.title = group.title,
                                       .hymnalId = group.hymnalId,
                                       .daysSinceLastSung = since > 0 ? since / kDay : 0});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const SongRotationRow& a, const SongRotationRow& b) {
        return a.daysSinceLastSung > b.daysSinceLastSung;
    });
    return rows;
}

HymnAnalyticsHealthMetrics healthMetrics(const std::vector<HymnUsageEvent>& events)
{
    return healthMetricsOf(viewOf(events));
}

// Rows and metrics share one filtered view, so the total always equals the sum of the rows'
// counts. The rotation gets the unfiltered events: with a 7-day filter, a hymn last sung 200 days
// ago would otherwise drop out of the list meant to show it.
UsageReport computeUsageReport(const std::vector<HymnUsageEvent>& events, const AnalyticsDateFilter& filter,
                               const DateTime& now)
{
    const AnalyticsDateRange range = resolveDateRange(filter, now);
    const EventView filtered = inRange(events, range);
    return UsageReport{.range = range,
                       .metrics = healthMetricsOf(filtered),
                       .rows = reportingRowsOf(filtered),
                       .rotation = songRotationRows(events, now)};
}

namespace {

// A spreadsheet runs a cell that starts like a formula ("=HYPERLINK(...)", "=cmd|..."); a
// leading quote makes it plain text. The CSV and the clipboard copy guard every cell with this.
QString spreadsheetText(const QString& value)
{
    // Tab and carriage return count as formula starts along with the four signs. Only the first
    // character is looked at; an "=" further in is left alone.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!value.isEmpty() && formulaStarts.contains(value.front())) {
        return QLatin1Char('\'') + value;
    }
    return value;
}

QString csvField(const std::optional<QString>& value)
{
    // A missing value and an empty one both give an empty field, unlike the clipboard, which shows
    // "-" for a missing one.
    if (!value || value->isEmpty()) {
        return {};
    }
    QString text = spreadsheetText(*value);
    // spreadsheetText adds one character or none, so a changed length means the guard was applied.
    // Such a field is quoted even without a comma: =A1 becomes "'=A1".
    const bool formulaLike = text.size() != value->size();
    const bool quote = formulaLike || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quote) {
        return text;
    }
    // Inner quotes are doubled before the outer pair is added; in the other order the outer ones
    // would be doubled too. Say "Amen" becomes "Say ""Amen""".
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

/// One clipboard cell: tabs and line breaks inside a value would break the table.
QString plainCell(const QString& value)
{
    // The guard must run before the replacement: a leading tab is one of the characters it looks
    // for, and as a space it would go unnoticed.
    QString text = spreadsheetText(value);
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

/// A clipboard cell of an optional value; "-" when there is none.
QString plainCell(const std::optional<QString>& value)
{
    return value ? plainCell(*value) : QStringLiteral("-");
}

} // namespace

QString ccliCsv(const std::vector<HymnReportingRow>& rows)
{
    QString csv = QStringLiteral(
        "Title,Hymn Number,Hymnal,CCLI Number,Stakeholders,Times Presented,First Used,Last Used,Services\n");
    for (const HymnReportingRow& row : rows) {
        // The order must match the heading line above. Count and dates are built here from numbers
        // and need no quoting; the service titles are joined with "; " so that the separator alone
        // does not force quotes.
        const QStringList fields{
            csvField(row.title),
            csvField(row.hymnNumber),
            csvField(row.hymnalId),
            csvField(row.ccliNumber),
            csvField(row.stakeholders),
            QString::number(row.timesPresented),
            utcDate(row.firstUsed),
            utcDate(row.lastUsed),
            csvField(row.services.join(QStringLiteral("; "))),
        };
        csv += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return csv;
}

QString clipboardReport(const std::vector<HymnReportingRow>& rows)
{
    QString text = QStringLiteral("Title\tHymn #\tHymnal\tCCLI #\tTimes Presented\tLast Sung\tServices\n");
    for (const HymnReportingRow& row : rows) {
        // Stakeholders and first use are left out, so the columns differ from the CSV's and the
        // heading line above must change together with this list.
        const QStringList fields{
            plainCell(row.title),
            plainCell(row.hymnNumber),
            plainCell(row.hymnalId),
            plainCell(row.ccliNumber),
            QString::number(row.timesPresented),
            utcDate(row.lastUsed),
            plainCell(row.services.join(QStringLiteral(", "))),
        };
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

QString formatAverage(double value) { return QString::number(value, 'f', 1); }

namespace {

// The page is laid out at ten device units per point: the layout rounds the places of frames and
// table cells to whole device units, and at one unit per point three boxes across the page came
// out a point apart in width.
constexpr int kResolution = 720;

// The text layout takes the margins, paddings and borders of frames and tables, and the top and
// bottom margins of blocks, in pixels of 1/96 inch and scales them to the device, so n points
// are given as n x 96 / 72.
constexpr double pt(double points) { return points * 96.0 / 72.0; }

// A block's left and right margins are taken in device units as they are.
constexpr double blockPt(double points) { return points * kResolution / 72.0; }

QTextCharFormat textFormat(double points, bool bold = false)
{
    QTextCharFormat format;
    format.setFontPointSize(points);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return format;
}

void writeCell(QTextTable* table, int row, int column, const QString& text, const QTextCharFormat& format,
               Qt::Alignment alignment)
{
    // Only the alignment of the cell's existing block format is changed. The cursor is looked up
    // afresh for the cell, so the caller's own cursor does not move.
    QTextCursor cursor = table->cellAt(row, column).firstCursorPosition();
    QTextBlockFormat block = cursor.blockFormat();
    block.setAlignment(alignment);
    cursor.setBlockFormat(block);
    cursor.insertText(text, format);
}

// The report is dark text on white paper whatever the studio's theme: text without a colour of
// its own takes the paint context's palette, which would otherwise be the application's.
QAbstractTextDocumentLayout::PaintContext context(const QRectF& clip)
{
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    QPalette paper;
    // The three colour groups are set alike, so the text stays black whichever group the drawing
    // asks for.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        paper.setColor(group, QPalette::Text, Qt::black);
        paper.setColor(group, QPalette::WindowText, Qt::black);
        paper.setColor(group, QPalette::Base, Qt::white);
        paper.setColor(group, QPalette::Window, Qt::white);
    }
    context.palette = paper;
    return context;
}

} // namespace

// Builds the report as a rich-text document, lays it out with the PDF writer's own metrics and
// paints it page by page into memory. It throws std::runtime_error when the buffer, the painter, a
// new page or the output fails, so a returned array is never empty.
QByteArray usageSummaryPdf(const std::vector<HymnReportingRow>& rows,
                           const HymnAnalyticsHealthMetrics& metrics, const AnalyticsDateRange& range)
{
    QTextDocument document;
    QTextCursor cursor(&document);

    QTextBlockFormat spaced;
    cursor.setBlockFormat(spaced);
    cursor.insertText(QStringLiteral("Hymn Usage & CCLI Compliance Report"), textFormat(18, true));
    spaced.setTopMargin(pt(4));
    cursor.insertBlock(spaced);
    cursor.insertText(
        QStringLiteral("Reporting Period: %1 to %2").arg(utcDate(range.start), utcDate(range.end)),
        textFormat(10));

    // Three statistic boxes of one width across the width, 12 pt below the heading. A table
    // format starts with a border, which would push the boxes in; instead they are inset by the
    // 1 pt that the collapsed border of the table of rows below takes inside its frame, so that
    // their sides stand on the lines of that table's sides.
    QTextTableFormat boxes;
    boxes.setTopMargin(pt(12));
    boxes.setBorder(0);
    boxes.setLeftMargin(pt(1));
    boxes.setRightMargin(pt(1));
    boxes.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    boxes.setCellSpacing(0);
    boxes.setCellPadding(0);
    boxes.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    boxes.setColumnWidthConstraints(
        QList<QTextLength>(3, QTextLength(QTextLength::PercentageLength, 100.0 / 3)));
    // The 12 pt between boxes is shared out so that every box keeps the same width: the outer
    // boxes sit flush with the edges, each column gives up 8 pt in all.
    constexpr double kGap = pt(12);
    // In points the margins are 0 and 8, 4 and 4, 8 and 0. Each column loses 8, and each gap is 8
    // + 4 or 4 + 8 = 12. Changing one number alone would break either the equal widths or the
    // equal gaps.
    constexpr std::array<std::pair<double, double>, 3> kBoxMargins{{
        {0.0, kGap * 2 / 3},
        {kGap / 3, kGap / 3},
        {kGap * 2 / 3, 0.0},
    }};
    cursor.movePosition(QTextCursor::End);
    QTextTable* statTable = cursor.insertTable(1, 3, boxes);
    const std::array<std::pair<QString, QString>, 3> stats{{
        {QStringLiteral("Total Presentations"), QString::number(metrics.totalPresentations)},
        {QStringLiteral("Unique Songs"), QString::number(metrics.uniqueSongs)},
        {QStringLiteral("Avg Songs / Service"), formatAverage(metrics.averageSongsPerService)},
    }};
    for (int column = 0; column < 3; ++column) {
        QTextCursor cell = statTable->cellAt(0, column).firstCursorPosition();
        QTextFrameFormat box;
        box.setBorder(pt(1));
        box.setBorderBrush(QColor(189, 189, 189));
        box.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        box.setLeftMargin(kBoxMargins[std::size_t(column)].first);
        box.setRightMargin(kBoxMargins[std::size_t(column)].second);
        // A frame has one padding for all sides: 8 pt, and the blocks inside add 4 pt on the
        // left and the right for 12 pt there.
        box.setPadding(pt(8));
        QTextFrame* frame = cell.insertFrame(box);
        QTextCursor inside = frame->firstCursorPosition();
        QTextBlockFormat label;
        label.setLeftMargin(blockPt(4));
        label.setRightMargin(blockPt(4));
        inside.setBlockFormat(label);
        inside.insertText(stats[column].first, textFormat(9));
        QTextBlockFormat value = label;
        value.setTopMargin(pt(2));
        inside.insertBlock(value);
        inside.insertText(stats[column].second, textFormat(14, true));
    }

    // The table of rows; its first row is repeated at the top of every page.
    cursor.movePosition(QTextCursor::End);
    QTextTableFormat tableFormat;
    tableFormat.setTopMargin(pt(16));
    tableFormat.setHeaderRowCount(1);
    tableFormat.setBorder(pt(1));
    tableFormat.setBorderBrush(Qt::black);
    tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tableFormat.setBorderCollapse(true);
    tableFormat.setCellSpacing(0);
    tableFormat.setCellPadding(pt(5));
    tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // One row more for the headings; without any hymns the table is just that heading row.
    const int rowCount = static_cast<int>(rows.size()) + 1;
    // insertTable leaves the cursor inside the new table's first cell. The move to the document's
    // end above is what keeps this table from landing inside the first statistic box.
    QTextTable* table = cursor.insertTable(rowCount, 6, tableFormat);
    const QStringList headings{QStringLiteral("Title"),  QStringLiteral("No."),
                               QStringLiteral("Hymnal"), QStringLiteral("CCLI #"),
                               QStringLiteral("Plays"),  QStringLiteral("Last Used")};
    for (int column = 0; column < headings.size(); ++column) {
        writeCell(table, 0, column, headings[column], textFormat(9, true), Qt::AlignHCenter);
    }
    const QTextCharFormat body = textFormat(9);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const HymnReportingRow& row = rows[std::size_t(i)];
        // The cells show the values as they are, without the spreadsheet guard, since text drawn
        // on a page is not evaluated.
        const QStringList cells{row.title,
                                row.hymnNumber.value_or(QStringLiteral("-")),
                                row.hymnalId,
                                row.ccliNumber.value_or(QStringLiteral("-")),
                                QString::number(row.timesPresented),
                                utcDate(row.lastUsed)};
        for (int column = 0; column < cells.size(); ++column) {
            // Row 0 holds the headings, so hymn i goes to table row i + 1.
            writeCell(table, i + 1, column, cells[column], body, Qt::AlignLeft | Qt::AlignTop);
        }
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("Could not open the PDF buffer");
    }
    {
        // The inner block ends the writer's life before the buffer is closed and the bytes are
        // checked, so nothing can still write to the buffer after that.
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Vesperline"));
        writer.setTitle(QStringLiteral("Hymn Usage & CCLI Compliance Report"));
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                         QMarginsF(32, 32, 32, 32), QPageLayout::Point));
        // Laid out page by page on the writer itself: QTextDocument::print would add margins and
        // page numbers of its own. A paginated layout repeats the table's header row.
        QAbstractTextDocumentLayout* layout = document.documentLayout();
        // The layout must measure with the writer's resolution, not the screen's, before the page
        // size is set; otherwise lines and page breaks would not fit the device units used below.
        layout->setPaintDevice(&writer);
        // A text document has a margin of its own by default, which would be added to the 32 pt
        // page margins.
        document.setDocumentMargin(0);
        // Width and height are those of the area inside the margins, in device units. Letter is
        // 612 x 792 pt, less 64 each way 548 x 728 pt, so at 720 dpi the page is 5480 x 7280.
        const QSizeF page(writer.width(), writer.height());
        document.setPageSize(page);
        // Declared after the writer, so when an exception leaves the block the painter is
        // destroyed first, while its device still exists.
        QPainter painter;
        if (!painter.begin(&writer)) {
            throw std::runtime_error("The PDF summary could not be started");
        }
        for (int i = 0; i < document.pageCount(); ++i) {
            // Starting the painter already opens the first page; a new one is asked for only from
            // the second on, which avoids a blank page.
            if (i > 0 && !writer.newPage()) {
                throw std::runtime_error("The PDF summary could not add a page");
            }
            painter.save();
            // The document is one tall strip, and page i starts i page heights down. For the
            // second page the strip moves up by 7280 units and the clip covers 7280 to 14560. The
            // clip is set after the move, so it is in document coordinates; save and restore keep
            // the moves from adding up.
            painter.translate(0, -i * page.height());
            const QRectF clip(QPointF(0, i * page.height()), page);
            painter.setClipRect(clip);
            layout->draw(&painter, context(clip));
            painter.restore();
        }
        // Ending the painter completes the PDF in the buffer, so it must come before the bytes are
        // used.
        painter.end();
    }
    buffer.close();
    if (bytes.isEmpty()) {
        throw std::runtime_error("The PDF summary could not be written");
    }
    return bytes;
}

namespace {

// One overload per scan event, picked by std::visit. It holds only a reference to the old state,
// so it must not outlive the call that makes it.
struct ScanTransition {
    const AnalyticsScanState& state;
    bool scanning() const { return std::holds_alternative<AnalyticsScanning>(state); }
    AnalyticsScanState operator()(const AnalyticsScanStarted&) const
    {
        // A start during a running scan changes nothing. From idle it replaces the whole state, so
        // the count of an earlier scan is gone once a new one begins.
        return scanning() ? state : AnalyticsScanState(std::in_place_type<AnalyticsScanning>);
    }
    AnalyticsScanState operator()(const AnalyticsScanFinished& e) const
    {
        // A result counts only while a scan is running; one that arrives when idle leaves the
        // state as it is, including a count already there.
        return scanning() ? AnalyticsScanState(std::in_place_type<AnalyticsScanIdle>, e.count) : state;
    }
    AnalyticsScanState operator()(const AnalyticsScanFailed&) const
    {
        // A failure returns to idle without passing a count on, so a failed scan does not show the
        // previous scan's number.
        return scanning() ? AnalyticsScanState(std::in_place_type<AnalyticsScanIdle>) : state;
    }
};

} // namespace

AnalyticsScanState transitionAnalyticsScan(const AnalyticsScanState& state, const AnalyticsScanEvent& event)
{
    return std::visit(ScanTransition{state}, event);
}

} // namespace vsp
