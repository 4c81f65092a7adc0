#include "shell/SpeakerNotesPanel.h"

#include "design/DesignTelemetry.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "editing/SlideTextField.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <utility>

namespace vsp::shell {

SpeakerNotesPanel::SpeakerNotesPanel(NotesChanged onNotesChanged, QWidget* parent)
    : QWidget(parent)
    , onNotesChanged_(std::move(onNotesChanged))
{
    setObjectName(QStringLiteral("speakerNotes"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 10, 14, 10);
    pages_ = new QStackedLayout();
    outer->addLayout(pages_);
    empty_ = new QLabel(QStringLiteral("Service order is empty."), this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(design::uiFont(11));
    design::bindTheme(empty_,
                      [this](const design::Theme& t) { design::setTextColor(empty_, t.mutedForeground); });
    editorPage_ = new QWidget(this);
    auto* editorColumn = new QVBoxLayout(editorPage_);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(empty_);
    pages_->addWidget(editorPage_);
    design::bindTheme(this, [this](const design::Theme&) { update(); });
}

void SpeakerNotesPanel::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), design::currentTheme().card);
}

QPlainTextEdit* SpeakerNotesPanel::editor() const { return field_ != nullptr ? field_->editor() : nullptr; }

void SpeakerNotesPanel::setActiveItem(const std::optional<ServiceItem>& activeItem)
{
    if (field_ != nullptr && (!activeItem || itemId_ != itemUniqueId(*activeItem))) {
        // Keys not yet reported belong to the notes of the item they were typed into.
        field_->commitPendingEdit();
    }
    if (!activeItem) {
        itemId_.reset();
        retireField();
        pages_->setCurrentWidget(empty_);
        return;
    }
    const QString id = itemUniqueId(*activeItem);
    const QString& notes = itemNotes(*activeItem);
    if (field_ != nullptr && itemId_ == id) {
        // Our own keystrokes come back here as a new item with the same notes: the field leaves
        // a text it already shows be.
        field_->setText(notes);
        pages_->setCurrentWidget(editorPage_);
        return;
    }
    // Another item: a fresh area, so that one item's undo history never edits another's notes.
    const bool hadFocus = field_ != nullptr && field_->editor()->hasFocus();
    retireField();
    itemId_ = id;
    field_ = new editing::SlideTextField(editorPage_, QStringLiteral("main.keep_shown_notes.click"));
    QPlainTextEdit* editor = field_->editor();
    editor->setObjectName(QStringLiteral("speaker_notes_") + id);
    editor->setPlaceholderText(
        QStringLiteral("Click to add speaker notes (sermon points, scriptures, notes)..."));
    editor->setFont(design::uiFont(13));
    editor->document()->setDocumentMargin(20);
    editor->setAccessibleName(QStringLiteral("Speaker Notes"));
    field_->setText(notes);
    editorPage_->layout()->addWidget(field_);
    connect(field_, &editing::SlideTextField::edited, this, [this, id](const QString& text) {
        design::reportDebouncedInteraction(QStringLiteral("main.text_area.change"));
        if (onNotesChanged_) {
            onNotesChanged_(id, text);
        }
    });
    pages_->setCurrentWidget(editorPage_);
    if (hadFocus) {
        editor->setFocus(Qt::OtherFocusReason);
    }
}

void SpeakerNotesPanel::retireField()
{
    if (field_ == nullptr) {
        return;
    }
    // Deleted from the event loop, not here: the change that brings another item may come from
    // a handler of this very field (its keys, its paste) that is still on the stack.
    editing::SlideTextField* old = std::exchange(field_, nullptr);
    if (old->isAncestorOf(QApplication::focusWidget())) {
        // Let go, not passed along: hiding a focused field hands the focus to whatever comes next.
        QApplication::focusWidget()->clearFocus();
    }
    editorPage_->layout()->removeWidget(old);
    old->hide();
    old->deleteLater();
}

} // namespace vsp::shell
