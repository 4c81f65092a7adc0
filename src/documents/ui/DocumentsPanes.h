#pragma once

// The panes of the documents area by tab id: "history" (service files, undo, checkpoints) and
// "analytics" (hymn usage reports). UI thread only.

#include "documents/ui/HistoryFilesPane.h"

#include <QString>
#include <QWidget>
#include <memory>

namespace vsp {
class FileDialogs;
}

namespace vsp::documents_ui {

/// The pane of `tabId` over the process's studio state and usage service, or null when the tab
/// is not one of this area's. The caller takes ownership.
QWidget* buildDocumentsPane(const QString& tabId, const HistoryFileActions& fileActions,
                            std::shared_ptr<FileDialogs> dialogs);

} // namespace vsp::documents_ui
