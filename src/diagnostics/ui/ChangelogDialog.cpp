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
#include "model/PoolWork.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace vsp::diagnostics {

namespace {

// The release notes come from a web service: rendering them reads nothing from the disk or the
// network. A picture they name (a relative path, a file address, a pipe) is never loaded: every
// picture is a blank one, because the layout reads a file itself when no picture is given.
class ChangelogDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl&) override
    {
        if (type != ImageResource) {
            return {};
        }
        static const QImage blank = [] {
            QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            return image;
        }();
        return blank;
    }
};

// Each picture becomes its alt text in the surrounding text's format.
void replacePicturesByText(QTextDocument* doc)
{
    struct Picture {
        int position;
        int length;
        QString alt;
        QTextCharFormat format;
    };
    std::vector<Picture> pictures;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!fragment.isValid() || !format.isImageFormat()) {
                continue;
            }
            QTextCharFormat text = format;
            text.setObjectType(QTextFormat::NoObject);
            for (const int property : {int(QTextFormat::ImageName), int(QTextFormat::ImageTitle),
                                       int(QTextFormat::ImageAltText), int(QTextFormat::ImageWidth),
                                       int(QTextFormat::ImageHeight), int(QTextFormat::ImageQuality)}) {
                text.clearProperty(property);
            }
            pictures.push_back({fragment.position(), fragment.length(),
                                format.stringProperty(QTextFormat::ImageAltText), text});
        }
    }
    // From the end, so the positions still to come stay valid.
    QTextCursor cursor(doc);
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) {
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
        cursor.insertText(it->alt, it->format);
    }
}

// A paragraph with more pieces of differing format than this is shown plain. Written notes stay
// far below it (a line with a link, bold words and code has about ten).
constexpr int kMaxFragmentsPerBlock = 400;
// What is shown of such a paragraph.
constexpr int kMaxPlainParagraphChars = 600;

// Parses and styles the notes in a document of their own, which no view shows yet, so that no
// layout runs while it is built. Any thread.
std::unique_ptr<QTextDocument> buildChangelogDocument(const QString& markdown, const QFont& font,
                                                      const QColor& accent)
{
    auto document = std::make_unique<ChangelogDocument>();
    QTextDocument* doc = document.get();
    doc->setDefaultFont(font);
    doc->setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    replacePicturesByText(doc);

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
        int fragments = 0;
        for (auto it = block.begin(); !it.atEnd() && fragments <= kMaxFragmentsPerBlock; ++it) {
            ++fragments;
        }
        if (fragments > kMaxFragmentsPerBlock) {
            // Laying out a paragraph costs with its format changes and its length, and a
            // paragraph is laid out whole on the UI thread: one that changes format thousands of
            // times ("*_*_*_...") is written by no person. Its start is shown as plain text.
            const int end = block.position() + block.length() - 1;
            if (block.length() - 1 > kMaxPlainParagraphChars) {
                cursor.setPosition(block.position() + kMaxPlainParagraphChars);
                cursor.setPosition(end, QTextCursor::KeepAnchor);
                cursor.insertText(QStringLiteral(" \u2026"));
            }
            cursor.setPosition(block.position());
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            cursor.setCharFormat(QTextCharFormat());
            continue;
        }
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
            if (format.isAnchor() && !isOpenableAddress(QUrl(format.anchorHref()))) {
                // A link the address opener would refuse (mail, script, file) stays plain text.
                format.setAnchor(false);
                format.clearProperty(QTextFormat::AnchorHref);
                format.clearForeground();
                format.setFontUnderline(false);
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
    return document;
}

} // namespace

ChangelogView::ChangelogView(std::function<bool(const QUrl&)> openUrl, QWidget* parent)
    : QTextBrowser(parent)
    , openUrl_(std::move(openUrl))
{
    setObjectName(QStringLiteral("changelog_view"));
    auto* empty = new ChangelogDocument(this);
    setDocument(empty);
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
    if (isOpenableAddress(url) && openUrl_) {
        openUrl_(url);
    }
}

void ChangelogView::setChangelog(const QString& markdown)
{
    markdown_ = markdown;
    render(design::currentTheme());
}

void ChangelogView::restyle(const design::Theme& theme)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, theme.foreground);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Link, theme.primary);
    setPalette(palette);
    render(theme);
}

void ChangelogView::render(const design::Theme& theme)
{
    const quint64 generation = ++rendering_;
    if (markdown_.isEmpty()) {
        adopt(new ChangelogDocument, generation);
        return;
    }
    QPointer<ChangelogView> self(this);
    QThread* uiThread = thread();
    // Everything the pool thread needs is copied: the view may be gone when it finishes.
    runOneOff([markdown = markdown_, font = design::uiFont(13), accent = theme.primary, uiThread] {
        auto built =
            std::make_shared<std::unique_ptr<QTextDocument>>(buildChangelogDocument(markdown, font, accent));
        (*built)->moveToThread(uiThread);
        return built;
    })
        .then(QCoreApplication::instance(),
              [self, generation](std::shared_ptr<std::unique_ptr<QTextDocument>> built) {
                  if (self) {
                      self->adopt(built->release(), generation);
                  }
              });
}

void ChangelogView::adopt(QTextDocument* document, quint64 generation)
{
    // A newer text or theme was asked for meanwhile: only its document is shown.
    if (generation != rendering_) {
        delete document;
        return;
    }
    QTextDocument* old = this->document();
    document->setParent(this);
    setDocument(document);
    if (old != nullptr && old != document && old->parent() == this) {
        old->deleteLater();
    }
    // The newest release is at the top.
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
    shown_ = generation;
    emit changelogShown();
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
        // Shown once rendered; the status line stays until then.
        QObject::connect(view, &ChangelogView::changelogShown, status, [status, view] {
            status->hide();
            view->show();
        });
        view->setChangelog(markdown);
    });
    return design::AppDialog::open(context, shell);
}

} // namespace vsp::diagnostics
