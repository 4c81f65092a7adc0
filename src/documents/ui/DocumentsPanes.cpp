/*
 * Turns a tab id into a newly allocated, parentless pane on every matching call, so two calls
 * never share a widget.
 */
#include "documents/ui/DocumentsPanes.h"

#include "documents/HymnAnalyticsService.h"
#include "documents/ui/HymnReportingPane.h"
#include "studio/StudioState.h"

namespace vsp::documents_ui {

QWidget* buildDocumentsPane(const QString& tabId, const HistoryFileActions& fileActions,
                            std::shared_ptr<FileDialogs> dialogs)
{
    if (tabId == QLatin1String("history")) {
        return new HistoryFilesPane(studioState(), fileActions);
    }
    // Only this branch consumes `dialogs`; for any other id the shared pointer is simply released
    // on return.
    if (tabId == QLatin1String("analytics")) {
        return new HymnReportingPane({.analytics = &hymnAnalyticsService(),
                                      .studio = &studioState(),
                                      .dialogs = std::move(dialogs),
                                      .copyText = {}});
    }
    return nullptr;
}

} // namespace vsp::documents_ui
