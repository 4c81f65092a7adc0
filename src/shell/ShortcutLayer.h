#pragma once

// The one table of a window's keyboard shortcuts.
//
// Qt treats a key bound twice in one window as ambiguous and fires neither binding, so every key
// the window answers to goes through this table: the window's own bindings and the menu bar's
// accelerators alike. The table refuses a second binding of a key; a menu item whose key the
// window already binds only shows the key as its label (Ctrl+K focuses the header search, while
// the menu item "Quick Command / Search (Omnibox)..." opens its dialog when clicked).
//
// Bare keys (no Ctrl, Alt or Meta: letters, arrows, Home, End, Esc ...) never fire while a text
// field or a list has the focus: those widgets keep the key for typing and moving. Keys with a
// modifier and the function keys fire anywhere in the window, except the editing commands
// (undo, redo, cut, copy, paste, select all) that a focused text field claims for its own text.
//
// UI thread only. The layer belongs to its window (a QObject child of it).

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QShortcut;
class QWidget;

namespace vsp::shell {

enum class KeyScope {
    /// Bare keys: OutsideTextInput; every other key: Anywhere.
    Auto,
    Anywhere,
    /// Not while a text field, a list, a spin box or a combo box has the focus.
    OutsideTextInput,
};

class ShortcutLayer : public QObject {
    Q_OBJECT
public:
    /// `window` is the top-level widget whose keys this table holds; the layer is its child.
    explicit ShortcutLayer(QWidget* window);
    ~ShortcutLayer() override;

    /// Binds one key chord to `action`. `name` says what the key does (logs, tests). Returns
    /// false and binds nothing when the key is bound already or is empty (logged as a warning on
    /// "vsp.app"). Key repeat fires the action again.
    bool bind(const QKeySequence& keys, const QString& name, std::function<void()> action,
              KeyScope scope = KeyScope::Auto);
    /// False when the key was not bound.
    bool unbind(const QKeySequence& keys);
    bool isBound(const QKeySequence& keys) const;
    /// The name given to the key's binding; empty when it is not bound.
    QString bindingName(const QKeySequence& keys) const;
    /// The scope the binding ended up with (Auto resolved); Auto when the key is not bound.
    KeyScope bindingScope(const QKeySequence& keys) const;
    QList<QKeySequence> boundKeys() const;

    /// Puts a menu item on a key: the item shows `keys` as its accelerator, and the key triggers
    /// the item unless the table binds the key already (then the key keeps its binding and the
    /// item is only labelled). Returns whether the key now triggers the item. The item must not
    /// carry a QAction shortcut of its own; give it its text through setMenuActionText.
    bool attachMenuAction(QAction* action, const QKeySequence& keys, KeyScope scope = KeyScope::Auto);
    /// Sets a menu item's text and keeps the accelerator label that attachMenuAction gave it.
    static void setMenuActionText(QAction* action, const QString& text);

    /// No Ctrl, Alt or Meta, and not a function key.
    static bool isBareKey(const QKeySequence& keys);
    /// Widgets that keep bare keys for themselves: text fields and areas, lists, tables and trees,
    /// spin boxes and combo boxes.
    static bool keepsBareKeys(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Binding {
        QString name;
        KeyScope scope = KeyScope::Anywhere;
        QShortcut* shortcut = nullptr;
    };
    static QKeySequence normalized(const QKeySequence& keys);

    QWidget* window_;
    QHash<QKeySequence, Binding> bindings_;
};

} // namespace vsp::shell
