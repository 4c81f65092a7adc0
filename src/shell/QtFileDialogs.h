#pragma once

// The service-file dialogs of the studio: Qt's native file dialogs behind the FileDialogs
// interface that service-order persistence asks. installQtFileDialogs puts them into the
// process-wide persistence; the main window does it once at start-up. UI thread only.

#include "documents/FileDialogs.h"

#include <QPointer>
#include <QWidget>

namespace vsp::shell {

class QtFileDialogs : public FileDialogs {
public:
    /// The dialogs open over `parent` (the active window when null or gone).
    explicit QtFileDialogs(QWidget* parent = nullptr)
        : parent_(parent)
    {
    }

    std::optional<QString> chooseSaveLocation(const QString& title, const QString& suggestedName,
                                              const FileTypeGroup& group) override;
    std::optional<QString> chooseFileToOpen(const FileTypeGroup& group) override;

    /// "Vesperline Service (*.vsp *.json)".
    static QString filterOf(const FileTypeGroup& group);

private:
    QWidget* parentWidget() const;
    QPointer<QWidget> parent_;
};

/// Makes serviceOrderPersistence() ask through QtFileDialogs over `parent`.
void installQtFileDialogs(QWidget* parent = nullptr);

} // namespace vsp::shell
