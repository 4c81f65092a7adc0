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

/// The rendered release notes: selectable Markdown in the studio's type and colours.
class ChangelogView : public QTextBrowser {
    Q_OBJECT
public:
    explicit ChangelogView(std::function<bool(const QUrl&)> openUrl, QWidget* parent = nullptr);

    void setChangelog(const QString& markdown);
    /// Follows a link as a click does (tests).
    void follow(const QUrl& url);

private:
    void restyle(const design::Theme& theme);
    std::function<bool(const QUrl&)> openUrl_;
    QString markdown_;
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
