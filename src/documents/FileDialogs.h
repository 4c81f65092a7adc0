#pragma once

// The native file dialogs the service-file commands need, behind an interface: the real ones
// live with the widgets (this target has no UI), and tests answer with fakes.

#include <QString>
#include <QStringList>
#include <optional>

namespace vsp {

/// One entry of a dialog's type filter: what the user reads and the extensions (without dots).
struct FileTypeGroup {
    QString label{};
    QStringList extensions{};
    friend bool operator==(const FileTypeGroup&, const FileTypeGroup&) = default;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    /// Asks for a location to save to in a dialog titled `title` (what is being saved),
    /// offering `suggestedName`; none when the user cancels. The path comes back exactly as
    /// chosen (no extension added). UI thread; may block in a modal dialog.
    virtual std::optional<QString> chooseSaveLocation(const QString& title, const QString& suggestedName,
                                                      const FileTypeGroup& group) = 0;
    /// Asks for one existing file; none when the user cancels. UI thread.
    virtual std::optional<QString> chooseFileToOpen(const FileTypeGroup& group) = 0;
};

} // namespace vsp
