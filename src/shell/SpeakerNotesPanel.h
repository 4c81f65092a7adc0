#pragma once

// The bottom pane of the main window: the speaker notes of the active service item in a text
// area. The area starts afresh whenever another item becomes active; every change of the text
// goes to `onNotesChanged` at once with the item's id. Notes longer than a slide's text (a service
// file may carry megabytes) show only their first part, read-only, and stay whole until the user
// keeps only that part (see editing::SlideTextField). Without an active item the panel says
// "Service order is empty.". UI thread only.

#include "model/ServiceItem.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

namespace vsp::editing {
class SlideTextField;
}

namespace vsp::shell {

class SpeakerNotesPanel : public QWidget {
    Q_OBJECT
public:
    using NotesChanged = std::function<void(const QString& itemId, const QString& notes)>;

    explicit SpeakerNotesPanel(NotesChanged onNotesChanged, QWidget* parent = nullptr);

    /// Shows the notes of `activeItem`. The same item again (by uniqueId) keeps the text area,
    /// its cursor and its undo history; its text is replaced only when the notes differ.
    void setActiveItem(const std::optional<ServiceItem>& activeItem);

    /// Null while there is no active item.
    QPlainTextEdit* editor() const;
    editing::SlideTextField* field() const { return field_; }
    QLabel* emptyLabel() const { return empty_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// Takes the field out now and deletes it later.
    void retireField();

    NotesChanged onNotesChanged_;
    QStackedLayout* pages_;
    QLabel* empty_;
    QWidget* editorPage_;
    editing::SlideTextField* field_ = nullptr;
    std::optional<QString> itemId_;
};

} // namespace vsp::shell
