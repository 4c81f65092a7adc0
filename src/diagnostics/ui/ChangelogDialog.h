#pragma once

// "What's New": the release notes rendered from Markdown in a dialog, from the cache at once or
// fetched when there is none. Links open in the browser only when the address opener takes them
// (web addresses); pictures show as their alt text and nothing is loaded while rendering.

#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <functional>

namespace vsp {
class ChangelogService;
}

namespace vsp::design {
class AppDialog;
struct Theme;
} // namespace vsp::design

namespace vsp::diagnostics {

/// The rendered release notes: selectable Markdown in the studio's type and colours. The
/// document is parsed and styled on a pool thread, away from any view, and shown when complete,
/// scrolled to its start (the newest release): a long or hostile text never holds the UI thread.
class ChangelogView : public QTextBrowser {
    Q_OBJECT
public:
    explicit ChangelogView(std::function<bool(const QUrl&)> openUrl, QWidget* parent = nullptr);

    /// Starts rendering `markdown`; the view shows it when rendered (changelogShown()).
    void setChangelog(const QString& markdown);
    /// Whether a text given to setChangelog (or a theme change) is still being rendered.
    bool isRendering() const { return rendering_ != shown_; }
    /// Follows a link as a click does (tests).
    void follow(const QUrl& url);

signals:
    void changelogShown();

private:
    void restyle(const design::Theme& theme);
    void render(const design::Theme& theme);
    void adopt(QTextDocument* document, quint64 generation);
    std::function<bool(const QUrl&)> openUrl_;
    QString markdown_;
    quint64 rendering_ = 0;
    quint64 shown_ = 0;
};

struct ChangelogDialogServices {
    /// changelogService() when null.
    ChangelogService* changelog = nullptr;
    /// openExternalUrl when empty.
    std::function<bool(const QUrl&)> openUrl{};
};

/// Opens the dialog over the window of `context`; null when there is no context.
design::AppDialog* showChangelogDialog(QWidget* context, ChangelogDialogServices services = {});

} // namespace vsp::diagnostics
