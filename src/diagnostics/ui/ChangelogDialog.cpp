#include "diagnostics/ui/ChangelogDialog.h"

#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/Icon.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "diagnostics/ChangelogService.h"
#include "model/AppVersion.h"
#include "model/ExternalUrl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace vsp::diagnostics {

bool isChangelogLinkAllowed(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) {
        return !url.path().isEmpty();
    }
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

ChangelogView::ChangelogView(std::function<bool(const QUrl&)> openUrl, QWidget* parent)
    : QTextBrowser(parent)
    , openUrl_(std::move(openUrl))
{
    setObjectName(QStringLiteral("changelog_view"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { follow(url); });
    design::bindTheme(this, [this](const design::Theme& theme) { restyle(theme); });
}

void ChangelogView::follow(const QUrl& url)
{
    if (!url.isEmpty() && isChangelogLinkAllowed(url) && openUrl_) {
        openUrl_(url);
    }
}

void ChangelogView::setChangelog(const QString& markdown)
{
    markdown_ = markdown;
    restyle(design::currentTheme());
}

void ChangelogView::restyle(const design::Theme& theme)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, theme.foreground);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Link, theme.primary);
    setPalette(palette);
    QTextDocument* doc = document();
    doc->setDefaultFont(design::uiFont(13));
    doc->setMarkdown(markdown_, QTextDocument::MarkdownDialectGitHub);

    const QColor accent = theme.primary;
    QTextCursor cursor(doc);
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        blockFormat.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        const int level = blockFormat.headingLevel();
        if (blockFormat.property(QTextFormat::BlockQuoteLevel).toInt() > 0) {
            blockFormat.setLeftMargin(14);
            blockFormat.setBackground(design::withOpacity(accent, 0.08));
        }
        cursor.setPosition(block.position());
        cursor.setBlockFormat(blockFormat);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) {
                continue;
            }
            QTextCharFormat format = fragment.charFormat();
            if (level > 0) {
                // The heading sizes below replace the renderer's own relative sizes.
                format.clearProperty(QTextFormat::FontSizeAdjustment);
            }
            if (level == 1) {
                format.clearProperty(QTextFormat::FontPointSize);
                format.setProperty(QTextFormat::FontPixelSize, 18);
                format.setFontWeight(QFont::Bold);
            } else if (level == 2) {
                format.clearProperty(QTextFormat::FontPointSize);
                format.setProperty(QTextFormat::FontPixelSize, 15);
                format.setFontWeight(QFont::Bold);
                format.setForeground(accent);
            } else if (level >= 3) {
                format.clearProperty(QTextFormat::FontPointSize);
                format.setProperty(QTextFormat::FontPixelSize, 13);
                format.setFontWeight(QFont::DemiBold);
            }
            if (format.isAnchor()) {
                format.setForeground(accent);
                format.setFontUnderline(true);
            }
            if (format.fontFixedPitch()) {
                format.setBackground(design::withOpacity(accent, 0.14));
            }
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

design::AppDialog* showChangelogDialog(QWidget* context, ChangelogDialogServices services)
{
    if (!context) {
        return nullptr;
    }
    ChangelogService* changelog = services.changelog ? services.changelog : &changelogService();
    std::function<bool(const QUrl&)> openUrl =
        services.openUrl ? services.openUrl : [](const QUrl& url) { return openExternalUrl(url); };

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("changelog_body"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* status = new QLabel(QStringLiteral("Loading release notes..."), body);
    status->setObjectName(QStringLiteral("changelog_status"));
    status->setAlignment(Qt::AlignCenter);
    status->setContentsMargins(0, 48, 0, 48);
    status->setFont(design::uiFont(13));
    design::bindTheme(status, [status](const design::Theme& theme) {
        design::setTextColor(status, theme.mutedForeground);
    });
    auto* view = new ChangelogView(openUrl, body);
    view->setMinimumHeight(360);
    view->hide();
    column->addWidget(status);
    column->addWidget(view, 1);

    auto* web = new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                       .size = design::AppButtonSize::Md,
                                       .onPressed =
                                           [changelog, openUrl] {
                                               if (const std::optional<QUrl> page = changelog->webPage()) {
                                                   openUrl(*page);
                                               }
                                           },
                                       .label = QStringLiteral("View on Web"),
                                       .leadingIcon = design::icons::Globe,
                                       .interactionId = QStringLiteral("changelog_dialog.launch_url.click")});
    web->setObjectName(QStringLiteral("changelog_web"));
    auto* close = new design::AppButton({.variant = design::AppButtonVariant::Primary,
                                         .size = design::AppButtonSize::Md,
                                         .label = QStringLiteral("Close"),
                                         .interactionId = QStringLiteral("changelog_dialog.of.click")});
    // The web button sits at the start of the row, the close button at its end.
    auto* start = new QWidget;
    auto* startRow = new QHBoxLayout(start);
    startRow->setContentsMargins(0, 0, 0, 0);
    startRow->addWidget(web);
    startRow->addStretch(1);
    start->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* shell = new design::AppDialogShell({.title = QStringLiteral("What's New in Vesperline"),
                                              .subtitle = QStringLiteral("v") + appVersion(),
                                              .icon = design::icons::Megaphone,
                                              .iconColor = design::ColorRole::Primary,
                                              .child = body,
                                              .actions = {start, close},
                                              .maxWidth = 680,
                                              .maxHeight = 600});
    shell->setObjectName(QStringLiteral("changelog_dialog"));
    close->setOnPressed([shell] { shell->requestClose(); });

    QPointer<QWidget> guard(body);
    changelog->load([guard, status, view](const QString& markdown) {
        if (!guard) {
            return;
        }
        if (markdown.isEmpty()) {
            status->setText(QStringLiteral("Unable to load release notes."));
            return;
        }
        status->hide();
        view->setChangelog(markdown);
        view->show();
    });
    return design::AppDialog::open(context, shell);
}

} // namespace vsp::diagnostics
