/*
 * Checks the usage reports at two levels. The first tests pass hand-made usage events or finished
 * rows straight to the free functions that compute metrics, rows, date ranges, CSV, clipboard text
 * and PDF bytes, with fixed times so the expected values can be worked out by hand. The PDF tests
 * load the bytes back and read either the page's text or its drawn pixels. The fixture tests at
 * the end run a real service on a temporary folder: documents are scanned into events, the active
 * date filter picks among them, and reports are built from the result.
 */
#include "documents/UsageReports.h"

#include "DocumentsTestSupport.h"
#include "documents/HymnAnalyticsService.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPdfDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace vsp {
namespace {

// One hour in microseconds, the unit addMicroseconds takes. The 64-bit type matters: 100 * 24 *
// kHour is 8.64e12, far beyond a 32-bit int.
constexpr std::int64_t kHour = 3'600'000'000LL;

// The hour defaults to noon, so calls that give only a date differ by whole days, and two calls
// for the same date give equal times.
DateTime utc(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return DateTime::fromFields(year, month, day, hour, minute, second, 0, true);
}

// Hymn number and hymnal are the same for every event made here, so a test's events differ in id,
// title, service and time alone. The CCLI number and stakeholders keep their defaults until a test
// sets them.
HymnUsageEvent usage(const QString& hymnId, const QString& title, const QString& service, const DateTime& at)
{
    HymnUsageEvent event;
    event.hymnId = hymnId;
    event.title = title;
    event.hymnNumber = QStringLiteral("1");
    event.hymnalId = QStringLiteral("CNMR");
    event.serviceTitle = service;
    event.timestamp = at;
    return event;
}

// Follows the same four events through both functions, so that the totals and the rows can be
// compared with each other.
TEST(UsageReports, WorkedExampleOfOneDay)
{
    // Three uses of one hymn (two under Morning, one under Evening) and one of another under
    // Morning, all on one UTC day.
    const std::vector<HymnUsageEvent> events{
        usage(QStringLiteral("a"), QStringLiteral("Amazing"), QStringLiteral("Morning"), utc(2026, 3, 1, 9)),
        usage(QStringLiteral("a"), QStringLiteral("Amazing"), QStringLiteral("Morning"), utc(2026, 3, 1, 10)),
        usage(QStringLiteral("a"), QStringLiteral("Amazing"), QStringLiteral("Evening"), utc(2026, 3, 1, 18)),
        usage(QStringLiteral("b"), QStringLiteral("Be Thou"), QStringLiteral("Morning"), utc(2026, 3, 1, 9)),
    };
    const HymnAnalyticsHealthMetrics metrics = healthMetrics(events);
    EXPECT_EQ(metrics.totalPresentations, 4);
    EXPECT_EQ(metrics.uniqueSongs, 2);
    // The average counts presentations, not different songs: Morning has three and Evening one, so
    // 4 / 2 = 2.0. Counting each song once per service would give (2 + 1) / 2 = 1.5.
    EXPECT_DOUBLE_EQ(metrics.averageSongsPerService, 2.0);

    const std::vector<HymnReportingRow> rows = reportingRows(events);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, QStringLiteral("Amazing"));
    EXPECT_EQ(rows[0].timesPresented, 3);
    // Each service name is listed once, in sorted order: Morning occurs twice in the events, and
    // Evening comes first although it was used last.
    EXPECT_EQ(rows[0].services, (QStringList{QStringLiteral("Evening"), QStringLiteral("Morning")}));
    EXPECT_EQ(rows[0].firstUsed, utc(2026, 3, 1, 9));
    EXPECT_EQ(rows[0].lastUsed, utc(2026, 3, 1, 18));

    // The same title on two dates, and two titles on one date, are two services each.
    EXPECT_DOUBLE_EQ(healthMetrics({usage(QStringLiteral("a"), {}, QStringLiteral("M"), utc(2026, 3, 1)),
                                    usage(QStringLiteral("b"), {}, QStringLiteral("M"), utc(2026, 3, 2))})
                         .averageSongsPerService,
                     1.0);
    // With no events there are no services to divide by; the result must equal default-made
    // metrics.
    EXPECT_EQ(healthMetrics({}), HymnAnalyticsHealthMetrics{});
}

TEST(UsageReports, RowsSortByCountThenTitleAndTakeTheFirstPresentCcliNumber)
{
    HymnUsageEvent first =
        usage(QStringLiteral("z"), QStringLiteral("zion"), QStringLiteral("S"), utc(2026, 1, 1));
    // An exact copy, time included, except for the two fields set below. Both events count, which
    // gives "zion" its two uses: rows do not drop equal events.
    HymnUsageEvent second = first;
    // Of the two "zion" events only the later one has these values, so the row has to go on
    // looking when the first event of a hymn has none.
    second.ccliNumber = QStringLiteral("777");
    second.stakeholders = QStringLiteral("Public domain");
    const std::vector<HymnUsageEvent> events{
        usage(QStringLiteral("b"), QStringLiteral("Beta"), QStringLiteral("s"), utc(2026, 1, 1)),
        first,
        second,
        usage(QStringLiteral("a"), QStringLiteral("alpha"), QStringLiteral("S"), utc(2026, 1, 1)),
    };
    const std::vector<HymnReportingRow> rows = reportingRows(events);
    ASSERT_EQ(rows.size(), 3u);
    // The count outranks the title: "zion" is last in the alphabet but leads with two uses against
    // one.
    EXPECT_EQ(rows[0].title, QStringLiteral("zion"));
    EXPECT_EQ(rows[0].ccliNumber, QStringLiteral("777"));
    EXPECT_EQ(rows[0].stakeholders, QStringLiteral("Public domain"));
    // Equal counts: by title in lower case.
    EXPECT_EQ(rows[1].title, QStringLiteral("alpha"));
    // A plain comparison by character code would put "Beta" first, as B is 66 and a is 97.
    EXPECT_EQ(rows[2].title, QStringLiteral("Beta"));
}

TEST(UsageReports, DateRangesAndInclusiveBounds)
{
    // Noon rather than midnight shows which ranges keep the time of day: those counted in days
    // start at noon too, while the year to date starts at midnight.
    const DateTime now = utc(2026, 6, 15, 12);
    struct Case {
        AnalyticsDateFilter filter;
        DateTime start;
    };
    // The presets go back by fixed numbers of days, not by calendar months: from 15 June, the
    // quarter goes back 90 days to 17 March, six months 180 days to 17 December and the year 365
    // days. A custom filter without dates, and the custom preset itself, fall back to the same 90
    // days as the quarter. All time starts at the epoch.
    const std::vector<Case> cases{
        {PresetDateFilter{AnalyticsDatePreset::past7Days}, utc(2026, 6, 8, 12)},
        {PresetDateFilter{AnalyticsDatePreset::past30Days}, utc(2026, 5, 16, 12)},
        {PresetDateFilter{AnalyticsDatePreset::pastQuarter}, utc(2026, 3, 17, 12)},
        {PresetDateFilter{AnalyticsDatePreset::past6Months}, utc(2025, 12, 17, 12)},
        {PresetDateFilter{AnalyticsDatePreset::pastYear}, utc(2025, 6, 15, 12)},
        {PresetDateFilter{AnalyticsDatePreset::ytd}, utc(2026, 1, 1, 0)},
        {PresetDateFilter{AnalyticsDatePreset::allTime}, DateTime::fromMicrosecondsSinceEpoch(0, true)},
        {PresetDateFilter{AnalyticsDatePreset::custom}, utc(2026, 3, 17, 12)},
        {CustomDateRangeFilter{}, utc(2026, 3, 17, 12)},
    };
    for (const Case& c : cases) {
        const AnalyticsDateRange range = resolveDateRange(c.filter, now);
        // The preset's name goes into the message, since the cases share one loop and a bare date
        // would not tell which of them failed.
        EXPECT_EQ(range.start, c.start) << analyticsDatePresetName(activePreset(c.filter)).toStdString();
        EXPECT_EQ(range.end, now);
    }

    // Both bounds are inclusive.
    const AnalyticsDateRange range{.start = utc(2026, 1, 1), .end = utc(2026, 1, 2)};
    // Events a and d lie one microsecond outside the range, the smallest step used here, so a
    // bound that is off by the least amount shows up.
    const std::vector<HymnUsageEvent> events{
        usage(QStringLiteral("a"), {}, {}, range.start.addMicroseconds(-1)),
        usage(QStringLiteral("b"), {}, {}, range.start),
        usage(QStringLiteral("c"), {}, {}, range.end),
        usage(QStringLiteral("d"), {}, {}, range.end.addMicroseconds(1)),
    };
    const std::vector<HymnUsageEvent> kept = filterUsageEvents(events, range);
    ASSERT_EQ(kept.size(), 2u);
    // The events that are kept stay in the order in which they came.
    EXPECT_EQ(kept[0].hymnId, QStringLiteral("b"));
    EXPECT_EQ(kept[1].hymnId, QStringLiteral("c"));

    // Year to date on 1 January covers that day only.
    const AnalyticsDateRange newYear =
        resolveDateRange(PresetDateFilter{AnalyticsDatePreset::ytd}, utc(2027, 1, 1, 8));
    EXPECT_EQ(newYear.start, utc(2027, 1, 1, 0));
}

// Each transition takes the current filter and an action and returns the next filter. The filters
// compare by value, so whole states can be checked at once.
TEST(UsageReports, DateFilterMachine)
{
    using P = AnalyticsDatePreset;
    const AnalyticsDateFilter quarter = PresetDateFilter{};
    EXPECT_EQ(transitionAnalyticsDateFilter(quarter, SelectPresetDateFilter{P::allTime}),
              AnalyticsDateFilter(PresetDateFilter{P::allTime}));
    // Choosing custom while a preset is active starts with both dates open; the preset's range is
    // not copied into them.
    EXPECT_EQ(transitionAnalyticsDateFilter(quarter, SelectPresetDateFilter{P::custom}),
              AnalyticsDateFilter(CustomDateRangeFilter{}));
    const AnalyticsDateFilter custom = CustomDateRangeFilter{.start = utc(2026, 1, 1)};
    // Choosing custom again must not wipe dates that were already picked.
    EXPECT_EQ(transitionAnalyticsDateFilter(custom, SelectPresetDateFilter{P::custom}), custom);
    // Setting one end of the range leaves the other as it was.
    EXPECT_EQ(transitionAnalyticsDateFilter(custom, SetCustomEndDateFilter{utc(2026, 2, 1)}),
              AnalyticsDateFilter(CustomDateRangeFilter{.start = utc(2026, 1, 1), .end = utc(2026, 2, 1)}));
    // Setting a date while a preset is active changes to a custom range by itself, with the start
    // still open.
    EXPECT_EQ(transitionAnalyticsDateFilter(quarter, SetCustomEndDateFilter{utc(2026, 2, 1)}),
              AnalyticsDateFilter(CustomDateRangeFilter{.end = utc(2026, 2, 1)}));
}

// The rows run from the hymn unsung for longest to the latest one: 30, 1 and 0 days.
TEST(UsageReports, SongRotationCountsWholeDaysAndNeverNegative)
{
    const DateTime now = utc(2026, 6, 15, 12);
    // "recent" has two uses, and the later one decides although the older one follows it in the
    // list. That use is 36 hours back, which is 1.5 days and counts as 1. "future" lies five hours
    // ahead of now and has to give 0.
    const std::vector<HymnUsageEvent> events{
        usage(QStringLiteral("recent"), QStringLiteral("Recent"), {}, now.addMicroseconds(-36 * kHour)),
        usage(QStringLiteral("old"), QStringLiteral("Old"), {}, now.addMicroseconds(-30 * 24 * kHour)),
        usage(QStringLiteral("recent"), QStringLiteral("Recent"), {}, now.addMicroseconds(-100 * 24 * kHour)),
        usage(QStringLiteral("future"), QStringLiteral("Future"), {}, now.addMicroseconds(5 * kHour)),
    };
    const std::vector<SongRotationRow> rows = songRotationRows(events, now);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, QStringLiteral("Old"));
    EXPECT_EQ(rows[0].daysSinceLastSung, 30);
    EXPECT_EQ(rows[1].title, QStringLiteral("Recent"));
    EXPECT_EQ(rows[1].daysSinceLastSung, 1);
    EXPECT_EQ(rows[2].daysSinceLastSung, 0);
}

TEST(UsageReports, CsvQuotesAsRfc4180AndDisarmsFormulas)
{
    // The title as stored, and the exact field it must become in the file, quotes included.
    struct Case {
        QString title;
        QString field;
    };
    // Commas, quotes and line breaks put a field in quotes, with inner quotes doubled. A title
    // that starts with =, +, -, @ or a tab also gets an apostrophe in front, so that a spreadsheet
    // takes it as text, and it is quoted even when nothing else calls for it: +1 becomes "'+1".
    const std::vector<Case> cases{
        {QStringLiteral("Amazing Grace"), QStringLiteral("Amazing Grace")},
        {QStringLiteral("Amazing Grace, Revised"), QStringLiteral("\"Amazing Grace, Revised\"")},
        {QStringLiteral("The \"Old\" Hymn"), QStringLiteral("\"The \"\"Old\"\" Hymn\"")},
        {QStringLiteral("Two\nlines"), QStringLiteral("\"Two\nlines\"")},
        {QStringLiteral("Carriage\rreturn"), QStringLiteral("\"Carriage\rreturn\"")},
        {QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\"")},
        {QStringLiteral("+1"), QStringLiteral("\"'+1\"")},
        {QStringLiteral("-2"), QStringLiteral("\"'-2\"")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("\"'@SUM(A1)\"")},
        {QStringLiteral("\tTab"), QStringLiteral("\"'\tTab\"")},
    };
    for (const Case& c : cases) {
        // Hymn number, CCLI number and stakeholders are left out on purpose: they must come out as
        // empty fields so that the nine columns stay in place. Services are joined with a
        // semicolon, which needs no quoting.
        HymnReportingRow row{.title = c.title,
                             .hymnalId = QStringLiteral("CNMR"),
                             .timesPresented = 2,
                             .firstUsed = utc(2026, 1, 2),
                             .lastUsed = utc(2026, 3, 4),
                             .services = {QStringLiteral("Evening"), QStringLiteral("Morning")}};
        const QString csv = ccliCsv({row});
        EXPECT_EQ(csv,
                  QStringLiteral("Title,Hymn Number,Hymnal,CCLI Number,Stakeholders,Times Presented,First "
                                 "Used,Last Used,Services\n") +
                      c.field + QStringLiteral(",,CNMR,,,2,2026-01-02,2026-03-04,Evening; Morning\n"))
            << c.title.toStdString();
    }
    // No rows still give the header line with its line break.
    EXPECT_EQ(ccliCsv({}), QStringLiteral("Title,Hymn Number,Hymnal,CCLI Number,Stakeholders,Times Presented,"
                                          "First Used,Last Used,Services\n"));
}

TEST(UsageReports, ClipboardTextIsOneLinePerRow)
{
    // A tab inside the title would shift the later columns when the text is pasted, so it becomes
    // a space. Unlike the CSV, which leaves them empty, missing values show as a dash here, and
    // services are joined with a comma.
    const HymnReportingRow row{.title = QStringLiteral("Tab\there"),
                               .hymnalId = QStringLiteral("Hymn"),
                               .timesPresented = 3,
                               .lastUsed = utc(2026, 3, 4),
                               .services = {QStringLiteral("A"), QStringLiteral("B")}};
    EXPECT_EQ(clipboardReport({row}),
              QStringLiteral("Title\tHymn #\tHymnal\tCCLI #\tTimes Presented\tLast Sung\tServices\n"
                             "Tab here\t-\tHymn\t-\t3\t2026-03-04\tA, B\n"));
}

TEST(UsageReports, ClipboardGuardsFormulaLookingCellsAsTheCsvDoes)
{
    struct Case {
        QString value;
        QString cell;
    };
    // In the last two cases the leading tab or carriage return turns into a space, and the cell
    // still gets its apostrophe. The quotes in the second case are not doubled, because clipboard
    // cells are not quoted as CSV fields are.
    const std::vector<Case> cases{
        {QStringLiteral("Amazing Grace"), QStringLiteral("Amazing Grace")},
        {QStringLiteral("=HYPERLINK(\"http://x.test\",\"Click\")"),
         QStringLiteral("'=HYPERLINK(\"http://x.test\",\"Click\")")},
        {QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("'=cmd|' /C calc'!A0")},
        {QStringLiteral("+1"), QStringLiteral("'+1")},
        {QStringLiteral("-2"), QStringLiteral("'-2")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
        {QStringLiteral("\t=1"), QStringLiteral("' =1")},
        {QStringLiteral("\r=1"), QStringLiteral("' =1")},
    };
    for (const Case& c : cases) {
        // The same value goes into all five text columns, so a column that skips the guard is
        // caught. The count and the date have to stay as they are.
        const HymnReportingRow row{.title = c.value,
                                   .hymnNumber = c.value,
                                   .hymnalId = c.value,
                                   .ccliNumber = c.value,
                                   .timesPresented = 1,
                                   .lastUsed = utc(2026, 3, 4),
                                   .services = {c.value}};
        const QStringList lines = clipboardReport({row}).split(QLatin1Char('\n'));
        // Header, row, and the empty piece that split leaves after the final line break. Stopping
        // here keeps lines[1] within the list.
        ASSERT_EQ(lines.size(), 3) << c.value.toStdString();
        EXPECT_EQ(lines[1].toStdString(), QStringList({c.cell, c.cell, c.cell, c.cell, QStringLiteral("1"),
                                                       QStringLiteral("2026-03-04"), c.cell})
                                              .join(QLatin1Char('\t'))
                                              .toStdString());
    }
}

TEST(UsageReports, PdfSummaryRepeatsTheTableHeaderOnEveryPage)
{
    // Eighty rows are enough to need a second page. The counts fall from 80 to 1, so the rows are
    // already in report order and title 79 is the last.
    std::vector<HymnReportingRow> rows;
    for (int i = 0; i < 80; ++i) {
        rows.push_back(HymnReportingRow{.title = QStringLiteral("Hymn title number %1").arg(i),
                                        .hymnNumber = QString::number(i + 1),
                                        .hymnalId = QStringLiteral("CNMR"),
                                        .timesPresented = 80 - i,
                                        .lastUsed = utc(2026, 3, 4)});
    }
    const QByteArray pdf =
        usageSummaryPdf(rows, {.totalPresentations = 100, .uniqueSongs = 80, .averageSongsPerService = 4.25},
                        {.start = utc(2026, 1, 1), .end = utc(2026, 3, 31)});
    QTemporaryDir dir;
    // Setting VSP_KEEP_PDF to a path writes the PDF there, so it can be opened after the run; the
    // temporary folder is deleted when the test ends.
    const QString path = qEnvironmentVariableIsSet("VSP_KEEP_PDF")
                             ? qEnvironmentVariable("VSP_KEEP_PDF")
                             : dir.filePath(QStringLiteral("summary.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    // Closing writes out what is still buffered, which must happen before the document is loaded
    // from the same path.
    file.close();

    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    ASSERT_GE(document.pageCount(), 2);
    const QSizeF page = document.pagePointSize(0);
    // US Letter in points, 72 to the inch: 8.5 x 72 = 612 and 11 x 72 = 792.
    EXPECT_NEAR(page.width(), 612, 1);
    EXPECT_NEAR(page.height(), 792, 1);
    const QString first = document.getAllText(0).text();
    EXPECT_TRUE(first.contains(QStringLiteral("Hymn Usage & CCLI Compliance Report")));
    EXPECT_TRUE(first.contains(QStringLiteral("Reporting Period: 2026-01-01 to 2026-03-31")));
    // 4.25 lies exactly halfway between 4.2 and 4.3, so this also settles that a tie is rounded
    // up.
    EXPECT_TRUE(first.contains(QStringLiteral("4.3"))) << "the average to one decimal";
    // Begins with the second page. The message adds 1 because the index counts from 0 and readers
    // count pages from 1.
    for (int page = 1; page < document.pageCount(); ++page) {
        const QString text = document.getAllText(page).text();
        EXPECT_TRUE(text.contains(QStringLiteral("Last Used")) && text.contains(QStringLiteral("Plays")))
            << "no table header on page " << page + 1;
    }
    // The last row has to be on the last page: rows must not get lost where the table is broken
    // across pages.
    EXPECT_TRUE(document.getAllText(document.pageCount() - 1)
                    .text()
                    .contains(QStringLiteral("Hymn title number 79")));
}

TEST(UsageReports, PdfStatisticBoxesKeepTwelvePointsBesideTheirText)
{
    // No rows are passed: the statistics must be drawn even when the period has no usage.
    const QByteArray pdf =
        usageSummaryPdf({}, {.totalPresentations = 7, .uniqueSongs = 5, .averageSongsPerService = 2},
                        {.start = utc(2026, 1, 1), .end = utc(2026, 3, 31)});
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("summary.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    QPdfDocument document;
    ASSERT_EQ(document.load(file.fileName()), QPdfDocument::Error::None);
    const QString text = document.getAllText(0).text();
    const qsizetype at = text.indexOf(QStringLiteral("Total Presentations"));
    ASSERT_GE(at, 0);
    // Five characters, the word "Total", are enough because only the left edge is measured. The
    // expected edge is 46 pt.
    const QRectF label = document.getSelectionAtIndex(0, int(at), 5).boundingRectangle();
    // The page margin (32 pt), the table's side line (1 pt) that the box stands on, the box's
    // 1 pt border and 12 pt of padding.
    EXPECT_NEAR(label.left(), 32 + 1 + 1 + 12, 1.5);
}

/// The first page of a usage summary as drawn, with the places of its texts.
class DrawnSummary {
public:
    // Four pixels per point make a 1 pt line four pixels wide and let edges be measured to a
    // quarter of a point.
    static constexpr int kScale = 4; // pixels per point

    // Goes through a file because the document is loaded by path. Failure is not thrown but leaves
    // loaded false and page null, so a test must assert loaded before it measures anything.
    explicit DrawnSummary(const QByteArray& pdf)
    {
        QFile file(dir_.filePath(QStringLiteral("summary.pdf")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(pdf);
            file.close();
        }
        loaded = document_.load(file.fileName()) == QPdfDocument::Error::None;
        if (loaded) {
            // The renderer leaves unpainted paper transparent: laid on white, as printed.
            const QImage drawn = document_.render(0, QSize(612 * kScale, 792 * kScale));
            // A fully transparent pixel reads as 0, which ink would take for black. Copying onto
            // an opaque white image prevents that.
            page = QImage(drawn.size(), QImage::Format_RGB32);
            page.fill(Qt::white);
            // The painter is a temporary that ends with this statement, so the drawing is complete
            // before page is read.
            QPainter(&page).drawImage(0, 0, drawn);
            text_ = document_.getAllText(0).text();
        }
    }

    /// Where `text` is drawn, in points; empty when it is not on the page.
    QRectF place(const QString& text)
    {
        // Finds the first occurrence only. The index can be used for the selection because text_
        // is the text of the same page of the same document.
        const qsizetype at = text_.indexOf(text);
        return at < 0 ? QRectF()
                      : document_.getSelectionAtIndex(0, int(at), int(text.size())).boundingRectangle();
    }

    /// Runs of columns, in points, along the row at `y` points whose pixels `match`.
    QList<std::pair<double, double>> runs(double y, const std::function<bool(QRgb)>& match) const
    {
        // Each run is half open, from its first matching pixel to the first one after it, so
        // second minus first is its width. With four pixels per point, matching pixels 128 to 131
        // give the run 32.0 to 33.0.
        QList<std::pair<double, double>> found;
        const int row = int(y * kScale);
        int start = -1;
        // Goes one step past the last column so that a run reaching the right edge is closed as
        // well. The width is tested before the pixel is read, so that extra step reads nothing
        // outside the image.
        for (int x = 0; x <= page.width(); ++x) {
            const bool in = x < page.width() && match(page.pixel(x, row));
            if (in && start < 0) {
                start = x;
            } else if (!in && start >= 0) {
                found.append({double(start) / kScale, double(x) / kScale});
                start = -1;
            }
        }
        return found;
    }

    // Whether the PDF was loaded; page and place mean something only when it is true.
    bool loaded = false;
    QImage page;

private:
    // Declared before document_, so the folder is destroyed after the document that was loaded
    // from it.
    QTemporaryDir dir_;
    QPdfDocument document_;
    QString text_;
};

bool boxGrey(QRgb pixel)
{
    // The boxes' border is grey 189; a pixel it only partly covers is lighter.
    const int r = qRed(pixel);
    // Half covered on white, the border gives (189 + 255) / 2 = 222 and still matches; a quarter
    // covered it gives about 238 and does not. The channels must be nearly equal, which rules out
    // coloured pixels. The blurred edges of letters can match too, so the row to scan has to avoid
    // text.
    return r < 235 && r > 140 && std::abs(r - qGreen(pixel)) < 8 && std::abs(r - qBlue(pixel)) < 8;
}

// Dark pixels such as text and the table's rules. The boxes' grey of 189 is well above the limit,
// so ink and boxGrey never match the same border pixel.
bool ink(QRgb pixel) { return qGray(pixel) < 100; }

// Measures the drawn pixels, since the page's text alone cannot show where borders and rules are.
TEST(UsageReports, PdfStatisticBoxesAreEqualAlignedWithTheTableAndPaddedAsDrawn)
{
    const std::vector<HymnReportingRow> rows{{.title = QStringLiteral("Amazing Grace"),
                                              .hymnNumber = QStringLiteral("12"),
                                              .hymnalId = QStringLiteral("CNMR"),
                                              .timesPresented = 3,
                                              .lastUsed = utc(2026, 3, 4)}};
    DrawnSummary drawn(
        usageSummaryPdf(rows, {.totalPresentations = 7, .uniqueSongs = 5, .averageSongsPerService = 2},
                        {.start = utc(2026, 1, 1), .end = utc(2026, 3, 31)}));
    ASSERT_TRUE(drawn.loaded);
    const QStringList labels{QStringLiteral("Total Presentations"), QStringLiteral("Unique Songs"),
                             QStringLiteral("Avg Songs / Service")};
    QList<QRectF> places;
    for (const QString& label : labels) {
        places.append(drawn.place(label));
        ASSERT_FALSE(places.back().isEmpty()) << label.toStdString();
    }
    // A row through the boxes' top padding, above their labels: only the boxes' sides are there.
    const auto sides = drawn.runs(places[0].top() - 2, boxGrey);
    // Must hold before the loop below, which reads sides 0 to 5 in pairs.
    ASSERT_EQ(sides.size(), 6) << "three boxes, two sides each";

    // The table's header row: its outer rules are its leftmost and rightmost ink.
    const QRectF heading = drawn.place(QStringLiteral("Last Used"));
    ASSERT_FALSE(heading.isEmpty());
    // The row also crosses the letters of the headings, but those lie between the outer rules, so
    // only the first and last runs are used.
    const auto tableInk = drawn.runs(heading.center().y(), ink);
    ASSERT_FALSE(tableInk.isEmpty());

    const double tableLeft = tableInk.front().first;
    const double tableRight = tableInk.back().second;

    // Measured between the outer edges, borders included.
    const double firstWidth = sides[1].second - sides[0].first;
    for (int box = 0; box < 3; ++box) {
        // The sides come from left to right, two for each box: box 1 has sides 2 and 3. The second
        // value of the left side is the inner edge of its border, from which the padding is
        // measured.
        const auto& left = sides[box * 2];
        const auto& right = sides[box * 2 + 1];
        EXPECT_NEAR(right.second - left.first, firstWidth, 0.5)
            << "box " << box << " is not as wide as the first";
        // 12 pt between the inside of the border and the label.
        EXPECT_NEAR(places[box].left() - left.second, 12, 1.0) << labels[box].toStdString();
    }
    EXPECT_NEAR(sides.front().first, tableLeft, 0.5) << "the boxes start where the table starts";
    EXPECT_NEAR(sides.back().second, tableRight, 0.5) << "the boxes end where the table ends";
    EXPECT_NEAR(tableLeft, 32, 1.5) << "the page margin";
}

TEST(UsageReports, PdfSummaryIsDarkTextOnWhiteWhateverTheApplicationsPalette)
{
    // The studio's dark theme: near-white text on a near-black ground.
    const QPalette before = QGuiApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Text, QColor(0xFA, 0xFA, 0xFA));
    dark.setColor(QPalette::WindowText, QColor(0xFA, 0xFA, 0xFA));
    dark.setColor(QPalette::Base, QColor(0x09, 0x09, 0x0B));
    dark.setColor(QPalette::Window, QColor(0x09, 0x09, 0x0B));
    QGuiApplication::setPalette(dark);
    const QByteArray pdf =
        usageSummaryPdf({{.title = QStringLiteral("Amazing Grace"),
                          .hymnalId = QStringLiteral("CNMR"),
                          .timesPresented = 3,
                          .lastUsed = utc(2026, 3, 4)}},
                        {.totalPresentations = 7, .uniqueSongs = 5, .averageSongsPerService = 2},
                        {.start = utc(2026, 1, 1), .end = utc(2026, 3, 31)});
    // Restored before the first assertion, because a failing ASSERT leaves the test at once and
    // would skip a later restore.
    QGuiApplication::setPalette(before);

    DrawnSummary drawn(pdf);
    ASSERT_TRUE(drawn.loaded);
    // One text from each part of the page: the heading, the period, a statistic box and a table
    // cell.
    for (const QString& text : {QStringLiteral("Hymn Usage & CCLI Compliance Report"),
                                QStringLiteral("Reporting Period: 2026-01-01 to 2026-03-31"),
                                QStringLiteral("Total Presentations"), QStringLiteral("Amazing Grace")}) {
        const QRectF place = drawn.place(text);
        ASSERT_FALSE(place.isEmpty()) << text.toStdString();
        // From points to pixels of the drawn page. A QRect made from two corners includes both, so
        // the loops below run up to and including right and bottom.
        const QRect pixels(QPointF(place.topLeft() * DrawnSummary::kScale).toPoint(),
                           QPointF(place.bottomRight() * DrawnSummary::kScale).toPoint());
        int dark = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                dark += ink(drawn.page.pixel(x, y)) ? 1 : 0;
            }
        }
        // More than a twentieth of the text's rectangle must be dark: a rectangle of 400 by 40
        // pixels needs over 800 such pixels. Near-white text would give hardly any.
        EXPECT_GT(dark, pixels.width() * pixels.height() / 20)
            << "\"" << text.toStdString() << "\" is not drawn dark";
    }
}

// Runs the real service on a folder of its own. Each test gets a new fixture and so an empty
// folder, while services made within one test share it, which is how a second one can read what
// the first has saved.
class UsageServiceReportsTest : public ::testing::Test {
protected:
    std::unique_ptr<HymnAnalyticsService> makeService()
    {
        HymnAnalyticsService::Options options;
        // The path is copied into the function, so the function does not depend on the fixture.
        options.applicationSupportFolder = [folder = dir_.path()] { return folder; };
        // The one candidate is a path that nothing in this fixture creates, so these tests do not
        // depend on a DuckDB library being installed.
        options.duckDbLibraryCandidates = {dir_.path() + QStringLiteral("/nowhere/libduckdb.so")};
        auto service = std::make_unique<HymnAnalyticsService>(std::move(options));
        bool done = false;
        service->init([&] { done = true; });
        // init reports its end through a callback, so the test waits for it before handing the
        // service out.
        EXPECT_TRUE(test::waitUntil([&] { return done; }));
        return service;
    }

    static ServiceHymnItem hymnItem(const QString& id, const QString& title)
    {
        ServiceHymnItem item;
        item.uniqueId = QStringLiteral("hymn_") + id;
        // The hymnal id is in lower case on purpose: the scanned event must have it as CNMR.
        item.metadata = HymnMetadata{
            .id = id, .number = QStringLiteral("205"), .hymnalId = QStringLiteral("cnmr"), .title = title};
        // Two empty portions, which the event must report as a portion count of 2.
        item.portions = {PortionItem{}, PortionItem{}};
        // The scan takes the event's CCLI number and stakeholders from these two footers.
        item.customFooters = QMap<QString, QString>{{QStringLiteral("ccli"), QStringLiteral("2241")},
                                                    {QStringLiteral("author"), QStringLiteral("F. Crosby")}};
        return item;
    }

    QTemporaryDir dir_;
};

TEST_F(UsageServiceReportsTest, ScanAddsEachHymnOncePerServiceAndDay)
{
    auto service = makeService();
    ServiceOrderDocument untitled;
    // Without a title the document is filed under a default service name, which the scanned event
    // shows below.
    untitled.title.clear();
    untitled.savedAt = DateTime::nowUtc().addMicroseconds(-2 * kHour);
    // Five items make two events: the repeated h1 counts once, and the blank and the placeholder
    // are passed over.
    untitled.items = {hymnItem(QStringLiteral("h1"), QStringLiteral("Blessed Assurance")),
                      hymnItem(QStringLiteral("h1"), QStringLiteral("Blessed Assurance")), ServiceBlankItem{},
                      ServicePlaceholderHymnItem{}, hymnItem(QStringLiteral("h2"), QStringLiteral("Abide"))};

    EXPECT_EQ(test::resultOf(service->scanServiceOrderDocuments({untitled})), 2);
    EXPECT_EQ(service->scanMachine().state(), AnalyticsScanState(AnalyticsScanIdle{.lastImportedCount = 2}));
    const HymnUsageEvent& event = service->events().peek().front();
    EXPECT_EQ(event.serviceTitle, QStringLiteral("Vespra Service"));
    EXPECT_EQ(event.ccliNumber, QStringLiteral("2241"));
    EXPECT_EQ(event.stakeholders, QStringLiteral("F. Crosby"));
    EXPECT_EQ(event.hymnalId, QStringLiteral("CNMR"));
    EXPECT_EQ(event.portionCount, 2);
    // The event has the time the document was saved, not the time of the scan.
    EXPECT_EQ(event.timestamp, untitled.savedAt.toUtc());

    // The same documents again add nothing; the title compares without case.
    ServiceOrderDocument renamed = untitled;
    renamed.title = QStringLiteral("VESPRA SERVICE");
    EXPECT_EQ(test::resultOf(service->scanServiceOrderDocuments({untitled, renamed})), 0);
    // Another day is another service.
    ServiceOrderDocument nextWeek = untitled;
    // Seven days earlier with the same title and hymns, so only the day differs: two more events,
    // four in all.
    nextWeek.savedAt = untitled.savedAt.addMicroseconds(-7 * 24 * kHour);
    EXPECT_EQ(test::resultOf(service->scanServiceOrderDocuments({nextWeek})), 2);
    EXPECT_EQ(service->events().peek().size(), 4u);

    // The scanned events are in the file too: a second service reads them back.
    service->shutdown();
    auto reloaded = makeService();
    EXPECT_EQ(reloaded->events().peek().size(), 4u);
}

TEST_F(UsageServiceReportsTest, FilterFollowsThePresetAndReportsRunOffTheUiThread)
{
    auto service = makeService();
    ServiceOrderDocument old;
    // 200 days back is outside the quarter's 90 days but inside all time, so changing the preset
    // decides whether the event is seen.
    old.savedAt = DateTime::nowUtc().addMicroseconds(-200 * 24 * kHour);
    old.items = {hymnItem(QStringLiteral("h1"), QStringLiteral("Blessed Assurance"))};
    ASSERT_EQ(test::resultOf(service->scanServiceOrderDocuments({old})), 1);

    EXPECT_EQ(service->activeDatePreset().peek(), AnalyticsDatePreset::pastQuarter);
    EXPECT_TRUE(service->getReportingRows().empty());
    // The rotation is not narrowed by the date filter: it shows how long a hymn has gone unsung,
    // which an event outside the range may be needed to tell.
    EXPECT_EQ(service->getSongRotationRows().size(), 1u);
    // One line break means the header alone, in line with the empty rows above.
    EXPECT_EQ(service->formatClipboardReport().count(QLatin1Char('\n')), 1);

    service->selectDatePreset(AnalyticsDatePreset::allTime);
    EXPECT_EQ(service->activeDatePreset().peek(), AnalyticsDatePreset::allTime);
    const UsageReport report = test::resultOf(service->computeReport());
    ASSERT_EQ(report.rows.size(), 1u);
    EXPECT_EQ(report.metrics.totalPresentations, 1);
    // The report's clock is read a moment after the document was dated, so slightly more than 200
    // days have passed and whole days still give 200.
    EXPECT_EQ(report.rotation.front().daysSinceLastSung, 200);

    service->selectDatePreset(AnalyticsDatePreset::custom);
    EXPECT_EQ(service->activeDatePreset().peek(), AnalyticsDatePreset::custom);
    // Changing to custom leaves the start date unset instead of taking one over from the earlier
    // preset.
    EXPECT_FALSE(service->customStartDate().peek().has_value());
}

TEST_F(UsageServiceReportsTest, CsvFileReadsBackWithAStandardCsvParser)
{
    auto service = makeService();
    ServiceOrderDocument document;
    // The comma and the quotes force the services column to be quoted, and the last check on the
    // parser's output shows that they survive.
    document.title = QStringLiteral("Morning, \"Easter\"");
    document.items = {hymnItem(QStringLiteral("h1"), QStringLiteral("=cmd|' /C calc'!A0")),
                      hymnItem(QStringLiteral("h2"), QStringLiteral("Crown Him, With Many Crowns"))};
    ASSERT_EQ(test::resultOf(service->scanServiceOrderDocuments({document})), 2);

    // Neither of the two folders exists yet, so writing the report has to create both.
    const QString path = dir_.filePath(QStringLiteral("new/folder/ccli_hymn_report.csv"));
    const QString csv = test::resultOf(service->generateCcliCsv(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The returned text and the file must agree, line breaks included.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), csv);

    // Looks in /usr/bin first and in the search path only when nothing is found there.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty()) {
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    }
    if (python.isEmpty()) {
        // Skipping returns from the test, so the checks below run only where Python is found.
        GTEST_SKIP() << "python3 is not installed";
    }
    // Python's csv module gives back the columns; the formula-looking title stays text.
    QProcess reader;
    // The script prints the number of records, the number of columns in the first data row, the
    // sorted titles joined by a bar, and that row's services. The empty newline setting leaves
    // line breaks to the csv module. The path arrives as the script's first argument.
    reader.start(python,
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv,sys\n"
                                 "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                                 "print(len(rows)); print(len(rows[1]));\n"
                                 "print('|'.join(sorted(r[0] for r in rows[1:])))\n"
                                 "print(rows[1][8])"),
                  path});
    ASSERT_TRUE(reader.waitForFinished(30'000));
    const QStringList lines = QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4) << reader.readAllStandardError().toStdString();
    // The header and two hymns.
    EXPECT_EQ(lines[0], QStringLiteral("3"));
    EXPECT_EQ(lines[1], QStringLiteral("9"));
    // The apostrophe is part of the value the parser returns. It also sorts before C, so this
    // title comes first whichever way the rows are ordered.
    EXPECT_EQ(lines[2], QStringLiteral("'=cmd|' /C calc'!A0|Crown Him, With Many Crowns"));
    EXPECT_EQ(lines[3], QStringLiteral("Morning, \"Easter\""));

    // A path that cannot be written fails the future, and no file appears.
    QFile blocker(dir_.filePath(QStringLiteral("blocker")));
    // An ordinary file stands where the report's folder would have to be, so the folder cannot be
    // made and the write must fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(
        test::resultOf(service->generateCcliCsv(dir_.filePath(QStringLiteral("blocker/report.csv")))),
        std::exception);
}

} // namespace
} // namespace vsp
