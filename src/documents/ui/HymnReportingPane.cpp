/*
 * Builds the hymn usage pane and carries figures from the analytics service to the screen. A
 * reactive effect reads the usage events and the chosen period; a change queues a single
 * zero-delay call that asks the service for a report. The finished report is kept in report_,
 * written to the stat cards and turned into painted cards for the selected tab, so switching tabs
 * needs no new computation. Copy, export and scan run beside that path and end in one of two
 * status banners. Asynchronous results come back through continuations bound to the pane, which
 * check a QPointer before they touch it.
 */
#include "documents/ui/HymnReportingPane.h"

#include "design/AppButton.h"
#include "design/AppLocalizations.h"
#include "design/DesignTelemetry.h"
#include "design/ElidedLabel.h"
#include "design/EmptyStateView.h"
#include "design/FilterChipPill.h"
#include "design/FlowLayout.h"
#include "design/InlineBanner.h"
#include "design/PaneShell.h"
#include "design/SegmentedToggle.h"
#include "design/StatCard.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "diagnostics/TelemetryService.h"
#include "documents/FileDialogs.h"
#include "documents/HymnAnalyticsService.h"
#include "model/ErrorText.h"
#include "model/Logger.h"
#include "model/Reactive.h"
#include "model/RegularFile.h"
#include "studio/StudioState.h"

#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <stdexcept>

namespace vsp::documents_ui {

namespace {

// The logger is a function-local static, so it is built on first use and not during program
// start-up.
const log::Logger& paneLog()
{
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.analytics"));
    return logger;
}

// The label is a plain C string so that the table below can be constexpr; the constructor turns it
// into a QString.
struct Chip {
    AnalyticsDatePreset preset;
    const char* label;
};

// The order here is the order of the pills on screen. Keep the array size equal to the number of
// entries: a larger size would compile and add a zeroed chip with a null label.
constexpr std::array<Chip, 7> kChips{{
    {AnalyticsDatePreset::past7Days, "Past 7 Days"},
    {AnalyticsDatePreset::past30Days, "Past 30 Days"},
    {AnalyticsDatePreset::pastQuarter, "Past Quarter (90d)"},
    {AnalyticsDatePreset::past6Months, "Past 6 Months"},
    {AnalyticsDatePreset::pastYear, "Past Year"},
    {AnalyticsDatePreset::ytd, "Year to Date"},
    {AnalyticsDatePreset::allTime, "All Time"},
}};

} // namespace

/// The report cards, painted in one widget: only the rows in view are drawn, so a long history
/// costs no widget per hymn.
class UsageCardList : public QWidget {
public:
    // Texts arrive ready to draw. The pill flag picks the badge style: true gives a tinted,
    // rounded background with 16 px of extra width, false gives bare muted text.
    struct Card {
        QString title;
        QString detail;
        QString badge;
        bool pill = true;
    };

    explicit UsageCardList(QWidget* parent)
        : QWidget(parent)
    {
        // The layout decides the width, while the height follows from the number of cards and is
        // set in setCards().
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // paintEvent() reads the current theme afresh, so a repaint is enough after a theme
        // change.
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }

    // The cards must be stored first, because sizeHint() computes the height from them. Three
    // cards give 3 * (50 + 6) = 168 px, the last gap included; an empty list gives a height of 0.
    void setCards(std::vector<Card> cards)
    {
        cards_ = std::move(cards);
        updateGeometry();
        setFixedHeight(sizeHint().height());
        update();
    }
    const std::vector<Card>& cards() const { return cards_; }

    QSize sizeHint() const override { return {200, int(cards_.size()) * (kRowHeight + kGap)}; }

protected:
    // Lays out the badge before the text of the same card, because the title and detail lines get
    // the width the badge leaves over.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const design::Theme& theme = design::currentTheme();
        const QFont titleFont = design::uiFont(12, 600);
        const QFont detailFont = design::uiFont(11);
        // Maps the exposed strip to row indexes by dividing by the 56 px step. A strip from y =
        // 120 to y = 299 gives rows 2 to 5; with four cards the last index is clamped to 3. With
        // no cards it is -1 and the loop does not run.
        const int first = std::max(0, event->rect().top() / (kRowHeight + kGap));
        const int last = std::min(int(cards_.size()) - 1, event->rect().bottom() / (kRowHeight + kGap));
        for (int i = first; i <= last; ++i) {
            const Card& card = cards_[std::size_t(i)];
            const QRect box(0, i * (kRowHeight + kGap), width(), kRowHeight);
            design::paintSurface(painter, QRectF(box), 6, theme.card, theme.border);
            // The 8 px insets at top and bottom leave 34 of the 50 px for the title line, the 2 px
            // between the lines and the detail line. Larger fonts would need a larger kRowHeight.
            const QRect inner = box.adjusted(10, 8, -10, -8);

            // The badge at the right: a tinted pill for plays, muted text for days.
            const QFont badgeFont = design::uiFont(11, card.pill ? 600 : 500);
            const QFontMetrics badgeMetrics(badgeFont);
            const int badgeWidth = badgeMetrics.horizontalAdvance(card.badge) + (card.pill ? 16 : 0);
            const int badgeHeight = badgeMetrics.height() + 6;
            // QRect::right() is left + width - 1, hence the + 1 that makes the badge end exactly
            // on the inner edge. With inner.right() at 189 and a width of 40, the badge starts at
            // 150 and its right() is 189 again.
            const QRect badge(inner.right() - badgeWidth + 1, box.center().y() - badgeHeight / 2, badgeWidth,
                              badgeHeight);
            painter.setFont(badgeFont);
            if (card.pill) {
                QColor tint = theme.primary;
                tint.setAlphaF(0.12);
                // No pen while the pill is filled, or it would get an outline. The pen must be set
                // again afterwards, since drawText() takes its colour from it.
                painter.setPen(Qt::NoPen);
                painter.setBrush(tint);
                painter.drawRoundedRect(QRectF(badge), 12, 12);
                painter.setPen(theme.primary);
            } else {
                painter.setPen(theme.mutedForeground);
            }
            painter.drawText(badge, Qt::AlignCenter, card.badge);

            // Keeps 8 px free between text and badge. The clamp to 0 covers a pane so narrow, or a
            // badge so wide, that nothing is left for the text.
            const int textWidth = std::max(0, badge.left() - 8 - inner.left());
            painter.setFont(titleFont);
            painter.setPen(theme.foreground);
            const QFontMetrics titleMetrics(titleFont);
            painter.drawText(QRect(inner.left(), inner.top(), textWidth, titleMetrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             design::elidedLine(titleMetrics, card.title, textWidth));
            painter.setFont(detailFont);
            painter.setPen(theme.mutedForeground);
            const QFontMetrics detailMetrics(detailFont);
            painter.drawText(QRect(inner.left(), inner.top() + titleMetrics.height() + 2, textWidth,
                                   detailMetrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             design::elidedLine(detailMetrics, card.detail, textWidth));
        }
    }

private:
    // Both constants must stay fixed for all rows: sizeHint(), the row lookup and the box position
    // in paintEvent() rely on the same step.
    static constexpr int kRowHeight = 50;
    static constexpr int kGap = 6;
    std::vector<Card> cards_;
};

// Holds what the reactive updates need between calls. It is the last member of the pane, so it is
// destroyed first, and the effects go before the chips_ and report_ that their work uses.
struct HymnReportingPane::State {
    reactive::Effect reports;
    reactive::Effect scanning;
    /// Moves with every request; only the newest result is shown.
    std::uint64_t generation = 0;
    // True from the moment the effect schedules a request until the timer runs it; changes in
    // between add no second timer.
    bool requestQueued = false;
};

// The widgets are built first and the effects last, because the effects use chips_, scan_ and
// state_. services_.analytics is dereferenced here and must not be null; the studio and the
// dialogs are first needed when a scan or an export starts.
HymnReportingPane::HymnReportingPane(HymnReportingPaneServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
    , state_(std::make_unique<State>())
{
    // A copyText function reports failure by throwing, which copyReport() turns into the error
    // banner. A replacement passed in by the caller should keep to that.
    if (!services_.copyText) {
        services_.copyText = [](const QString& text) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->setText(text);
            // QClipboard::setText() returns nothing, so reading the text back is how a refused
            // copy is noticed.
            if (clipboard->text() != text) {
                throw std::runtime_error("The clipboard did not take the report");
            }
        };
    }
    const design::AppLocalizations& messages = design::AppLocalizations::of(this);
    Q_UNUSED(messages);

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);

    auto* intro = design::makeParagraph(
        QStringLiteral(
            "On-device vespra history, song rotation insights, and CCLI reporting. Anonymous play counts "
            "for catalog hymns are sent for copyright compliance; custom hymns and service details stay "
            "on your device."),
        design::uiFont(12), 1.4, Qt::AlignLeft, body);
    design::bindTheme(intro,
                      [intro](const design::Theme& t) { design::setTextColor(intro, t.mutedForeground); });
    column->addWidget(intro);
    column->addSpacing(12);

    auto* chipRow = new QWidget(body);
    auto* chipLayout = new design::FlowLayout(chipRow, 6);
    // A tap does not mark the pill itself. It changes the period in the service, and the effect
    // below then selects the matching entry of chips_, so a change of period made elsewhere moves
    // the selection too.
    for (const Chip& chip : kChips) {
        const AnalyticsDatePreset preset = chip.preset;
        auto* pill = new design::FilterChipPill(
            {.label = QString::fromLatin1(chip.label), .onTap = [this, preset] { selectPreset(preset); }},
            chipRow);
        chipLayout->addWidget(pill);
        chips_.emplace_back(preset, pill);
    }
    column->addWidget(chipRow);
    column->addSpacing(12);

    auto* statRow = new QHBoxLayout();
    statRow->setSpacing(8);
    // The order fixes the indexes that showReport() writes: 0 for total plays, 1 for unique songs,
    // 2 for the average. The cards read "0" until the first report arrives.
    for (const char* label : {"Total Plays", "Unique Songs", "Avg / Service"}) {
        auto* card = new design::StatCard(QString::fromLatin1(label), QStringLiteral("0"), {}, body);
        stats_.push_back(card);
        statRow->addWidget(card, 1);
    }
    column->addLayout(statRow);
    column->addSpacing(12);

    auto* actions = new QWidget(body);
    auto* actionLayout = new design::FlowLayout(actions, 6);
    // Captures by reference, which is fine because it is called only while the constructor runs.
    // The run callback is moved into the button and must not refer to constructor locals.
    auto addAction = [&](const QString& label, design::Icon icon, const QString& id,
                         std::function<void()> run) {
        auto* button = new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                              .size = design::AppButtonSize::Sm,
                                              .onPressed = std::move(run),
                                              .label = label,
                                              .leadingIcon = icon,
                                              .interactionId = id},
                                             actions);
        actionLayout->addWidget(button);
        return button;
    };
    addAction(QStringLiteral("Copy Report"), design::icons::Clipboard,
              QStringLiteral("hymn_reporting_pane.copy_clipboard.click"), [this] { copyReport(); });
    addAction(QStringLiteral("Export CSV"), design::icons::FileArrowDown,
              QStringLiteral("hymn_reporting_pane.export_csv.click"), [this] { exportCsv(); });
    addAction(QStringLiteral("PDF Summary"), design::icons::FilePdf,
              QStringLiteral("hymn_reporting_pane.export_pdf.click"), [this] { exportPdf(); });
    // This button is kept in a member because the scanning effect switches its loading state.
    scan_ = addAction(QStringLiteral("Scan Saved Services"), design::icons::Search,
                      QStringLiteral("hymn_reporting_pane.scan_playlists.click"),
                      [this] { scanSavedServices(); });
    column->addWidget(actions);

    // Made with a message so that they have a text line to set later; hidden until a status comes.
    banner_ = new design::InlineBanner({.variant = design::InlineBannerVariant::Info,
                                        .icon = design::icons::Info,
                                        .message = QStringLiteral(" ")},
                                       body);
    errorBanner_ = new design::InlineBanner({.variant = design::InlineBannerVariant::Destructive,
                                             .icon = design::icons::ErrorCircle,
                                             .message = QStringLiteral(" ")},
                                            body);
    // The spacings are layout items of their own and stay while a banner is hidden. With both
    // hidden, 8 + 8 + 12 = 28 px lie between the action buttons and the tab toggle.
    for (design::InlineBanner* banner : {banner_, errorBanner_}) {
        column->addSpacing(8);
        column->addWidget(banner);
        banner->hide();
    }
    column->addSpacing(12);

    // The values 0 and 1 are the tab numbers that selectTab() and updateList() test, so they must
    // change together.
    auto* toggle = new design::SegmentedToggle<int>(
        0,
        {{.value = 0, .label = QStringLiteral("CCLI & Usage")},
         {.value = 1, .label = QStringLiteral("Song Rotation")}},
        [this](const int& tab) { selectTab(tab); }, 32, body);
    // Stored as a plain QWidget pointer, which keeps the toggle template out of the header;
    // selectTab() casts it back.
    tabToggle_ = toggle;
    column->addWidget(toggle);
    column->addSpacing(12);

    // The card list and the empty-state view share this place, and updateList() shows one of them.
    // Until the first report the view is hidden and the list has no cards, so the pane does not
    // claim that there is no history.
    cards_ = new UsageCardList(body);
    column->addWidget(cards_);
    emptyState_ =
        new design::EmptyStateView({.icon = design::icons::BarChart,
                                    .title = QStringLiteral("No Hymn Presentations Recorded Yet"),
                                    .message = QStringLiteral("Hymns are logged automatically when "
                                                              "presented live, or you can scan your saved "
                                                              "services.")},
                                   body);
    column->addWidget(emptyState_);
    emptyState_->hide();
    // Takes up spare height, so the content stays at the top of a tall pane.
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new design::PaneShell({.title = QStringLiteral("Hymn Analytics & CCLI"),
                                             .icon = design::icons::BarChart,
                                             .child = body,
                                             .scrollable = true},
                                            this));

    HymnAnalyticsService& analytics = *services_.analytics;
    // Reading the signals with get() inside the effect is what ties it to them, so the calls whose
    // result is dropped must stay: without them a change there would no longer lead to a new
    // report.
    state_->reports = reactive::effect([this, &analytics] {
        // What the reports depend on: the events and the period.
        analytics.events().get();
        const AnalyticsDatePreset active = analytics.activeDatePreset().get();
        analytics.dateFilterMachine().stateSignal().get();
        for (const auto& [preset, chip] : chips_) {
            chip->setSelected(preset == active);
        }
        // Coalesces a burst of changes (a scan adds many events) into one computation.
        if (!state_->requestQueued) {
            // The timer fires once control is back in the event loop, so fifty changes made in one
            // go lead to one requestReport(). The flag is cleared before the request, which lets a
            // change during it queue another. With the pane as context, the call is dropped if the
            // pane is destroyed first.
            state_->requestQueued = true;
            QTimer::singleShot(0, this, [this] {
                state_->requestQueued = false;
                requestReport();
            });
        }
    });
    // The loading state follows the scan machine and not the click, so it also ends when a scan
    // fails and the machine leaves its scanning state.
    state_->scanning = reactive::effect([this, &analytics] {
        const bool scanning =
            std::holds_alternative<AnalyticsScanning>(analytics.scanMachine().stateSignal().get());
        scan_->setLoading(scanning);
    });
}

// Defined here because unique_ptr needs the complete State type to delete it, and the header only
// declares it.
HymnReportingPane::~HymnReportingPane() = default;

// Several computations may be under way at once and finish in any order. If requests 4 and 5 are
// running and 5 finishes first, it is shown; when 4 arrives, its number differs from the current 5
// and it is dropped.
void HymnReportingPane::requestReport()
{
    const std::uint64_t generation = ++state_->generation;
    QPointer<HymnReportingPane> self(this);
    // The continuation takes the future itself and not the report, so it also runs after a
    // failure, and result() then rethrows the error inside the try block. Passing the pane as
    // context makes it run on the pane's thread, where widgets may be touched.
    services_.analytics->computeReport().then(this, [self, generation](QFuture<UsageReport> future) {
        if (!self || generation != self->state_->generation) {
            return;
        }
        try {
            self->showReport(future.result());
        } catch (...) {
            // A failure is logged without a banner, and the previous report stays on screen.
            paneLog().warning(QStringLiteral("The usage report could not be computed"),
                              log::ErrorInfo::from(std::current_exception()));
        }
    });
}

// Keeps a copy of the report before updateList(), which reads from it. The signal comes last, so a
// listener finds the figures and the cards already updated.
void HymnReportingPane::showReport(const UsageReport& report)
{
    report_ = report;
    stats_[0]->setValue(QString::number(report.metrics.totalPresentations));
    stats_[1]->setValue(QString::number(report.metrics.uniqueSongs));
    stats_[2]->setValue(formatAverage(report.metrics.averageSongsPerService));
    updateList();
    emit reportShown();
}

// Rebuilds the cards from report_ and tab_ alone, so it can be called after a change of either.
void HymnReportingPane::updateList()
{
    const design::AppLocalizations& messages = design::AppLocalizations::of(this);
    std::vector<UsageCardList::Card> cards;
    if (tab_ == 0) {
        for (const HymnReportingRow& row : report_.rows) {
            // The hymnal id comes first and the optional numbers follow when present. An id "A"
            // with number "12" and no CCLI number reads "A • 12", without a dangling separator.
            QStringList detail{row.hymnalId};
            if (row.hymnNumber) {
                detail << *row.hymnNumber;
            }
            if (row.ccliNumber) {
                detail << *row.ccliNumber;
            }
            cards.push_back({.title = row.title,
                             .detail = detail.join(QStringLiteral(" \u2022 ")),
                             .badge = messages.analyticsPlaysCount(row.timesPresented),
                             .pill = true});
        }
    } else {
        for (const SongRotationRow& row : report_.rotation) {
            // The day count is 64-bit and the message takes an int, so it is capped at INT_MAX
            // before the cast; a larger value would otherwise be mangled by the narrowing.
            cards.push_back(
                {.title = row.title,
                 .detail = row.hymnalId,
                 .badge = messages.analyticsDaysAgo(int(std::min<qint64>(row.daysSinceLastSung, INT_MAX))),
                 .pill = false});
        }
    }
    // The empty view needs both lists to be empty. If just the selected tab has no rows, the card
    // list stays visible with a height of 0, and the other tab still shows its cards.
    const bool empty = report_.rows.empty() && report_.rotation.empty();
    emptyState_->setVisible(empty);
    cards_->setVisible(!empty);
    cards_->setCards(empty ? std::vector<UsageCardList::Card>{} : std::move(cards));
}

// Showing one banner hides the other, so an old error never stands beside a newer success. The
// message stays until the next status replaces it; changing the period or the tab does not clear
// it.
void HymnReportingPane::setStatus(const QString& message, bool failed)
{
    design::InlineBanner* shown = failed ? errorBanner_ : banner_;
    design::InlineBanner* other = failed ? banner_ : errorBanner_;
    shown->setMessage(message);
    shown->show();
    other->hide();
}

// Nothing is redrawn here: the service's new period triggers the reports effect, which marks the
// pill and queues the report.
void HymnReportingPane::selectPreset(AnalyticsDatePreset preset)
{
    telemetryService().recordInteraction(QStringLiteral("hymn_reporting_pane.date_preset.select"),
                                         Json{{"preset", analyticsDatePresetName(preset).toStdString()}});
    services_.analytics->selectDatePreset(preset);
}

// Expects 0 or 1. It is called by the toggle and can also be called from code, which is why it
// sets the toggle's value as well as tab_.
void HymnReportingPane::selectTab(int tab)
{
    design::reportInteraction(tab == 1 ? QStringLiteral("hymn_reporting_pane.tab_rotation.click")
                                       : QStringLiteral("hymn_reporting_pane.tab_reporting.click"));
    tab_ = tab;
    if (auto* toggle = dynamic_cast<design::SegmentedToggle<int>*>(tabToggle_)) {
        toggle->setValue(tab);
    }
    updateList();
}

// Runs synchronously. An exception from formatting the report or from the clipboard function ends
// in the same error banner, with its text taken while the exception is still current.
void HymnReportingPane::copyReport()
{
    try {
        services_.copyText(services_.analytics->formatClipboardReport());
        setStatus(QStringLiteral("Report copied to clipboard."));
    } catch (...) {
        const QString error = errorText(std::current_exception());
        paneLog().warning(QStringLiteral("Copying the usage report failed"),
                          log::ErrorInfo{.text = error, .type = {}});
        setStatus(QStringLiteral("Could not copy the report: ") + error, true);
    }
}

void HymnReportingPane::exportCsv()
{
    const std::optional<QString> path = services_.dialogs->chooseSaveLocation(
        QStringLiteral("Save Usage Report"), QStringLiteral("ccli_hymn_report.csv"),
        FileTypeGroup{.label = QStringLiteral("CSV"), .extensions = {QStringLiteral("csv")}});
    // No path means that no file was chosen: nothing is written and the last status stays as it
    // was.
    if (!path) {
        return;
    }
    QPointer<HymnReportingPane> self(this);
    // The path is copied into the continuation, because the local optional is gone by the time the
    // file has been written.
    services_.analytics->generateCcliCsv(*path).then(this, [self, path = *path](QFuture<QString> future) {
        try {
            // The future has already finished here, so this does not block; it is called to
            // rethrow an exception from the writer. The string result is not needed, as the
            // message names the chosen path.
            future.waitForFinished();
            if (self) {
                self->setStatus(QStringLiteral("CSV report saved to ") + path);
            }
        } catch (...) {
            const QString error = errorText(std::current_exception());
            paneLog().warning(QStringLiteral("Writing the CSV report failed"),
                              log::ErrorInfo{.text = error, .type = {}});
            if (self) {
                self->setStatus(QStringLiteral("Could not save the CSV report: ") + error, true);
            }
        }
    });
}

// Unlike the CSV export, where the service receives the path, the service returns the PDF as bytes
// and the continuation writes the file on the pane's thread.
void HymnReportingPane::exportPdf()
{
    const std::optional<QString> path = services_.dialogs->chooseSaveLocation(
        QStringLiteral("Save Usage Summary"), QStringLiteral("hymn_usage_summary.pdf"),
        FileTypeGroup{.label = QStringLiteral("PDF"), .extensions = {QStringLiteral("pdf")}});
    if (!path) {
        return;
    }
    QPointer<HymnReportingPane> self(this);
    services_.analytics->generatePdfSummary().then(this, [self, path = *path](QFuture<QByteArray> future) {
        try {
            // result() rethrows a failed generation, so the target file is not touched in that
            // case.
            const QByteArray bytes = future.result();
            // Written beside the target and renamed: a failed write leaves no half file.
            writeFileAtomically(path, bytes);
            if (self) {
                self->setStatus(QStringLiteral("PDF summary saved to ") + path);
            }
        } catch (...) {
            const QString error = errorText(std::current_exception());
            paneLog().warning(QStringLiteral("Writing the PDF summary failed"),
                              log::ErrorInfo{.text = error, .type = {}});
            if (self) {
                self->setStatus(QStringLiteral("Could not save the PDF summary: ") + error, true);
            }
        }
    });
}

void HymnReportingPane::scanSavedServices()
{
    // A second request during a running scan is ignored. The check is needed besides the button's
    // loading state, because the method is public and can be called directly.
    if (std::holds_alternative<AnalyticsScanning>(services_.analytics->scanMachine().state())) {
        return;
    }
    StudioState& studio = *services_.studio;
    std::vector<ServiceOrderDocument> documents;
    // The open service under the title its live records have (the attached file's name), saved
    // now, so that a hymn presented from it today is not counted a second time.
    const QString title = studio.usageServiceTitle();
    ServiceOrderDocument current = studio.createCurrentDocument(title);
    current.savedAt = DateTime::now();
    documents.push_back(std::move(current));
    // A checkpoint or template is a copy of that same service: it is counted under the
    // service's own title, not under its label ("Auto Checkpoint (...)"), so thirty checkpoints
    // of one service on one day add each hymn once.
    const auto asTheService = [title](ServiceOrderDocument copy) {
        // Only the title is replaced in the copy. savedAt is kept, so a checkpoint saved on Monday
        // is still scanned as Monday's service.
        copy.title = title;
        return copy;
    };
    for (const ServiceOrderDocument& checkpoint : studio.checkpoints.peek()) {
        documents.push_back(asTheService(checkpoint));
    }
    for (const ServiceOrderDocument& templ : studio.customTemplates.peek()) {
        documents.push_back(asTheService(templ));
    }
    QPointer<HymnReportingPane> self(this);
    services_.analytics->scanServiceOrderDocuments(documents).then(this, [self](QFuture<int> future) {
        // Sets just the status text. Events added by the scan reach the figures through the
        // reports effect, so no report is requested here.
        try {
            const int count = future.result();
            if (self) {
                self->setStatus(design::AppLocalizations::of(self).analyticsScannedToast(count));
            }
        } catch (...) {
            const QString error = errorText(std::current_exception());
            if (self) {
                self->setStatus(QStringLiteral("The scan of saved services failed: ") + error, true);
            }
        }
    });
}

// Reads the texts back from the cards in their on-screen order: total plays, unique songs,
// average.
QStringList HymnReportingPane::statValues() const
{
    QStringList values;
    for (const design::StatCard* card : stats_) {
        values << card->value();
    }
    return values;
}

QString HymnReportingPane::statusMessage() const
{
    // isHidden() tells whether the banner itself was hidden. isVisible() would also be false while
    // the pane's window is not on screen, and the message would be missed then.
    if (!banner_->isHidden()) {
        return banner_->message();
    }
    if (!errorBanner_->isHidden()) {
        return errorBanner_->message();
    }
    return {};
}

QStringList HymnReportingPane::cardTitles() const
{
    QStringList titles;
    // The list keeps its place in the layout while the empty view is shown, so the hidden state is
    // checked before its cards are read.
    if (cards_->isHidden()) {
        return titles;
    }
    for (const UsageCardList::Card& card : cards_->cards()) {
        titles << card.title;
    }
    return titles;
}

bool HymnReportingPane::showsEmptyState() const { return !emptyState_->isHidden(); }

} // namespace vsp::documents_ui
