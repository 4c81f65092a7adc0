/*
 * Writes service documents to files and to the autosave, and reads them back with the page
 * pictures of their hymns attached. File and row work runs on a worker through runOneOff, except
 * in saveToAutosaveNow; the steps that use this object's options follow through context_. Every
 * load that yields a document passes through withHymnAssets, which asks the portions loader for
 * one hymn after another and then places the pictures within the slide bound. The autosave is kept
 * twice, as a file and, when a store is set, as rows. A restore reads both, takes the newer and
 * sets aside copies of what it could not read, because the next autosave overwrites the sources.
 */
#include "documents/ServiceOrderPersistence.h"

#include "database/AppDatabase.h"
#include "documents/DatabaseAutosaveRowStore.h"
#include "documents/ServiceFileReader.h"
#include "documents/ServiceLimits.h"
#include "hymns/HymnPortionData.h"
#include "model/FutureChain.h"
#include "model/Logger.h"
#include "model/PoolWork.h"
#include "model/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QStandardPaths>
#include <exception>
#include <utility>

namespace vsp {

namespace {

// Created on first use; the language makes that safe when a worker and the UI thread get here
// together.
const log::Logger& persistenceLog()
{
    static const log::Logger instance = log::Logger::get(QStringLiteral("vsp.db"));
    return instance;
}

// Throws on an empty location instead of returning it, so that getAutosaveFile moves on to its
// next folder.
QString standardLocation(QStandardPaths::StandardLocation location, const char* what)
{
    const QString folder = QStandardPaths::writableLocation(location);
    if (folder.isEmpty()) {
        throw std::runtime_error(std::string("the platform names no ") + what + " folder");
    }
    return folder;
}

/// The resolver's folder, or the reason it has none.
QString resolveFolder(const std::function<QString()>& resolver, const char* what)
{
    // Calling an empty std::function would throw too, but without saying which folder is meant.
    if (!resolver) {
        throw std::runtime_error(std::string("no ") + what + " folder is configured");
    }
    QString folder = resolver();
    if (folder.isEmpty()) {
        throw std::runtime_error(std::string("the ") + what + " folder could not be resolved");
    }
    return folder;
}

// Turns the writer's error into ServiceFileError, the type the callers of this class expect; other
// exceptions pass through unchanged.
void writeServiceFile(const QString& path, const QByteArray& bytes)
{
    try {
        writeFileAtomically(path, bytes);
    } catch (const FileWriteError& e) {
        throw ServiceFileError(e.what());
    }
}

// Without indentation, unlike serviceFileText, since this text is written again with each
// autosave.
QByteArray compactText(const ServiceOrderDocument& document)
{
    return QByteArray::fromStdString(toJson(document).dump());
}

// Writes the file before the rows. If the file fails, the rows keep the previous autosave; if the
// rows fail, the file already holds the new one and wins the restore by its later time. A failure
// is logged here and thrown on, so callers need not log it again.
void writeAutosave(const QString& path, const ServiceOrderDocument& document,
                   const std::shared_ptr<AutosaveRowStore>& rows)
{
    try {
        writeServiceFile(path, compactText(document));
        if (rows) {
            rows->replaceAutosaveRows(autosaveRowsFromDocument(document));
        }
    } catch (const std::exception& e) {
        persistenceLog().warning(QStringLiteral("Autosave failed"), log::ErrorInfo::from(e));
        throw;
    }
}

/// What the worker found in the two autosave sources.
struct AutosaveSources {
    // Empty when there is no store, when it holds no rows, or when they could not be read or
    // turned into a document.
    std::optional<ServiceOrderDocument> fromRows;
    std::optional<ServiceOrderDocument> fromFile;
    QStringList refusedCopies;
};

// Takes an exception_ptr so that it can be called from catch (...) blocks, whatever was thrown.
void logRestoreFailure(std::exception_ptr error)
{
    persistenceLog().warning(QStringLiteral("Failed to load service order from autosave"),
                     log::ErrorInfo::from(error));
}

// Handles each source's failure on its own, so unreadable rows do not keep the file from being
// restored, nor the other way round.
AutosaveSources readAutosaveSources(const std::shared_ptr<AutosaveRowStore>& rows,
                                    const std::optional<QString>& path)
{
    AutosaveSources sources;
    if (rows) {
        std::optional<AutosaveRows> stored;
        try {
            stored = rows->loadAutosaveRows();
        } catch (...) {
            // The database could not be read: nothing was refused, nothing to keep.
            logRestoreFailure(std::current_exception());
        }
        if (stored) {
            // A separate try from the one above: here the rows were read but do not form a
            // service, so there is something to keep a copy of.
            try {
                sources.fromRows = documentFromAutosaveRows(*stored);
            } catch (...) {
                logRestoreFailure(std::current_exception());
                // The next autosave replaces the rows: keep what they held first.
                if (path) {
                    // The copy goes into the folder of the autosave file, which is why it needs a
                    // path.
                    if (std::optional<QString> copy = keepRefusedRowsCopy(*stored, QFileInfo(*path).path())) {
                        sources.refusedCopies.append(*copy);
                    }
                }
            }
        }
    }
    if (path && QFileInfo::exists(*path)) {
        try {
            const QByteArray bytes = readServiceFileBytes(*path);
            // A blank file counts as no autosave: nothing is logged and no copy is kept.
            if (!bytes.trimmed().isEmpty()) {
                sources.fromFile = serviceDocumentFromFileText(bytes);
            }
        } catch (...) {
            logRestoreFailure(std::current_exception());
            // The studio goes on with what else it has, and the next autosave replaces this file.
            if (std::optional<QString> copy = keepRefusedFileCopy(*path)) {
                // Put in front, so the file's copy is listed ahead of the rows' copy although the
                // rows were read first.
                sources.refusedCopies.prepend(*copy);
            }
        }
    }
    return sources;
}

/// The newer document; the rows on a tie. Both carry the time of the save that wrote them, the
/// rows in whole seconds, so the file counts as newer only when it is from a later second.
std::optional<ServiceOrderDocument> newerAutosave(AutosaveSources& sources)
{
    if (sources.fromRows && sources.fromFile) {
        // One save at 12.7 s leaves 12.7 in the file and 12 in the rows. Both come to 12 after the
        // division, so the rows win; compared in microseconds, the file would look newer after
        // almost any save.
        const std::int64_t fileSeconds = sources.fromFile->savedAt.microsecondsSinceEpoch() / 1'000'000;
        const std::int64_t rowSeconds = sources.fromRows->savedAt.microsecondsSinceEpoch() / 1'000'000;
        if (fileSeconds > rowSeconds) {
            persistenceLog().info(
                QStringLiteral("Restoring the autosave file, which is newer than the autosave rows"));
            return std::move(sources.fromFile);
        }
        return std::move(sources.fromRows);
    }
    // At most one source holds a document here; with neither, the result is empty.
    return sources.fromRows ? std::move(sources.fromRows) : std::move(sources.fromFile);
}

// Makes labels comparable whatever their case and outer spaces: "Verse 1" and " verse 1 " give the
// same key.
QString matchKey(const QString& label) { return label.toLower().trimmed(); }

/// The service in `file`; throws ServiceFileError naming the file and the reader's reason.
ServiceOrderDocument readServiceFile(const QString& file)
{
    QByteArray bytes;
    try {
        // The size is checked before anything is read: a file too large is never held whole.
        bytes = readServiceFileBytes(file);
    } catch (const ServiceFileRefused& e) {
        throw ServiceFileError(QStringLiteral("%1 is not a readable service file: %2")
                                   .arg(file, QString::fromUtf8(e.what()))
                                   .toStdString());
    } catch (const std::exception& e) {
        // Passes the reader's text on as it is: the file could not be read at all, which says
        // nothing about whether it is a service.
        throw ServiceFileError(e.what());
    }
    // Tested before parsing, so a blank file is reported as empty and not as a JSON syntax error.
    if (bytes.trimmed().isEmpty()) {
        throw ServiceFileError(QStringLiteral("%1 is empty").arg(file).toStdString());
    }
    try {
        return serviceDocumentFromFileText(bytes);
    } catch (const std::exception& e) {
        throw ServiceFileError(QStringLiteral("%1 is not a readable service file: %2")
                                   .arg(file, QString::fromUtf8(e.what()))
                                   .toStdString());
    }
}

} // namespace

// Gives functions and not paths, so a folder is looked up only when an autosave path is needed,
// and a failure surfaces in getAutosaveFile, which can fall back.
AutosaveFolders AutosaveFolders::standard()
{
    return AutosaveFolders{
        .applicationSupport =
            [] { return standardLocation(QStandardPaths::AppDataLocation, "application-support"); },
        .documents = [] { return standardLocation(QStandardPaths::DocumentsLocation, "documents"); },
        .temporary = [] { return QDir::tempPath(); },
    };
}

// All three steps give the same folder, so there is nothing to fall back to: with an empty name
// each of them fails, and getAutosaveFile throws.
AutosaveFolders AutosaveFolders::fixed(const QString& folder)
{
    auto same = [folder] { return folder; };
    return AutosaveFolders{.applicationSupport = same, .documents = same, .temporary = same};
}

// context_ belongs to the thread that constructs this object. Continuations attached to it run on
// that thread, which therefore needs a running event loop.
ServiceOrderPersistence::ServiceOrderPersistence(Options options)
    : options_(std::move(options))
    , context_(std::make_unique<QObject>())
{
}

// Destroying context_ drops the continuations attached to it with QFuture::then that have not run
// yet, so they do not touch this object afterwards.
ServiceOrderPersistence::~ServiceOrderPersistence() = default;

void ServiceOrderPersistence::setFileDialogs(std::shared_ptr<FileDialogs> dialogs)
{
    options_.dialogs = std::move(dialogs);
}

// Read anew for each hymn, so a loader set during a rehydration serves the hymns still to come.
// With an empty loader, services open without page pictures.
void ServiceOrderPersistence::setSupportedPortionsLoader(SupportedPortionsLoader loader)
{
    options_.supportedPortions = std::move(loader);
}

// A save or restore already started holds its own pointer to the earlier store; the new one is
// used from the next call on.
void ServiceOrderPersistence::setAutosaveRowStore(std::shared_ptr<AutosaveRowStore> store)
{
    options_.autosaveRows = std::move(store);
}

// The label repeats the extensions, so a new one has to be added in both places.
const FileTypeGroup& ServiceOrderPersistence::serviceFileTypeGroup()
{
    static const FileTypeGroup group{
        .label = QStringLiteral("Vesperline Service (*.vsp, *.json)"),
        .extensions = {QStringLiteral("vsp"), QStringLiteral("json")},
    };
    return group;
}

QString ServiceOrderPersistence::suggestedFileName(const DateTime& now)
{
    // Uses the local date, so a service saved late in the evening gets the day the user sees. Zero
    // padding (month 3 becomes 03) makes the names sort by date.
    const DateTime::Fields f = now.toLocal().fields();
    return QStringLiteral("service_%1-%2-%3.vsp")
        .arg(f.year, 4, 10, QLatin1Char('0'))
        .arg(f.month, 2, 10, QLatin1Char('0'))
        .arg(f.day, 2, 10, QLatin1Char('0'));
}

QByteArray serviceFileText(const ServiceOrderDocument& document)
{
    return QByteArray::fromStdString(toJson(document).dump(2));
}

ServiceOrderDocument serviceDocumentFromFileText(const QByteArray& bytes)
{
    return readServiceFileText(bytes);
}

QFuture<std::optional<QString>> ServiceOrderPersistence::saveDocumentAs(const ServiceOrderDocument& document)
{
    std::optional<QString> chosen;
    if (options_.dialogs) {
        chosen = options_.dialogs->chooseSaveLocation(
            QStringLiteral("Save Service"), suggestedFileName(DateTime::now()), serviceFileTypeGroup());
    } else {
        persistenceLog().warning(QStringLiteral("No file dialog is available; the service was not saved"));
    }
    // A cancelled dialog and a missing one look the same to the caller: a finished future with no
    // path.
    if (!chosen) {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    const QString file = *chosen;
    // The continuation is skipped when the write fails, and the error passes to the returned
    // future; a path in the result therefore means the file was written.
    return saveDocumentToFile(file, document).then([file] { return std::optional<QString>(file); });
}

QFuture<void> ServiceOrderPersistence::saveDocumentToFile(const QString& file,
                                                          const ServiceOrderDocument& document)
{
    // The worker gets its own copy of the document, so edits made after the call do not reach the
    // file.
    return runOneOff([file, document] { writeServiceFile(file, serviceFileText(document)); });
}

QFuture<std::optional<OpenedServiceDocument>> ServiceOrderPersistence::openDocumentWithDialog()
{
    using Result = std::optional<OpenedServiceDocument>;
    std::optional<QString> chosen;
    if (options_.dialogs) {
        chosen = options_.dialogs->chooseFileToOpen(serviceFileTypeGroup());
    } else {
        persistenceLog().warning(QStringLiteral("No file dialog is available; no service was opened"));
    }
    if (!chosen) {
        return QtFuture::makeReadyFuture(Result());
    }
    const QString file = *chosen;
    // Unlike the quiet loadDocumentFromFile, a file the user chose and that cannot be read fails
    // the future with the reader's reason, so the caller can tell the user.
    QFuture<ServiceOrderDocument> decoded = runOneOff([file] { return readServiceFile(file); });
    // The second step is tied to context_ because withHymnAssets reads options_, which the setters
    // change without a lock.
    return thenMoving(decoded, context_.get(), [this, file](QFuture<ServiceOrderDocument> read) {
        return withHymnAssets(moveResultOut(read)).then([file](QFuture<ServiceOrderDocument> attached) {
            return Result(OpenedServiceDocument{.document = moveResultOut(attached), .file = file});
        });
    });
}

QFuture<ServiceOrderDocument> ServiceOrderPersistence::withHymnAssets(ServiceOrderDocument document)
{
    // Keeps the rest of the document while its items travel through the rehydration by themselves;
    // until the continuation puts them back, this document has none.
    auto shared = std::make_shared<ServiceOrderDocument>(std::move(document));
    return rehydrateHymnAssets(std::move(shared->items), shared->slideStyle.linesPerSlide)
        .then([shared](QFuture<std::vector<ServiceItem>> items) {
            shared->items = moveResultOut(items);
            return std::move(*shared);
        });
}

QFuture<std::optional<ServiceOrderDocument>>
ServiceOrderPersistence::loadDocumentFromFile(const QString& file)
{
    using Result = std::optional<ServiceOrderDocument>;
    // The file may still vanish between this check and the read; the worker's catch then gives the
    // same empty result.
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        return QtFuture::makeReadyFuture(Result());
    }
    QFuture<Result> decoded = runOneOff([file]() -> Result {
        try {
            const QByteArray bytes = readServiceFileBytes(file);
            if (bytes.trimmed().isEmpty()) {
                return Result();
            }
            return serviceDocumentFromFileText(bytes);
        } catch (const std::exception& e) {
            persistenceLog().warning(QStringLiteral("Failed to load service order document from file"),
                             log::ErrorInfo::from(e));
            return Result();
        }
    });
    return thenMoving(decoded, context_.get(), [this](QFuture<Result> read) -> QFuture<Result> {
        Result document = moveResultOut(read);
        // A missing, blank or unreadable file ends here with an empty result, and the caller
        // cannot tell these cases apart; the log names the failures.
        if (!document) {
            return QtFuture::makeReadyFuture(Result());
        }
        return withHymnAssets(std::move(*document)).then([](QFuture<ServiceOrderDocument> attached) {
            return Result(moveResultOut(attached));
        });
    });
}

bool attachHymnAssets(ServiceHymnItem& item, const std::vector<PortionItem>& loaded)
{
    // Only parts with pictures can give any; most hymns (and every hymn without a record) have
    // none, and then no part of the item is looked at.
    QHash<QString, const PortionItem*> byLabel;
    // The last loaded part of a label decides. If "Verse 1" with pictures is followed by "verse 1"
    // without, the entry is removed and no part of that label gets any. The hash points into
    // loaded, which must stay unchanged until the end of the call.
    for (const PortionItem& part : loaded) {
        if (!part.assets.isEmpty()) {
            byLabel.insert(matchKey(part.label), &part);
        } else {
            byLabel.remove(matchKey(part.label)); // a later part without pictures wins too
        }
    }
    if (byLabel.isEmpty()) {
        return false;
    }
    bool changed = false;
    // Every part whose label matches gets the pictures, so a refrain arranged three times has them
    // three times. Parts without a match keep what they have.
    for (std::vector<PortionItem>* parts : {&item.supportedPortions, &item.portions}) {
        for (PortionItem& part : *parts) {
            if (const PortionItem* match = byLabel.value(matchKey(part.label), nullptr)) {
                part.assets = match->assets;
                changed = true;
            }
        }
    }
    return changed;
}

/// A rehydration's service, and the hymn items that got pictures as changed copies, by index.
struct ServiceOrderPersistence::Rehydration {
    std::vector<ServiceItem> items;
    // In ascending order of index, each index at most once, because rehydrateFrom walks the list
    // forwards; placeWithinSlideBound relies on that order.
    std::vector<std::pair<std::size_t, ServiceHymnItem>> attached;
};

namespace {

/// Puts the hymns with their pictures in place, in item order, while the service stays within its
/// slide bound. The bound was checked when the service was read, before any picture was there;
/// a page is a slide of sheet music, so ten hymns of 1,000 arranged parts could otherwise bring
/// millions.
void placeWithinSlideBound(std::vector<ServiceItem>& items,
                           std::vector<std::pair<std::size_t, ServiceHymnItem>>& attached,
                           int serviceLinesPerSlide)
{
    // Starts from the slides of the service as it stands, before any of the new pictures.
    std::size_t slides = 0;
    for (const ServiceItem& item : items) {
        slides += slidesOfItem(item, serviceLinesPerSlide);
    }
    for (auto& [index, hymn] : attached) {
        const std::size_t before = slidesOfItem(items[index], serviceLinesPerSlide);
        const std::size_t after = slidesOfItem(hymn, serviceLinesPerSlide);
        // Tested first because the difference is unsigned and would wrap. When a hymn gets fewer
        // slides the total is not lowered, so it may be too high but never too low.
        if (after > before) {
            if (const std::optional<QString> breach =
                    countLimitBreach("slides", slides + (after - before), kMaxServiceSlides)) {
                persistenceLog().warning(
                    QStringLiteral("Showing hymn %1 without its page pictures: the service would have %2")
                        .arg(hymn.metadata.id, *breach));
                // Goes on to the next hymn instead of stopping. At 99,990 slides, a hymn growing
                // from 4 to 20 would make 100,006 and is left as it was, while a later one growing
                // from 4 to 10 still fits.
                continue;
            }
            slides += after - before;
        }
        items[index] = std::move(hymn);
    }
}

} // namespace

QFuture<std::vector<ServiceItem>> ServiceOrderPersistence::rehydrateHymnAssets(std::vector<ServiceItem> items,
                                                                               int serviceLinesPerSlide)
{
    auto run = std::make_shared<Rehydration>(Rehydration{.items = std::move(items), .attached = {}});
    // Shared because QPromise cannot be copied, while the std::function that carries the final
    // step must be copyable. If the chain is dropped before its end, the last reference destroys
    // the promise, which cancels the future instead of leaving it pending.
    auto promise = std::make_shared<QPromise<std::vector<ServiceItem>>>();
    QFuture<std::vector<ServiceItem>> future = promise->future();
    promise->start();
    const auto finish = [promise](std::vector<ServiceItem> result) {
        promise->addResult(std::move(result));
        promise->finish();
    };
    // Without hymns or without a loader, the final step runs inside this call, and the future is
    // already finished when it is returned.
    rehydrateFrom(0, run, [this, run, finish, serviceLinesPerSlide] {
        if (run->attached.empty()) {
            finish(std::move(run->items));
            return;
        }
        // Counting the service's slides walks all its texts: off the UI thread, on the list and
        // the changed copies moved to the worker.
        QFuture<std::vector<ServiceItem>> placed =
            runOneOff([items = std::move(run->items), attached = std::move(run->attached),
                       serviceLinesPerSlide]() mutable {
                try {
                    placeWithinSlideBound(items, attached, serviceLinesPerSlide);
                } catch (const std::exception& e) {
                    // The hymns placed so far keep their pictures, the others their parts.
                    persistenceLog().warning(QStringLiteral("Failed to rehydrate hymn assets"),
                                             log::ErrorInfo::from(e));
                }
                // A captured variable is not moved implicitly on return, so without std::move the
                // whole list would be copied. The lambda is mutable for the same reason.
                return std::move(items);
            });
        placed.then(context_.get(),
                    [finish](QFuture<std::vector<ServiceItem>> result) { finish(moveResultOut(result)); });
    });
    return future;
}

// An asynchronous loop that loads one hymn at a time and calls done once at the end. For text,
// hymn, blank, hymn it stops at index 1, continues from 2, stops at 3, and then finds the end of
// the list.
void ServiceOrderPersistence::rehydrateFrom(std::size_t index, std::shared_ptr<Rehydration> run,
                                            std::function<void()> done)
{
    std::vector<ServiceItem>& items = run->items;
    while (index < items.size() && !std::holds_alternative<ServiceHymnItem>(items[index])) {
        ++index;
    }
    if (index >= items.size() || !options_.supportedPortions) {
        done();
        return;
    }
    // A copy, because the error handler keeps it after this call has returned.
    const HymnMetadata metadata = std::get<ServiceHymnItem>(items[index]).metadata;
    auto failed = [metadata](std::exception_ptr error) {
        persistenceLog().fine(QStringLiteral("Failed to rehydrate hymn assets for %1 (%2)")
                                  .arg(metadata.id, log::ErrorInfo::from(error).text));
    };
    QFuture<std::vector<PortionItem>> loading;
    // The loader can fail in two ways, by throwing right here or through its future. Either way
    // the failure is logged, the hymn stays without pictures and the walk goes on.
    try {
        loading = options_.supportedPortions(metadata);
    } catch (...) {
        failed(std::current_exception());
        rehydrateFrom(index + 1, std::move(run), std::move(done));
        return;
    }
    loading.then(context_.get(), [this, index, run, done, failed](QFuture<std::vector<PortionItem>> result) {
        try {
            // A changed copy holds only the pictures of the item's own parts; the other loaded
            // parts go now.
            ServiceHymnItem attached = std::get<ServiceHymnItem>(run->items[index]);
            // result() rethrows what the loader's future failed with, so that lands in the catch
            // below. The changed copy goes beside the list, because placeWithinSlideBound still
            // needs the unchanged item to count its slides before the pictures.
            if (attachHymnAssets(attached, result.result())) {
                run->attached.emplace_back(index, std::move(attached));
            }
        } catch (...) {
            failed(std::current_exception());
        }
        // Outside the try, so it runs after a failure as well, and an error from a later step is
        // not logged against this hymn.
        rehydrateFrom(index + 1, run, done);
    });
}

// Tries the application-support folder, then documents, then the temporary folder. The fallback
// covers only finding a folder: one that is found but cannot be created ends in ServiceFileError.
QString ServiceOrderPersistence::getAutosaveFile() const
{
    QString folder;
    try {
        folder = resolveFolder(options_.autosaveFolders.applicationSupport, "application-support");
    } catch (const std::exception& e) {
        persistenceLog().log(log::Level::Fine,
                     QStringLiteral("Support directory unavailable for autosave; trying documents"),
                     log::ErrorInfo::from(e));
        try {
            folder = resolveFolder(options_.autosaveFolders.documents, "documents");
        } catch (const std::exception& e2) {
            persistenceLog().log(log::Level::Fine,
                         QStringLiteral("Documents directory unavailable for autosave; using systemTemp"),
                         log::ErrorInfo::from(e2));
            // Not guarded by a try of its own: when the last folder fails too, the exception goes
            // to the caller.
            folder = resolveFolder(options_.autosaveFolders.temporary, "temporary");
        }
    }
    // mkpath also succeeds when the folder already exists, so this can run before each autosave.
    if (!QDir().mkpath(folder)) {
        throw ServiceFileError(QStringLiteral("Could not create the folder %1").arg(folder).toStdString());
    }
    return QDir(folder).filePath(autosaveFileName);
}

QFuture<void> ServiceOrderPersistence::saveToAutosave(const ServiceOrderDocument& document)
{
    QString path;
    try {
        path = getAutosaveFile();
    } catch (const std::exception& e) {
        persistenceLog().warning(QStringLiteral("Autosave failed"), log::ErrorInfo::from(e));
        // A failure to find the path arrives as a failed future and not as an exception, so
        // callers handle it in one place with the write errors.
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return runOneOff([path, document, rows = options_.autosaveRows] { writeAutosave(path, document, rows); });
}

// Does the writing on the calling thread: when it returns, the file and the rows are written, and
// a failure is thrown to the caller.
void ServiceOrderPersistence::saveToAutosaveNow(const ServiceOrderDocument& document)
{
    QString path;
    try {
        path = getAutosaveFile();
    } catch (const std::exception& e) {
        persistenceLog().warning(QStringLiteral("Autosave failed"), log::ErrorInfo::from(e));
        throw;
    }
    writeAutosave(path, document, options_.autosaveRows);
}

QFuture<AutosaveRestore> ServiceOrderPersistence::restoreAutosave()
{
    std::optional<QString> path;
    try {
        path = getAutosaveFile();
    } catch (...) {
        // Goes on without a path, since the rows may still hold a service to restore.
        logRestoreFailure(std::current_exception());
    }
    QFuture<AutosaveRestore> chosen = runOneOff([rows = options_.autosaveRows, path] {
        AutosaveSources sources = readAutosaveSources(rows, path);
        // newerAutosave moves a document out of sources but leaves refusedCopies alone, so the
        // list is still whole when it is copied.
        return AutosaveRestore{.document = newerAutosave(sources), .refusedCopies = sources.refusedCopies};
    });
    return thenMoving(chosen, context_.get(),
                      [this](QFuture<AutosaveRestore> read) -> QFuture<AutosaveRestore> {
                          auto restore = std::make_shared<AutosaveRestore>(moveResultOut(read));
                          if (!restore->document) {
                              // Still carries the refused copies, so the caller can tell that an
                              // autosave existed but could not be read.
                              return QtFuture::makeReadyFuture(std::move(*restore));
                          }
                          return withHymnAssets(std::move(*restore->document))
                              .then([restore](QFuture<ServiceOrderDocument> attached) {
                                  restore->document = moveResultOut(attached);
                                  return std::move(*restore);
                              });
                      });
}

QFuture<std::optional<ServiceOrderDocument>> ServiceOrderPersistence::loadFromAutosave()
{
    // Drops the list of refused copies; callers that want to report them use restoreAutosave.
    return restoreAutosave().then(
        [](QFuture<AutosaveRestore> restore) { return std::move(moveResultOut(restore).document); });
}

// The first call constructs the instance and its context_, so the thread of that call is the one
// the continuations run on. It starts with default options, which the setters fill in.
ServiceOrderPersistence& serviceOrderPersistence()
{
    // Never deleted: the process ends with it, and continuations may still name it.
    static ServiceOrderPersistence* const instance =
        new ServiceOrderPersistence(ServiceOrderPersistence::Options{});
    return *instance;
}

} // namespace vsp
