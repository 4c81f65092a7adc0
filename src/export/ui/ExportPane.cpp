/*
 * Builds the export pane and runs its exports. handleExport takes a snapshot of the studio's
 * values, compiles the slides and starts the exporter, feeding each step to a state machine. Every
 * transition is mirrored into the studio's export values, and two effects redraw the widgets when
 * the machine's state or the studio's items change. A cancellation token is shared by the pane,
 * the job and the ActiveExportCancellation, so an export can be stopped from outside the pane. The
 * export can outlive the pane, so its callbacks check that the pane is still there before touching
 * it.
 */
#include "export/ui/ExportPane.h"

#include "design/AppButton.h"
#include "design/AppToast.h"
#include "design/InlineBanner.h"
#include "design/PaneShell.h"
#include "design/PanelCard.h"
#include "design/StatCard.h"
#include "design/StatusBadge.h"
#include "design/Typography.h"
#include "model/ErrorText.h"
#include "model/Reactive.h"
#include "model/StateMachine.h"
#include "studio/StudioState.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vsp::exportui {
namespace {

struct FormatCard {
    SlideExportFormat format;
    QString title;
    QString description;
    QString wideBadge;
    QString standardBadge;
    QString button;
    QString cancelId;
};

const std::vector<FormatCard>& formatCards()
{
    // Static, because each Card keeps a pointer to its entry for as long as the pane lives.
    static const std::vector<FormatCard> cards{
        {SlideExportFormat::pptx, "PowerPoint Presentation (.pptx)",
         "Native OpenXML PowerPoint presentation with editable text, background gradients, and "
         "contrast-boosted scores.",
         "16:9 Widescreen", "4:3 Standard", "Export to PowerPoint (.pptx)", "export_pane.cancel_pptx.click"},
        {SlideExportFormat::pdf, "PDF Document (.pdf)",
         "Multi-page full-resolution presentation PDF. Perfect for digital distribution, choir printouts, "
         "and PDF presentation controllers.",
         "16:9 Widescreen", "4:3 Standard", "Export to PDF Document (.pdf)", "export_pane.cancel_pdf.click"},
        {SlideExportFormat::zip, "PNG Slide Images (.zip)",
         "High-resolution ZIP bundle containing individual 1920x1080 PNG images of every slide in the "
         "service order.",
         "1080p Full HD", "Standard", "Export Slide Images (.zip)", "export_pane.cancel_zip.click"},
    };
    return cards;
}

using ExportMachine = SignalStateMachine<ExportLifecycleState, ExportEvent>;

} // namespace

class ExportPane : public QWidget {
public:
    // The services are copied, but the studio and activeExport pointers inside them are not owned.
    // Both must outlive the pane and also any export it started, since the continuation uses them
    // after the pane is gone.
    explicit ExportPane(const ExportPaneServices& services)
        : services_(services)
        , machine_(ExportIdle{}, transitionExportLifecycle,
                   [this](const ExportLifecycleState&, const ExportEvent&, const ExportLifecycleState& next) {
                       mirror(next);
                   })
    {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(12);
        intro_ = new QLabel;
        intro_->setWordWrap(true);
        column->addWidget(intro_);

        // All widgets are built before the effects at the end of the constructor, whose bodies
        // write to the cards, the intro, the banner and the counters.
        for (const FormatCard& spec : formatCards()) {
            column->addWidget(buildCard(spec));
        }
        banner_ = new design::InlineBanner(
            {.variant = design::InlineBannerVariant::Info,
             .icon = design::icons::Info,
             .message =
                 QStringLiteral("Unpurchased hymns will be exported with high-resolution lyrics slides.")});
        // Hidden until the cards' effect finds a hymn that is not purchased.
        banner_->hide();
        column->addWidget(banner_);

        auto* stats = new QWidget;
        auto* grid = new QGridLayout(stats);
        grid->setContentsMargins(0, 0, 0, 0);
        hymns_ = new design::StatCard(QStringLiteral("Hymns"), QStringLiteral("0"));
        texts_ = new design::StatCard(QStringLiteral("Text Slides"), QStringLiteral("0"));
        blanks_ = new design::StatCard(QStringLiteral("Blank / Solid"), QStringLiteral("0"));
        total_ = new design::StatCard(QStringLiteral("Total Items"), QStringLiteral("0"));
        grid->addWidget(hymns_, 0, 0);
        grid->addWidget(texts_, 0, 1);
        grid->addWidget(blanks_, 1, 0);
        grid->addWidget(total_, 1, 1);
        column->addWidget(
            new design::PanelCard({.title = QStringLiteral("Service Breakdown"), .child = stats}));
        column->addStretch();

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(
            new design::PaneShell({.title = QStringLiteral("Export"), .child = body, .scrollable = true}));

        StudioState* studio = services_.studio;
        // The values are read with get() so that the effect depends on them and runs again when
        // one changes; handleExport reads with peek(), as it needs them once. Reading them all at
        // the top keeps the dependencies the same on every run.
        cardsView_ = reactive::effect([this, studio] {
            const ExportLifecycleState state = machine_.stateSignal().get();
            const auto& items = studio->serviceItems.get();
            const bool wide = studio->isWidescreen.get();
            const bool pdf = services_.isPdfEnabled && services_.isPdfEnabled();
            showCards(state, items, wide, pdf);
            // The first line names only the formats whose cards are shown.
            intro_->setText(
                pdf ? QStringLiteral("Export your service slides to PowerPoint, high-resolution PDF, or PNG "
                                     "image archives.")
                    : QStringLiteral("Export your service slides to PowerPoint or PNG image archives."));
            banner_->setVisible(hasUnpurchasedHymn(items));
        });
        // Depends on the items alone, so a progress message, which changes the machine's state,
        // does not recount them.
        breakdownView_ = reactive::effect([this, studio] { showBreakdown(studio->serviceItems.get()); });
    }

    ~ExportPane() override
    {
        // The effects go first: the cancel below changes the machine's state, and a live effect
        // would answer by redrawing widgets of a pane that is being destroyed.
        cardsView_.dispose();
        breakdownView_.dispose();
        // The token's listener still finds the pane shown: the machine ends cancelled and the
        // studio's export values are cleared by the on-transition mirror.
        if (token_) {
            // The local copy keeps the token alive through cancel() and clearIf(), while token_ is
            // already empty for anything that runs in between.
            const std::shared_ptr<ExportCancellationToken> token = std::move(token_);
            token->cancel();
            services_.activeExport->clearIf(token);
        }
        // Cancelling normally leaves a resting state; this clears the studio's values when the
        // machine is still in progress, for instance because token_ was empty.
        if (machine_.isIn<ExportInProgress>()) {
            services_.studio->isExportingPptx.set(false);
            services_.studio->exportProgressText.set(QString());
        }
        machine_.dispose();
        // Set last, because the token's listener ignores a pane that is not shown and the cancel
        // above relies on it.
        shown_ = false;
    }

    ExportLifecycleState state() const { return machine_.state(); }

private:
    // The pointers do not own anything: the widgets belong to their Qt parents, and spec points
    // into the static list of formatCards.
    struct Card {
        const FormatCard* spec;
        QWidget* frame;
        design::StatusBadge* aspect;
        design::StatusBadge* count;
        design::AppButton* button;
        QWidget* progress;
        QLabel* message;
        design::AppButton* cancel;
    };

    // Makes one card, records its changing parts in cards_ for showCards, and returns the frame
    // for the caller to place. The progress box and Cancel start hidden, as no export is in
    // progress yet.
    QWidget* buildCard(const FormatCard& spec)
    {
        // The keyboard's focus ring is drawn 3 px outside a button, in the button's parent: the
        // body takes 4 px of the card's 8 px padding as its own, so the rings of the buttons at
        // its edges are whole while everything stays 8 px from the card's edge.
        constexpr int kRingRoom = 4;
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(kRingRoom, kRingRoom, kRingRoom, kRingRoom);
        column->addWidget(design::makeParagraph(spec.description, design::uiFont(12), 1.4));
        auto* badges = new QHBoxLayout;
        auto* aspect = new design::StatusBadge(spec.wideBadge, design::StatusBadgeVariant::Info);
        auto* count = new design::StatusBadge(QStringLiteral("0 items"), design::StatusBadgeVariant::Neutral);
        badges->addWidget(aspect);
        badges->addWidget(count);
        badges->addStretch();
        column->addLayout(badges);

        const SlideExportFormat format = spec.format;
        auto* button =
            new design::AppButton({.onPressed = [this, format] { handleExport(format); },
                                   .label = spec.button,
                                   .expand = true,
                                   .interactionId = QStringLiteral("export_pane.primary_button.click")});
        column->addWidget(button);

        auto* progress = new QWidget;
        auto* progressColumn = new QVBoxLayout(progress);
        progressColumn->setContentsMargins(0, 0, 0, 0);
        auto* message = new QLabel;
        QFont bold = design::uiFont(11, 700);
        bold.setPointSize(11);
        message->setFont(bold);
        message->setWordWrap(true);
        auto* bar = new QProgressBar;
        bar->setRange(0, 0); // indeterminate
        bar->setTextVisible(false);
        bar->setMaximumHeight(6);
        bar->setAccessibleName(QStringLiteral("Export progress"));
        auto* cancel = new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                              .size = design::AppButtonSize::Sm,
                                              .onPressed = [this] { handleCancelExport(); },
                                              .label = QStringLiteral("Cancel"),
                                              .interactionId = spec.cancelId});
        progressColumn->addWidget(message);
        progressColumn->addWidget(bar);
        progress->hide();
        column->addWidget(progress);
        // In the body, not in the progress box, whose edges are the button's own.
        cancel->hide();
        column->addWidget(cancel, 0, Qt::AlignLeft);

        auto* frame = new design::PanelCard(
            {.title = spec.title, .child = body, .padding = design::PanelCardPadding::Compact});
        // Takes the focus from a Cancel button that goes away; not a stop of its own for Tab.
        frame->setFocusPolicy(Qt::ClickFocus);
        cards_.push_back(Card{&spec, frame, aspect, count, button, progress, message, cancel});
        return frame;
    }

    void showCards(const ExportLifecycleState& state, const std::vector<ServiceItem>& items, bool wide,
                   bool pdf)
    {
        const bool resting = isExportResting(state);
        const auto* running = std::get_if<ExportInProgress>(&state);
        // Takes every card through the same steps, so a card needs no memory of what it showed
        // before. With three items and a PowerPoint export in progress, the PowerPoint card swaps
        // its button for the progress box and Cancel, while the other cards keep their buttons,
        // disabled.
        for (Card& card : cards_) {
            // Without PDF support the card is only hidden; it stays in cards_ and is kept up to
            // date, so it can appear later without being rebuilt.
            card.frame->setVisible(card.spec->format != SlideExportFormat::pdf || pdf);
            card.aspect->setLabel(wide ? card.spec->wideBadge : card.spec->standardBadge);
            card.count->setLabel(QStringLiteral("%1 items").arg(items.size()));
            // True only while in progress. During ExportPreparing every card keeps its export
            // button, disabled because the state is not resting.
            const bool mine = running != nullptr && running->type == card.spec->format;
            // Must be read before the visibility changes below, since hiding a widget that has the
            // focus takes the focus away from it.
            const bool hadFocus = card.progress->isAncestorOf(focusWidget()) || card.cancel->hasFocus();
            card.button->setVisible(!mine);
            card.button->setEnabled(!items.empty() && resting);
            card.progress->setVisible(mine);
            card.cancel->setVisible(mine);
            if (mine) {
                card.message->setText(running->message);
            }
            // Keyboard users keep their place: the Cancel button that goes away hands focus to
            // its card, not to the card's export button, where the next Return (a repeat, a
            // second press on Cancel) would start a new export.
            if (!mine && hadFocus) {
                card.frame->setFocus(Qt::OtherFocusReason);
            }
        }
    }

    bool hasUnpurchasedHymn(const std::vector<ServiceItem>& items) const
    {
        // Without a purchase check nothing is known to be unpurchased, so the banner stays hidden.
        if (!services_.isPurchased) {
            return false;
        }
        for (const ServiceItem& item : items) {
            if (const auto* hymn = std::get_if<ServiceHymnItem>(&item)) {
                if (!services_.isPurchased(hymn->metadata.id)) {
                    return true;
                }
            }
        }
        return false;
    }

    void showBreakdown(const std::vector<ServiceItem>& items)
    {
        int hymns = 0;
        int texts = 0;
        int blanks = 0;
        for (const ServiceItem& item : items) {
            hymns += std::holds_alternative<ServiceHymnItem>(item) ? 1 : 0;
            texts += std::holds_alternative<ServiceTextItem>(item) ? 1 : 0;
            blanks += std::holds_alternative<ServiceBlankItem>(item) ? 1 : 0;
        }
        hymns_->setValue(QString::number(hymns));
        texts_->setValue(QString::number(texts));
        blanks_->setValue(QString::number(blanks));
        // The total is the size of the list, not the sum of the three counts. Two hymns, one text
        // and one blank show as 2, 1, 1 and 4, and an item of some other kind would count here
        // alone.
        total_->setValue(QString::number(items.size()));
    }

    /// The studio's export values follow the machine: set while an export is in progress.
    void mirror(const ExportLifecycleState& next)
    {
        const auto* running = std::get_if<ExportInProgress>(&next);
        // Batched, so that nothing sees the flag of one state beside the text of another. Any
        // state other than ExportInProgress clears both values.
        reactive::batch([&] {
            services_.studio->isExportingPptx.set(running != nullptr);
            services_.studio->exportProgressText.set(running != nullptr ? running->message : QString());
        });
    }

    // Runs one export from the button press to the hand-over to the exporter; the continuation at
    // the end reports the outcome. The request is dispatched before anything else, because leaving
    // the resting state is what bars a second export from this pane.
    void handleExport(SlideExportFormat type)
    {
        if (!machine_.dispatch(ExportRequested{.type = type})) {
            return; // this pane is already preparing or running an export
        }
        StudioState* studio = services_.studio;
        // Copies taken once: edits made in the studio while the exporter runs do not reach this
        // export.
        const std::vector<ServiceItem> items = studio->serviceItems.peek();
        const SlideStyle slideStyle = studio->slideStyle.peek();
        const SheetMusicStyle sheetMusicStyle = studio->sheetMusicStyle.peek();
        const bool wide = studio->isWidescreen.peek();
        std::vector<CompiledSlide> slides;
        try {
            // Untracked, so that signals read while compiling do not become dependencies of an
            // effect that happens to be running.
            slides = reactive::untracked([&] { return services_.compileSlides(items, slideStyle); });
        } catch (...) {
            // No token exists yet, so this path has nothing to clear but the state. The error text
            // is worked out inside the handler, the only place where std::current_exception still
            // gives this exception.
            machine_.dispatch(ExportFailedEvent{
                .error = errorText(std::current_exception(), QStringLiteral("Unknown error"))});
            design::showAppToast(
                this, QStringLiteral("Export failed"),
                {.subtitle = errorText(std::current_exception(), QStringLiteral("Unknown error")),
                 .variant = design::AppToastVariant::Destructive});
            return;
        }
        if (slides.empty()) {
            // An empty service is not a failure: the machine goes from preparing back to
            // ExportIdle, and the toast is the only trace.
            machine_.dispatch(ExportEmptyService{});
            design::showAppToast(
                this, QStringLiteral("Service order is empty."),
                {.variant = design::AppToastVariant::Warning, .icon = design::icons::Warning});
            return;
        }
        // Moves to ExportInProgress before the exporter is called, so Cancel is offered from the
        // start. When the exporter later reports that it is running, the machine ignores the
        // repeated start.
        machine_.dispatch(ExportStarted{.type = type, .message = QString()});

        auto token = std::make_shared<ExportCancellationToken>();
        // Stored before the exporter starts, so that Cancel and the destructor can reach this
        // export from its first moment.
        token_ = token;
        ActiveExportCancellation* active = services_.activeExport;
        active->setCurrent(token);
        const QPointer<ExportPane> self(this);
        // Brings a cancel made elsewhere, by any holder of the token, into this pane's machine.
        // The listener captures the pane but not the token, which would otherwise hold itself
        // alive through its own listener.
        token->addListener([self] {
            if (self && self->shown_) {
                self->machine_.dispatch(ExportCancelRequested{});
            }
        });
        const ExportPaneJob job{
            .format = type,
            .context = self.data(),
            .token = token,
            .onExportingChanged =
                [self, token, studio, type](bool running) {
                    // Reports can still arrive after a cancel. They are dropped, since they would
                    // set the studio's values again after the move to ExportCancelled had cleared
                    // them.
                    if (token->isCancelled()) {
                        return;
                    }
                    // Written to the studio directly, so the value stays right even when the pane
                    // is gone and has no machine to mirror. A report of false does not end the
                    // machine's state; the continuation does that.
                    studio->isExportingPptx.set(running);
                    if (running && self && self->shown_) {
                        self->machine_.dispatch(ExportStarted{.type = type, .message = QString()});
                    }
                },
            .onProgressChanged =
                [self, token, studio](const QString& text) {
                    if (token->isCancelled()) {
                        return;
                    }
                    // With the pane present the same text arrives twice, here and through mirror
                    // after the dispatch; without it, only this line delivers it.
                    studio->exportProgressText.set(text);
                    if (self && self->shown_) {
                        self->machine_.dispatch(ExportProgressUpdated{.message = text});
                    }
                },
            .sheetMusicStyle = sheetMusicStyle,
            .slideStyle = slideStyle,
            .slides = std::move(slides),
            .isWidescreen = wide,
        };
        QFuture<std::optional<QString>> running;
        try {
            running = services_.runExporter(job);
        } catch (...) {
            // An exporter that throws before returning a future is turned into a failed future, so
            // every outcome ends in the one continuation below.
            running = QtFuture::makeExceptionalFuture<std::optional<QString>>(std::current_exception());
        }
        // The continuation runs whether or not the pane is still there.
        running.then(qApp, [self, token, active, studio](QFuture<std::optional<QString>> done) {
            active->clearIf(token);
            // After a cancel the pane rests and may already have started another export with a
            // token of its own. The comparison keeps this older continuation from dropping the
            // newer token.
            if (self && self->token_ == token) {
                self->token_.reset();
            }
            std::optional<QString> path;
            std::optional<QString> error;
            try {
                // result() rethrows what the exporter threw. ExportCancelledException leaves both
                // path and error empty, while any other exception fills error.
                path = done.result();
            } catch (const ExportCancelledException&) {
            } catch (...) {
                error = errorText(std::current_exception(), QStringLiteral("Unknown error"));
            }
            // Without a pane no transition will run mirror, so the studio's values are cleared
            // here by hand.
            if (!self || !self->shown_) {
                studio->isExportingPptx.set(false);
                studio->exportProgressText.set(QString());
                return;
            }
            // Asked before the outcome is looked at, so an exporter that finished with a path
            // despite the cancel is still announced as cancelled.
            if (token->isCancelled()) {
                self->machine_.dispatch(ExportCancelRequested{});
                design::showAppToast(self, QStringLiteral("Export cancelled"),
                                     {.variant = design::AppToastVariant::Info});
                return;
            }
            // Success and failure were told by the exporter's own toast.
            if (error) {
                self->machine_.dispatch(ExportFailedEvent{.error = error});
            } else if (path && !path->isEmpty()) {
                self->machine_.dispatch(ExportCompleted{.filePath = *path});
            } else {
                // Reached without an error text when the exporter gave no path or an empty one, or
                // stopped with ExportCancelledException although its token was not cancelled.
                self->machine_.dispatch(ExportFailedEvent{});
            }
        });
    }

    void handleCancelExport()
    {
        // The token is kept after the cancel; the continuation resets token_ once the exporter has
        // really ended.
        if (token_) {
            token_->cancel();
        }
        if (shown_) {
            // The token's listener may have made this transition already, in which case the
            // resting state ignores the second cancel. The dispatch matters when there was no
            // token to cancel.
            machine_.dispatch(ExportCancelRequested{});
        }
    }

    // Must stay declared before machine_: the machine's callback goes through mirror, which uses
    // the services.
    ExportPaneServices services_;
    ExportMachine machine_;
    // True until the end of the destructor. The export's callbacks test it together with their
    // QPointer before they use the pane.
    bool shown_ = true;
    // Set from just before the exporter starts until its continuation runs or the pane is
    // destroyed; null otherwise.
    std::shared_ptr<ExportCancellationToken> token_;
    std::vector<Card> cards_;
    QLabel* intro_ = nullptr;
    design::InlineBanner* banner_ = nullptr;
    design::StatCard* hymns_ = nullptr;
    design::StatCard* texts_ = nullptr;
    design::StatCard* blanks_ = nullptr;
    design::StatCard* total_ = nullptr;
    reactive::Effect cardsView_;
    reactive::Effect breakdownView_;
};

// Gives null for another tab or when a service the pane cannot work without is absent.
// isPdfEnabled and isPurchased may be left out: the PDF card or the banner then stays hidden. The
// widget returned has no parent, so the caller must give it one or delete it.
QWidget* buildExportPane(const QString& tabId, const ExportPaneServices& services)
{
    if (tabId != QStringLiteral("export") || !services.studio || !services.activeExport ||
        !services.runExporter || !services.compileSlides) {
        return nullptr;
    }
    return new ExportPane(services);
}

std::optional<ExportLifecycleState> exportPaneState(const QWidget* pane)
{
    // The class is defined in this file alone, so callers hold a plain QWidget. The cast yields
    // null for another widget and for a null pointer, and both give nullopt.
    if (const auto* export_ = dynamic_cast<const ExportPane*>(pane)) {
        return export_->state();
    }
    return std::nullopt;
}

} // namespace vsp::exportui
