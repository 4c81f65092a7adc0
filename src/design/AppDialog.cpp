/*
 * Shows a shell as a modal layer inside an existing window instead of opening a window of its own.
 * The layer is a child widget that covers the window, dims it, centres the shell and keeps focus,
 * keys and mouse events to itself. Event filters on the window and the application follow resizes
 * and hold back shortcuts and focus behind the layer. Each way of closing goes through finish(),
 * or through the destructor if the window goes first, and finished_ makes sure that the result is
 * emitted once. Dialogs can be stacked; only the topmost one filters.
 */
#include "design/AppDialog.h"

#include "design/AppDialogShell.h"
#include "design/Motion.h"
#include "design/Surface.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QTextEdit>
#include <algorithm>

namespace vsp::design {

namespace {
constexpr int kMarginX = 20;
constexpr int kMarginY = 24;
// Share of the layer's height that the shell may take when it sets no maximum itself.
constexpr qreal kMaxHeightShare = 0.85;

// A control the user types into.
bool isMultiLine(const QWidget* w)
{
    return qobject_cast<const QPlainTextEdit*>(w) != nullptr || qobject_cast<const QTextEdit*>(w) != nullptr;
}

// Event filter that turns Return or Enter into a click on the submit button. With withControl it
// wants Ctrl as well, which leaves plain Return free for line breaks.
class SubmitKeys : public QObject {
public:
    SubmitKeys(QAbstractButton* submit, bool withControl, QObject* parent)
        : QObject(parent)
        , submit_(submit)
        , withControl_(withControl)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries KeypadModifier; removing it makes both keys compare
        // alike.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            modifiers != (withControl_ ? Qt::ControlModifier : Qt::NoModifier)) {
            return false;
        }
        if (submit_ && submit_->isEnabled() && submit_->isVisible()) {
            submit_->click();
        }
        // Swallowed even when the button cannot be clicked, so the field or a parent does not act
        // on the key instead.
        return true;
    }

private:
    // A QPointer, because the button may be destroyed before this filter is.
    QPointer<QAbstractButton> submit_;
    bool withControl_;
};

} // namespace

bool isEditableText(const QWidget* w)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) {
        return !line->isReadOnly();
    }
    if (const auto* box = qobject_cast<const QPlainTextEdit*>(w)) {
        return !box->isReadOnly();
    }
    if (const auto* box = qobject_cast<const QTextEdit*>(w)) {
        return !box->isReadOnly();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        return combo->isEditable();
    }
    return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

// Call it after the content is built: the children are searched once, and fields added later get
// no filter of their own. One multi-line box anywhere switches the whole dialog to Ctrl. The
// filter belongs to the shell and is deleted with it.
void bindSubmitKeys(AppDialogShell* shell, QAbstractButton* submit)
{
    const QList<QWidget*> children = shell->findChildren<QWidget*>();
    const bool multiLine = std::any_of(children.begin(), children.end(), isMultiLine);
    auto* keys = new SubmitKeys(submit, multiLine, shell);
    // Keys that a focused child ignores climb to its parents, so the shell catches those from
    // controls without a filter.
    shell->installEventFilter(keys);
    for (QWidget* w : children) {
        if (isEditableText(w)) {
            w->installEventFilter(keys);
        }
    }
}

// Takes over the shell in both cases: with no context it is deleted here, otherwise it becomes a
// child of the new dialog. The dialog covers the top-level window of the context, not just the
// context.
AppDialog* AppDialog::open(QWidget* context, AppDialogShell* shell)
{
    if (!context) {
        delete shell;
        return nullptr;
    }
    return new AppDialog(context->window(), shell);
}

// Qt keeps child widgets in stacking order, with a raised one last, so the last entry is the
// topmost dialog. Closed dialogs that still wait for deletion are left out, which lets the one
// below take over at once.
QList<AppDialog*> AppDialog::openDialogs(const QWidget* window)
{
    QList<AppDialog*> open;
    if (!window) {
        return open;
    }
    for (AppDialog* dialog : window->findChildren<AppDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!dialog->finished_) {
            open.append(dialog);
        }
    }
    return open;
}

AppDialog::AppDialog(QWidget* window, AppDialogShell* shell)
    : QWidget(window)
    , shell_(shell)
{
    // Read before show() and focusFirstField() move the focus, so finish() can give it back.
    previousFocus_ = QApplication::focusWidget();
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    shell_->setParent(this);
    // With the flag on both, an unhandled mouse event climbs neither from the shell to this layer
    // nor from this layer to the window.
    shell_->setAttribute(Qt::WA_NoMousePropagation);
    connect(shell_, &AppDialogShell::closeRequested, this,
            [this](const QVariant& result) { finish(result); });
    connect(shell_, &AppDialogShell::contentSizeChanged, this, &AppDialog::relayout);
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, [this] { update(); });
    window->installEventFilter(this);
    // Shortcut and focus events go to other objects in the window, so only a filter on the
    // application sees them all.
    qApp->installEventFilter(this);

    // Tab moves on from a multi-line box as from any other field; its content has no tabs.
    for (QPlainTextEdit* box : shell_->findChildren<QPlainTextEdit*>()) {
        box->setTabChangesFocus(true);
    }
    for (QTextEdit* box : shell_->findChildren<QTextEdit*>()) {
        box->setTabChangesFocus(true);
    }

    setGeometry(window->rect());
    relayout();
    show();
    raise();
    focusFirstField();

    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0.0);
    setGraphicsEffect(fade);
    auto* enter = new QPropertyAnimation(fade, "opacity", this);
    enter->setDuration(motion::kDialogEnterMs);
    enter->setStartValue(0.0);
    enter->setEndValue(1.0);
    enter->setEasingCurve(QEasingCurve::OutCubic);
    // The effect costs a repaint of the whole layer per frame; drop it once the dialog is in.
    connect(enter, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    enter->start(QAbstractAnimation::DeleteWhenStopped);
}

AppDialog::~AppDialog()
{
    // Reached when the dialog is destroyed without finish(), for example together with its window.
    // Listeners still get their one signal, with an invalid result.
    if (!finished_) {
        finished_ = true;
        emit finished(QVariant());
    }
}

void AppDialog::finish(const QVariant& result)
{
    if (finished_) {
        return;
    }
    // Set before anything else, because hiding and moving the focus can deliver events at once; a
    // nested finish() then returns immediately.
    finished_ = true;
    qApp->removeEventFilter(this);
    hide();
    if (previousFocus_) {
        previousFocus_->setFocus(Qt::OtherFocusReason);
    }
    deleteLater();
    // Emitted last, when the focus is already back, so a dialog opened by a listener remembers the
    // right widget. deleteLater() keeps this object alive during the call.
    emit finished(result);
}

void AppDialog::focusFirstField()
{
    // A dialog opened by a key is ready for typing: its first field takes the keys. Without a
    // field the dialog holds the focus itself, where Escape still closes it. The content cannot do
    // this itself: it is built before the dialog is shown.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (shell_->isAncestorOf(w) && isEditableText(w) && (w->focusPolicy() & Qt::TabFocus) &&
            w->isVisibleTo(this) && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

bool AppDialog::isTopmost() const
{
    const QList<AppDialog*> open = openDialogs(parentWidget());
    return !open.isEmpty() && open.last() == this;
}

bool AppDialog::contains(const QObject* object) const
{
    for (const QObject* o = object; o; o = o->parent()) {
        if (o == this) {
            return true;
        }
    }
    return false;
}

// Width comes first because the natural height depends on it. In a 1000 x 800 window the area is
// 960 x 752; a shell with maximum width 420, natural height 200 and no height limit of its own is
// capped at 680, keeps 200 and lands at (290, 300). In low windows the area is the tighter cap: at
// height 300 it is 252, against 255 from the share.
void AppDialog::relayout()
{
    const QRect area = rect().adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
    const int width = qMin(shell_->maxWidth(), area.width());
    const int cap = qMin(shell_->maxHeight().value_or(int(height() * kMaxHeightShare)), area.height());
    const int height = qMin(shell_->naturalHeight(width), cap);
    shell_->setGeometry(QRect(area.left() + (area.width() - width) / 2,
                              area.top() + (area.height() - height) / 2, width, height));
    // The shadow is painted by this layer, so it has to be redrawn when the shell moves.
    update();
}

void AppDialog::paintEvent(QPaintEvent*)
{
    const Theme& t = currentTheme();
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, t.isDark() ? 150 : 100));
    paintSoftShadow(painter, QRectF(shell_->geometry()), 12, QColor(0, 0, 0, 128), 24, QPointF(0, 8));
}

void AppDialog::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!shell_->geometry().contains(event->position().toPoint())) {
        finish();
    }
}

void AppDialog::wheelEvent(QWheelEvent* event) { event->accept(); }

void AppDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        finish();
        return;
    }
    // Accepts the remaining keys too, so that none climbs on to the window behind.
    event->accept();
}

// Qt passes Tab from a child up through its parents, so it arrives here for controls inside the
// shell. Returning true, even with nothing to focus, stops it from reaching the window.
bool AppDialog::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab go round the dialog's own controls and never leave it.
    QList<QWidget*> chain;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (shell_->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) &&
            w->isEnabled()) {
            chain.append(w);
        }
    }
    if (chain.isEmpty()) {
        return true;
    }
    const int at = chain.indexOf(QApplication::focusWidget());
    int target = 0;
    // The focus is on none of the listed controls, for instance on the dialog itself: Tab starts
    // at the first, Shift+Tab at the last.
    if (at < 0) {
        target = next ? 0 : int(chain.size()) - 1;
    } else {
        // Adding size - 1 steps back without going negative: with three controls, back from 0
        // gives (0 + 2) % 3 = 2, and forward from 2 gives 0.
        target = int((at + (next ? 1 : chain.size() - 1)) % chain.size());
    }
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool AppDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Handled before the topmost test, so dialogs lower in the stack follow the window size too.
    // Returning false leaves the event to the window.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        relayout();
        return false;
    }
    if (finished_ || !isTopmost()) {
        return false;
    }
    if (event->type() == QEvent::Shortcut) {
        // Window shortcuts (menus, the main window's keys) must not act behind the dialog.
        QWidget* focus = QApplication::focusWidget();
        // Applies only while the focus is in this window; shortcuts used in other top-level
        // windows pass.
        if (focus && focus->window() == parentWidget() && !contains(watched)) {
            const auto* shortcut = qobject_cast<const QShortcut*>(watched);
            if (!shortcut || !contains(shortcut->parent())) {
                return true;
            }
        }
    }
    if (event->type() == QEvent::FocusIn) {
        // Focus that lands behind the dialog (a click before it opened, a programmatic focus) comes back.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == parentWidget() && !contains(widget) && widget != parentWidget()) {
            // The FocusIn that this causes is for the dialog itself, which contains() accepts, so
            // it does not repeat.
            setFocus(Qt::OtherFocusReason);
        }
    }
    return false;
}

} // namespace vsp::design
