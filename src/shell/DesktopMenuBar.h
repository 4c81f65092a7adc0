#pragma once

// The main window's menu bar: the application menu "Vesperline", then "File", "Edit", "Service
// Order", "View", "Presentation", "Window" and "Help", with the submenus "Export", "Sidebar
// Views", "Inspector Views", "Aspect Ratio" and "Theme Mode". Every item reports its interaction
// id before it acts.
//
// Items that depend on a feature flag or on a running export are left out of the menus while the
// condition fails, and their keys are released with them. Labels that show a value (the check
// marks of the aspect ratio and theme, "Exit Blackout", "Exit Whiteout") follow it.
//
// Keys go through a MenuKeyBinder: the main window's shortcut table, which binds each key once per
// window and only labels an item whose key the window already answers (Ctrl+K focuses the header
// search; the item "Quick Command / Search (Omnibox)..." shows Ctrl+K and opens its dialog when
// chosen). Without a binder each item carries its key as a QAction shortcut.
//
// UI thread only.

#include "model/Reactive.h"
#include "shell/StudioCommands.h"

#include <QHash>
#include <QKeySequence>
#include <QMenuBar>
#include <functional>
#include <vector>

namespace vsp::shell {

/// The main window's callbacks for the menus.
struct MenuBarActions {
    /// Shows the left panel on the tab of that id ("service", "slides", "downloads", "accounts",
    /// "remotes", "settings"), opening it if hidden.
    std::function<void(const QString& tabId)> onSelectLeftTab{};
    /// The same on the right ("properties", "presentation", "export", "history", "templates").
    std::function<void(const QString& tabId)> onSelectRightTab{};
    std::function<void()> onToggleLeftSidebar{};
    std::function<void()> onToggleRightInspector{};
    std::function<void()> onToggleSpeakerNotes{};
    /// Handed to the quick-add dialog.
    ScriptRunner onExecuteScript{};
    /// File > "Import Custom .hymn File(s)...", after the downloads tab is shown.
    std::function<void()> onImportCustomHymns{};
};

/// How menu items get their keys.
struct MenuKeyBinder {
    /// Labels `action` with `keys` and, unless the window answers the key already, makes the key
    /// trigger it; returns whether the key now triggers the item.
    std::function<bool(QAction* action, const QKeySequence& keys)> attach{};
    /// Releases a key that attach made trigger `action`.
    std::function<void(QAction* action, const QKeySequence& keys)> detach{};

    /// Each item's key as its QAction shortcut.
    static MenuKeyBinder actionShortcuts();
};

class DesktopMenuBar : public QMenuBar {
    Q_OBJECT
public:
    DesktopMenuBar(StudioCommands& commands, MenuBarActions actions,
                   MenuKeyBinder keys = MenuKeyBinder::actionShortcuts(), QWidget* parent = nullptr);
    ~DesktopMenuBar() override;

    /// The item at `path`, menus and submenus by title: "File/Export/PDF Document (.pdf)..." (a
    /// "/" with blanks around it belongs to a title: "Edit/Add Hymn / Song...").
    /// Null when there is none (also for items left out by their condition).
    QAction* item(const QString& path) const;
    /// The menu or submenu at `path` ("Vesperline", "View/Theme Mode").
    QMenu* menu(const QString& path) const;
    /// The titles of the visible items of a menu, in order, without separators.
    QStringList itemTitles(const QString& menuPath) const;
    /// The key an item shows (also when the window answers it and the item is only labelled).
    QKeySequence itemKeys(const QAction* action) const;
    /// Whether the key of the item is bound to it now (false for labelled-only and left-out items).
    bool triggersByKey(const QAction* action) const;

private:
    struct Entry;
    QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& keys,
                     const QString& interactionId, std::function<void()> action, bool recordFirst = false);
    void setShown(QAction* action, bool shown);
    void setTitle(QAction* action, const QString& title);
    void build();
    QWidget* context() const;

    StudioCommands& commands_;
    MenuBarActions actions_;
    MenuKeyBinder keys_;
    std::vector<std::unique_ptr<Entry>> entries_;
    QHash<const QAction*, Entry*> byAction_;
    std::vector<reactive::Effect> effects_;
};

} // namespace vsp::shell
