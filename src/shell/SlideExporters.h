#pragma once

#include "export/SlideExportService.h"
#include "export/SlideImport.h"
#include "export/ui/ExportPane.h"
#include "shell/StudioCommands.h"

#include <map>

namespace vsp::shell {

/// The ZIP, PDF and PowerPoint exporters of the studio's export commands: each writes its file
/// into `folder` (the downloads folder when empty) and shows its own success and failure toasts
/// over the job's view. A cancelled export gives nothing and shows no toast of its own.
std::map<ExportType, Exporter> slideExporters(const QString& folder = {});

/// The picker's one type group for the import, for a QFileDialog with HideNameFilterDetails: it
/// reads "Slide Images & ZIP Archives (*.zip, *.png, *.jpg, *.jpeg, *.webp)" and also admits bmp
/// and gif.
QString slideImportNameFilter();

/// The import-slide-images command: picks pictures or one ZIP archive, imports them (archives
/// into `importFolder`, defaultSlideImportFolder() when empty) off the UI thread and adds the
/// picture slides to `studio`'s service with a toast that says how many.
std::function<void(QWidget* context)> slideImportCommand(StudioState* studio,
                                                         const QString& importFolder = {});

/// The import of files already picked (the command without its dialog); its future ends when
/// the slides are added or the failure is shown, with the number of slides the service took (0
/// when it refused them).
QFuture<int> importSlideFiles(QWidget* context, StudioState* studio, const QStringList& files,
                              const QString& importFolder = {});

/// The export pane's services: the studio's own export commands and state.
exportui::ExportPaneServices exportPaneServices();

} // namespace vsp::shell
