/*
 * Carries out what the menu bar, the header bar and the history pane ask of one shared studio:
 * service files, presenting, exports, updates, help pages, new items and slide navigation. Work
 * outside the studio goes through the callables and the persistence in `services_`, which the
 * constructor checks or completes, so the methods use them without a further test. File and export
 * commands return a future whose last step runs on `context_`, and so is dropped together with
 * this object. The asking view may close in the meantime and is therefore held by QPointer, and
 * results reach the user as toasts. Edits the studio refuses are told separately, by an effect
 * that each window sets up through tellRefusedEdits.
 */
#include "shell/StudioCommands.h"

#include "accounts/AccountState.h"
#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/AppLocalizations.h"
#include "design/AppToast.h"
#include "design/KbdBadge.h"
#include "design/Typography.h"
#include "diagnostics/FeatureFlagService.h"
#include "diagnostics/VspFlag.h"
#include "documents/ServiceOrderPersistence.h"
#include "model/AppVersion.h"
#include "model/Clock.h"
#include "model/ErrorText.h"
#include "model/ExternalUrl.h"
#include "model/FutureChain.h"
#include "model/Logger.h"
#include "presentation/StudioWindowOrchestrator.h"
#include "studio/StudioState.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QScreen>
#include <QVBoxLayout>
#include <stdexcept>
#include <utility>

namespace vsp::shell {

namespace {

// Fetched by name at each use, so no logger object has to be built before main() or outlive the
// commands.
log::Logger shellLog() { return log::Logger::get(QStringLiteral("vsp.app")); }

/// The id of every toast of a file command.
QString closeId(CommandSurface surface)
{
    // The switch has no default, so a compiler that checks enum switches can point out a new
    // surface without an id.
    switch (surface) {
    case CommandSurface::menuBar:
        return QStringLiteral("desktop_menu_bar.close.click");
    case CommandSurface::headerBar:
        return QStringLiteral("header_bar.close.click");
    case CommandSurface::historyPane:
        return QStringLiteral("history_files_pane.close.click");
    }
    // Reached only by a value outside the three cases, which then shares the header bar's id.
    return QStringLiteral("header_bar.close.click");
}

// Commands finish after their view may have closed. The check is made when the message is due, so
// a closed view loses only the message, while the work that was done stays done.
void toast(const QPointer<QWidget>& context, const QString& title, design::AppToastOptions options)
{
    if (context) {
        design::showAppToast(context, title, options);
    }
}

// The names of the views a StudioCommands cannot be made without that `services` lacks.
QStringList missingViews(const StudioCommandServices& services)
{
    QStringList missing;
    // An exporter is missing when the map has no entry for its type and also when the entry holds
    // an empty function. directExport relies on both tests: it looks the type up with at() and
    // calls what it finds.
    for (const auto& [type, name] :
         {std::pair{ExportType::pptx, "PowerPoint exporter"}, std::pair{ExportType::pdf, "PDF exporter"},
          std::pair{ExportType::zip, "slide image exporter"}}) {
        const auto found = services.exporters.find(type);
        if (found == services.exporters.end() || !found->second) {
            missing << QString::fromUtf8(name);
        }
    }
    // Views that are called later without a test. Callables with an application default are left
    // out here because the constructor fills them in itself. With no PDF exporter and no feedback
    // form the result is "PDF exporter", "feedback form", in that order.
    const std::pair<bool, const char*> views[] = {
        {bool(services.showAccountSignIn), "account sign-in"},
        {bool(services.showFeedback), "feedback form"},
        {bool(services.importSlideImages), "slide image import"},
        {bool(services.showAddHymnDialog), "hymn picker"},
        {bool(services.showAddCustomTextDialog), "custom slide dialog"},
        {bool(services.showAddColorBlankDialog), "blank slide dialog"},
        {bool(services.showAddImageSlideDialog), "image slide dialog"},
    };
    for (const auto& [present, name] : views) {
        if (!present) {
            missing << QString::fromUtf8(name);
        }
    }
    return missing;
}

// For commands that end before any background work starts, so that callers get a finished future
// in every case.
QFuture<void> done() { return QtFuture::makeReadyFuture(); }

} // namespace

// Messages shared by the surfaces.

QString refusedEditText(const QString& bound)
{
    // `bound` is either this one marker or a phrase that completes the sentence below. For
    // instance, "more than 500 items" becomes "The service would have more than 500 items", so a
    // new bound must be worded to follow "would have".
    if (bound == stillRestoringRefusal) {
        return QStringLiteral("The last session is still being restored. Try again in a moment.");
    }
    return QStringLiteral("The service would have %1").arg(bound);
}

// Shows no toast, one or two. A line that added one hymn and also had an unknown number first gets
// the success toast, if `announceSuccess` is set, and then the warning with the details. A line
// that could not be parsed is left to the caller.
void reportScriptRun(QWidget* context, const QString& line, const ScriptRunResult& result,
                     bool announceSuccess, const QString& interactionId)
{
    // A line the service refused is told by the studio's own refusal (tellRefusedEdits), alone.
    if (!context || !result.parsed || result.refused) {
        return;
    }
    if (result.addedAnything() && announceSuccess) {
        design::showAppToast(
            context, QStringLiteral("Added to service"),
            {.subtitle = line, .variant = design::AppToastVariant::Success, .interactionId = interactionId});
    }
    // Both conditions are needed: a run that added nothing goes on to the warning even when it
    // lists no problem, since otherwise the user would get no answer at all.
    if (!result.hasProblems() && result.addedAnything()) {
        return;
    }
    // The order of the tests decides the title. A run that added nothing is told so even if it
    // also has unknown numbers, and the last branch is left with runs that added something and
    // have neither unknown numbers nor failed hymns.
    QString title;
    if (!result.addedAnything()) {
        title = QStringLiteral("Nothing was added to the service");
    } else if (!result.unknownNumbers.isEmpty() || !result.failedHymns.empty()) {
        title = QStringLiteral("Some of the line could not be added");
    } else {
        // Only sample verses stood in: everything was added, and the user must know with what.
        title = QStringLiteral("Added with sample verses");
    }
    design::showAppToast(context, title,
                         {.subtitle = result.problemDescriptions().join(QLatin1Char('\n')),
                          .variant = design::AppToastVariant::Warning,
                          .interactionId = interactionId,
                          .showDuration = std::chrono::milliseconds(8000)});
}

// The commands.

StudioCommands::StudioCommands(StudioCommandServices services)
    : services_(std::move(services))
    , context_(std::make_unique<QObject>())
{
    // The caller must supply the studio and keep it alive: the commands dereference this pointer
    // without a test.
    Q_ASSERT(services_.studio != nullptr);
    // What only the caller can supply is checked first and reported in one exception that names
    // every missing view. Whatever is still empty below gets an application default, so a callable
    // passed in by the caller wins.
    if (const QStringList missing = missingViews(services_); !missing.isEmpty()) {
        throw std::invalid_argument("the studio commands lack: " +
                                    missing.join(QStringLiteral(", ")).toStdString());
    }
    if (services_.persistence == nullptr) {
        services_.persistence = &serviceOrderPersistence();
    }
    // The persistence object above is fetched now, but the updater, and likewise the flag service
    // below, is looked up inside the lambda at each call. Constructing the commands therefore does
    // not touch either of them.
    if (!services_.checkForUpdates) {
        services_.checkForUpdates = [](std::function<void(const UpdaterState&)> finished) {
            updaterService().checkForUpdates(std::move(finished));
        };
    }
    if (!services_.installUpdate) {
        services_.installUpdate = [](const std::optional<QString>& url) {
            updaterService().installUpdate(url);
        };
    }
    if (!services_.isFlagEnabled) {
        services_.isFlagEnabled = [](const QString& key) { return featureFlagService().isEnabled(key); };
    }
    if (!services_.spawnPresentationWindows) {
        services_.spawnPresentationWindows = [](PresentationLaunchMode mode) {
            vsp::spawnPresentationWindows(mode);
        };
    }
    if (!services_.closePresentationWindows) {
        services_.closePresentationWindows = [] { vsp::closePresentationWindows(); };
    }
    if (!services_.openUrl) {
        services_.openUrl = [](const QUrl& url) { return openExternalUrl(url); };
    }
    if (!services_.fetchHymnParts) {
        services_.fetchHymnParts = [](const HymnMetadata& hymn) {
            // The token is asked for at every fetch and not kept, so a sign-in or sign-out after
            // construction counts from the next hymn on.
            return fetchHymnPortionData(hymn, {.authToken = accountState().getAuthTokenForHymn(hymn)});
        };
    }
    if (!services_.displayCount) {
        // Counted at each call, because screens can be plugged in or removed while the program
        // runs.
        services_.displayCount = [] { return int(QGuiApplication::screens().size()); };
    }
}

// Destroying `context_` drops the continuations still bound to it, which is what keeps those that
// capture `this` from running on a dead object.
StudioCommands::~StudioCommands() = default;

bool StudioCommands::isFlagEnabled(const QString& key) const { return services_.isFlagEnabled(key); }

int StudioCommands::displayCount() const { return services_.displayCount(); }

// Service files.

void StudioCommands::newService(QWidget* context, CommandSurface surface)
{
    // The dialog's answer comes later, so its callback holds the studio pointer and not `this`. It
    // needs the studio to be alive then, but not these commands.
    StudioState* studio = services_.studio;
    // The surfaces differ in wording and interaction ids, and the pane also in behaviour: it alone
    // gives up when its view is gone and it alone confirms the result with a toast.
    const bool pane = surface == CommandSurface::historyPane;
    const bool menu = surface == CommandSurface::menuBar;
    design::AppConfirmDialogOptions options{
        .title = QStringLiteral("New Service"),
        .message = pane ? QStringLiteral("Start a new service? Any unsaved changes will be lost.")
                        : QStringLiteral("Clear the current service and start a new one?"),
        .confirmLabel = pane   ? QStringLiteral("Clear Service")
                        : menu ? QStringLiteral("New Service")
                               : QStringLiteral("Clear & Start New"),
        .icon = design::icons::FilePlus,
        .interactionPrefix = pane   ? QStringLiteral("history_files_pane.clear_service")
                             : menu ? QStringLiteral("desktop_menu_bar.new_service")
                                    : QStringLiteral("header_bar.new_service")};
    if (pane) {
        options.iconColor = QColor(0xEF, 0x44, 0x44);
    }
    QPointer<QWidget> view(context);
    design::showAppConfirmDialog(context, options, [studio, view, pane](bool confirmed) {
        // The pane's command changes nothing once the pane is gone.
        if (!confirmed || (pane && !view)) {
            return;
        }
        // Refused while the start restores the last session; the studio tells why.
        if (!studio->clearService()) {
            // Leaving here keeps the pane from announcing an empty playlist while the old service
            // is still in place.
            return;
        }
        if (pane) {
            toast(view, QStringLiteral("Service Cleared"),
                  {.subtitle = QStringLiteral("Empty playlist created."),
                   .interactionId = closeId(CommandSurface::historyPane)});
        }
    });
}

// Opens in three steps: the dialog and reading, preparing, and loading into the studio. An
// exception from any step ends in the `failed` toast, so the returned future finishes normally
// even when opening failed. It tells when the command is over, not whether a service was loaded.
QFuture<void> StudioCommands::openService(QWidget* context, CommandSurface surface)
{
    QPointer<QWidget> view(context);
    const QString id = closeId(surface);
    // Captures by value, since a copy of it is called from the last continuation, long after this
    // function has returned.
    auto failed = [view, id](const QString& message) {
        toast(view, design::AppLocalizations::of(view).fileLoadError(message),
              {.variant = design::AppToastVariant::Destructive, .interactionId = id});
    };
    QFuture<std::optional<OpenedServiceDocument>> opening;
    try {
        // The call can throw before there is a future to carry the error, so this path needs its
        // own catch next to the one in the last step.
        opening = services_.persistence->openDocumentWithDialog();
    } catch (...) {
        failed(errorText(std::current_exception()));
        return done();
    }
    StudioState* studio = services_.studio;
    // The service is read, then compiled, off the UI thread, and moved from step to step: the UI
    // thread only puts it in place.
    struct Prepared {
        PreparedDocument service;
        QString file;
    };
    using MaybePrepared = std::optional<Prepared>;
    // The step returns a future itself, and `prepared` stands for the result of that inner future.
    // That no document was opened travels on as an empty optional, while a failure travels as an
    // exception, so the last step can stay silent for the one and report the other.
    const QFuture<MaybePrepared> prepared =
        thenMoving(opening, context_.get(),
                   [studio](QFuture<std::optional<OpenedServiceDocument>> read) -> QFuture<MaybePrepared> {
                       std::optional<OpenedServiceDocument> opened = moveResultOut(read);
                       if (!opened) {
                           return QtFuture::makeReadyFuture(MaybePrepared());
                       }
                       // `opened` is a local of this step and gone when preparing ends. Its
                       // document is therefore moved on and the file name copied into the
                       // continuation, to be joined again in one Prepared.
                       return studio->prepareDocument(std::move(opened->document))
                           .then([file = opened->file](QFuture<PreparedDocument> done) {
                               return MaybePrepared(Prepared{.service = moveResultOut(done), .file = file});
                           });
                   });
    // then() is not a const member and `prepared` is const, so it is called on a copy, which
    // shares the same result. Naming `context_` brings this step back to the thread of that
    // object, where the studio may be changed.
    return QFuture<MaybePrepared>(prepared).then(
        context_.get(), [studio, view, id, failed, surface](QFuture<MaybePrepared> f) {
            try {
                MaybePrepared opened = moveResultOut(f);
                if (!opened) {
                    return;
                }
                const bool pane = surface == CommandSurface::historyPane;
                // The pane's open changes nothing once the pane is gone.
                if (pane && !view) {
                    return;
                }
                // Counted before the document is moved into the studio: after the move the item
                // list can no longer be relied on, and the pane's toast needs the number.
                const std::size_t items = opened->service.document.items.size();
                // Refused while the start restores the last session; the studio tells why.
                if (!studio->loadFromDocument(std::move(opened->service),
                                              {.file = opened->file, .recordUndo = true})) {
                    return;
                }
                if (pane) {
                    toast(view, QStringLiteral("Service Loaded"),
                          {.subtitle =
                               QStringLiteral("%1 items from %2").arg(QString::number(items), opened->file),
                           .interactionId = id});
                } else {
                    toast(view, QStringLiteral("Service order loaded successfully"),
                          {.subtitle = opened->file,
                           .variant = design::AppToastVariant::Success,
                           .interactionId = id});
                }
            } catch (...) {
                // Also receives errors of the reading and preparing steps, which moveResultOut
                // throws again here.
                failed(errorText(std::current_exception()));
            }
        });
}

// The effect runs once at set-up and again when the list changes, so a refusal from before the
// window existed is still told. `window` must not be null, because the holder would then have no
// parent to end it.
void StudioCommands::tellRefusedAutosave(QWidget* window)
{
    // The effect lives in an object of the window, so it ends with the window.
    auto* holder = new QObject(window);
    // The handle is shared with the `destroyed` connection at the end, which keeps the effect
    // alive after this function returns and disposes of it when the window deletes its holder.
    auto effect = std::make_shared<reactive::Effect>();
    *effect = reactive::effect([studio = services_.studio, view = QPointer<QWidget>(window)] {
        const QStringList copies = studio->refusedAutosaveCopies.get();
        if (copies.isEmpty()) {
            return;
        }
        shellLog().warning(QStringLiteral("The autosaved service was refused; kept as %1")
                               .arg(copies.join(QStringLiteral(", "))));
        // Long enough to be read at start-up; the log keeps the paths too.
        reactive::untracked([&] {
            // Shown untracked, so that state read while the toast is built does not become a
            // dependency of the effect and bring the same toast up again.
            toast(
                view, QStringLiteral("The last session could not be restored"),
                {.subtitle =
                     QStringLiteral("Its autosave was kept as %1").arg(copies.join(QStringLiteral(" and "))),
                 .variant = design::AppToastVariant::Destructive,
                 .showDuration = std::chrono::seconds(30)});
        });
    });
    QObject::connect(holder, &QObject::destroyed, [effect] { effect->dispose(); });
}

// Tells refusals that come while the window lives, whichever command caused them. This is why
// commands that get false back from the studio simply return without a message of their own.
void StudioCommands::tellRefusedEdits(QWidget* window)
{
    auto* holder = new QObject(window);
    auto effect = std::make_shared<reactive::Effect>();
    // Behind a shared_ptr because the lambda is not mutable and yet has to change the flag between
    // its runs.
    auto first = std::make_shared<bool>(true);
    *effect = reactive::effect([studio = services_.studio, view = QPointer<QWidget>(window), first] {
        // Read before the early return on purpose: this read is what subscribes. If the first run
        // returned without it, the effect would have no dependency and would not run again.
        const QString bound = studio->refusedEdit.get();
        // The first run only subscribes: a refusal before the window existed has no one to tell.
        if (std::exchange(*first, false) || bound.isEmpty()) {
            return;
        }
        reactive::untracked([&] {
            toast(view, QStringLiteral("Change not made"),
                  {.subtitle = refusedEditText(bound), .variant = design::AppToastVariant::Destructive});
        });
    });
    // Same lifetime as in tellRefusedAutosave: the connection holds the effect until the window
    // takes the holder down.
    QObject::connect(holder, &QObject::destroyed, [effect] { effect->dispose(); });
}

// Writes to the file the service is attached to. Without one, or with an empty name, it turns into
// Save As, but passes true for `fromSave` so that the pane still words the result as a plain save.
QFuture<void> StudioCommands::saveService(QWidget* context, CommandSurface surface)
{
    const std::optional<QString> file = services_.studio->currentOpenedFile.peek();
    if (!file || file->isEmpty()) {
        return saveAs(context, surface, true);
    }
    // Built before writing starts, so the file holds the service as it was when the command was
    // given. Changes made during the write are not in it.
    const ServiceOrderDocument document = services_.studio->createCurrentDocument();
    QPointer<QWidget> view(context);
    QFuture<void> writing;
    try {
        writing = services_.persistence->saveDocumentToFile(*file, document);
    } catch (...) {
        reportSaveFailure(view, errorText(std::current_exception()), surface);
        return done();
    }
    // Takes the future and not its value, because a continuation that takes the value is skipped
    // when the write failed, and the failure would go untold.
    return writing.then(context_.get(), [this, view, file = *file, surface](QFuture<void> f) {
        try {
            // The future has already finished, so this does not block. It is called to throw a
            // stored exception again.
            f.waitForFinished();
        } catch (...) {
            reportSaveFailure(view, errorText(std::current_exception()), surface);
            return;
        }
        finishSave(view, file, true, true, surface);
    });
}

QFuture<void> StudioCommands::saveServiceAs(QWidget* context, CommandSurface surface)
{
    return saveAs(context, surface, false);
}

// Shared by Save without a file and by Save As. `fromSave` tells them apart and is only handed on
// to finishSave.
QFuture<void> StudioCommands::saveAs(QWidget* context, CommandSurface surface, bool fromSave)
{
    // Taken before the dialog opens, so what is written is the service at the time of the command,
    // however long the user takes to choose a file.
    const ServiceOrderDocument document = services_.studio->createCurrentDocument();
    QPointer<QWidget> view(context);
    QFuture<std::optional<QString>> saving;
    try {
        saving = services_.persistence->saveDocumentAs(document);
    } catch (...) {
        reportSaveFailure(view, errorText(std::current_exception()), surface);
        return done();
    }
    return saving.then(context_.get(), [this, view, surface, fromSave](QFuture<std::optional<QString>> f) {
        std::optional<QString> file;
        try {
            file = f.result();
        } catch (...) {
            reportSaveFailure(view, errorText(std::current_exception()), surface);
            return;
        }
        // An empty result means that nothing was written: the studio keeps its file and its last
        // saved time, and no toast appears.
        if (file) {
            finishSave(view, *file, false, fromSave, surface);
        }
    });
}

// The flags come in three pairs. Save to a known file passes true, true; Save that had to ask for
// a file passes false, true; Save As passes false, false. From the pane the second reads "Service
// Saved" and the third "Service Saved As", while the other two surfaces choose their message by
// `attachedBefore` alone.
void StudioCommands::finishSave(const QPointer<QWidget>& context, const QString& file, bool attachedBefore,
                                bool fromSave, CommandSurface surface)
{
    StudioState& studio = *services_.studio;
    if (surface == CommandSurface::headerBar) {
        studio.markDocumentSaved(file);
    } else {
        // False also for Save As on a service that already has a file, since the newly chosen file
        // has to replace the old one.
        if (!attachedBefore) {
            studio.currentOpenedFile.set(file);
        }
        studio.lastSavedTime.set(DateTime::now());
    }
    if (surface == CommandSurface::historyPane) {
        toast(context, fromSave ? QStringLiteral("Service Saved") : QStringLiteral("Service Saved As"),
              {.subtitle = file, .interactionId = closeId(surface)});
        return;
    }
    if (attachedBefore) {
        toast(context, QStringLiteral("Saved"),
              {.subtitle = file,
               .variant = design::AppToastVariant::Success,
               .interactionId = closeId(surface)});
    } else {
        toast(context, design::AppLocalizations::of(context).fileSavedNotification(file),
              {.variant = design::AppToastVariant::Success, .interactionId = closeId(surface)});
    }
}

// The common end of four failing paths: for Save and for Save As, an exception thrown by the call
// itself and one carried by its future.
void StudioCommands::reportSaveFailure(const QPointer<QWidget>& context, const QString& message,
                                       CommandSurface surface)
{
    shellLog().warning(QStringLiteral("Failed to save service file"),
                       log::ErrorInfo{.text = message, .type = {}});
    // The document keeps its file and stays unsaved; the badge shows the failure.
    services_.studio->documentPersistenceMachine.dispatch(DocumentSaveFailed{.message = message});
    toast(context, QStringLiteral("Failed to save service file: ") + message,
          {.variant = design::AppToastVariant::Destructive, .interactionId = closeId(surface)});
}

// Presenting and exports.

std::shared_ptr<const CompiledSlideList> StudioCommands::currentSlides() const
{
    // The list is shared and const, so a caller that keeps the pointer keeps one unchanging list.
    // Callers dereference it at once, so the studio must hold a list here, if only an empty one.
    return services_.studio->presentationSlides.peek();
}

void StudioCommands::presentFromMenu(PresentationLaunchMode mode, bool fromBeginning, bool requireSlides)
{
    // Does nothing, without a message, when slides are required and there are none. Without
    // `requireSlides` the windows open for an empty service too.
    if (requireSlides && currentSlides()->empty()) {
        return;
    }
    // The first slide and the open windows are one change for the remote's phones.
    reactive::batch([&] {
        // Set before the windows open, so that they start on the first slide. Otherwise the
        // presentation begins at the slide that is active now.
        if (fromBeginning) {
            services_.studio->activeSlideIndex.set(0);
        }
        services_.spawnPresentationWindows(mode);
    });
}

void StudioCommands::endPresentation() { services_.closePresentationWindows(); }

// Runs one export at a time and takes its input as it is now. The future ends without an exception
// in each case: failures that reach the continuation are logged and shown there.
QFuture<void> StudioCommands::directExport(QWidget* context, ExportType type)
{
    StudioState& studio = *services_.studio;
    // Guards all three formats despite its name, since every job reports through the same
    // onExportingChanged below. A second export asked for while one runs is ignored without a
    // message.
    if (studio.isExportingPptx.peek()) {
        return done();
    }
    QPointer<QWidget> view(context);
    // A vector of the job's own, so edits made during the export do not reach the slides being
    // written.
    std::vector<CompiledSlide> slides = currentSlides()->toVector();
    if (slides.empty()) {
        toast(view, QStringLiteral("No slides in service to export"),
              {.variant = design::AppToastVariant::Warning,
               .interactionId = QStringLiteral("desktop_menu_bar.close.click")});
        return done();
    }
    // at() throws for a type without an entry. The constructor has made sure of pptx, pdf and zip,
    // so a new export type must be added to missingViews as well.
    const Exporter& exporter = services_.exporters.at(type);
    auto token = std::make_shared<ExportCancellationToken>();
    // Registered before the exporter is called, so that cancelExport() can reach the job from its
    // first moment.
    exportCancellation_.setCurrent(token);
    // The job's callbacks hold the studio and not `this`, so progress can still be reported after
    // these commands are gone, as long as the studio lives.
    StudioState* state = &studio;
    const ExportJob job{
        .format = type,
        .context = view,
        .token = token,
        .onExportingChanged = [state](bool running) { state->isExportingPptx.set(running); },
        .onProgressChanged = [state](const QString& text) { state->exportProgressText.set(text); },
        .sheetMusicStyle = studio.sheetMusicStyle.peek(),
        .slideStyle = studio.slideStyle.peek(),
        .slides = std::move(slides),
        .isWidescreen = studio.isWidescreen.peek(),
    };
    QFuture<std::optional<QString>> running;
    try {
        running = exporter(job);
    } catch (...) {
        // An exception thrown by the call itself is turned into a failed future, so that the one
        // continuation below does the clean-up for both kinds of failure.
        running = QtFuture::makeExceptionalFuture<std::optional<QString>>(std::current_exception());
    }
    return running.then(context_.get(), [this, view, token, state](QFuture<std::optional<QString>> f) {
        // Comes first, for success and failure alike, so that a finished export is no longer the
        // one to cancel.
        exportCancellation_.clearIf(token);
        try {
            f.waitForFinished();
        } catch (...) {
            // Exporters report their own failures; one that escaped still must not leave the
            // studio showing a running export.
            const QString message = errorText(std::current_exception());
            shellLog().severe(QStringLiteral("Export failed"), log::ErrorInfo{.text = message, .type = {}});
            state->isExportingPptx.set(false);
            toast(view, design::AppLocalizations::of(view).exportError(message),
                  {.variant = design::AppToastVariant::Destructive,
                   .interactionId = QStringLiteral("desktop_menu_bar.close.click")});
            return;
        }
        // Looked at only when no exception came: an export that was cancelled but ended in an
        // exception is told as a failure. A completed export gets no toast from here.
        if (token->isCancelled()) {
            toast(view, QStringLiteral("Export cancelled"),
                  {.variant = design::AppToastVariant::Info,
                   .interactionId = QStringLiteral("desktop_menu_bar.cancel_export.toast")});
        }
    });
}

bool StudioCommands::cancelExport() { return exportCancellation_.cancelCurrent(); }

// Updates.

void StudioCommands::checkForUpdates(QWidget* context)
{
    QPointer<QWidget> view(context);
    toast(view, QStringLiteral("Checking for updates..."),
          {.variant = design::AppToastVariant::Info,
           .interactionId = QStringLiteral("desktop_menu_bar.close.click")});
    // The updater may answer after these commands are destroyed. `alive` watches `context_`, which
    // goes with them, and is tested before `this` is used.
    QPointer<QObject> alive(context_.get());
    services_.checkForUpdates([this, alive, view](const UpdaterState& state) {
        if (alive && view) {
            showUpdateResultToast(view, state);
        }
    });
}

// Tells three states: up to date, available and error. Any other state the variant may hold ends
// without a toast.
void StudioCommands::showUpdateResultToast(QWidget* context, const UpdaterState& state)
{
    if (!context) {
        return;
    }
    const QString id = QStringLiteral("desktop_menu_bar.close.click");
    if (std::holds_alternative<UpdaterUpToDate>(state)) {
        design::showAppToast(context, QStringLiteral("You're up to date (v%1).").arg(appVersion()),
                             {.variant = design::AppToastVariant::Success, .interactionId = id});
    } else if (const auto* available = std::get_if<UpdaterAvailable>(&state)) {
        // The button may be pressed long after `state` is gone, so the address is copied here and
        // the install callable is copied into the action. The action then needs neither this
        // object nor the state, and a missing address is handed on as it is.
        const std::optional<QString> url = available->downloadUrl;
        design::showAppToast(
            context, design::AppLocalizations::of(context).updateAvailableVersion(available->latestVersion),
            {.variant = design::AppToastVariant::Info,
             .icon = design::icons::CloudDownload,
             .interactionId = id,
             .actionLabel = available->isDownloaded ? QStringLiteral("Restart to Update")
                                                    : QStringLiteral("Install & Restart"),
             .onAction = [install = services_.installUpdate, url] { install(url); },
             .actionInteractionId = QStringLiteral("desktop_menu_bar.install_update.click"),
             .showDuration = std::chrono::milliseconds(15000)});
    } else if (const auto* error = std::get_if<UpdaterError>(&state)) {
        design::showAppToast(context, QStringLiteral("Update Check Failed"),
                             {.subtitle = error->message,
                              .variant = design::AppToastVariant::Destructive,
                              .interactionId = id});
    }
}

// Help.

design::AppDialog* StudioCommands::showShortcutsCheatSheet(QWidget* context)
{
    if (!context) {
        return nullptr;
    }
    struct Row {
        const char* label;
        const char* keys;
    };
    // Text for display only: no key is bound here, so a changed shortcut must be changed in this
    // table too. The 12 rows here and the 11 in `rest` make 23, or 24 with PDF export switched on.
    std::vector<Row> rows{
        {"Quick Command / Omnibox", "⌘K / Ctrl+K"},
        {"Present from Beginning", "F5 / ⇧⌘Enter"},
        {"Present from Current Slide", "⇧F5 / ⌘Enter"},
        {"Open Presenter View", "⌘P / Ctrl+P"},
        {"End Live Presentation", "Esc / ⌘."},
        {"Toggle Blackout", "B / ⇧⌘B"},
        {"Toggle Whiteout", "W / ⇧⌘W"},
        {"New Service", "⌘N / Ctrl+N"},
        {"Open Service", "⌘O / Ctrl+O"},
        {"Save Service", "⌘S / Ctrl+S"},
        {"Save Service As...", "⇧⌘S / Ctrl+Shift+S"},
        {"Export PowerPoint (.pptx)", "⌘E / Ctrl+E"},
    };
    // The table is split in two so that this optional row lands between the other two exports, and
    // not at the end.
    if (isFlagEnabled(VspFlag::exportPdf)) {
        rows.push_back({"Export PDF Document (.pdf)", "⇧⌘P / Ctrl+Shift+P"});
    }
    const Row rest[] = {
        {"Export Slide Images (.zip)", "⌥⌘E / Ctrl+Alt+E"},
        {"Import Slides (Images/ZIP)", "⌘I / Ctrl+I"},
        {"Add Hymn / Song", "⌘H / Ctrl+H"},
        {"Add Custom Text Slide", "⌘T / Ctrl+T"},
        {"Add Blank Slide", "⇧⌘N / Ctrl+Shift+N"},
        {"Toggle Left Sidebar", "⌘B / Ctrl+B"},
        {"Toggle Right Inspector", "⌥⌘B / Ctrl+Alt+B"},
        {"Toggle Speaker Notes", "⌘J / Ctrl+J"},
        {"Settings", "⌘, / Ctrl+,"},
        {"Undo / Redo", "⌘Z / ⇧⌘Z"},
        {"Next / Previous Slide", "→ / ← / Space / PgDn"},
    };
    rows.insert(rows.end(), std::begin(rest), std::end(rest));

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("shortcutRows"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const Row& r : rows) {
        auto* row = new QWidget(body);
        row->setObjectName(QStringLiteral("shortcutRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        // The literals hold symbols such as ⌘ and ⇧ as UTF-8, so both texts are converted with
        // fromUtf8; a Latin-1 conversion would garble them.
        auto* label = new QLabel(QString::fromUtf8(r.label), row);
        label->setFont(design::uiFont(12));
        line->addWidget(label, 1);
        line->addWidget(new design::KbdBadge(QString::fromUtf8(r.keys), true, row), 0, Qt::AlignRight);
        column->addWidget(row);
    }

    auto* close = new design::AppButton({.variant = design::AppButtonVariant::Primary,
                                         .size = design::AppButtonSize::Md,
                                         .label = QStringLiteral("Close"),
                                         .interactionId = QStringLiteral("desktop_menu_bar.of.click")});
    auto* shell = new design::AppDialogShell({.title = QStringLiteral("Keyboard Shortcuts"),
                                              .icon = design::icons::Keyboard,
                                              .child = body,
                                              .actions = {close},
                                              .maxWidth = 520});
    // The button must exist before the shell that lists it in `actions`, so its handler, which
    // needs the shell, can only be set afterwards.
    close->setOnPressed([shell] { shell->requestClose(); });
    return design::AppDialog::open(context, shell);
}

// Returns null without a context, like showShortcutsCheatSheet, so callers must be ready for no
// dialog.
design::AppDialog* StudioCommands::showLicensePage(QWidget* context)
{
    if (!context) {
        return nullptr;
    }
    struct Library {
        const char* name;
        const char* licence;
    };
    // Kept by hand: a library added to or dropped from the program has to be added or dropped here
    // as well.
    const Library libraries[] = {
        {"Qt 6", "GNU LGPL v3"},
        {"nlohmann/json", "MIT"},
        {"PEGTL", "Boost Software License 1.0"},
        {"SQLite", "Public domain"},
        {"SQLiteCpp", "MIT"},
        {"DuckDB", "MIT"},
        {"FlatBuffers", "Apache License 2.0"},
        {"libzip", "BSD 3-Clause"},
        {"zlib", "zlib License"},
        {"libqrencode", "GNU LGPL v2.1"},
        {"QtKeychain", "BSD 3-Clause"},
        {"Boost.Beast and Boost.Asio", "Boost Software License 1.0"},
        {"Bootstrap Icons", "MIT"},
    };
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const Library& library : libraries) {
        auto* row = new QWidget(body);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto* name = new QLabel(QString::fromUtf8(library.name), row);
        name->setFont(design::uiFont(12, 600));
        auto* licence = new QLabel(QString::fromUtf8(library.licence), row);
        licence->setFont(design::uiFont(12));
        line->addWidget(name, 1);
        line->addWidget(licence);
        column->addWidget(row);
    }
    auto* close = new design::AppButton(
        {.variant = design::AppButtonVariant::Primary,
         .size = design::AppButtonSize::Md,
         .label = QStringLiteral("Close"),
         .interactionId = QStringLiteral("desktop_menu_bar.show_license_page.close.click")});
    auto* shell = new design::AppDialogShell({.title = QStringLiteral("Open Source Licenses"),
                                              .subtitle = QStringLiteral("Vesperline v") + appVersion(),
                                              .icon = design::icons::Book,
                                              .child = body,
                                              .actions = {close},
                                              .maxWidth = 480});
    close->setOnPressed([shell] { shell->requestClose(); });
    return design::AppDialog::open(context, shell);
}

// `page` is a noun phrase that has to fit both messages: "help page" gives "This build has no help
// page address" and "The help page could not be opened". An empty or invalid address is told as
// information and never reaches openUrl.
void StudioCommands::openLink(QWidget* context, const QUrl& url, const QString& page)
{
    if (url.isEmpty() || !url.isValid()) {
        toast(context, QStringLiteral("This build has no %1 address").arg(page),
              {.variant = design::AppToastVariant::Info, .icon = design::icons::Info});
        return;
    }
    if (!services_.openUrl(url)) {
        toast(context, QStringLiteral("The %1 could not be opened").arg(page),
              {.subtitle = url.toString(),
               .variant = design::AppToastVariant::Warning,
               .icon = design::icons::Warning});
    }
}

// Views of other areas.

void StudioCommands::runKeyword(OmniboxKeyword keyword, QWidget* context)
{
    // There is no default case, so a compiler that checks enum switches can point out a keyword
    // without a command. A value outside the three does nothing.
    switch (keyword) {
    case OmniboxKeyword::account:
        services_.showAccountSignIn(context);
        return;
    case OmniboxKeyword::feedback:
        showFeedback(context);
        return;
    case OmniboxKeyword::import:
        importSlideImages(context);
        return;
    }
}

void StudioCommands::showFeedback(QWidget* context) { services_.showFeedback(context); }

void StudioCommands::importSlideImages(QWidget* context) { services_.importSlideImages(context); }

void StudioCommands::showAddItemDialog(const AddItemDialog& dialog, QWidget* context)
{
    // The dialog gets a way to add an item and not the studio itself, and learns from the returned
    // bool whether the service took it. The callback holds `this`, so these commands must outlive
    // the dialog.
    dialog(context, [this](const ServiceItem& item) { return appendServiceItem(item); });
}

bool StudioCommands::appendServiceItem(const ServiceItem& item)
{
    StudioState& studio = *services_.studio;
    // Works on a copy and hands the whole list over, so a refused item leaves the service as it
    // was. With three items the studio is offered four and asked to select the new one by its id.
    std::vector<ServiceItem> items = studio.serviceItems.peek();
    items.push_back(item);
    return studio.setServiceItemsSelecting(std::move(items), itemUniqueId(item));
}

void StudioCommands::appendPlaceholderHymnSlot()
{
    // The result is not needed: a refusal is published by the studio and told by tellRefusedEdits.
    // The id is made for each slot, because selecting the new item goes by id.
    appendServiceItem(ServicePlaceholderHymnItem{
        {.uniqueId = ids::make(QStringLiteral("placeholder")), .label = QStringLiteral("Hymn Slot")},
        QStringLiteral("Hymn Slot")});
}

QFuture<HymnPortionData> StudioCommands::fetchHymnParts(const HymnMetadata& hymn) const
{
    try {
        // Failures of the call itself are put into the future, so that callers have one place to
        // handle errors.
        return services_.fetchHymnParts(hymn);
    } catch (...) {
        return QtFuture::makeExceptionalFuture<HymnPortionData>(std::current_exception());
    }
}

// Slide navigation.

void StudioCommands::nextSlide()
{
    // The size is made an int before 1 is taken off. For an empty list the limit is then -1 and
    // nothing moves, whereas an unsigned 0 - 1 would wrap to a huge number and let the index run
    // on. With 5 slides, index 3 goes to 4 and 4 stays.
    const int count = int(currentSlides()->size());
    const int index = services_.studio->activeSlideIndex.peek();
    if (index < count - 1) {
        services_.studio->activeSlideIndex.set(index + 1);
    }
}

void StudioCommands::previousSlide()
{
    const int index = services_.studio->activeSlideIndex.peek();
    // Stops at the first slide and does not wrap round to the last: 1 goes to 0, and 0 stays.
    if (index > 0) {
        services_.studio->activeSlideIndex.set(index - 1);
    }
}

void StudioCommands::firstSlide()
{
    // Without slides the index is left as it is.
    if (!currentSlides()->empty()) {
        services_.studio->activeSlideIndex.set(0);
    }
}

void StudioCommands::lastSlide()
{
    const int count = int(currentSlides()->size());
    // Keeps an empty service from setting the index to -1. With 5 slides it becomes 4.
    if (count > 0) {
        services_.studio->activeSlideIndex.set(count - 1);
    }
}

} // namespace vsp::shell
