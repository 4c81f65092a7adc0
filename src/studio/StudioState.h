#pragma once

// The one central state of the studio: the open service order and everything the windows show
// about it, as reactive values and seven small state machines. Views read the values and
// rebuild when they change; every change goes through a value's set(), an operation below or an
// event dispatched to a machine. Lists and records are replaced, never edited: an operation
// builds a new list (with changed copies of items) and assigns it.
//
// The values the saved document holds (the items, the styles, the aspect ratio and the defaults
// for new items) are guarded: every change of one that the studio admits is an undo step, recorded
// by the value itself just before it changes, so no pane, menu or dialog can change the service
// without its step. A command that sets several of them runs in edit() to be one step; typing
// and drags are grouped with a merge key or a hold (see UndoRecorder). Loading a document (an
// opened file, undo, redo, a checkpoint) records no step of its own changes.
//
// Two effects run for the whole life of the state: the autosave (1 s after the last change of
// the service, the document goes to the autosave file and database rows and an automatic
// checkpoint is made) and the live-usage recording (while presenting, the hymn item selected in
// the editor is recorded for copyright reporting).
//
// UI thread only. Operations that wait (init, removeCustomHymn, refreshCachedHymns) give a
// QFuture whose continuations run on the UI thread's event loop.

#include "model/CompiledSlide.h"
#include "model/CompiledSlideList.h"
#include "model/DateTime.h"
#include "model/HymnMetadata.h"
#include "model/Reactive.h"
#include "model/RemotePresentationState.h"
#include "model/ServiceItem.h"
#include "model/ServiceOrderDocument.h"
#include "model/SlideStyle.h"
#include "studio/CatalogSyncMachine.h"
#include "studio/DisplayOverrideMachine.h"
#include "studio/DocumentPersistenceMachine.h"
#include "studio/GuardedValue.h"
#include "studio/HistoryMachine.h"
#include "studio/LiveSlidePosition.h"
#include "studio/MachineBackedValue.h"
#include "studio/PresentationSessionMachine.h"
#include "studio/PresentationSnapshot.h"
#include "studio/StudioExportMachine.h"
#include "studio/StudioServices.h"
#include "studio/UndoRecorder.h"
#include "studio/WorkspacePanelsMachine.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;

namespace vsp {

class ServiceLimitTally;

enum class ThemeMode { system, light, dark };

/// A service read from outside (an opened file, the restored autosave) with its slides compiled
/// on a worker thread: what the UI thread receives, ready to show (StudioState::prepareDocument).
struct PreparedDocument {
    ServiceOrderDocument document{};
    /// compileSlideList of the document's items and style, with `purchasedIds`.
    std::shared_ptr<const CompiledSlideList> slides{};
    /// The purchases the slides were compiled with (AccountState::allPurchasedIds()).
    QSet<QString> purchasedIds{};
};

/// StudioState::refusedEdit while the start restores the last session (isRestoringSession).
inline const QString stillRestoringRefusal = QStringLiteral("still restoring the last session");
/// The title of every document the studio makes without one.
inline const QString defaultServiceTitle = QStringLiteral("Vespra Service");
/// Named checkpoints kept, newest first.
inline constexpr std::size_t checkpointLimit = 30;
/// The autosave debounce: a run starts this long after the last change.
inline constexpr std::chrono::milliseconds autosaveDelay{1000};

class StudioState {
public:
    explicit StudioState(StudioServices services = {});
    ~StudioState();
    StudioState(const StudioState&) = delete;
    StudioState& operator=(const StudioState&) = delete;

    // Values, in declaration order; each starts at its default.

    reactive::Value<ThemeMode> themeMode{ThemeMode::dark};
    /// The entries offered for search and selection: custom entries first.
    reactive::List<HymnMetadata> hymnCatalog;
    /// Ids of the hymns whose records are in the hymn cache (custom hymns included).
    reactive::Value<QSet<QString>> cachedHymnIds;
    CatalogSyncMachine catalogSyncMachine;
    /// The open service order, first item first. A change that would take the service past a
    /// bound of the service readers (ServiceLimits.h) is refused (set() gives false, nothing is
    /// recorded): see refusedEdit.
    GuardedValue<reactive::List<ServiceItem>> serviceItems;
    /// Position in the compiled slides of the service (presentationSlides), held by the slide it
    /// names: when an edit compiles the service again, the index follows that slide (same item,
    /// same slide of it), so the audience, the console, the remote's phones and the editor stay
    /// on what they show.
    LiveSlidePosition activeSlideIndex{presentationSlides};
    /// uniqueId of the item selected in the editor.
    reactive::Value<std::optional<QString>> selectedServiceItemId;
    /// 16:9 when true, 4:3 when false.
    GuardedValue<reactive::Value<bool>> isWidescreen{true};
    /// View mode given to new hymn items.
    GuardedValue<reactive::Value<QString>> globalDefaultViewMode{QStringLiteral("images")};
    /// Id of the custom-slide element selected in the canvas editor.
    reactive::Value<std::optional<QString>> selectedElementId;
    WorkspacePanelsMachine workspacePanelsMachine;
    /// Refused as serviceItems is when the service would pass a bound with it.
    GuardedValue<reactive::Value<SlideStyle>> slideStyle;
    GuardedValue<reactive::Value<SheetMusicStyle>> sheetMusicStyle;
    StudioExportMachine exportMachine;
    /// True while an export runs; writing true starts one with the empty text, false ends it.
    MachineBackedValue<bool> isExportingPptx;
    /// The running export's progress text ("" when none runs); writing replaces it while running.
    MachineBackedValue<QString> exportProgressText;
    DisplayOverrideMachine displayOverrideMachine;
    PresentationSessionMachine presentationSessionMachine;
    /// The presentation machine is active (not while closing).
    reactive::Derived<bool> isPresenting;
    /// Writing false ends only a blackout.
    MachineBackedValue<bool> isLiveBlackout;
    /// Writing false ends only a whiteout.
    MachineBackedValue<bool> isLiveWhiteout;
    // The defaults new items take.
    GuardedValue<reactive::Value<QString>> transitionType{QStringLiteral("none")};
    GuardedValue<reactive::Value<QString>> transitionDirection{QStringLiteral("left")};
    GuardedValue<reactive::Value<QString>> transitionOrientation{QStringLiteral("vertical")};
    GuardedValue<reactive::Value<QString>> transitionInOut{QStringLiteral("out")};
    GuardedValue<reactive::Value<bool>> transitionThroughBlack{false};
    GuardedValue<reactive::Value<QString>> transitionSpeed{QStringLiteral("med")};
    GuardedValue<reactive::Value<bool>> advanceOnTime{false};
    GuardedValue<reactive::Value<double>> advanceTimeSec{5.0};
    DocumentPersistenceMachine documentPersistenceMachine;
    /// The attached service file's path; writing a path attaches it, none detaches.
    MachineBackedValue<std::optional<QString>> currentOpenedFile;
    /// The last save or load; writing a time reports a save at that time (none: nothing).
    MachineBackedValue<std::optional<DateTime>> lastSavedTime;
    /// Named copies of the service, newest first, at most 30; in memory only.
    reactive::List<ServiceOrderDocument> checkpoints;
    HistoryMachine historyMachine;
    /// The undo stack is not empty, or there are at least two checkpoints.
    reactive::Derived<bool> canUndo;
    reactive::Derived<bool> canRedo;
    /// Templates saved by the user, newest first; in memory only.
    reactive::List<ServiceOrderDocument> customTemplates;
    /// The copies kept at start-up of autosave sources that were refused (see
    /// ServiceOrderPersistence::restoreAutosave), for the window to tell the user; empty when
    /// none was.
    reactive::Value<QStringList> refusedAutosaveCopies;
    /// The bound the last refused change of the service would have passed, as a phrase that
    /// completes "The service would have …" ("too many items (10,001; at most 10,000)"); set at
    /// every refusal, for the window to tell the user. Nothing of a refused change is kept.
    reactive::Value<QString> refusedEdit{QString(), reactive::Notify::Always};
    /// True from init() until the autosaved service is in place (or init found none, or failed).
    /// Meanwhile the saved values refuse every change (refusedEdit is stillRestoringRefusal) and no
    /// autosave is written: an edit made then would be autosaved as the whole service and then
    /// dropped by the restore, and a kill in between would lose the last session.
    reactive::Value<bool> isRestoringSession{false};
    /// The service compiled to slides for the presentation windows. Compiled again only when
    /// what it reads changes (the items, the style, the purchases), not when the slide moves,
    /// so a live slide change does not compile the whole service in every window.
    reactive::Derived<std::shared_ptr<const CompiledSlideList>> presentationSlides;
    /// What each slide record of a presentation snapshot reads besides its slide: the styles
    /// and the item titles. Built again only when those change.
    reactive::Derived<std::shared_ptr<const SnapshotSlideContext>> presentationSlideContext;
    /// The list entries of presentationSlides (the presenter's strip, navigator and jump menu):
    /// built once per change of the slides or their context, never at a change of slide.
    reactive::Derived<RemoteSlideList> presentationSlideSummaries;

    /// The display override machine's state as a value.
    const reactive::Value<DisplayOverrideMode>& displayOverrideMode() const
    {
        return displayOverrideMachine.stateSignal();
    }

    // Start-up and documents.

    /// The studio's own loading, once, from the main window, not waited for: usage records,
    /// catalogue, cached ids, accounts, the autosaved service (restored with the checkpoint
    /// "Initial Session Restore"), then the remote catalogue sync, which goes on after the
    /// future completes. A step that fails ends init there and fails the future.
    QFuture<void> init();
    /// A new document of the open service: the settings, a copy of the item list, now.
    ServiceOrderDocument createCurrentDocument(const QString& title = defaultServiceTitle) const;

    struct LoadOptions {
        /// The file the document came from; none leaves the service detached.
        std::optional<QString> file;
        /// Record an undo snapshot of the service first (not when it is empty).
        bool recordUndo = true;
        /// The autosave already holds this document (the start-up restore): no autosave follows.
        bool alreadyAutosaved = false;
        /// The active slide stays on the slide it shows (undo and redo move within the one
        /// service); otherwise the first slide becomes active.
        bool keepActiveSlide = false;
    };
    /// Makes the document the open service. A pending autosave is replaced by one of the loaded
    /// service, so the autosave never keeps a service the user has left (none follows when the
    /// autosave already holds it). The selections and the theme are kept; the slide goes back
    /// to the first unless the options keep it. False, with nothing changed, while the start
    /// restores the last session (see isRestoringSession).
    bool loadFromDocument(const ServiceOrderDocument& document, const LoadOptions& options);
    bool loadFromDocument(const ServiceOrderDocument& document)
    {
        return loadFromDocument(document, LoadOptions{});
    }
    /// Compiles the slides of `document` on a worker thread, with the purchases as they are now,
    /// so that a service read from outside costs the UI thread no compilation. The document is
    /// moved along, never copied. The future finishes on the worker thread: continue on the UI
    /// thread (with a context object) and load it there. UI thread.
    QFuture<PreparedDocument> prepareDocument(ServiceOrderDocument document) const;
    /// loadFromDocument of a prepared document: its items are moved in, and its slides become
    /// presentationSlides as they are (compiled again only when the purchases changed since).
    bool loadFromDocument(PreparedDocument prepared, const LoadOptions& options);

    // Items.

    /// One undo step: the item goes before the first end-of-service item (or last) and is
    /// selected. False, with nothing changed or recorded, when the service refused it (see
    /// refusedEdit): what the caller tells the user comes from this answer.
    bool addServiceItem(const ServiceItem& item);
    /// The same for several items in one step; the last is selected. False for none.
    bool addServiceItems(const std::vector<ServiceItem>& items);
    /// One undo step: the service takes `items` and the item `selectedId` is selected. False,
    /// with nothing changed or recorded, when the service refused the list.
    bool setServiceItemsSelecting(std::vector<ServiceItem> items, const QString& selectedId);
    /// Whether a command that changes several saved values leaves the service attached to its file.
    enum class AttachedFile { keep, leave };
    /// One command of the user that changes several saved values at once (Apply to All, a
    /// template): `next` is the service as the command leaves it, settings and items (its title
    /// and save time are not kept). It is checked once, whole, against the readers' bounds, and
    /// then every saved value takes its part in one reactive batch, as one undo step. False, with
    /// every value as it was and nothing recorded, when the service refused it (see refusedEdit):
    /// no part of a refused command stays. With `leave`, an admitted change also detaches the
    /// service from its file.
    bool changeDocument(ServiceOrderDocument next, AttachedFile file = AttachedFile::keep);
    /// The label reads "end of service" (trimmed, any case) or the id begins "end_service" or
    /// "end_of_service".
    static bool isEndOfService(const ServiceItem& item);
    /// "New service": one undo snapshot, then an empty service detached from its file (the
    /// next save asks for a location); the settings stay. Undo brings back the items and the
    /// file together. False, with nothing changed, while the start restores the last session.
    bool clearService();

    // Custom hymns.

    /// Replaces the entry with the same id in place or puts it first; marks it cached and
    /// entitled.
    void addOrUpdateCustomHymn(const HymnMetadata& entry);
    /// Deletes the hymn's record, then drops it from the catalogue and the cached ids.
    QFuture<void> removeCustomHymn(const QString& hymnId);
    QFuture<void> refreshCachedHymns();

    void toggleBlackout();
    void toggleWhiteout();

    // Undo, checkpoints, templates.

    /// Runs `change`, one command of the user, as one undo step: whatever it sets of the saved
    /// values is recorded once, as the service was before its first change, and views hear of it
    /// once (one reactive batch). A command that changes nothing, or whose changes were all
    /// refused, records nothing. A command inside another belongs to the outer one.
    template <class F> void edit(F&& change) { edit(QString(), std::forward<F>(change)); }
    /// The same, merged into the step of the command before it when that had the same
    /// `mergeKey` ("<item id>:content"), came less than a second ago and is still the newest
    /// step: a field typed into is one step, not one per key.
    template <class F> void edit(const QString& mergeKey, F&& change)
    {
        const CommandScope scope(*undoRecorder_, mergeKey);
        reactive::batch(std::forward<F>(change));
    }
    /// Everything changed while the hold lives is one undo step (a drag from press to release).
    /// The hold may outlive the studio; it is movable, and ends when destroyed or reset.
    class UndoHold {
    public:
        UndoHold() = default;
        ~UndoHold() { reset(); }
        UndoHold(UndoHold&& other) noexcept
            : recorder_(std::exchange(other.recorder_, {}))
        {
        }
        UndoHold& operator=(UndoHold&& other) noexcept;
        UndoHold(const UndoHold&) = delete;
        UndoHold& operator=(const UndoHold&) = delete;
        void reset();

    private:
        friend class StudioState;
        explicit UndoHold(std::weak_ptr<UndoRecorder> recorder);
        std::weak_ptr<UndoRecorder> recorder_;
    };
    [[nodiscard]] UndoHold holdUndoStep();
    /// The next change starts a step of its own, even with the merge key of the last one (the
    /// field typed into lost the focus).
    void endUndoStep();
    /// Records a step now: the service as it is. For a command whose whole change the saved
    /// values do not see; within edit() it gives the command's step if it has one.
    void recordUndoSnapshot();
    /// Back to the last snapshot, else to the second newest checkpoint (the newest is dropped).
    /// Undo and redo keep the attached file (the service then has changes the file lacks), except
    /// across a New Service: undoing it attaches the file the service had, redoing it detaches.
    void undo();
    void redo();
    /// The service title usage records file the open service under: the attached file's name
    /// without folders and without ".vsp" / ".json", else "Vespra Service".
    QString usageServiceTitle() const;
    /// Puts a copy of the service titled `name` first in the checkpoints (at most 30).
    void createCheckpoint(const QString& name);
    /// One undo snapshot, then the checkpoint is loaded detached; it stays in the list. False,
    /// with nothing changed, while the start restores the last session.
    bool restoreCheckpoint(const ServiceOrderDocument& checkpoint);
    /// A copy titled "Copy of <file name>" (or "Copy of Vespra Service"); the service is detached
    /// from its file, with an undo snapshot and the checkpoint "Duplicate of <title>".
    ServiceOrderDocument duplicateCurrentService();
    /// A save to `file` has finished: clean and attached to it. The autosave still follows when
    /// it does not hold the service yet, so a restart brings back what was saved.
    void markDocumentSaved(const QString& file);
    /// Puts a template of the service first: hymns become numbered slots, timed advance off.
    void saveAsTemplate(const QString& title);
    /// Removes every template with that title.
    void deleteCustomTemplate(const QString& title);

    // Autosave.

    /// Drops a pending autosave (a running one finishes).
    void cancelAutosaveTimer();
    /// True when the last finished autosave wrote the service as it is now.
    bool isAutosaveCurrent() const { return autosavedGeneration_ == generation_; }
    /// Saves a pending change at once and waits for it (and for a save already running), so
    /// nothing is lost when the program quits. Runs by itself when the application is about to
    /// quit; nothing happens when no change is pending.
    void flushPendingAutosave();
    /// True while an autosave run writes.
    bool isAutosaveRunning() const { return autosaveRunning_; }

private:
    class CommandScope {
    public:
        CommandScope(UndoRecorder& recorder, const QString& mergeKey)
            : recorder_(recorder)
        {
            recorder_.beginCommand(mergeKey);
        }
        ~CommandScope() { recorder_.endCommand(); }
        CommandScope(const CommandScope&) = delete;
        CommandScope& operator=(const CommandScope&) = delete;

    private:
        UndoRecorder& recorder_;
    };

    /// Makes `value` one of the saved values: a change passes `admits`, then records its undo
    /// step; a load passes without either.
    template <class V, class Admits> void guardSavedValue(V& value, Admits admits);
    /// True, with refusedEdit told, while the start restores the last session: no change of the
    /// saved service is taken before the restored one is in place.
    bool refusedWhileRestoring();
    void setupAutosaveListeners();
    /// True when the service of `settings` with `items` is within the readers' bounds; otherwise
    /// logs, sets refusedEdit and gives false. Asked by the saved values' guards, which let a
    /// load pass unasked (its reader checked it).
    bool admitsService(const ServiceOrderDocument& settings, const std::vector<ServiceItem>& items);
    /// createCurrentDocument without the items.
    ServiceOrderDocument currentSettings(const QString& title) const;
    /// Slides compiled off the UI thread for the items one load put in place, kept until
    /// presentationSlides takes them (or finds they no longer fit).
    struct PreparedSlides {
        std::shared_ptr<const CompiledSlideList> slides;
        /// serviceItems.version() of the loaded list.
        std::uint64_t itemsVersion = 0;
        SlideStyle style;
        QSet<QString> purchasedIds;
    };
    void loadDocument(ServiceOrderDocument&& document, const LoadOptions& options,
                      std::optional<PreparedSlides> prepared);
    /// Sets every saved value from `document` (its items last); the caller holds the batch.
    void setSavedValues(ServiceOrderDocument&& document);
    void triggerDebouncedAutosave();
    void startAutosaveRun();
    void finishAutosaveRun(QFuture<void> save, std::uint64_t generation);
    bool autosavePending() const;
    void putCheckpointFirst(ServiceOrderDocument document);
    /// `snapshotFile`: the file the snapshot's service belonged to, where that is remembered.
    void loadHistoryDocument(const ServiceOrderDocument& document,
                             const std::optional<std::optional<QString>>& snapshotFile);
    void rememberSnapshotFile(const DocumentSnapshot& snapshot, const std::optional<QString>& file);
    std::optional<std::optional<QString>> fileOfSnapshot(const DocumentSnapshot& snapshot) const;
    void recordLiveUsage();
    /// The attached file's name without folders and without ".vsp" / ".json"; none detached.
    std::optional<QString> attachedServiceName() const;
    std::vector<ServiceItem> withItemsInserted(const std::vector<ServiceItem>& items) const;

    StudioServices services_;
    /// Shared with the undo holds, which may outlive the studio.
    std::shared_ptr<UndoRecorder> undoRecorder_;
    std::unique_ptr<QObject> context_;
    /// The bounds' counts of the items last admitted, so that an edit is checked by what it changed.
    std::unique_ptr<ServiceLimitTally> limitTally_;
    TimerHandle autosaveTimer_;
    bool isLoadingDocument_ = false;
    /// changeDocument has admitted the whole change: its values' guards record the step only.
    bool applyingAdmittedChange_ = false;
    bool autosaveFirstRun_ = true;
    bool autosaveRunning_ = false;
    /// The timer fired while a run was writing: another run follows it.
    bool autosaveRerunRequested_ = false;
    QFuture<void> runningSave_;
    /// Counts the changes of the saved values; a run knows which state it wrote by it, so a run
    /// that finishes after a later change (or a load) reports nothing about the newer service.
    std::uint64_t generation_ = 0;
    /// The generation the autosave holds (after its last successful run).
    std::uint64_t autosavedGeneration_ = 0;
    /// The generation the running run writes.
    std::uint64_t runningGeneration_ = 0;
    reactive::Effect autosaveEffect_;
    reactive::Effect usageEffect_;
    /// The snapshots of a New Service (and of the undo and redo across it) with the file their
    /// service belonged to; an entry goes once its snapshot has left both stacks.
    struct SnapshotFile {
        std::weak_ptr<const ServiceOrderDocument> snapshot;
        std::optional<QString> file;
    };
    std::vector<SnapshotFile> snapshotFiles_;
    std::optional<PreparedSlides> preparedSlides_;
    /// presentationSlides as last compiled: the next compilation takes from it what still holds.
    std::shared_ptr<const CompiledSlideList> compiledSlides_;
};

/// The process-wide state with the program's services, created on first use (on the UI thread,
/// after the application object) and kept until the process ends.
StudioState& studioState();

} // namespace vsp
