/*
 * Keeps a hash from key chord to binding, with one window-wide QShortcut behind each entry, and
 * decides who gets a key when the focused widget wants it too. A key press first arrives as a
 * ShortcutOverride event, which the application-wide filter settles for the widget or for the
 * window; if the window wins, the QShortcut fires and checks the focus once more. Menu items join
 * the same table through attachMenuAction. Lookups work only because stored and incoming keys are
 * normalized in the same way.
 */
#include "shell/ShortcutLayer.h"

#include "model/Logger.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QWidget>

namespace vsp::shell {

namespace {

// Both live on the QAction itself: the key and the unlabelled text, from which the visible label
// is rebuilt whenever one of them changes.
const char* const kMenuKeysProperty = "vspMenuKeys";
const char* const kMenuTextProperty = "vspMenuText";

log::Logger appLog() { return log::Logger::get(QStringLiteral("vsp.app")); }

// Shift is left out on purpose of the test: Shift+Left still counts as a bare key, since text
// fields use it to select.
constexpr Qt::KeyboardModifiers kChordModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isFunctionKey(Qt::Key key) { return key >= Qt::Key_F1 && key <= Qt::Key_F35; }

// The editing commands a focused text field answers itself; the window must not take them.
bool isTextEditingCommand(const QKeyEvent* event)
{
    for (QKeySequence::StandardKey command :
         {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste,
          QKeySequence::SelectAll}) {
        // matches() follows the platform's own key list, so a command with several key chords is
        // recognised by each of them.
        if (event->matches(command)) {
            return true;
        }
    }
    return false;
}

// Narrower than keepsBareKeys: a read-only text area or a plain list has no text to edit, so it
// gets no exception for the editing commands.
bool isTextInput(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) {
        return true;
    }
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !edit->isReadOnly();
    }
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) {
        return !edit->isReadOnly();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->isEditable();
    }
    return false;
}

QString labelled(const QString& text, const QKeySequence& keys)
{
    // QMenu shows what follows the tab in its shortcut column, so "Open" with Ctrl+O becomes
    // "Open", a tab, "Ctrl+O".
    return keys.isEmpty() ? text : text + QLatin1Char('\t') + keys.toString(QKeySequence::NativeText);
}

} // namespace

ShortcutLayer::ShortcutLayer(QWidget* window)
    : QObject(window)
    , window_(window)
{
    // Key events reach the focused widget first; the filter sees them before it does.
    qApp->installEventFilter(this);
}

ShortcutLayer::~ShortcutLayer()
{
    // qApp is null when the application object has gone before the window.
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

QKeySequence ShortcutLayer::normalized(const QKeySequence& keys)
{
    if (keys.isEmpty()) {
        return {};
    }
    // Only the first chord counts: the window's bindings are single keys.
    const QKeyCombination chord = keys[0];
    // The keypad flag is dropped so that 5 on the keypad and 5 on the main keys find the same
    // entry. "Ctrl+K, Ctrl+S" is cut to Ctrl+K.
    return QKeySequence(QKeyCombination(chord.keyboardModifiers() & ~Qt::KeypadModifier, chord.key()));
}

bool ShortcutLayer::isBareKey(const QKeySequence& keys)
{
    if (keys.isEmpty()) {
        return false;
    }
    const QKeyCombination chord = keys[0];
    return (chord.keyboardModifiers() & kChordModifiers) == 0 && !isFunctionKey(chord.key());
}

bool ShortcutLayer::keepsBareKeys(const QWidget* widget)
{
    if (widget == nullptr) {
        return false;
    }
    return isTextInput(widget) || qobject_cast<const QAbstractItemView*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr;
}

bool ShortcutLayer::bind(const QKeySequence& keys, const QString& name, std::function<void()> action,
                         KeyScope scope)
{
    const QKeySequence key = normalized(keys);
    if (key.isEmpty()) {
        appLog().warning(QStringLiteral("Shortcut \"%1\" has no key and was not bound").arg(name));
        return false;
    }
    if (auto it = bindings_.constFind(key); it != bindings_.constEnd()) {
        appLog().warning(QStringLiteral("Key %1 is bound to \"%2\" already; \"%3\" was not bound")
                             .arg(key.toString(QKeySequence::PortableText), it->name, name));
        return false;
    }
    if (scope == KeyScope::Auto) {
        // Resolved before it is stored, so the event filter and the shortcut see a definite scope:
        // Left becomes OutsideTextInput, Ctrl+Left and F5 become Anywhere.
        scope = isBareKey(key) ? KeyScope::OutsideTextInput : KeyScope::Anywhere;
    }
    auto* shortcut = new QShortcut(key, window_);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(true);
    // The layer is the receiver, so the connection ends with it even though the window owns the
    // shortcut.
    connect(shortcut, &QShortcut::activated, this, [this, scope, action = std::move(action)] {
        // A text field or list that did not claim the key in its override still keeps it.
        if (scope == KeyScope::OutsideTextInput && keepsBareKeys(QApplication::focusWidget())) {
            return;
        }
        if (action) {
            action();
        }
    });
    // Qt emits this instead of activated when something outside the table, such as a QAction
    // shortcut, holds the same key in the window.
    connect(shortcut, &QShortcut::activatedAmbiguously, this, [key] {
        appLog().warning(QStringLiteral("Key %1 is ambiguous in the window")
                             .arg(key.toString(QKeySequence::PortableText)));
    });
    bindings_.insert(key, Binding{.name = name, .scope = scope, .shortcut = shortcut});
    return true;
}

bool ShortcutLayer::unbind(const QKeySequence& keys)
{
    auto it = bindings_.find(normalized(keys));
    if (it == bindings_.end()) {
        return false;
    }
    // Deleting the shortcut frees the key in Qt at once, so it can be bound again right away.
    delete it->shortcut;
    bindings_.erase(it);
    return true;
}

bool ShortcutLayer::isBound(const QKeySequence& keys) const { return bindings_.contains(normalized(keys)); }

QString ShortcutLayer::bindingName(const QKeySequence& keys) const
{
    auto it = bindings_.constFind(normalized(keys));
    return it == bindings_.constEnd() ? QString() : it->name;
}

KeyScope ShortcutLayer::bindingScope(const QKeySequence& keys) const
{
    auto it = bindings_.constFind(normalized(keys));
    // bind never stores Auto, so Auto can stand for "not bound" here.
    return it == bindings_.constEnd() ? KeyScope::Auto : it->scope;
}

QList<QKeySequence> ShortcutLayer::boundKeys() const { return bindings_.keys(); }

bool ShortcutLayer::attachMenuAction(QAction* action, const QKeySequence& keys, KeyScope scope)
{
    const QKeySequence key = normalized(keys);
    // The label comes from the text, not from a QAction shortcut, which would be a second
    // binding of the key in this window.
    action->setShortcut(QKeySequence());
    // Saved on the first call only. By a second call the action's text carries a label already,
    // and saving that would give two labels in a row.
    if (!action->property(kMenuTextProperty).isValid()) {
        action->setProperty(kMenuTextProperty, action->text());
    }
    action->setProperty(kMenuKeysProperty, key);
    action->setText(labelled(action->property(kMenuTextProperty).toString(), key));
    // Tested here so that a key taken by the window is an ordinary result and not a warning from
    // bind.
    if (key.isEmpty() || isBound(key)) {
        return false;
    }
    // The binding may outlive the menu item; the guarded pointer turns the key into a no-op then.
    QPointer<QAction> target(action);
    return bind(
        key, action->property(kMenuTextProperty).toString(),
        [target] {
            if (target && target->isEnabled()) {
                target->trigger();
            }
        },
        scope);
}

void ShortcutLayer::setMenuActionText(QAction* action, const QString& text)
{
    // Stored without the label, for later calls to build on. An action that was never attached has
    // no key property, which reads as an empty sequence and adds no label.
    action->setProperty(kMenuTextProperty, text);
    action->setText(labelled(text, action->property(kMenuKeysProperty).value<QKeySequence>()));
}

// Returning false lets the event go on as usual; returning true keeps the widget from answering
// it. With a text field focused, a bound S is accepted here and gets typed, a bound Ctrl+K is
// ignored here and fires the shortcut, and a bound Ctrl+Z with scope Anywhere is left to the
// field, which undoes its own text.
bool ShortcutLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride || bindings_.isEmpty()) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sits on the application and sees the events of other windows and dialogs too;
    // those are not this table's concern.
    if (widget == nullptr || widget->window() != window_) {
        return false;
    }
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    // Must drop the same flag as normalized(), or the lookup would miss keypad keys.
    const QKeySequence key(
        QKeyCombination(keyEvent->modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(keyEvent->key())));
    auto it = bindings_.constFind(key);
    if (it == bindings_.constEnd()) {
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    if (!keepsBareKeys(focus)) {
        return false;
    }
    if (it->scope == KeyScope::OutsideTextInput) {
        // Accepting the override makes the key an ordinary key press for the focused widget.
        event->accept();
        return true;
    }
    if (isTextInput(focus) && isTextEditingCommand(keyEvent)) {
        return false;
    }
    // Any other claim (such as Ctrl+K, "delete to the end of the line" on X11) gives way to the
    // window's binding, so a key does the same on every platform.
    event->ignore();
    return true;
}

} // namespace vsp::shell
