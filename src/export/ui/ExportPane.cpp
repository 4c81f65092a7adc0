#include "export/ui/ExportPane.h"

#include "design/AppButton.h"
#include "design/PaneShell.h"
#include "design/PanelCard.h"
#include "design/StatCard.h"
#include "design/StatusBadge.h"
#include "design/Typography.h"
#include "model/Reactive.h"
#include "studio/StudioState.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <optional>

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
    static const std::vector<FormatCard> cards{
        {SlideExportFormat::pptx, "PowerPoint Presentation (.pptx)",
         "Native OpenXML PowerPoint presentation with editable text, background gradients, and "
         "contrast-boosted "
         "scores.",
         "16:9 Widescreen", "4:3 Standard", "Export to PowerPoint (.pptx)", "export_pane.cancel_pptx.click"},
        {SlideExportFormat::pdf, "PDF Document (.pdf)",
         "Multi-page full-resolution presentation PDF. Perfect for digital distribution, choir printouts, "
         "and PDF "
         "presentation controllers.",
         "16:9 Widescreen", "4:3 Standard", "Export to PDF Document (.pdf)", "export_pane.cancel_pdf.click"},
        {SlideExportFormat::zip, "PNG Slide Images (.zip)",
         "High-resolution ZIP bundle containing individual 1920x1080 PNG images of every slide in the "
         "service order.",
         "1080p Full HD", "Standard", "Export Slide Images (.zip)", "export_pane.cancel_zip.click"},
    };
    return cards;
}

class ExportPane : public QWidget {
public:
    explicit ExportPane(const ExportPaneServices& services)
        : services_(services)
    {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(12);
        auto* intro = new QLabel(QStringLiteral(
            "Export your service slides to PowerPoint, high-resolution PDF, or PNG image archives."));
        intro->setWordWrap(true);
        column->addWidget(intro);

        const bool pdf = services_.isPdfEnabled && services_.isPdfEnabled();
        for (const FormatCard& spec : formatCards()) {
            if (spec.format == SlideExportFormat::pdf && !pdf) {
                continue;
            }
            column->addWidget(buildCard(spec));
        }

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
        effect_ = reactive::Effect([this, studio] {
            const auto& items = studio->serviceItems.get();
            const bool wide = studio->isWidescreen.get();
            const bool exporting = studio->isExportingPptx.get();
            const QString progress = studio->exportProgressText.get();
            refresh(items, wide, exporting, progress);
        });
    }

    ~ExportPane() override
    {
        effect_ = reactive::Effect();
        if (running_ && services_.cancelExport) {
            services_.cancelExport();
        }
    }

private:
    struct Card {
        SlideExportFormat format;
        design::StatusBadge* aspect;
        design::StatusBadge* count;
        design::AppButton* button;
        QWidget* progress;
        QLabel* message;
        const FormatCard* spec;
    };

    QWidget* buildCard(const FormatCard& spec)
    {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel* description = design::makeParagraph(spec.description, design::uiFont(12), 1.4);
        column->addWidget(description);
        auto* badges = new QHBoxLayout;
        auto* aspect = new design::StatusBadge(spec.wideBadge, design::StatusBadgeVariant::Info);
        auto* count = new design::StatusBadge(QStringLiteral("0 items"), design::StatusBadgeVariant::Neutral);
        badges->addWidget(aspect);
        badges->addWidget(count);
        badges->addStretch();
        column->addLayout(badges);

        const SlideExportFormat format = spec.format;
        auto* button =
            new design::AppButton({.onPressed = [this, format] { start(format); },
                                   .label = spec.button,
                                   .expand = true,
                                   .interactionId = QStringLiteral("export_pane.primary_button.click")});
        column->addWidget(button);

        auto* progress = new QWidget;
        auto* progressRow = new QVBoxLayout(progress);
        progressRow->setContentsMargins(0, 0, 0, 0);
        auto* message = new QLabel;
        QFont bold = design::uiFont(11, 700);
        bold.setPointSize(11);
        message->setFont(bold);
        auto* bar = new QProgressBar;
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumHeight(6);
        auto* cancelButton = new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                                    .size = design::AppButtonSize::Sm,
                                                    .onPressed = [this] { cancel(); },
                                                    .label = QStringLiteral("Cancel"),
                                                    .interactionId = spec.cancelId});
        progressRow->addWidget(message);
        progressRow->addWidget(bar);
        progressRow->addWidget(cancelButton, 0, Qt::AlignLeft);
        progress->hide();
        column->addWidget(progress);

        cards_.push_back(Card{format, aspect, count, button, progress, message, &spec});
        return new design::PanelCard({.title = spec.title, .child = body});
    }

    void refresh(const std::vector<ServiceItem>& items, bool wide, bool exporting, const QString& progress)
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
        total_->setValue(QString::number(items.size()));
        if (!exporting) {
            running_.reset();
        }
        for (Card& card : cards_) {
            card.aspect->setLabel(wide ? card.spec->wideBadge : card.spec->standardBadge);
            card.count->setLabel(QStringLiteral("%1 items").arg(items.size()));
            const bool mine = exporting && running_ == card.format;
            card.button->setVisible(!mine);
            card.button->setEnabled(!items.empty() && !exporting);
            card.progress->setVisible(mine);
            card.message->setText(progress);
        }
    }

    void start(SlideExportFormat format)
    {
        if (running_ || !services_.runExport) {
            return;
        }
        running_ = format;
        const QPointer<ExportPane> self(this);
        services_.runExport(this, format).then(this, [self](QFuture<void>) {
            if (self) {
                self->running_.reset();
            }
        });
        // The studio's values may not have changed (an empty service): show the buttons again.
        if (!services_.studio->isExportingPptx.peek()) {
            running_.reset();
        }
    }

    void cancel()
    {
        if (running_ && services_.cancelExport) {
            services_.cancelExport();
        }
    }

    ExportPaneServices services_;
    std::vector<Card> cards_;
    design::StatCard* hymns_ = nullptr;
    design::StatCard* texts_ = nullptr;
    design::StatCard* blanks_ = nullptr;
    design::StatCard* total_ = nullptr;
    std::optional<SlideExportFormat> running_;
    reactive::Effect effect_;
};

} // namespace

QWidget* buildExportPane(const QString& tabId, const ExportPaneServices& services)
{
    if (tabId != QStringLiteral("export") || !services.studio) {
        return nullptr;
    }
    return new ExportPane(services);
}

} // namespace vsp::exportui
