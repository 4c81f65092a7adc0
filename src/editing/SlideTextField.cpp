#include "editing/SlideTextField.h"

#include "design/AppButton.h"
#include "editing/InspectorControls.h"
#include "render/TextBlock.h"

#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace vsp::editing {

SlideTextField::SlideTextField(QWidget* parent, const QString& keepInteraction)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    editor_ = new QPlainTextEdit(this);
    column->addWidget(editor_);
    cutRow_ = new QWidget(this);
    auto* cutColumn = new QVBoxLayout(cutRow_);
    cutColumn->setContentsMargins(0, 0, 0, 0);
    cutColumn->setSpacing(6);
    note_ = makeNote(QString(), cutRow_);
    cutColumn->addWidget(note_);
    keep_ = makeXsButton(QStringLiteral("Keep Only This Part"), design::AppButtonVariant::Outline,
                         keepInteraction,
                         [this] {
                             if (!cut_) {
                                 return;
                             }
                             const QString kept = editor_->toPlainText();
                             cut_ = false;
                             whole_.clear();
                             editor_->setReadOnly(false);
                             cutRow_->hide();
                             committed_ = kept;
                             emit edited(kept);
                         },
                         cutRow_);
    cutColumn->addWidget(keep_, 0, Qt::AlignLeft);
    column->addWidget(cutRow_);
    cutRow_->hide();

    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (setting_ || cut_ || pending_) {
            return;
        }
        pending_ = true;
        // Queued behind the repaint the key asked for: the field shows the letter before the
        // studio compiles, redraws its views and schedules its save.
        QTimer::singleShot(0, this, [this] { commitPendingEdit(); });
    });
}

void SlideTextField::commitPendingEdit()
{
    if (!pending_) {
        return;
    }
    pending_ = false;
    QString text = editor_->toPlainText();
    // A field being set up (its font, margins) reports a change of a text nobody edited; the
    // document must not hear of it as an edit, which would replace the service for nothing.
    if (text == committed_) {
        return;
    }
    committed_ = std::move(text);
    emit edited(committed_);
}

bool SlideTextField::shows(const QString& text) const
{
    if (cut_) {
        // The document hands the field the same shared text again and again; QString's equality
        // answers for one buffer without reading its megabytes.
        return whole_ == text;
    }
    return text.size() <= kMaxSlideTextChars && editor_->toPlainText() == text;
}

void SlideTextField::setText(const QString& text)
{
    if (pending_) {
        if (text == committed_) {
            return; // the document has not heard of the keys yet; their report is on its way
        }
        // Another text while keys are unreported: they belong to the text they were typed into.
        commitPendingEdit();
    }
    committed_ = text;
    if (shows(text)) {
        return;
    }
    setting_ = true;
    cut_ = text.size() > kMaxSlideTextChars;
    if (cut_) {
        whole_ = text;
        const QString part = boundedSlideText(text);
        editor_->setPlainText(part);
        const QLocale locale;
        note_->setText(QStringLiteral("This text has %1 characters; only the first %2 are shown here, read-only. "
                                      "The whole text stays in the service.")
                           .arg(locale.toString(text.size()), locale.toString(part.size())));
    } else {
        whole_.clear();
        editor_->setPlainText(text);
    }
    editor_->setReadOnly(cut_);
    cutRow_->setVisible(cut_);
    setting_ = false;
}

QString SlideTextField::text() const { return cut_ ? whole_ : editor_->toPlainText(); }

} // namespace vsp::editing
