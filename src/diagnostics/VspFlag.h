#pragma once

// The compiled-in flag defaults: what every flag reads when the flag service has never
// answered and no fallback is given.

#include "model/Json.h"

#include <QLatin1String>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace vsp {

struct VspFlag {
    static constexpr QLatin1String ccliReportsPane{"ccli_reports_pane"};
    static constexpr QLatin1String exportPdf{"export_pdf"};
    static constexpr QLatin1String lanRemoteServer{"lan_remote_server"};
    static constexpr QLatin1String expPdfSheetMusicViewer{"exp_pdf_sheet_music_viewer"};
    static constexpr QLatin1String expPdfSlideViewer{"exp_pdf_slide_viewer"};
    static constexpr QLatin1String expPdfSheetMusicExport{"exp_pdf_sheet_music_export"};
    static constexpr QLatin1String expPdfSlideExport{"exp_pdf_slide_export"};
    static constexpr QLatin1String exportPptx{"export_pptx"};
    static constexpr QLatin1String exportZipImages{"export_zip_images"};
    static constexpr QLatin1String presenterConsole{"presenter_console"};
    static constexpr QLatin1String batchHymnDownloads{"batch_hymn_downloads"};
    static constexpr QLatin1String customSlideEditor{"custom_slide_editor"};
    static constexpr QLatin1String serviceTemplates{"service_templates"};
    static constexpr QLatin1String historyCheckpoints{"history_checkpoints"};
    static constexpr QLatin1String inAppFeedback{"in_app_feedback"};
    static constexpr QLatin1String autoUpdater{"auto_updater"};
    static constexpr QLatin1String remoteStageViewer{"remote_stage_viewer"};
    static constexpr QLatin1String hymnPrefetchConcurrency{"hymn_prefetch_concurrency"};

    /// The 18 keys with their defaults, in table order.
    static const std::vector<std::pair<QString, Json>>& defaults();
    /// The table's value, none for a key outside it.
    static std::optional<Json> defaultValue(const QString& key);
    /// The table's value when it is a boolean, false otherwise.
    static bool defaultBool(const QString& key);
};

} // namespace vsp
