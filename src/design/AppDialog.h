#pragma once

// A modal dialog inside a window: a dimmed layer over the whole window that holds one
// AppDialogShell centred in it. While it is open, the window's other controls take no pointer,
// keyboard focus or shortcut; Escape, a click on the dimmed layer and the shell's close button
// close it without a result. Dialogs opened from a dialog stack over it. It opens with the focus
// on the first field of its content (the dialog itself without one); Tab leaves multi-line boxes.

#include <QPointer>

class QAbstractButton;
#include <QVariant>
#include <QWidget>

namespace vsp::design {

class AppDialogShell;

/// Whether `widget` takes typed text: an editable line, box, combo box or spin box.
bool isEditableText(const QWidget* widget);

/// Lets the keyboard press `submit` (the dialog's own action): Return, or Ctrl+Return when the
/// shell's body has a multi-line box, which keeps Return for its new lines. Watches the fields of
/// the shell as it is now (they would take the key themselves) and the shell (which gets what the
/// other controls leave). A disabled `submit` takes the key and does nothing. UI thread.
void bindSubmitKeys(AppDialogShell* shell, QAbstractButton* submit);

class AppDialog : public QWidget {
    Q_OBJECT
public:
    /// Shows `shell` modally over the top-level window of `context` and returns at once; the dialog
    /// owns the shell. Returns null (and deletes the shell) when `context` is null. UI thread.
    static AppDialog* open(QWidget* context, AppDialogShell* shell);

    /// The open dialogs of `window`, the bottom one first.
    static QList<AppDialog*> openDialogs(const QWidget* window);

    ~AppDialog() override;

    AppDialogShell* shell() const { return shell_; }
    bool isFinished() const { return finished_; }

    /// Closes the dialog with `result` (invalid: without a result): emits finished once, gives the
    /// focus back to where it was, and deletes the dialog later. Later calls do nothing.
    void finish(const QVariant& result = {});

signals:
    /// Emitted exactly once: by finish, or with no result when the dialog is destroyed with its
    /// window while still open.
    void finished(const QVariant& result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppDialog(QWidget* window, AppDialogShell* shell);
    void relayout();
    void focusFirstField();
    bool isTopmost() const;
    bool contains(const QObject* object) const;

    AppDialogShell* shell_;
    QPointer<QWidget> previousFocus_;
    bool finished_ = false;
};

} // namespace vsp::design
