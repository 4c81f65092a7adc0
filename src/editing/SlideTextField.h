#pragma once

// The field of a slide's text (a text item's content, a text element's text). A text a slide can
// show (at most kMaxSlideTextChars characters, the painter's own cut) is edited in a plain-text
// editor as usual. A longer one (a service file may hold megabytes in one item, and laying that
// out freezes the studio for minutes) never enters the editor whole: the editor shows its first
// kMaxSlideTextChars characters read-only, a note says how long the whole text is, and "Keep Only
// This Part" makes the shown part the text (one edit, undone like any other) and the field
// editable again. Until then the document keeps the whole text untouched.
//
// The letter shows first: a key changes the editor at once, and the edit reaches the document
// (and all that follows it there: the compile, the views, the autosave) after the repaint, once
// per turn of the event loop however many keys came in it. Until then the field is ahead of the
// document, and a text the document gives back that it already had is not shown over the keys.
// UI thread only.

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace vsp::design {
class AppButton;
}

namespace vsp::editing {

class SlideTextField : public QWidget {
    Q_OBJECT
public:
    /// `keepInteraction`: the interaction id "Keep Only This Part" reports when clicked.
    explicit SlideTextField(QWidget* parent = nullptr,
                            const QString& keepInteraction = QStringLiteral("properties_pane.keep_shown_text.click"));

    /// Shows `text` (see above) without reporting it. A text the field already shows is left
    /// alone, so the caret of the user typing stays where it is.
    void setText(const QString& text);
    /// The text as the document holds it: the editor's text, or the whole long text.
    QString text() const;
    /// The field shows only the first part of a longer text.
    bool isCut() const { return cut_; }
    /// Reports a change the document has not heard of yet now (edited), instead of after the
    /// repaint: for an owner about to point the field at another text or to delete it.
    void commitPendingEdit();

    QPlainTextEdit* editor() const { return editor_; }
    QLabel* note() const { return note_; }
    design::AppButton* keepButton() const { return keep_; }

signals:
    /// The user changed the text (typing, or keeping the shown part): the new text, whole.
    void edited(const QString& text);

private:
    bool shows(const QString& text) const;

    QPlainTextEdit* editor_;
    QWidget* cutRow_;
    QLabel* note_;
    design::AppButton* keep_;
    /// The whole text while the field shows only its first part.
    QString whole_;
    bool cut_ = false;
    bool setting_ = false;
    /// The editor holds a change not yet reported; its report is queued.
    bool pending_ = false;
    /// The text as the document last had it (given by setText or reported by edited).
    QString committed_;
};

} // namespace vsp::editing
