#pragma once

// Whether the open service is attached to a file and whether its last change is saved:
// detached, clean, changed with an autosave pending, autosave running, or autosave failed.
// `file` is the path of the attached service file; `savedAt` the time of the last save or load.

#include "model/DateTime.h"
#include "model/StateMachine.h"

#include <QString>
#include <optional>
#include <variant>

namespace vsp {

/// No file attached (the initial state has no savedAt either).
struct DocumentDetached {
    std::optional<DateTime> savedAt;
    friend bool operator==(const DocumentDetached&, const DocumentDetached&) = default;
};
/// Attached and unchanged since the last save or load.
struct DocumentClean {
    QString file;
    std::optional<DateTime> savedAt;
    friend bool operator==(const DocumentClean&, const DocumentClean&) = default;
};
/// Changed; an autosave is pending.
struct DocumentDirtyPending {
    std::optional<QString> file;
    std::optional<DateTime> savedAt;
    friend bool operator==(const DocumentDirtyPending&, const DocumentDirtyPending&) = default;
};
/// An autosave is running.
struct DocumentSaving {
    std::optional<QString> file;
    std::optional<DateTime> savedAt;
    friend bool operator==(const DocumentSaving&, const DocumentSaving&) = default;
};
/// The last autosave failed; the message says why, until the next change.
struct DocumentError {
    std::optional<QString> file;
    std::optional<DateTime> savedAt;
    QString message;
    friend bool operator==(const DocumentError&, const DocumentError&) = default;
};
using DocumentPersistenceState =
    std::variant<DocumentDetached, DocumentClean, DocumentDirtyPending, DocumentSaving, DocumentError>;

std::optional<QString> documentFile(const DocumentPersistenceState& state);
std::optional<DateTime> documentSavedAt(const DocumentPersistenceState& state);

struct DocumentModified {};
struct DocumentSaveStarted {};
struct DocumentAutosaveCancelled {};
struct DocumentDetachedRequested {};
/// Without a file the state keeps the one it has.
struct DocumentSaveSucceeded {
    std::optional<QString> file;
    DateTime at;
};
struct DocumentSaveFailed {
    QString message;
};
struct DocumentFileAttached {
    QString file;
};
/// The running autosave finished, but the service changed while it wrote: what it wrote is not
/// the service any more, so the document stays changed with its last save time.
struct DocumentSaveSuperseded {};
struct DocumentLoaded {
    std::optional<QString> file;
    DateTime savedAt;
};
using DocumentPersistenceEvent =
    std::variant<DocumentModified, DocumentSaveStarted, DocumentAutosaveCancelled, DocumentDetachedRequested,
                 DocumentSaveSucceeded, DocumentSaveFailed, DocumentFileAttached, DocumentLoaded,
                 DocumentSaveSuperseded>;

/// Refuses a change while saving (the running save decides the next state) and a cancel
/// outside DocumentDirtyPending; accepts everything else that changes the state.
DocumentPersistenceState transitionDocumentPersistence(const DocumentPersistenceState& state,
                                                       const DocumentPersistenceEvent& event);

using DocumentPersistenceMachine = SignalStateMachine<DocumentPersistenceState, DocumentPersistenceEvent>;

} // namespace vsp
