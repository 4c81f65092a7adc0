#pragma once

// Service-order files and the autosave.
//
// A service file is the JSON of one ServiceOrderDocument, indented by two spaces (".vsp"; ".json"
// is accepted too). The autosave is the same document as compact JSON in "autosave_service.json"
// in the application-support folder, plus the rows of the sequence "autosave" in the local
// database. Page pictures of hymn parts are not in either; they are attached again after a
// read from the hymn data (the parts are matched by label).
//
// Every write replaces its file atomically (a temporary file renamed over the old one), so a
// crash, a killed process or a full disk leaves either the old or the new complete file.
//
// Threads: call everything on the UI thread (with a running event loop); results arrive there.
// JSON text, file reads and writes and the database rows run on worker threads with copies.
// Logs on "vsp.db".

#include "documents/AutosaveRows.h"
#include "documents/FileDialogs.h"
#include "model/DateTime.h"
#include "model/HymnMetadata.h"
#include "model/PortionItem.h"
#include "model/ServiceOrderDocument.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QObject;

namespace vsp {

/// A service file that could not be written; the message names the file and the reason.
class ServiceFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline const QString autosaveFileName = QStringLiteral("autosave_service.json");

/// Where the autosave file may go, in order of preference. Each resolver returns a folder path
/// (it need not exist yet), or throws or returns empty text when it cannot name one.
struct AutosaveFolders {
    std::function<QString()> applicationSupport{};
    std::function<QString()> documents{};
    std::function<QString()> temporary{};

    /// The platform's application-data, documents and temporary folders.
    static AutosaveFolders standard();
    /// All three resolve to `folder` (tests).
    static AutosaveFolders fixed(const QString& folder);
};

/// A document read from a file the user chose, with that file's path.
struct OpenedServiceDocument {
    ServiceOrderDocument document{};
    QString file{};
    friend bool operator==(const OpenedServiceDocument&, const OpenedServiceDocument&) = default;
};

/// Every part a hymn offers, with its page pictures where it has them (the hymn cache, else a
/// download). May fail; the failure costs only that hymn its pictures.
using SupportedPortionsLoader = std::function<QFuture<std::vector<PortionItem>>(const HymnMetadata&)>;

class ServiceOrderPersistence {
public:
    struct Options {
        /// Without dialogs every dialog counts as cancelled.
        std::shared_ptr<FileDialogs> dialogs{};
        /// Without a loader hymn parts stay without pictures.
        SupportedPortionsLoader supportedPortions{};
        AutosaveFolders autosaveFolders = AutosaveFolders::standard();
        /// Without a store the autosave is the file alone.
        std::shared_ptr<AutosaveRowStore> autosaveRows{};
    };

    explicit ServiceOrderPersistence(Options options);
    ~ServiceOrderPersistence();
    ServiceOrderPersistence(const ServiceOrderPersistence&) = delete;
    ServiceOrderPersistence& operator=(const ServiceOrderPersistence&) = delete;

    void setFileDialogs(std::shared_ptr<FileDialogs> dialogs);
    void setSupportedPortionsLoader(SupportedPortionsLoader loader);
    void setAutosaveRowStore(std::shared_ptr<AutosaveRowStore> store);

    /// The one type group of both dialogs: "Vesperline Service (*.vsp, *.json)", vsp and json.
    static const FileTypeGroup& serviceFileTypeGroup();
    /// "service_" + the local date of `now` as YYYY-MM-DD + ".vsp".
    static QString suggestedFileName(const DateTime& now);

    /// Asks for a location and writes the document there. Gives the path, or none when the
    /// user cancelled (nothing is written). A write failure fails the future.
    QFuture<std::optional<QString>> saveDocumentAs(const ServiceOrderDocument& document);
    /// Writes the document's JSON, indented by two spaces, replacing the file. A failure
    /// (ServiceFileError) fails the future and leaves any earlier file as it was.
    QFuture<void> saveDocumentToFile(const QString& file, const ServiceOrderDocument& document);
    /// Asks for one file and reads it; none when cancelled. A file that cannot be read or
    /// decoded (or is empty) fails the future with a ServiceFileError naming it and the reason.
    QFuture<std::optional<OpenedServiceDocument>> openDocumentWithDialog();
    /// The document in `file` with its hymn pictures attached again; none for a missing or
    /// blank file, and none (logged once at WARNING) for one that cannot be read or decoded.
    QFuture<std::optional<ServiceOrderDocument>> loadDocumentFromFile(const QString& file);
    /// A new list in which every hymn item whose parts match loaded parts with pictures is
    /// replaced by a changed copy carrying those pictures; other items are kept as they are.
    /// Hymns are loaded one after another; a hymn that fails keeps its parts. The pictures count
    /// in the service's slides (slidesOfItem, with `serviceLinesPerSlide` for items without a
    /// style of their own): a hymn whose pictures would take the service past kMaxServiceSlides
    /// keeps its parts without them, in item order, with a WARNING naming the bound. Never fails.
    QFuture<std::vector<ServiceItem>> rehydrateHymnAssets(std::vector<ServiceItem> items,
                                                          int serviceLinesPerSlide);

    /// Writes the document as compact JSON to the autosave file, then replaces the database
    /// rows. Unlike a plain log-and-forget, a failure of either write fails the future (after
    /// the warning "Autosave failed"), so the caller can show it; a failed file write leaves
    /// the database untouched.
    QFuture<void> saveToAutosave(const ServiceOrderDocument& document);
    /// The same save, finished before it returns, for the last save when the program quits
    /// (no event loop is needed). Throws what saveToAutosave would fail with.
    void saveToAutosaveNow(const ServiceOrderDocument& document);
    /// The autosaved document with its hymn pictures attached again, or none. Both the
    /// database rows and the file are read; the newer of the two wins (the rows on a tie), so
    /// a row write that failed cannot bring back an older service. A source that cannot be
    /// read is logged ("Failed to load service order from autosave") and the other one is
    /// used. Never fails.
    QFuture<std::optional<ServiceOrderDocument>> loadFromAutosave();
    /// The same restore, with the copies kept of the sources it refused (a file or rows that
    /// were read but are not a service the limits accept): each is kept once beside the
    /// autosave file, and the caller tells the user where. Never fails.
    QFuture<AutosaveRestore> restoreAutosave();
    /// The autosave file's path; its folder exists afterwards. Throws when no folder can be
    /// named or created.
    QString getAutosaveFile() const;

private:
    struct Rehydration;
    /// Loads the parts of the hymns from `index` on, one after another, then calls `done`.
    void rehydrateFrom(std::size_t index, std::shared_ptr<Rehydration> run, std::function<void()> done);
    /// The document with its hymn pictures attached (rehydrateHymnAssets), moved, not copied.
    QFuture<ServiceOrderDocument> withHymnAssets(ServiceOrderDocument document);

    Options options_;
    std::unique_ptr<QObject> context_;
};

/// Serialises a document as a service file: two-space indentation, UTF-8. Any thread.
QByteArray serviceFileText(const ServiceOrderDocument& document);
/// Reads a service file's bytes; throws (nlohmann::json::exception, JsonTypeError) when they
/// are not a JSON object of a document. Any thread.
ServiceOrderDocument serviceDocumentFromFileText(const QByteArray& bytes);

/// Gives the hymn item's parts (supported and arranged) the pictures of `loaded` matched by label
/// (lower-cased, trimmed; later loaded parts win), in place: for an item of a list that is not
/// shared yet (a document being read). True when any part got pictures.
bool attachHymnAssets(ServiceHymnItem& item, const std::vector<PortionItem>& loaded);

/// The process-wide persistence over the standard folders, created on first use without stores:
/// main installs its autosave rows (appDatabase()), its hymn-part loader (fetchHymnPortionData)
/// and its file dialogs. UI thread, after the application object.
ServiceOrderPersistence& serviceOrderPersistence();

} // namespace vsp
