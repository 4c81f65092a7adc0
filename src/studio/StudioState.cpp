/*
 * Holds the service being edited, together with its file, history, checkpoints, presentation and
 * autosave, and keeps them consistent. An edit passes a guard that may refuse it and records the
 * undo step, then the autosave effect counts a new generation and restarts the save delay. Loads,
 * undo and redo meet in loadDocument, which bypasses those checks and sets the values in one
 * batch. Comparing generation numbers tells whether the autosave holds the service as it is now.
 * During the start-up restore, edits are refused and no autosave is written, so init has to finish
 * that phase on every path.
 */
#include "studio/StudioState.h"

#include "accounts/AccountState.h"
#include "documents/ServiceLimits.h"
#include "hymns/SlideCompiler.h"
#include "model/Clock.h"
#include "model/ErrorText.h"
#include "model/FutureChain.h"
#include "model/Logger.h"
#include "model/Overloaded.h"
#include "model/PoolWork.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <QScopeGuard>
#include <algorithm>
#include <exception>
#include <utility>

namespace vsp {

namespace {

// The logger is made at the first call and shared by later ones, which avoids relying on the order
// in which statics are initialised.
const log::Logger& studioLog()
{
    static const log::Logger instance = log::Logger::get(QStringLiteral("vsp.studio"));
    return instance;
}

// Wraps a value in an already finished future, so a default collaborator fits into the same
// continuation chains as a real one.
template <class T> QFuture<T> ready(T value) { return QtFuture::makeReadyFuture(std::move(value)); }

/// Missing collaborators act as "nothing there".
StudioServices withDefaults(StudioServices s)
{
    StudioCatalogServices& c = s.catalog;
    if (!c.loadLocalCatalog) {
        c.loadLocalCatalog = [] { return ready(HymnCatalog{}); };
    }
    if (!c.loadAllCustomHymnsFromDatabase) {
        c.loadAllCustomHymnsFromDatabase = [] { return ready(HymnCatalog{}); };
    }
    if (!c.purgeInvalidCachedHymns) {
        c.purgeInvalidCachedHymns = [] { return ready(QSet<QString>{}); };
    }
    if (!c.getCachedHymnIds) {
        c.getCachedHymnIds = [] { return ready(QSet<QString>{}); };
    }
    if (!c.syncRemoteCatalog) {
        c.syncRemoteCatalog = [] { return ready(std::optional<HymnCatalog>{}); };
    }
    if (!c.deleteCustomHymnFromDatabase) {
        c.deleteCustomHymnFromDatabase = [](const QString&) { return QtFuture::makeReadyFuture(); };
    }

    StudioAccountServices& a = s.accounts;
    if (!a.addCustomEntitlement) {
        a.addCustomEntitlement = [](const QString&) {};
    }
    if (!a.addCustomEntitlements) {
        a.addCustomEntitlements = [](const QStringList&) {};
    }
    if (!a.init) {
        a.init = [](const HymnCatalog&) {};
    }
    if (!a.isCnmLoggedIn) {
        a.isCnmLoggedIn = [] { return false; };
    }
    if (!a.isTlmLoggedIn) {
        a.isTlmLoggedIn = [] { return false; };
    }
    if (!a.fetchCnmPurchases) {
        a.fetchCnmPurchases = [](const HymnCatalog&) {};
    }
    if (!a.fetchTlmPurchases) {
        a.fetchTlmPurchases = [](const HymnCatalog&) {};
    }

    StudioDocumentServices& d = s.documents;
    if (!d.saveToAutosave) {
        d.saveToAutosave = [](const ServiceOrderDocument&) { return QtFuture::makeReadyFuture(); };
    }
    if (!d.saveToAutosaveNow) {
        // Captures a copy of saveToAutosave, so this must come after the block above has filled it
        // in; otherwise an empty function would be captured. A failed save is rethrown by
        // waitForFinished, which keeps the promise that this function throws.
        d.saveToAutosaveNow = [save = d.saveToAutosave](const ServiceOrderDocument& document) {
            save(document).waitForFinished();
        };
    }
    if (!d.loadFromAutosave) {
        d.loadFromAutosave = [] { return ready(AutosaveRestore{}); };
    }
    if (!d.startUsageRecords) {
        d.startUsageRecords = [] {};
    }
    if (!d.recordHymnPresentation) {
        d.recordHymnPresentation = [](const HymnPresentationRecord&) {};
    }
    if (s.scheduler == nullptr) {
        s.scheduler = &defaultScheduler();
    }
    return s;
}

/// The file's name without its folders, with every ".vsp" and ".json" taken out.
QString serviceNameOfFile(const QString& file)
{
    // For "/services/Easter.vsp.json" the folders go first, then ".vsp", then ".json", leaving
    // "Easter". The removal is not tied to the end of the name: "Easter.vsp.old" becomes
    // "Easter.old".
    QString name = QFileInfo(file).fileName();
    name.remove(QStringLiteral(".vsp"));
    name.remove(QStringLiteral(".json"));
    return name;
}

// Pads to a width of two in base ten: 7 gives "07" and 12 stays "12".
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

std::optional<QString> footer(const ServiceHymnItem& item, const QString& key)
{
    // An absent footer and an empty one are different results: a key stored with an empty text
    // gives that empty text, not nullopt.
    if (!item.customFooters || !item.customFooters->contains(key)) {
        return std::nullopt;
    }
    return item.customFooters->value(key);
}

} // namespace

// The writable values such as isExportingPptx or currentOpenedFile hold no data of their own:
// reading looks at a machine's state and writing dispatches an event. The machine has the last
// word, so a write can leave the value as it was. Guards are installed before the effects start.
StudioState::StudioState(StudioServices services)
    : catalogSyncMachine(CatalogUninitialized{}, &transitionCatalogSync)
    , workspacePanelsMachine(WorkspacePanelsState{}, &transitionWorkspacePanels)
    , exportMachine(StudioExportIdle{}, &transitionStudioExport)
    , isExportingPptx(
          [this] { return std::holds_alternative<StudioExportRunning>(exportMachine.stateSignal().get()); },
          [this](const bool& running) {
              if (running) {
                  exportMachine.dispatch(StudioExportStarted{});
              } else {
                  exportMachine.dispatch(StudioExportFinished{});
              }
          })
    , exportProgressText(
          [this] {
              // Idle has no text, so it reads as an empty string; a text written while idle is
              // dropped by the transition, so isExportingPptx must be set first.
              const auto* running = std::get_if<StudioExportRunning>(&exportMachine.stateSignal().get());
              return running != nullptr ? running->progressText : QString();
          },
          [this](const QString& text) { exportMachine.dispatch(StudioExportProgressUpdated{text}); })
    , displayOverrideMachine(DisplayOverrideMode::normal, &transitionDisplayOverride)
    , presentationSessionMachine(PresentationIdle{}, &transitionPresentationSession,
                                 [this](const PresentationSessionState& previous,
                                        const PresentationSessionEvent&,
                                        const PresentationSessionState& next) {
                                     // Every end of a presentation leaves the screens normal.
                                     if (std::holds_alternative<PresentationIdle>(next) &&
                                         !std::holds_alternative<PresentationIdle>(previous)) {
                                         // Runs on the step from a non-idle state to idle only. A
                                         // blackout left on at the end would otherwise still be
                                         // set when the next presentation starts.
                                         displayOverrideMachine.dispatch(ClearDisplayOverride{});
                                     }
                                 })
    , isPresenting([this] {
        return std::holds_alternative<PresentationActive>(presentationSessionMachine.stateSignal().get());
    })
    , isLiveBlackout(
          [this] { return displayOverrideMachine.stateSignal().get() == DisplayOverrideMode::blackout; },
          [this](const bool& on) {
              // Blackout and whiteout are two views of one mode, so turning one on replaces the
              // other. Turning blackout off clears the mode only if it is blackout: writing false
              // while the screen is white leaves it white.
              if (on) {
                  displayOverrideMachine.dispatch(SetDisplayOverrideMode{DisplayOverrideMode::blackout});
              } else if (displayOverrideMachine.state() == DisplayOverrideMode::blackout) {
                  displayOverrideMachine.dispatch(ClearDisplayOverride{});
              }
          })
    , isLiveWhiteout(
          [this] { return displayOverrideMachine.stateSignal().get() == DisplayOverrideMode::whiteout; },
          [this](const bool& on) {
              // The mirror of isLiveBlackout: writing false during a blackout must not end that
              // blackout.
              if (on) {
                  displayOverrideMachine.dispatch(SetDisplayOverrideMode{DisplayOverrideMode::whiteout});
              } else if (displayOverrideMachine.state() == DisplayOverrideMode::whiteout) {
                  displayOverrideMachine.dispatch(ClearDisplayOverride{});
              }
          })
    , documentPersistenceMachine(DocumentDetached{}, &transitionDocumentPersistence)
    , currentOpenedFile([this] { return documentFile(documentPersistenceMachine.stateSignal().get()); },
                        [this](const std::optional<QString>& file) {
                            // A path attaches the service to that file and nullopt detaches it;
                            // neither reads nor writes the file.
                            if (file) {
                                documentPersistenceMachine.dispatch(DocumentFileAttached{*file});
                            } else {
                                documentPersistenceMachine.dispatch(DocumentDetachedRequested{});
                            }
                        })
    , lastSavedTime([this] { return documentSavedAt(documentPersistenceMachine.stateSignal().get()); },
                    [this](const std::optional<DateTime>& time) {
                        // Clearing the time has no event, so nullopt is ignored. The event names
                        // no file because only the time of the save is being reported.
                        if (time) {
                            documentPersistenceMachine.dispatch(
                                DocumentSaveSucceeded{.file = std::nullopt, .at = *time});
                        }
                    })
    , historyMachine(HistoryEmpty{}, &transitionHistory)
    , canUndo([this] {
        // With an empty undo stack, undo() falls back on the checkpoints. It drops the newest and
        // loads the one after it, so a single checkpoint offers nothing to go back to.
        return !undoStackOf(historyMachine.stateSignal().get()).empty() || checkpoints.get().size() >= 2;
    })
    , canRedo([this] { return !redoStackOf(historyMachine.stateSignal().get()).empty(); })
    , presentationSlides([this] {
        const std::vector<ServiceItem>& items = serviceItems.get();
        const SlideStyle& style = slideStyle.get();
        // Slides compiled off the UI thread for the list a load has just put in place, while
        // nothing they were compiled from has changed since.
        std::shared_ptr<const CompiledSlideList> previous = compiledSlides_;
        // The exchange empties preparedSlides_ whether or not the slides fit, so a prepared list
        // is considered once and cannot come back for a later service.
        if (std::optional<PreparedSlides> prepared = std::exchange(preparedSlides_, std::nullopt)) {
            // The prepared list is used as it stands only if items, style and purchases all match
            // what it was compiled from. Comparing the version number avoids comparing a whole
            // large service item by item.
            if (prepared->itemsVersion == serviceItems.version() && prepared->style == style &&
                prepared->purchasedIds == accountState().allPurchasedIds()) {
                // The compile in prepareDocument ran with withoutSpan set, so the compilation is
                // reported here, at the point where its result is taken.
                reportSlideCompilation(items.size(), prepared->slides->size());
                compiledSlides_ = prepared->slides;
                return prepared->slides;
            }
            // What changed since is compiled again; the rest of the prepared slides still hold.
            previous = prepared->slides;
        }
        // Only the items an edit changed are compiled; the slides of the others are shared with
        // the list before, so a key typed into a large service costs what the key changed.
        compiledSlides_ = std::make_shared<const CompiledSlideList>(
            compileSlideList(items, style, SlideCompileOptions{}, previous.get()));
        // The member keeps this list alive as the base for the next compile, which can then share
        // the slides of unchanged items.
        return compiledSlides_;
    })
    , presentationSlideContext([this] {
        // sheetMusicStyle is read here and not by presentationSlides, so changing it renews the
        // context without making that computation run again.
        return std::make_shared<const SnapshotSlideContext>(
            snapshotSlideContext(serviceItems.get(), slideStyle.get(), sheetMusicStyle.get()));
    })
    , presentationSlideSummaries([this] {
        const std::shared_ptr<const CompiledSlideList> slides = presentationSlides.get();
        const std::shared_ptr<const SnapshotSlideContext> context = presentationSlideContext.get();
        return remoteSlideSummaries(*slides, *context);
    })
    , services_(withDefaults(std::move(services)))
    , undoRecorder_(std::make_shared<UndoRecorder>(
          historyMachine, [this] { return createCurrentDocument(); }, std::chrono::seconds(1)))
    , context_(std::make_unique<QObject>())
    , limitTally_(std::make_unique<ServiceLimitTally>())
{
    // Without an application object, as a test may have it, there is no quit signal and so no
    // final save. Using context_ as the receiver ends the connection when the state goes, so a
    // later quit cannot call into a destroyed state.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, context_.get(),
                         [this] { flushPendingAutosave(); });
    }
    // Every change of the saved service's items or style meets the readers' bounds here; a
    // loaded document was checked by its reader (and is not copied again for the check).
    guardSavedValue(serviceItems, [this](const std::vector<ServiceItem>& next) {
        return admitsService(currentSettings(defaultServiceTitle), next);
    });
    guardSavedValue(slideStyle, [this](const SlideStyle& next) {
        // The settings still hold the old style at this point, so the candidate is put in by hand
        // before they are checked against the current items.
        ServiceOrderDocument settings = currentSettings(defaultServiceTitle);
        settings.slideStyle = next;
        return admitsService(settings, serviceItems.peek());
    });
    // The other saved values have no bound of their own; their guard records the undo step.
    const auto anyValue = [](const auto&) { return true; };
    guardSavedValue(sheetMusicStyle, anyValue);
    guardSavedValue(isWidescreen, anyValue);
    guardSavedValue(globalDefaultViewMode, anyValue);
    guardSavedValue(transitionType, anyValue);
    guardSavedValue(transitionDirection, anyValue);
    guardSavedValue(transitionOrientation, anyValue);
    guardSavedValue(transitionInOut, anyValue);
    guardSavedValue(transitionThroughBlack, anyValue);
    guardSavedValue(transitionSpeed, anyValue);
    guardSavedValue(advanceOnTime, anyValue);
    guardSavedValue(advanceTimeSec, anyValue);
    setupAutosaveListeners();
}

template <class V, class Admits> void StudioState::guardSavedValue(V& value, Admits admits)
{
    // The guard decides before the value is stored: true lets the new value in, false leaves the
    // old one. The order of the tests matters, because an edit that is refused must not leave an
    // undo step behind.
    value.setGuard([this, &value, admits = std::move(admits)](const typename V::ValueType& next) {
        // A load records its own undo step where it wants one, and its values belong together.
        // Checking or recording them one by one would compare new settings with old items and
        // split the load into steps.
        if (isLoadingDocument_) {
            return true;
        }
        // The comparison comes first so that writing the value already held, as a control may do
        // while it is being set up, does not report a refusal to the user.
        if (isRestoringSession.peek() && !(value.peek() == next) && refusedWhileRestoring()) {
            return false;
        }
        // A value changeDocument sets was admitted with the others, as the whole change.
        if (!applyingAdmittedChange_ && !admits(next)) {
            // During changeDocument this test is skipped, because a half-applied mix of old and
            // new values could break a bound that the complete document keeps.
            return false;
        }
        // Setting what the value already holds changes nothing the user could undo.
        if (!(value.peek() == next)) {
            // Must run before the guard returns: the recorder takes its snapshot through
            // createCurrentDocument, which still sees the old value now and would see the new one
            // afterwards.
            undoRecorder_->beforeChange();
        }
        return true;
    });
}

// Answers whether the given settings and items together keep the service limits. A breach is
// logged and its text put in refusedEdit for the window to show; the service itself is untouched,
// so the caller only has to stop.
bool StudioState::admitsService(const ServiceOrderDocument& settings, const std::vector<ServiceItem>& items)
{
    // Asked at every key typed: the tally walks only the items the edit changed.
    const std::optional<QString> breach = limitTally_->breach(settings, items);
    if (!breach) {
        return true;
    }
    studioLog().warning(QStringLiteral("A change of the service was refused: it would have %1").arg(*breach));
    refusedEdit.set(*breach);
    return false;
}

// Both a test and a report: true means the caller must return before changing anything, and the
// reason is already in refusedEdit. After the restore it returns false without side effects.
bool StudioState::refusedWhileRestoring()
{
    if (!isRestoringSession.peek()) {
        return false;
    }
    studioLog().info(
        QStringLiteral("A change of the service was refused: the last session is still being restored"));
    refusedEdit.set(stillRestoringRefusal);
    return true;
}

StudioState::~StudioState()
{
    // The effects and the timer hold lambdas that use this object, so they are stopped before its
    // members are destroyed. No pending autosave is written here; that is left to
    // flushPendingAutosave at quit.
    usageEffect_.dispose();
    autosaveEffect_.dispose();
    autosaveTimer_.cancel();
}

// Start-up and documents.

QFuture<void> StudioState::init()
{
    // The steps run one after another: built-in hymns, custom hymns, purge, cached ids, accounts,
    // autosave, then the load. The returned future finishes once the restored service is in place
    // and the remote sync has been started; it does not wait for that sync.
    struct Loaded {
        HymnCatalog builtIn;
        HymnCatalog custom;
        HymnCatalog catalog;
    };
    // Shared by the continuations, which run after this function has returned and its locals are
    // gone.
    auto loaded = std::make_shared<Loaded>();
    QObject* ctx = context_.get();
    // Until the autosaved service is in place, nothing may change the service or write the
    // autosave: what the user did meanwhile would replace the autosave, then be dropped.
    isRestoringSession.set(true);
    // A step that throws before the chain is built must not leave the window refusing edits.
    auto restoreEndsOnThrow = qScopeGuard([this] { isRestoringSession.set(false); });

    services_.documents.startUsageRecords();

    // Passing ctx makes each continuation run on that object's thread and drops it if the state is
    // destroyed first. Each unwrap turns a future of a future into one future, so the next step
    // waits for the inner work. A failure skips the steps that take plain values and travels to
    // the last one.
    const QFuture<QSet<QString>> cachedIds =
        services_.catalog.loadLocalCatalog()
            .then(ctx,
                  [this, loaded](HymnCatalog builtIn) {
                      loaded->builtIn = std::move(builtIn);
                      return services_.catalog.loadAllCustomHymnsFromDatabase();
                  })
            .unwrap()
            .then(ctx,
                  [this, loaded](HymnCatalog custom) {
                      loaded->custom = std::move(custom);
                      // Custom hymns come first: 2 custom and 800 built-in entries give 802, with
                      // the custom ones at positions 0 and 1. addOrUpdateCustomHymn keeps this
                      // order by inserting at the front.
                      loaded->catalog = loaded->custom;
                      loaded->catalog.insert(loaded->catalog.end(), loaded->builtIn.begin(),
                                             loaded->builtIn.end());
                      hymnCatalog.set(loaded->catalog);
                      catalogSyncMachine.dispatch(
                          CatalogLocalLoaded{static_cast<int>(loaded->catalog.size())});
                      // Purging comes before the cached ids are read, so the set read next does
                      // not list records that have just been deleted.
                      return services_.catalog.purgeInvalidCachedHymns();
                  })
            .unwrap()
            .then(ctx, [this](const QSet<QString>&) { return services_.catalog.getCachedHymnIds(); })
            .unwrap();
    // The restored service goes from step to step by moving: a copy of a large service on the
    // UI thread is what the window would wait for.
    const QFuture<AutosaveRestore> restored =
        thenMoving(cachedIds, ctx, [this, loaded](QFuture<QSet<QString>> ids) {
            cachedHymnIds.set(moveResultOut(ids));
            if (!loaded->custom.empty()) {
                QStringList customIds;
                for (const HymnMetadata& entry : loaded->custom) {
                    customIds.append(entry.id);
                }
                services_.accounts.addCustomEntitlements(customIds);
            }
            services_.accounts.init(loaded->catalog);
            return services_.documents.loadFromAutosave();
        });
    const QFuture<std::optional<PreparedDocument>> prepared =
        thenMoving(restored, ctx, [this](QFuture<AutosaveRestore> read) {
            AutosaveRestore restore = moveResultOut(read);
            refusedAutosaveCopies.set(restore.refusedCopies);
            // An autosave without items counts as no autosave: the values keep their defaults and
            // no restore checkpoint is made. The copies of refused sources have been published by
            // then, so they are reported either way.
            if (!restore.document || restore.document->items.empty()) {
                return ready(std::optional<PreparedDocument>());
            }
            // Slides are compiled away from this thread, so a large restored service does not
            // block the window while it starts.
            return prepareDocument(std::move(*restore.document)).then([](QFuture<PreparedDocument> done) {
                return std::optional<PreparedDocument>(moveResultOut(done));
            });
        });
    // This step takes the future itself and not its value, because a continuation that takes a
    // value is skipped on failure, and the restoring flag would then stay set.
    QFuture<void> started = QFuture<std::optional<PreparedDocument>>(prepared).then(
        ctx, [this](QFuture<std::optional<PreparedDocument>> done) {
            std::optional<PreparedDocument> restoredService;
            try {
                restoredService = moveResultOut(done);
            } catch (...) {
                // A failed start restores nothing: the window takes edits again.
                isRestoringSession.set(false);
                // Passes the failure on to the future init returned; the catalogue sync below is
                // not started in that case.
                throw;
            }
            // Has to come before the load, since loadFromDocument refuses to do anything while the
            // flag is set.
            isRestoringSession.set(false);
            if (restoredService) {
                // Nothing changed the service or wrote the autosave while it was read: the
                // autosave holds what is put in place.
                loadFromDocument(
                    std::move(*restoredService),
                    LoadOptions{.file = std::nullopt, .recordUndo = false, .alreadyAutosaved = true});
                // Made after the load so that it holds the restored service. It gives later
                // checkpoints a starting point that undo can fall back to.
                createCheckpoint(QStringLiteral("Initial Session Restore"));
            }
            catalogSyncMachine.dispatch(CatalogSyncStarted{});

            QFuture<std::optional<HymnCatalog>> sync;
            // A call that throws at once is turned into a failed future, so the handler below
            // deals with both kinds of failure in one place.
            try {
                sync = services_.catalog.syncRemoteCatalog();
            } catch (...) {
                sync = QtFuture::makeExceptionalFuture<std::optional<HymnCatalog>>(std::current_exception());
            }
            sync.then(context_.get(), [this](QFuture<std::optional<HymnCatalog>> result) {
                try {
                    const std::optional<HymnCatalog> remote = result.result();
                    // An unavailable or empty remote list leaves the local catalogue alone,
                    // because replacing it would leave the user with custom hymns only. The count
                    // reported is that of the catalogue kept.
                    if (!remote || remote->empty()) {
                        catalogSyncMachine.dispatch(
                            CatalogSyncFallback{static_cast<int>(hymnCatalog.peek().size()),
                                                QStringLiteral("Empty remote catalog response")});
                        return;
                    }
                    // The custom entries present now stay; the remote list replaces the built-in one.
                    HymnCatalog next;
                    // Reads the catalogue as it is now and not the one from start-up, so hymns
                    // added or removed during the sync are respected. With 3 custom entries, 800
                    // built-in ones and 850 remote ones the result has 853.
                    for (const HymnMetadata& entry : hymnCatalog.peek()) {
                        if (entry.isCustom) {
                            next.push_back(entry);
                        }
                    }
                    next.insert(next.end(), remote->begin(), remote->end());
                    hymnCatalog.set(next);
                    // The purchases are matched against the remote entries alone; custom hymns get
                    // their entitlement separately.
                    if (services_.accounts.isCnmLoggedIn()) {
                        services_.accounts.fetchCnmPurchases(*remote);
                    }
                    if (services_.accounts.isTlmLoggedIn()) {
                        services_.accounts.fetchTlmPurchases(*remote);
                    }
                    catalogSyncMachine.dispatch(
                        CatalogSyncSucceeded{static_cast<int>(next.size()), DateTime::now()});
                } catch (...) {
                    // The catalogue is counted again here, since it may already have been replaced
                    // when a later step threw.
                    catalogSyncMachine.dispatch(CatalogSyncFallback{
                        static_cast<int>(hymnCatalog.peek().size()),
                        errorText(std::current_exception(), QStringLiteral("Unknown error"))});
                }
            });
        });
    // From here on the last continuation clears the flag. Left armed, the guard would clear it
    // when this function returns, long before the restore is done.
    restoreEndsOnThrow.dismiss();
    return started;
}

// Copies the current items into the document, so the result stays fixed while editing goes on.
// Uses that need only the settings call currentSettings and are spared this copy.
ServiceOrderDocument StudioState::createCurrentDocument(const QString& title) const
{
    ServiceOrderDocument document = currentSettings(title);
    document.items = serviceItems.peek();
    return document;
}

// Reads with peek, so a guard or an effect that builds a document does not start watching the
// settings. The time is taken at each call, so two documents of an unchanged service can differ in
// savedAt.
ServiceOrderDocument StudioState::currentSettings(const QString& title) const
{
    return ServiceOrderDocument{
        .version = 1,
        .title = title,
        .isWidescreen = isWidescreen.peek(),
        .globalDefaultViewMode = globalDefaultViewMode.peek(),
        .slideStyle = slideStyle.peek(),
        .sheetMusicStyle = sheetMusicStyle.peek(),
        .globalDefaultTransitionType = transitionType.peek(),
        .globalDefaultTransitionDirection = transitionDirection.peek(),
        .globalDefaultTransitionOrientation = transitionOrientation.peek(),
        .globalDefaultTransitionInOut = transitionInOut.peek(),
        .globalDefaultTransitionThroughBlack = transitionThroughBlack.peek(),
        .globalDefaultTransitionSpeed = transitionSpeed.peek(),
        .globalDefaultAdvanceOnTime = advanceOnTime.peek(),
        .globalDefaultAdvanceTimeSec = advanceTimeSec.peek(),
        .savedAt = DateTime::now(),
    };
}

QFuture<PreparedDocument> StudioState::prepareDocument(ServiceOrderDocument document) const
{
    // Read on the calling thread before the work starts, because the worker must not touch the
    // account state. Untracked, so a caller inside an effect does not begin to depend on
    // purchases.
    QSet<QString> purchasedIds = reactive::untracked([] { return accountState().allPurchasedIds(); });
    // The lambda is mutable so that the document can be moved out of it into the result. The
    // slides are compiled first, while the document is still whole; the ids travel along to show
    // later whether the slides still fit.
    return runOneOff([document = std::move(document), purchasedIds = std::move(purchasedIds)]() mutable {
        auto slides = std::make_shared<const CompiledSlideList>(compileSlideList(
            document.items, document.slideStyle, {.purchasedIds = purchasedIds, .withoutSpan = true}));
        return PreparedDocument{.document = std::move(document),
                                .slides = std::move(slides),
                                .purchasedIds = std::move(purchasedIds)};
    });
}

// Works on a copy, so the caller's document stays intact. No slides come with it; they are
// compiled when the slide list is next computed. Returns false, with nothing changed, during the
// restore.
bool StudioState::loadFromDocument(const ServiceOrderDocument& document, const LoadOptions& options)
{
    if (refusedWhileRestoring()) {
        return false;
    }
    loadDocument(ServiceOrderDocument(document), options, std::nullopt);
    return true;
}

bool StudioState::loadFromDocument(PreparedDocument prepared, const LoadOptions& options)
{
    if (refusedWhileRestoring()) {
        return false;
    }
    // The style is copied out before the document is moved on below. The items' version is not
    // known yet: loadDocument fills it in once the items are in place.
    PreparedSlides slides{
        .slides = std::move(prepared.slides),
        .style = prepared.document.slideStyle,
        .purchasedIds = std::move(prepared.purchasedIds),
    };
    loadDocument(std::move(prepared.document), options, std::move(slides));
    return true;
}

// Puts a whole document in place: undo step, stop the old save timer, set the values under the
// loading flag, close the undo step, report the file, then settle the autosave. Callers have
// already checked that no restore is running.
void StudioState::loadDocument(ServiceOrderDocument&& document, const LoadOptions& options,
                               std::optional<PreparedSlides> prepared)
{
    // An empty service is not worth a step back, so opening a file into a new window leaves the
    // undo stack as it was.
    if (options.recordUndo && !serviceItems.peek().empty()) {
        recordUndoSnapshot();
    }
    // A waiting timer was started for the service being replaced. If the new one needs saving, a
    // fresh delay starts at the end.
    cancelAutosaveTimer();
    // The autosave effect runs when the batch ends, while this flag still holds it back.
    isLoadingDocument_ = true;
    try {
        // Batching lets the effects see the new document as a whole instead of running between two
        // values, for example with the new style and the old items.
        reactive::batch([&] {
            setSavedValues(std::move(document));
            // After the items (whose version they name) and before anything reads the slides.
            if (prepared) {
                prepared->itemsVersion = serviceItems.version();
            }
            // Assigned even when there are no prepared slides, so a list left unread from an
            // earlier load is discarded.
            preparedSlides_ = std::move(prepared);
            if (!options.keepActiveSlide) {
                activeSlideIndex.set(0);
            }
        });
    } catch (...) {
        // Left set, the flag would let later edits past the guards without limits or undo steps
        // and keep the effect from starting autosaves.
        isLoadingDocument_ = false;
        throw;
    }
    isLoadingDocument_ = false;
    // Typing after a load never merges into a step from before it.
    undoRecorder_->endStep();
    // savedAt can still be read here: setSavedValues moved only the items out of the document.
    documentPersistenceMachine.dispatch(DocumentLoaded{.file = options.file, .savedAt = document.savedAt});
    // The load itself raised generation_, say from 4 to 5, so a service that came from the
    // autosave is marked as held at 5. While a run is still writing, that shortcut is wrong,
    // because the run will leave an older service in the autosave.
    if (options.alreadyAutosaved && !autosaveRunning_) {
        autosavedGeneration_ = generation_;
    } else if (!isAutosaveCurrent()) {
        // Undo, redo, a checkpoint, an opened file: the autosave must follow, or a restart
        // would bring back the service the user left.
        triggerDebouncedAutosave();
    }
}

// Items.

bool StudioState::isEndOfService(const ServiceItem& item)
{
    // Any one of three signs is enough: the label " End of Service " matches after trimming and
    // without regard to case, and so does an id such as "end_service_1" whatever its label says.
    const QString& id = itemUniqueId(item);
    // Compared in place: a label may be 1,000 characters long and is asked about at every change.
    return QStringView(itemLabel(item)).trimmed().compare(u"end of service", Qt::CaseInsensitive) == 0 ||
           id.startsWith(QStringLiteral("end_service")) || id.startsWith(QStringLiteral("end_of_service"));
}

// Returns a changed copy and leaves the service alone. New items go before the first end item: [A,
// B, End] with [C, D] gives [A, B, C, D, End]. Without an end item, find_if returns the end of the
// list and they are appended.
std::vector<ServiceItem> StudioState::withItemsInserted(const std::vector<ServiceItem>& items) const
{
    std::vector<ServiceItem> next = serviceItems.peek();
    const auto end = std::find_if(next.begin(), next.end(), &StudioState::isEndOfService);
    next.insert(end, items.begin(), items.end());
    return next;
}

bool StudioState::addServiceItem(const ServiceItem& item) { return addServiceItems({item}); }

// Selects the last of the added items. False means nothing was added, either because the list was
// empty or because the guard refused the result.
bool StudioState::addServiceItems(const std::vector<ServiceItem>& items)
{
    if (items.empty()) {
        return false;
    }
    // Taken before the list is replaced: `items` may be a view of the old list.
    const QString selected = itemUniqueId(items.back());
    return setServiceItemsSelecting(withItemsInserted(items), selected);
}

// The selection follows only if the guard accepted the list; otherwise it could name an item that
// is not in the service.
bool StudioState::setServiceItemsSelecting(std::vector<ServiceItem> items, const QString& selectedId)
{
    bool taken = false;
    edit([&] {
        taken = serviceItems.set(std::move(items));
        if (taken) {
            selectedServiceItemId.set(selectedId);
        }
    });
    return taken;
}

// Shared by loads and changeDocument, with the guards acting on their flags: a load passes
// straight through, while a change still records its undo step. Only the items are moved from the
// document, so its other fields stay valid for the caller.
void StudioState::setSavedValues(ServiceOrderDocument&& document)
{
    isWidescreen.set(document.isWidescreen);
    globalDefaultViewMode.set(document.globalDefaultViewMode);
    slideStyle.set(document.slideStyle);
    sheetMusicStyle.set(document.sheetMusicStyle);
    transitionType.set(document.globalDefaultTransitionType);
    transitionDirection.set(document.globalDefaultTransitionDirection);
    transitionOrientation.set(document.globalDefaultTransitionOrientation);
    transitionInOut.set(document.globalDefaultTransitionInOut);
    transitionThroughBlack.set(document.globalDefaultTransitionThroughBlack);
    transitionSpeed.set(document.globalDefaultTransitionSpeed);
    advanceOnTime.set(document.globalDefaultAdvanceOnTime);
    advanceTimeSec.set(document.globalDefaultAdvanceTimeSec);
    serviceItems.set(std::move(document.items));
}

// The complete target is checked before anything is set, so a refusal leaves the service, its file
// and its history as they were.
bool StudioState::changeDocument(ServiceOrderDocument next, AttachedFile file)
{
    if (refusedWhileRestoring() || !admitsService(next, next.items)) {
        return false;
    }
    edit([&] {
        // Switches off the per-value limit check only. It is reset on both paths, since later
        // single edits would otherwise go unchecked.
        applyingAdmittedChange_ = true;
        try {
            if (file == AttachedFile::leave && currentOpenedFile.peek()) {
                // Before the values change, so that the autosave they start finds the service
                // detached and changed.
                documentPersistenceMachine.dispatch(DocumentDetachedRequested{});
            }
            setSavedValues(std::move(next));
        } catch (...) {
            applyingAdmittedChange_ = false;
            throw;
        }
        applyingAdmittedChange_ = false;
    });
    return true;
}

// Empties the item list and detaches the file, while styles and transition settings stay. The old
// file is read first, because the dispatch inside the edit takes it away.
bool StudioState::clearService()
{
    if (refusedWhileRestoring()) {
        return false;
    }
    // The new service belongs to no file: a save asks for one instead of writing the finished
    // service's file over. Undo brings that file back with the items it held.
    const std::optional<QString> file = currentOpenedFile.peek();
    edit([&] {
        // The step is recorded before the detach and the clearing, so its snapshot holds the old
        // items. The file is stored beside it, which lets undo attach it again.
        rememberSnapshotFile(undoRecorder_->recordStep(), file);
        if (file) {
            documentPersistenceMachine.dispatch(DocumentDetachedRequested{});
        }
        serviceItems.set({});
    });
    return true;
}

// Custom hymns.

void StudioState::addOrUpdateCustomHymn(const HymnMetadata& entry)
{
    HymnCatalog next = hymnCatalog.peek();
    // A known id is replaced where it stands, so editing a hymn does not move it in the list. A
    // new one goes to the front with the other custom hymns.
    const auto same =
        std::find_if(next.begin(), next.end(), [&](const HymnMetadata& e) { return e.id == entry.id; });
    if (same != next.end()) {
        *same = entry;
    } else {
        next.insert(next.begin(), entry);
    }
    hymnCatalog.set(std::move(next));
    QSet<QString> ids = cachedHymnIds.peek();
    ids.insert(entry.id);
    cachedHymnIds.set(std::move(ids));
    services_.accounts.addCustomEntitlement(entry.id);
}

QFuture<void> StudioState::removeCustomHymn(const QString& hymnId)
{
    // The lists change only after the record has been deleted. If the deletion fails, this
    // continuation is skipped, the hymn stays visible and the returned future carries the error.
    return services_.catalog.deleteCustomHymnFromDatabase(hymnId).then(context_.get(), [this, hymnId] {
        HymnCatalog next;
        for (const HymnMetadata& entry : hymnCatalog.peek()) {
            if (entry.id != hymnId) {
                next.push_back(entry);
            }
        }
        hymnCatalog.set(std::move(next));
        QSet<QString> ids = cachedHymnIds.peek();
        ids.remove(hymnId);
        cachedHymnIds.set(std::move(ids));
    });
}

QFuture<void> StudioState::refreshCachedHymns()
{
    // Replaces the whole set, so ids that are no longer cached disappear as well.
    return services_.catalog.getCachedHymnIds().then(
        context_.get(), [this](QSet<QString> ids) { cachedHymnIds.set(std::move(ids)); });
}

void StudioState::toggleBlackout() { displayOverrideMachine.dispatch(ToggleBlackoutRequested{}); }

void StudioState::toggleWhiteout() { displayOverrideMachine.dispatch(ToggleWhiteoutRequested{}); }

// Undo, checkpoints, templates.

void StudioState::recordUndoSnapshot() { undoRecorder_->recordStep(); }

void StudioState::endUndoStep() { undoRecorder_->endStep(); }

// The hold keeps a weak reference only, so a dialog that outlives the state does not keep the
// recorder alive.
StudioState::UndoHold StudioState::holdUndoStep() { return UndoHold(undoRecorder_); }

// If the recorder is already gone there is nothing to hold, and the object simply does nothing.
// Otherwise the beginHold here is paired with one endHold in reset.
StudioState::UndoHold::UndoHold(std::weak_ptr<UndoRecorder> recorder)
    : recorder_(std::move(recorder))
{
    if (const std::shared_ptr<UndoRecorder> held = recorder_.lock()) {
        held->beginHold();
    }
}

StudioState::UndoHold& StudioState::UndoHold::operator=(UndoHold&& other) noexcept
{
    // Moving a hold onto itself must not release it. For another hold, the one held so far is
    // ended before the new one is taken over.
    if (this != &other) {
        reset();
        // Emptying the source means its own reset finds no recorder, so the hold that moved is
        // ended once and not twice.
        recorder_ = std::exchange(other.recorder_, {});
    }
    return *this;
}

void StudioState::UndoHold::reset()
{
    // The member is emptied before endHold is called, so a second reset has no effect.
    if (const std::shared_ptr<UndoRecorder> held = std::exchange(recorder_, {}).lock()) {
        held->endHold();
    }
}

void StudioState::undo()
{
    // The history moves only with the service it leads to.
    if (refusedWhileRestoring()) {
        return;
    }
    const std::vector<DocumentSnapshot>& undoStack = undoStackOf(historyMachine.state());
    if (!undoStack.empty()) {
        // Takes its own reference before the dispatch, because undoStack refers into the machine's
        // state, which the dispatch replaces. The present service is captured at the same time as
        // the step that redo will return to.
        const DocumentSnapshot target = undoStack.back();
        const DocumentSnapshot current = makeSnapshot(createCurrentDocument());
        const std::optional<std::optional<QString>> file = fileOfSnapshot(target);
        // The service is loaded only if the history accepted the event; otherwise the stacks and
        // the service would no longer agree.
        if (historyMachine.dispatch(HistoryUndoRequested{.current = current, .fallback = nullptr})) {
            if (file) {
                // Redo goes back to the service (and file) being left now.
                rememberSnapshotFile(current, currentOpenedFile.peek());
            }
            loadHistoryDocument(*target, file);
        }
        return;
    }
    if (checkpoints.peek().size() >= 2) {
        // Checkpoints are kept newest first. With [C3, C2, C1] the remaining list is [C2, C1] and
        // C2 is loaded; C3 is dropped so that the next undo goes further back to C1.
        std::vector<ServiceOrderDocument> remaining(checkpoints.peek().begin() + 1, checkpoints.peek().end());
        const ServiceOrderDocument target = remaining.front();
        if (historyMachine.dispatch(HistoryUndoRequested{.current = makeSnapshot(createCurrentDocument()),
                                                         .fallback = makeSnapshot(target)})) {
            checkpoints.set(std::move(remaining));
            // No file is recorded for a checkpoint, so nullopt leaves the service attached to the
            // one it has now.
            loadHistoryDocument(target, std::nullopt);
        }
    }
}

void StudioState::redo()
{
    if (refusedWhileRestoring()) {
        return;
    }
    const std::vector<DocumentSnapshot>& redoStack = redoStackOf(historyMachine.state());
    if (redoStack.empty()) {
        return;
    }
    // As in undo(), the target is held before the dispatch invalidates the stack reference. Redo
    // has no checkpoint fallback: an empty stack means nothing to do.
    const DocumentSnapshot target = redoStack.back();
    const DocumentSnapshot current = makeSnapshot(createCurrentDocument());
    const std::optional<std::optional<QString>> file = fileOfSnapshot(target);
    if (historyMachine.dispatch(HistoryRedoRequested{.current = current})) {
        if (file) {
            rememberSnapshotFile(current, currentOpenedFile.peek());
        }
        loadHistoryDocument(*target, file);
    }
}

// The nested optional has three cases. An empty outer value means no file was recorded, so the
// current one stays. An outer value holding nothing means the service had no file and is detached.
// An inner path attaches that file.
void StudioState::loadHistoryDocument(const ServiceOrderDocument& document,
                                      const std::optional<std::optional<QString>>& snapshotFile)
{
    // Undo and redo move within the one service, so it stays attached to its file, except
    // across a New Service, whose snapshots carry the file their service belonged to. What is
    // loaded is not what the file holds, so the next save writes it there.
    const std::optional<QString> file = snapshotFile ? *snapshotFile : currentOpenedFile.peek();
    // A step back or forward while presenting must not move the audience.
    loadFromDocument(document, LoadOptions{.file = file, .recordUndo = false, .keepActiveSlide = true});
    if (file) {
        // Comes after the load, whose DocumentLoaded event would otherwise replace the modified
        // mark.
        documentPersistenceMachine.dispatch(DocumentModified{});
    }
}

void StudioState::rememberSnapshotFile(const DocumentSnapshot& snapshot, const std::optional<QString>& file)
{
    // Entries hold their snapshot weakly, so once the history drops a step its entry expires.
    // Clearing those here keeps the list from growing with every new service.
    std::erase_if(snapshotFiles_, [](const SnapshotFile& entry) { return entry.snapshot.expired(); });
    snapshotFiles_.push_back(SnapshotFile{.snapshot = snapshot, .file = file});
}

std::optional<std::optional<QString>> StudioState::fileOfSnapshot(const DocumentSnapshot& snapshot) const
{
    for (const SnapshotFile& entry : snapshotFiles_) {
        // Compares the snapshot object itself, not its content: two snapshots with equal items may
        // belong to different files.
        if (entry.snapshot.lock() == snapshot) {
            return entry.file;
        }
    }
    return std::nullopt;
}

void StudioState::putCheckpointFirst(ServiceOrderDocument document)
{
    std::vector<ServiceOrderDocument> next;
    const std::vector<ServiceOrderDocument>& old = checkpoints.peek();
    next.reserve(std::min(old.size() + 1, checkpointLimit));
    next.push_back(std::move(document));
    // The limit counts the new checkpoint too, so the oldest falls out. If the limit were 3,
    // adding C4 to [C3, C2, C1] would give [C4, C3, C2].
    for (std::size_t i = 0; i < old.size() && next.size() < checkpointLimit; ++i) {
        next.push_back(old[i]);
    }
    checkpoints.set(std::move(next));
}

void StudioState::createCheckpoint(const QString& name) { putCheckpointFirst(createCurrentDocument(name)); }

bool StudioState::restoreCheckpoint(const ServiceOrderDocument& checkpoint)
{
    if (refusedWhileRestoring()) {
        return false;
    }
    // The argument may be an element of the checkpoint list itself; a copy stays valid even if
    // that list is replaced during the load.
    const ServiceOrderDocument target = checkpoint;
    // Recorded here and not through recordUndo, because that option skips an empty service, and
    // going back to the empty service should be possible after a restore too.
    recordUndoSnapshot();
    return loadFromDocument(target, LoadOptions{.file = std::nullopt, .recordUndo = false});
}

std::optional<QString> StudioState::attachedServiceName() const
{
    const std::optional<QString> file = currentOpenedFile.peek();
    return file ? std::optional<QString>(serviceNameOfFile(*file)) : std::nullopt;
}

QString StudioState::usageServiceTitle() const { return attachedServiceName().value_or(defaultServiceTitle); }

ServiceOrderDocument StudioState::duplicateCurrentService()
{
    // The name comes from the attached file, so it has to be read before the detach below. The
    // items stay as they are: the current service becomes the copy, without a file, so a save
    // cannot overwrite the original.
    const std::optional<QString> name = attachedServiceName();
    const QString title = QStringLiteral("Copy of ") + (name ? *name : defaultServiceTitle);
    ServiceOrderDocument duplicate = createCurrentDocument(title);
    documentPersistenceMachine.dispatch(DocumentDetachedRequested{});
    recordUndoSnapshot();
    createCheckpoint(QStringLiteral("Duplicate of ") + title);
    return duplicate;
}

// The caller has written the file; this only records it with the time and looks after the
// autosave.
void StudioState::markDocumentSaved(const QString& file)
{
    documentPersistenceMachine.dispatch(DocumentSaveSucceeded{.file = file, .at = DateTime::now()});
    // The file is written, but the autosave is what a restart brings back: it still follows
    // when it does not hold this service (a run already writing it is enough).
    const bool runningHoldsIt = autosaveRunning_ && runningGeneration_ == generation_;
    if (!isAutosaveCurrent() && !runningHoldsIt) {
        triggerDebouncedAutosave();
    }
}

void StudioState::saveAsTemplate(const QString& title)
{
    // Counts hymns alone, so the slots are numbered without gaps: hymn, blank, hymn becomes "Hymn
    // 1", blank, "Hymn 2". Other items are copied unchanged.
    int counter = 1;
    std::vector<ServiceItem> items;
    for (const ServiceItem& item : serviceItems.peek()) {
        const auto* hymn = std::get_if<ServiceHymnItem>(&item);
        if (hymn == nullptr) {
            items.push_back(item);
            continue;
        }
        const QString slotName = QStringLiteral("Hymn %1").arg(counter++);
        // The slot keeps the hymn's notes, transition and style.
        ServicePlaceholderHymnItem slot{ServiceItemCommon<>(*hymn), slotName, hymn->viewMode};
        // The common part was copied from the hymn, id and label included, so both are replaced.
        // The time stamp keeps slots from two templates of the same service apart.
        slot.uniqueId =
            QStringLiteral("slot_%1_%2").arg(hymn->uniqueId, QString::number(clock::uniqueMicros()));
        slot.label = slotName;
        items.push_back(std::move(slot));
    }
    ServiceOrderDocument document = createCurrentDocument(title);
    // A template does not take the service's timed-advance defaults.
    document.globalDefaultAdvanceOnTime = false;
    document.globalDefaultAdvanceTimeSec = 5.0;
    document.items = std::move(items);

    std::vector<ServiceOrderDocument> next;
    next.reserve(customTemplates.peek().size() + 1);
    next.push_back(std::move(document));
    // The new template goes first. One with the same title is not replaced; the two stand side by
    // side.
    next.insert(next.end(), customTemplates.peek().begin(), customTemplates.peek().end());
    customTemplates.set(std::move(next));
}

void StudioState::deleteCustomTemplate(const QString& title)
{
    // The title is the key, so all templates with that title go; an unknown title changes nothing.
    std::vector<ServiceOrderDocument> next;
    for (const ServiceOrderDocument& document : customTemplates.peek()) {
        if (document.title != title) {
            next.push_back(document);
        }
    }
    customTemplates.set(std::move(next));
}

// Autosave and live usage.

void StudioState::setupAutosaveListeners()
{
    // Set before the effect is created, because its first run happens only to register the values
    // it watches and must not count as a change.
    autosaveFirstRun_ = true;
    autosaveEffect_ = reactive::effect([this] {
        // These thirteen values are the saved service; nothing else starts an autosave.
        serviceItems.get();
        slideStyle.get();
        sheetMusicStyle.get();
        isWidescreen.get();
        globalDefaultViewMode.get();
        transitionType.get();
        transitionDirection.get();
        transitionOrientation.get();
        transitionInOut.get();
        transitionThroughBlack.get();
        transitionSpeed.get();
        advanceOnTime.get();
        advanceTimeSec.get();
        if (autosaveFirstRun_) {
            autosaveFirstRun_ = false;
            return;
        }
        // Counts loads as well as edits, so a run started before either can be recognised as out
        // of date. For a load, loadDocument decides afterwards whether a save is needed.
        ++generation_;
        if (!isLoadingDocument_ && !isRestoringSession.peek()) {
            triggerDebouncedAutosave();
        }
    });
    // Kept apart from the autosave effect, so moving between slides does not count as a change of
    // the service.
    usageEffect_ = reactive::effect([this] { recordLiveUsage(); });
}

void StudioState::triggerDebouncedAutosave()
{
    // Each change starts the delay again, so a burst of typing leads to one save, a full delay
    // after the last key.
    autosaveTimer_.cancel();
    documentPersistenceMachine.dispatch(DocumentModified{});
    autosaveTimer_ = services_.scheduler->singleShot(autosaveDelay, [this] {
        // The handle is cleared before the run starts, so autosavePending does not take the timer
        // that has just fired for a waiting save.
        autosaveTimer_ = TimerHandle();
        startAutosaveRun();
    });
}

// Tells whether another save is still to start. A run that is writing at the moment does not
// count.
bool StudioState::autosavePending() const { return autosaveTimer_.isActive() || autosaveRerunRequested_; }

void StudioState::startAutosaveRun()
{
    // One run at a time: the file and the rows of two runs must never interleave.
    if (autosaveRunning_) {
        // Remembered as a single flag: however many requests arrive during a run, one further run
        // saves the latest service.
        autosaveRerunRequested_ = true;
        return;
    }
    // The autosave holds the last session until the restore has put it in place.
    if (isRestoringSession.peek()) {
        documentPersistenceMachine.dispatch(DocumentAutosaveCancelled{});
        return;
    }
    // Both must be empty. A service the user has cleared still has checkpoints, and that empty
    // state is saved, or a restart would bring the old items back.
    if (serviceItems.peek().empty() && checkpoints.peek().empty()) {
        // Nothing was ever autosaved in this session: there is nothing to keep.
        autosavedGeneration_ = generation_;
        documentPersistenceMachine.dispatch(DocumentAutosaveCancelled{});
        return;
    }
    documentPersistenceMachine.dispatch(DocumentSaveStarted{});
    autosaveRunning_ = true;
    // Notes which generation this run writes. The document is built in the same turn of the
    // thread, so number and content belong together.
    runningGeneration_ = generation_;
    QFuture<void> save;
    try {
        save = services_.documents.saveToAutosave(createCurrentDocument());
    } catch (...) {
        // A save that throws before giving a future is turned into a failed one, so
        // finishAutosaveRun still runs and clears autosaveRunning_.
        save = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    runningSave_ = save;
    // The number is captured by value, so the run is judged by what it wrote and not by what the
    // member holds when it ends.
    save.then(context_.get(), [this, generation = runningGeneration_](QFuture<void> finished) {
        finishAutosaveRun(std::move(finished), generation);
    });
}

void StudioState::finishAutosaveRun(QFuture<void> save, std::uint64_t generation)
{
    // Cleared first, because the rerun at the bottom would otherwise be taken for a second run and
    // only be postponed again.
    autosaveRunning_ = false;
    runningSave_ = QFuture<void>();
    // Only a run that wrote the service as it is now may report a save or make a checkpoint;
    // one overtaken by a change or a load wrote an older service.
    const bool current = generation == generation_;
    try {
        save.waitForFinished(); // rethrows the save's failure
        // The number must not go back. If the quit save has written generation 7 before the end of
        // run 5 is delivered, the result stays 7.
        autosavedGeneration_ = std::max(autosavedGeneration_, generation);
        if (current) {
            documentPersistenceMachine.dispatch(
                DocumentSaveSucceeded{.file = std::nullopt, .at = DateTime::now()});
            // An empty service is saved but gets no checkpoint, since there would be nothing in it
            // to restore. The label carries the local fields of the time, for example "Auto
            // Checkpoint (09:05:03)".
            if (!serviceItems.peek().empty()) {
                const DateTime::Fields now = DateTime::now().fields();
                putCheckpointFirst(createCurrentDocument(
                    QStringLiteral("Auto Checkpoint (%1:%2:%3)")
                        .arg(twoDigits(now.hour), twoDigits(now.minute), twoDigits(now.second))));
            }
        } else {
            documentPersistenceMachine.dispatch(DocumentSaveSuperseded{});
        }
    } catch (...) {
        const QString message = errorText(std::current_exception(), QStringLiteral("Unknown error"));
        studioLog().warning(QStringLiteral("Autosave run failed: %1").arg(message));
        if (current) {
            documentPersistenceMachine.dispatch(DocumentSaveFailed{message});
        } else {
            // The newer service is saved by the run that follows, which reports its own result.
            documentPersistenceMachine.dispatch(DocumentSaveSuperseded{});
        }
    }
    // An overtaken run normally has a timer or a rerun behind it. If that was cancelled and the
    // autosave is still behind, this asks for the run that would otherwise be missing.
    if (!current && !autosavePending() && !isAutosaveCurrent()) {
        autosaveRerunRequested_ = true;
    }
    // A change made while this run wrote is not in what it wrote: the state says so until the
    // run that follows has saved it.
    if (autosavePending()) {
        documentPersistenceMachine.dispatch(DocumentModified{});
    }
    // The flag is lowered before the call, so a request made during the new run is noted afresh.
    if (autosaveRerunRequested_) {
        autosaveRerunRequested_ = false;
        startAutosaveRun();
    }
}

// Drops what is scheduled, both the timer and the requested rerun. A save that is already writing
// carries on and finishes through finishAutosaveRun.
void StudioState::cancelAutosaveTimer()
{
    autosaveTimer_.cancel();
    autosaveRerunRequested_ = false;
    documentPersistenceMachine.dispatch(DocumentAutosaveCancelled{});
}

// The last save, called while the application quits. It blocks until the writing is done, because
// continuations may no longer be delivered once the event loop has ended.
void StudioState::flushPendingAutosave()
{
    bool runningWroteCurrent = false;
    // Waits for a run in progress before writing, so that two saves do not write the same autosave
    // at once. A future that was reset or never started is not valid and is skipped.
    if (runningSave_.isValid()) {
        try {
            runningSave_.waitForFinished();
            // The run's continuation needs this thread, which is waiting here, so autosaveRunning_
            // is still set. If the run wrote the present generation, no second write is needed; if
            // it failed, the flag stays false and the save below tries again.
            runningWroteCurrent = autosaveRunning_ && runningGeneration_ == generation_;
        } catch (...) {
            // Its own run reports it; what matters here is that it has finished writing.
        }
    }
    // A restore that has not finished means the autosave still holds the last session, so writing
    // now would replace it with a service that is not complete.
    if (isAutosaveCurrent() || runningWroteCurrent || isRestoringSession.peek()) {
        return;
    }
    autosaveTimer_.cancel();
    autosaveRerunRequested_ = false;
    // The same rule as in startAutosaveRun: an empty session without checkpoints leaves the
    // existing autosave alone.
    if (serviceItems.peek().empty() && checkpoints.peek().empty()) {
        documentPersistenceMachine.dispatch(DocumentAutosaveCancelled{});
        return;
    }
    documentPersistenceMachine.dispatch(DocumentSaveStarted{});
    try {
        services_.documents.saveToAutosaveNow(createCurrentDocument());
        autosavedGeneration_ = generation_;
        documentPersistenceMachine.dispatch(
            DocumentSaveSucceeded{.file = std::nullopt, .at = DateTime::now()});
    } catch (...) {
        // The failure ends here as a log entry and a state; it must not escape into the quit
        // signal that called this.
        const QString message = errorText(std::current_exception(), QStringLiteral("Unknown error"));
        studioLog().warning(QStringLiteral("Final autosave failed: %1").arg(message));
        documentPersistenceMachine.dispatch(DocumentSaveFailed{message});
    }
}

void StudioState::recordLiveUsage()
{
    // While nothing is presented the function returns before reading slides or items, so editing
    // costs nothing here. Starting a presentation changes isPresenting and runs it again.
    if (!isPresenting.get()) {
        return;
    }
    // What the congregation sees is the live slide, wherever the sidebar's selection is: each
    // hymn item gets its record when one of its slides goes live (the two-hour rule of the
    // usage service keeps moving back and forth from counting it again).
    const std::shared_ptr<const CompiledSlideList> slides = presentationSlides.get();
    const int index = activeSlideIndex.get();
    // The index can lie outside the list, for example after an undo that kept the active slide but
    // shortened the service: with 5 slides, 0 to 4 are usable. Nothing is recorded then.
    if (slides == nullptr || index < 0 || index >= static_cast<int>(slides->size())) {
        return;
    }
    const QString& liveItem = (*slides)[static_cast<std::size_t>(index)].serviceItemId;
    const std::vector<ServiceItem>& items = serviceItems.get();
    // Both tests are needed: a live slide of a blank or another kind of item has a matching id but
    // is no hymn and gives no record.
    const auto found = std::find_if(items.begin(), items.end(), [&](const ServiceItem& item) {
        return std::holds_alternative<ServiceHymnItem>(item) && itemUniqueId(item) == liveItem;
    });
    if (found == items.end()) {
        return;
    }
    const ServiceHymnItem& hymn = std::get<ServiceHymnItem>(*found);
    std::optional<QString> stakeholders = footer(hymn, QStringLiteral("copyright"));
    if (!stakeholders) {
        stakeholders = footer(hymn, QStringLiteral("author"));
    }
    const HymnPresentationRecord record{
        .ccliNumber = footer(hymn, QStringLiteral("ccli")),
        .metadata = hymn.metadata,
        .portionCount = static_cast<int>(hymn.portions.size()),
        .serviceTitle = usageServiceTitle(),
        .stakeholders = stakeholders,
    };
    // Whatever the usage service reads must not become something this effect watches.
    reactive::untracked([&] {
        // A usage record is a side matter: its failure is logged at a low level and must not
        // disturb the presentation that triggered this effect.
        try {
            services_.documents.recordHymnPresentation(record);
        } catch (...) {
            studioLog().fine(QStringLiteral("Recording a live hymn failed: %1")
                              .arg(errorText(std::current_exception(), QStringLiteral("Unknown error"))));
        }
    });
}

// The one state of the program, made at the first call. That call wires the real services, so the
// application object must exist by then, or the quit save would not be connected. Its destructor
// does not run, which leaves flushPendingAutosave as the last chance to save.
StudioState& studioState()
{
    // Never deleted: it lives until the process ends, and timers and continuations name it.
    static StudioState* const instance = new StudioState(StudioServices::standard());
    return *instance;
}

} // namespace vsp
