#pragma once

// The studio commands behind the menu bar and the header bar: new, open, save and save as of
// service files, presenting, the one-step exports with their cancellation, the update check with
// its toasts, the keyboard-shortcut sheet, and the commands that open views of other areas (the
// add-item dialogs, account sign-in, feedback, slide-picture import).
//
// Every command that shows something after an awaited step shows it only while its context
// widget (the view that started it) still exists; the state changes happen regardless.
//
// The process-wide collaborators come in through StudioCommandServices, so tests can fake each
// one. The views of other areas (the exporters, the add-item dialogs, sign-in, feedback, picture
// import) are required there: the commands are made only with every one of them.
//
// UI thread only.

#include "diagnostics/UpdaterService.h"
#include "export/ExportCancellation.h"
#include "export/ui/ExportPane.h"
#include "hymns/HymnPortionData.h"
#include "model/CompiledSlide.h"
#include "model/CompiledSlideList.h"
#include "model/ServiceItem.h"
#include "model/SlideStyle.h"
#include "studio/ExpertEntryScriptRunner.h"
#include "studio/OmniboxMachine.h"
#include "studio/PresentationSessionMachine.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vsp {
class ServiceOrderPersistence;
class StudioState;
namespace design {
class AppDialog;
}
} // namespace vsp

namespace vsp::shell {

/// The main window's script runner: runs one expert-entry line and reports what it added.
using ScriptRunner = std::function<QFuture<ScriptRunResult>(const QString& line)>;

/// The formats of the direct exports.
using ExportType = SlideExportFormat;

using vsp::ActiveExportCancellation;
using vsp::ExportCancellationToken;

/// What one direct export hands its exporter: the job the export pane hands its own.
using ExportJob = exportui::ExportPaneJob;
/// Writes the export file and shows its own success and failure toasts; gives the written path.
using Exporter = std::function<QFuture<std::optional<QString>>(const ExportJob& job)>;

/// Receives the item an add-item dialog built; true when the service took it.
using ItemSink = std::function<bool(const ServiceItem& item)>;
/// Opens an add-item dialog over `context`; it calls the sink with the item when confirmed.
using AddItemDialog = std::function<void(QWidget* context, ItemSink onSelected)>;

struct StudioCommandServices {
    /// Required; the state must outlive the commands.
    StudioState* studio = nullptr;
    /// serviceOrderPersistence() when null.
    ServiceOrderPersistence* persistence = nullptr;
    /// One update check; `done` receives the state after it. updaterService() when empty.
    std::function<void(std::function<void(const UpdaterState&)> done)> checkForUpdates{};
    /// updaterService().installUpdate when empty.
    std::function<void(const std::optional<QString>& downloadUrl)> installUpdate{};
    /// featureFlagService().isEnabled (compiled-in defaults) when empty.
    std::function<bool(const QString& key)> isFlagEnabled{};
    /// The window orchestrator's when empty.
    std::function<void(PresentationLaunchMode mode)> spawnPresentationWindows{};
    std::function<void()> closePresentationWindows{};
    /// openExternalUrl when empty.
    std::function<bool(const QUrl& url)> openUrl{};
    /// The hymn service with the account state's token when empty. Used for hymns picked from
    /// the search results.
    std::function<QFuture<HymnPortionData>(const HymnMetadata& hymn)> fetchHymnParts{};
    /// The number of displays the platform reports; QGuiApplication::screens() when empty.
    std::function<int()> displayCount{};

    // Views of other areas; all required (one exporter per type).
    std::map<ExportType, Exporter> exporters{};
    std::function<void(QWidget* context)> showAccountSignIn{};
    std::function<void(QWidget* context)> showFeedback{};
    std::function<void(QWidget* context)> importSlideImages{};
    AddItemDialog showAddHymnDialog{};
    AddItemDialog showAddCustomTextDialog{};
    AddItemDialog showAddColorBlankDialog{};
    AddItemDialog showAddImageSlideDialog{};
};

/// Where a file command was started: the ids of its toasts and confirmation differ, and the
/// header's saves go through StudioState::markDocumentSaved (which also drops a pending autosave).
/// The history pane's commands have toasts of their own ("Service Saved", "Service Loaded", ...).
enum class CommandSurface { menuBar, headerBar, historyPane };

class StudioCommands {
public:
    /// Throws std::invalid_argument naming the views of other areas that `services` lacks.
    explicit StudioCommands(StudioCommandServices services);
    ~StudioCommands();
    StudioCommands(const StudioCommands&) = delete;
    StudioCommands& operator=(const StudioCommands&) = delete;

    StudioState& studio() const { return *services_.studio; }
    const StudioCommandServices& services() const { return services_; }
    bool isFlagEnabled(const QString& key) const;
    int displayCount() const;
    ActiveExportCancellation& exportCancellation() { return exportCancellation_; }

    // Service files.

    /// Asks, then clears the service (undo snapshot, file detached). The header's confirm button
    /// reads "Clear & Start New", the menu's "New Service".
    void newService(QWidget* context, CommandSurface surface);
    /// Asks for a file and loads it; errors end in "Failed to load service file: ...".
    QFuture<void> openService(QWidget* context, CommandSurface surface);
    /// Tells the user in `window` where the copies of a refused autosave went: a toast naming
    /// each copy the studio's start-up restore kept (StudioState::refusedAutosaveCopies),
    /// shown when the studio reports them. Lasts as long as `window`.
    void tellRefusedAutosave(QWidget* window);
    /// Tells the user in `window` that a change was not made because the service would have
    /// passed a bound, or the last session is still being restored (StudioState::refusedEdit):
    /// the toast "Change not made" with refusedEditText. Lasts as long as `window`.
    void tellRefusedEdits(QWidget* window);
    /// Saves to the attached file, else asks for one. A failed write shows "Failed to save
    /// service file: <error>" and leaves the document unsaved (the save badge shows the failure).
    QFuture<void> saveService(QWidget* context, CommandSurface surface);
    QFuture<void> saveServiceAs(QWidget* context, CommandSurface surface);

    // Presenting and exports.

    /// With `requireSlides`, nothing for a service without slides; with `fromBeginning` the first
    /// slide becomes active; then the windows of `mode` open (only from the idle presentation).
    void presentFromMenu(PresentationLaunchMode mode, bool fromBeginning = false, bool requireSlides = true);
    void endPresentation();
    /// One export of the compiled slides, with the current token of exportCancellation() while
    /// it runs. Nothing while an export runs; "No slides in service to export" for an empty one.
    QFuture<void> directExport(QWidget* context, ExportType type);
    /// "Cancel Export": cancels the running export's token, if any.
    bool cancelExport();

    // Updates, help and the views of other areas.

    void checkForUpdates(QWidget* context);
    void showUpdateResultToast(QWidget* context, const UpdaterState& state);
    /// The keyboard-shortcut sheet (23 rows, 24 with the flag "export_pdf").
    design::AppDialog* showShortcutsCheatSheet(QWidget* context);
    design::AppDialog* showLicensePage(QWidget* context);
    /// Opens `url` in the browser. Without an address (the build names none) or when the
    /// browser cannot be started, a toast in the window of `context` says so, naming the page
    /// as `page` ("website", "community forum").
    void openLink(QWidget* context, const QUrl& url, const QString& page);

    void runKeyword(OmniboxKeyword keyword, QWidget* context);
    void showFeedback(QWidget* context);
    void importSlideImages(QWidget* context);
    void showAddItemDialog(const AddItemDialog& dialog, QWidget* context);
    /// Appends the item at the very end and selects it, one undo step. False when the service
    /// refused it (nothing changed; the studio tells the user).
    bool appendServiceItem(const ServiceItem& item);
    /// Appends a "Hymn Slot" placeholder ("placeholder_<micros>").
    void appendPlaceholderHymnSlot();

    // Search results.

    QFuture<HymnPortionData> fetchHymnParts(const HymnMetadata& hymn) const;

    // Slide navigation of the menu.

    void nextSlide();
    void previousSlide();
    void firstSlide();
    void lastSlide();

private:
    /// The studio's compiled slides (shared, never null).
    std::shared_ptr<const CompiledSlideList> currentSlides() const;
    void reportSaveFailure(const QPointer<QWidget>& context, const QString& message, CommandSurface surface);
    /// `fromSave`: the save as of a Save without an attached file.
    QFuture<void> saveAs(QWidget* context, CommandSurface surface, bool fromSave);
    void finishSave(const QPointer<QWidget>& context, const QString& file, bool attachedBefore, bool fromSave,
                    CommandSurface surface);

    StudioCommandServices services_;
    ActiveExportCancellation exportCancellation_;
    std::unique_ptr<QObject> context_;
};

/// "The service would have <bound>": what the user is told of a change the studio refused, from
/// the bound it names (StudioState::refusedEdit); while the start restores the last session,
/// that it is still being restored.
QString refusedEditText(const QString& bound);

/// Tells the user what an expert-entry line did: with `announceSuccess`, "Added to service" (the
/// line as subtitle) when items were added; a warning naming each hymn that was not found or not
/// loaded, or "Added with sample verses" naming each hymn added with the built-in sample; "Nothing
/// was added to the service" when the line gave nothing (`result.addedItems` is what was added).
/// Nothing for a line the service refused: the studio's refusal says so (tellRefusedEdits).
void reportScriptRun(QWidget* context, const QString& line, const ScriptRunResult& result,
                     bool announceSuccess, const QString& interactionId);

} // namespace vsp::shell
