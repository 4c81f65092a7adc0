/*
 * Works out the next save status of the document from the current one and an event, touching no
 * file itself. The file and save time are read out of the old state first, so that events carrying
 * neither can pass them on. Where a document comes to rest, settled() picks clean or detached by
 * whether there is a file. A refused event returns the old state unchanged.
 */
#include "studio/DocumentPersistenceMachine.h"

#include "model/Overloaded.h"

namespace vsp {

namespace {

/// Clean with a file, detached without one.
DocumentPersistenceState settled(const std::optional<QString>& file, const std::optional<DateTime>& savedAt)
{
    if (file) {
        return DocumentClean{.file = *file, .savedAt = savedAt};
    }
    return DocumentDetached{.savedAt = savedAt};
}

} // namespace

std::optional<QString> documentFile(const DocumentPersistenceState& state)
{
    // The visitor's branches must share one return type, so the plain path of DocumentClean is
    // wrapped; the remaining states already hold an optional.
    return std::visit(overloaded{
                          [](const DocumentDetached&) { return std::optional<QString>(); },
                          [](const DocumentClean& s) { return std::optional<QString>(s.file); },
                          [](const auto& s) { return s.file; },
                      },
                      state);
}

std::optional<DateTime> documentSavedAt(const DocumentPersistenceState& state)
{
    return std::visit([](const auto& s) { return s.savedAt; }, state);
}

DocumentPersistenceState transitionDocumentPersistence(const DocumentPersistenceState& state,
                                                       const DocumentPersistenceEvent& event)
{
    const std::optional<QString> f = documentFile(state);
    const std::optional<DateTime> s = documentSavedAt(state);
    return std::visit(overloaded{
                          [&](const DocumentLoaded& e) { return settled(e.file, e.savedAt); },
                          [&](const DocumentFileAttached& e) -> DocumentPersistenceState {
                              // Attaching is not a save, so the earlier save time stays, or stays
                              // empty if there was none.
                              return DocumentClean{.file = e.file, .savedAt = s};
                          },
                          [&](const DocumentDetachedRequested&) -> DocumentPersistenceState {
                              return DocumentDetached{.savedAt = s};
                          },
                          [&](const DocumentModified&) -> DocumentPersistenceState {
                              if (std::holds_alternative<DocumentSaving>(state)) {
                                  return state;
                              }
                              // Also the way out of DocumentError: the file and save time are kept
                              // and the message is dropped.
                              return DocumentDirtyPending{.file = f, .savedAt = s};
                          },
                          [&](const DocumentSaveStarted&) -> DocumentPersistenceState {
                              return DocumentSaving{.file = f, .savedAt = s};
                          },
                          [&](const DocumentSaveSucceeded& e) { return settled(e.file ? e.file : f, e.at); },
                          [&](const DocumentSaveFailed& e) -> DocumentPersistenceState {
                              // The save time is still that of the last success, not of this
                              // attempt.
                              return DocumentError{.file = f, .savedAt = s, .message = e.message};
                          },
                          [&](const DocumentSaveSuperseded&) -> DocumentPersistenceState {
                              // Only a running save can be superseded; a late event after the
                              // state has moved on must not mark the document changed.
                              if (!std::holds_alternative<DocumentSaving>(state)) {
                                  return state;
                              }
                              return DocumentDirtyPending{.file = f, .savedAt = s};
                          },
                          [&](const DocumentAutosaveCancelled&) -> DocumentPersistenceState {
                              if (!std::holds_alternative<DocumentDirtyPending>(state)) {
                                  return state;
                              }
                              // Settles with the old save time, since nothing was written: clean
                              // if a file is attached, detached otherwise.
                              return settled(f, s);
                          },
                      },
                      event);
}

} // namespace vsp
