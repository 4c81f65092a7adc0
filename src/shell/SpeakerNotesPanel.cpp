#include "shell/SpeakerNotesPanel.h"

#include "design/DesignTelemetry.h"
#include "design/Theme.h"
#include "design/Typography.h"

#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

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

void SpeakerNotesPanel::setActiveItem(const std::optional<ServiceItem>& activeItem)
{
    if (!activeItem) {
        itemId_.reset();
        delete editor_;
        editor_ = nullptr;
        pages_->setCurrentWidget(empty_);
        return;
    }
    const QString id = itemUniqueId(*activeItem);
    const QString& notes = itemNotes(*activeItem);
    if (editor_ != nullptr && itemId_ == id) {
        // Our own keystrokes come back here as a new item with the same notes: leave the area be.
        if (editor_->toPlainText() != notes) {
            const QSignalBlocker quiet(editor_);
            editor_->setPlainText(notes);
        }
        pages_->setCurrentWidget(editorPage_);
        return;
    }
    // Another item: a fresh area, so that one item's undo history never edits another's notes.
    const bool hadFocus = editor_ != nullptr && editor_->hasFocus();
    delete editor_;
    itemId_ = id;
    editor_ = new QPlainTextEdit(editorPage_);
    editor_->setObjectName(QStringLiteral("speaker_notes_") + id);
    editor_->setPlaceholderText(
        QStringLiteral("Click to add speaker notes (sermon points, scriptures, notes)..."));
    editor_->setFont(design::uiFont(13));
    editor_->document()->setDocumentMargin(20);
    editor_->setPlainText(notes);
    editor_->setAccessibleName(QStringLiteral("Speaker Notes"));
    editorPage_->layout()->addWidget(editor_);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this, id] {
        design::reportDebouncedInteraction(QStringLiteral("main.text_area.change"));
        if (onNotesChanged_ && editor_ != nullptr) {
            onNotesChanged_(id, editor_->toPlainText());
        }
    });
    pages_->setCurrentWidget(editorPage_);
    if (hadFocus) {
        editor_->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace vsp::shell
