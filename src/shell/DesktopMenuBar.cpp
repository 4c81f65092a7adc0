/*
 * Builds the menu tree once in the constructor and keeps it current with reactive effects that
 * show, hide or retitle single items. Each item made by addItem has an Entry with its plain title,
 * its key and whether that key triggers it, and byAction_ finds the Entry from the QAction. A
 * chosen item goes through design::reportAndRun to a command, a studio value or a callback of the
 * window. The effects change items through setShown and setTitle, so that Entry and QAction stay
 * in step. The lookups by path compare Entry titles, because the text on a QAction may also carry
 * a key.
 */
#include "shell/DesktopMenuBar.h"

#include "design/DesignTelemetry.h"
#include "diagnostics/VspFlag.h"
#include "net/HttpClient.h"
#include "shell/OmniboxDialog.h"
#include "shell/ShellMenuStyle.h"
#include "studio/StudioState.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>

#ifndef VSP_COMMUNITY_FORUM_BASE_URL
#define VSP_COMMUNITY_FORUM_BASE_URL ""
#endif

namespace vsp::shell {

namespace {

/// `path` on the base address `base`; an invalid address when the build has no such base.
QUrl linkOn(const QString& base, const QString& path = QString())
{
    // A base of blanks alone counts as no base.
    QString trimmed = base.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    // The paths used here begin with a slash, so a base ending in "//" joined with "/c/x" gives a
    // single slash between them. Without a path the result is the base with no slash at its end.
    while (trimmed.endsWith(QLatin1Char('/'))) {
        trimmed.chop(1);
    }
    return QUrl(trimmed + path);
}

// `path` must begin with "/", as linkOn puts no separator of its own between base and path.
QUrl forumPage(const char* path)
{
    return linkOn(QStringLiteral(VSP_COMMUNITY_FORUM_BASE_URL), QString::fromUtf8(path));
}

// The name handed to openLink with every forum address.
const QString kForum = QStringLiteral("community forum");

// The mark is part of the title, not a checked state of the QAction. An unmarked title gets two
// blanks in its place, and a path given to item() must contain the same prefix.
QString marked(bool on, const QString& name)
{
    return (on ? QStringLiteral("✓ ") : QStringLiteral("  ")) + name;
}

// For example, ctrl(Qt::Key_E, false, true) is Ctrl+Alt+E and ctrl(Qt::Key_S, true) is
// Ctrl+Shift+S. On macOS Qt maps the control modifier to the Command key.
QKeySequence ctrl(Qt::Key key, bool shift = false, bool alt = false)
{
    Qt::KeyboardModifiers modifiers = Qt::ControlModifier;
    if (shift) {
        modifiers |= Qt::ShiftModifier;
    }
    if (alt) {
        modifiers |= Qt::AltModifier;
    }
    return QKeySequence(QKeyCombination(modifiers, key));
}

} // namespace

// What the bar remembers about one item beyond its QAction. It is needed to release a key and bind
// it again, and to compare titles without the decoration of the menu text.
struct DesktopMenuBar::Entry {
    // Owned by the menu that created it, not by the Entry.
    QAction* action = nullptr;
    // Stays set while the item is hidden, so that setShown can attach the same key again.
    QKeySequence keys;
    // The title as given, before menuActionText and without the key after a tab.
    QString title;
    // The result of the last attach, and false again after setShown detaches the key. It stays
    // false for a key that is only shown as a label.
    bool bound = false;
    // Starts true like the visibility of a new QAction, so a first setShown(action, true) changes
    // nothing.
    bool shown = true;
};

MenuKeyBinder MenuKeyBinder::actionShortcuts()
{
    return MenuKeyBinder{
        .attach =
            [](QAction* action, const QKeySequence& keys) {
                action->setShortcut(keys);
                // The key works while the window holding the action is active, wherever the focus
                // is in it.
                action->setShortcutContext(Qt::WindowShortcut);
                action->setAutoRepeat(true);
                // An empty sequence triggers nothing, so it must not be reported as bound.
                return !keys.isEmpty();
            },
        .detach = [](QAction* action, const QKeySequence&) { action->setShortcut(QKeySequence()); },
    };
}

// `commands` is kept by reference and must outlive the bar. The callbacks and the binder are moved
// into members before build() runs, which already copies some callbacks and attaches keys.
DesktopMenuBar::DesktopMenuBar(StudioCommands& commands, MenuBarActions actions, MenuKeyBinder keys,
                               QWidget* parent)
    : QMenuBar(parent)
    , commands_(commands)
    , actions_(std::move(actions))
    , keys_(std::move(keys))
{
    setObjectName(QStringLiteral("desktopMenuBar"));
    // The studio's own bar inside the window on every platform, so that the keys and the tree are
    // the same everywhere.
    setNativeMenuBar(false);
    build();
}

DesktopMenuBar::~DesktopMenuBar()
{
    // The effects go first: they hold raw QAction pointers and reach the entries through `this`,
    // so none may run during the teardown below.
    effects_.clear();
    // The QActions are still alive here, since the menus are destroyed later by the base class.
    // Keys that are only labels were never bound and are left alone.
    for (const auto& entry : entries_) {
        if (entry->bound && keys_.detach) {
            keys_.detach(entry->action, entry->keys);
        }
    }
}

// Looked up at each use, so dialogs get the window the bar is in at that moment, even if it was
// moved there after build(). Without a parent this is the bar itself.
QWidget* DesktopMenuBar::context() const { return window(); }

// Creates the item, connects it, binds its key and records it. The caller needs the returned
// action only if an effect changes the item later.
QAction* DesktopMenuBar::addItem(QMenu* menu, const QString& title, const QKeySequence& keys,
                                 const QString& interactionId, std::function<void()> action, bool)
{
    auto entry = std::make_unique<Entry>();
    entry->title = title;
    entry->keys = keys;
    entry->action = menu->addAction(menuActionText(title));
    // With `this` as the context object the connection ends with the bar, whose members many of
    // the actions use.
    connect(entry->action, &QAction::triggered, this,
            [interactionId, action = std::move(action)] { design::reportAndRun(interactionId, action); });
    // Items without a key never reach the binder. If attach returns false the key is a label only,
    // and neither setShown nor the destructor will detach it.
    if (!keys.isEmpty() && keys_.attach) {
        entry->bound = keys_.attach(entry->action, keys);
    }
    // byAction_ does not own the Entry. The pointer stays valid when entries_ grows, because only
    // the unique_ptr is moved and not the Entry itself.
    byAction_.insert(entry->action, entry.get());
    // Read before the move below, which leaves `entry` null.
    QAction* created = entry->action;
    entries_.push_back(std::move(entry));
    return created;
}

// Hides or shows an item together with its key. With Ctrl+Shift+P bound to the PDF item, hiding
// detaches the key and clears `bound`, and showing attaches it again.
void DesktopMenuBar::setShown(QAction* action, bool shown)
{
    Entry* entry = byAction_.value(action);
    // Effects call this with unchanged values too; returning here avoids needless work on the
    // action and the binder. An action that addItem did not create is ignored.
    if (entry == nullptr || entry->shown == shown) {
        return;
    }
    entry->shown = shown;
    action->setVisible(shown);
    // A left-out item must not answer its key either.
    action->setEnabled(shown);
    if (entry->keys.isEmpty()) {
        return;
    }
    // Only a bound key is released. When the item is shown again the binder is asked anew, so a
    // key that was only a label before may become bound, or the other way round.
    if (!shown && entry->bound && keys_.detach) {
        keys_.detach(action, entry->keys);
        entry->bound = false;
    } else if (shown && !entry->bound && keys_.attach) {
        entry->bound = keys_.attach(action, entry->keys);
    }
}

// Changes the title while keeping the key visible. The Entry gets the plain title, so the lookups
// do not depend on which binder is in use.
void DesktopMenuBar::setTitle(QAction* action, const QString& title)
{
    Entry* entry = byAction_.value(action);
    if (entry == nullptr || entry->title == title) {
        return;
    }
    entry->title = title;
    // An item that carries its key as a shortcut shows it by itself; one the window's table
    // serves shows it after a tab.
    if (entry->keys.isEmpty() || action->shortcut() == entry->keys) {
        action->setText(menuActionText(title));
    } else {
        // For the key B served by the window's table, "Exit Blackout" becomes that text, a tab and
        // "B". Qt draws what follows the tab in the shortcut column.
        action->setText(menuActionText(title) + QLatin1Char('\t') +
                        entry->keys.toString(QKeySequence::NativeText));
    }
}

// Runs once. The order of the calls is the order in the menus, and the actions kept in local
// variables are those the effects at the end change.
void DesktopMenuBar::build()
{
    // The item actions outlive this function, so they capture these pointers by value and never
    // refer to its local variables.
    StudioCommands* commands = &commands_;
    StudioState* studio = &commands_.studio();
    // Returns an action that looks up the callback when the item is chosen; an unset callback
    // makes the item do nothing. `tab` is kept as a bare pointer, so pass string literals only.
    auto leftTab = [this](const char* tab) {
        return [this, tab] {
            if (actions_.onSelectLeftTab) {
                actions_.onSelectLeftTab(QString::fromUtf8(tab));
            }
        };
    };
    auto rightTab = [this](const char* tab) {
        return [this, tab] {
            if (actions_.onSelectRightTab) {
                actions_.onSelectRightTab(QString::fromUtf8(tab));
            }
        };
    };
    // Unlike the two helpers above, this copies the callback at build time, so a later change to
    // actions_ would not reach these items.
    auto call = [](const std::function<void()>& f) {
        return [f] {
            if (f) {
                f();
            }
        };
    };
    // Ids shared by several items. About, Settings and Accounts, for instance, all report the same
    // one, so the id alone does not tell which was chosen.
    const QString selectLeft = QStringLiteral("desktop_menu_bar.select_left_tab.select");
    const QString selectRight = QStringLiteral("desktop_menu_bar.select_right_tab.select");
    const QString plainItem = QStringLiteral("desktop_menu_bar.platform_menu_item.select");
    const QString checkUpdates = QStringLiteral("desktop_menu_bar.check_for_updates.select");
    const QString directExport = QStringLiteral("desktop_menu_bar.direct_export.select");

    // Application menu.
    QMenu* app = addMenu(QStringLiteral("Vesperline"));
    addItem(app, QStringLiteral("About Vesperline"), {}, selectLeft, leftTab("settings"));
    addItem(app, QStringLiteral("Settings..."), ctrl(Qt::Key_Comma), selectLeft, leftTab("settings"));
    addItem(app, QStringLiteral("Accounts..."), {}, selectLeft, leftTab("accounts"));
    addItem(app, QStringLiteral("Check for Updates..."), {}, checkUpdates,
            [this, commands] { commands->checkForUpdates(context()); });

    // File.
    QMenu* file = addMenu(QStringLiteral("File"));
    addItem(file, QStringLiteral("New Service"), ctrl(Qt::Key_N),
            QStringLiteral("desktop_menu_bar.new_service.select"),
            [this, commands] { commands->newService(context(), CommandSurface::menuBar); });
    addItem(file, QStringLiteral("Open Service..."), ctrl(Qt::Key_O),
            QStringLiteral("desktop_menu_bar.open_service.select"),
            [this, commands] { commands->openService(context(), CommandSurface::menuBar); });
    addItem(file, QStringLiteral("Save Service"), ctrl(Qt::Key_S),
            QStringLiteral("desktop_menu_bar.save_service.select"),
            [this, commands] { commands->saveService(context(), CommandSurface::menuBar); });
    addItem(file, QStringLiteral("Save Service As..."), ctrl(Qt::Key_S, true),
            QStringLiteral("desktop_menu_bar.save_service_as.select"),
            [this, commands] { commands->saveServiceAs(context(), CommandSurface::menuBar); });
    // Saves nothing by itself; it opens the templates tab on the right, as the Templates item in
    // the View menu does.
    addItem(file, QStringLiteral("Save as Template..."), {}, selectRight, rightTab("templates"));
    file->addSeparator();
    addItem(file, QStringLiteral("Import Slides (Images / ZIP)..."), ctrl(Qt::Key_I),
            QStringLiteral("desktop_menu_bar.import_slide_images.select"),
            [this, commands] { commands->importSlideImages(context()); });
    addItem(file, QStringLiteral("Import Custom .hymn File(s)..."), {}, selectLeft,
            [this, showTab = leftTab("downloads")] {
                // The tab is shown even when no import callback is set.
                showTab();
                if (actions_.onImportCustomHymns) {
                    actions_.onImportCustomHymns();
                }
            });
    file->addSeparator();
    QMenu* exportMenu = file->addMenu(QStringLiteral("Export"));
    addItem(exportMenu, QStringLiteral("PowerPoint Presentation (.pptx)..."), ctrl(Qt::Key_E), directExport,
            [this, commands] { commands->directExport(context(), ExportType::pptx); });
    // Kept for the flag effect below, which hides the item and releases its key.
    QAction* pdf =
        addItem(exportMenu, QStringLiteral("PDF Document (.pdf)..."), ctrl(Qt::Key_P, true), directExport,
                [this, commands] { commands->directExport(context(), ExportType::pdf); });
    addItem(exportMenu, QStringLiteral("Slide Images Archive (.zip)..."), ctrl(Qt::Key_E, false, true),
            directExport, [this, commands] { commands->directExport(context(), ExportType::zip); });
    addItem(exportMenu, QStringLiteral("Open Export Pane..."), {}, selectRight, rightTab("export"));
    QAction* cancelExport = addItem(exportMenu, QStringLiteral("Cancel Export"), {},
                                    QStringLiteral("desktop_menu_bar.cancel_export.select"),
                                    [commands] { commands->cancelExport(); });

    // Edit.
    QMenu* edit = addMenu(QStringLiteral("Edit"));
    addItem(edit, QStringLiteral("Undo"), ctrl(Qt::Key_Z), plainItem, [studio] { studio->undo(); });
    addItem(edit, QStringLiteral("Redo"), ctrl(Qt::Key_Z, true), plainItem, [studio] { studio->redo(); });
    edit->addSeparator();
    addItem(edit, QStringLiteral("Quick Command / Search (Omnibox)..."), ctrl(Qt::Key_K),
            QStringLiteral("desktop_menu_bar.show_omnibox_dialog.select"),
            [this, commands] { showOmniboxDialog(context(), *commands, actions_.onExecuteScript); });
    // The same command and the same interaction id as New Service in the File menu, so a change to
    // newService affects both items.
    addItem(edit, QStringLiteral("Clear Entire Service Order"), {},
            QStringLiteral("desktop_menu_bar.new_service.select"),
            [this, commands] { commands->newService(context(), CommandSurface::menuBar); });

    // Service Order.
    QMenu* order = addMenu(QStringLiteral("Service Order"));
    addItem(order, QStringLiteral("Add Hymn / Song..."), ctrl(Qt::Key_H),
            QStringLiteral("desktop_menu_bar.show_add_hymn_dialog.select"), [this, commands] {
                // The dialog function is read from services() when the item is chosen, not when
                // the menu is built. The other dialog items of this menu do the same.
                commands->showAddItemDialog(commands->services().showAddHymnDialog, context());
            });
    addItem(order, QStringLiteral("Add Custom Slide..."), ctrl(Qt::Key_T),
            QStringLiteral("desktop_menu_bar.show_add_custom_text_dialog.select"), [this, commands] {
                commands->showAddItemDialog(commands->services().showAddCustomTextDialog, context());
            });
    addItem(order, QStringLiteral("Add Blank Slide"), ctrl(Qt::Key_N, true),
            QStringLiteral("desktop_menu_bar.show_add_color_blank_dialog.select"), [this, commands] {
                commands->showAddItemDialog(commands->services().showAddColorBlankDialog, context());
            });
    addItem(order, QStringLiteral("Add Image Slide..."), {},
            QStringLiteral("desktop_menu_bar.show_add_image_slide_dialog.select"), [this, commands] {
                commands->showAddItemDialog(commands->services().showAddImageSlideDialog, context());
            });
    addItem(order, QStringLiteral("Add Placeholder Hymn Slot"), {},
            QStringLiteral("desktop_menu_bar.service_placeholder_hymn_item.select"),
            [commands] { commands->appendPlaceholderHymnSlot(); });

    // View.
    QMenu* view = addMenu(QStringLiteral("View"));
    addItem(view, QStringLiteral("Toggle Left Sidebar"), ctrl(Qt::Key_B), plainItem,
            call(actions_.onToggleLeftSidebar));
    addItem(view, QStringLiteral("Toggle Right Inspector"), ctrl(Qt::Key_B, false, true), plainItem,
            call(actions_.onToggleRightInspector));
    addItem(view, QStringLiteral("Toggle Speaker Notes"), ctrl(Qt::Key_J), plainItem,
            call(actions_.onToggleSpeakerNotes));
    view->addSeparator();
    QMenu* sidebar = view->addMenu(QStringLiteral("Sidebar Views"));
    // The digits run on across both submenus: Ctrl+Alt+1 to 6 for the left tabs and 7 to 9 for the
    // first three right tabs. History and Templates have no key.
    addItem(sidebar, QStringLiteral("Service Order"), ctrl(Qt::Key_1, false, true), selectLeft,
            leftTab("service"));
    addItem(sidebar, QStringLiteral("Slides"), ctrl(Qt::Key_2, false, true), selectLeft, leftTab("slides"));
    // The id is what the window's callback understands and need not match the title: Hymn Catalog
    // is the tab "downloads".
    addItem(sidebar, QStringLiteral("Hymn Catalog"), ctrl(Qt::Key_3, false, true), selectLeft,
            leftTab("downloads"));
    addItem(sidebar, QStringLiteral("Accounts"), ctrl(Qt::Key_4, false, true), selectLeft,
            leftTab("accounts"));
    QAction* remotes = addItem(sidebar, QStringLiteral("Connected Remotes"), ctrl(Qt::Key_5, false, true),
                               selectLeft, leftTab("remotes"));
    addItem(sidebar, QStringLiteral("Settings"), ctrl(Qt::Key_6, false, true), selectLeft,
            leftTab("settings"));
    QMenu* inspector = view->addMenu(QStringLiteral("Inspector Views"));
    addItem(inspector, QStringLiteral("Slide Properties"), ctrl(Qt::Key_7, false, true), selectRight,
            rightTab("properties"));
    addItem(inspector, QStringLiteral("Presentation Settings"), ctrl(Qt::Key_8, false, true), selectRight,
            rightTab("presentation"));
    addItem(inspector, QStringLiteral("Export"), ctrl(Qt::Key_9, false, true), selectRight,
            rightTab("export"));
    addItem(inspector, QStringLiteral("History"), {}, selectRight, rightTab("history"));
    addItem(inspector, QStringLiteral("Templates"), {}, selectRight, rightTab("templates"));
    view->addSeparator();
    QMenu* aspect = view->addMenu(QStringLiteral("Aspect Ratio"));
    // Created without a title, as are the other items that show a value; an effect at the end of
    // build() supplies it.
    QAction* wide = addItem(aspect, QString(), {}, plainItem, [studio] { studio->isWidescreen.set(true); });
    QAction* standard =
        addItem(aspect, QString(), {}, plainItem, [studio] { studio->isWidescreen.set(false); });
    QMenu* theme = view->addMenu(QStringLiteral("Theme Mode"));
    QAction* system =
        addItem(theme, QString(), {}, plainItem, [studio] { studio->themeMode.set(ThemeMode::system); });
    QAction* dark =
        addItem(theme, QString(), {}, plainItem, [studio] { studio->themeMode.set(ThemeMode::dark); });
    QAction* light =
        addItem(theme, QString(), {}, plainItem, [studio] { studio->themeMode.set(ThemeMode::light); });

    // Presentation.
    QMenu* present = addMenu(QStringLiteral("Presentation"));
    addItem(present, QStringLiteral("Present from Beginning"), QKeySequence(Qt::Key_F5),
            QStringLiteral("desktop_menu_bar.present_from_beginning.select"),
            [commands] { commands->presentFromMenu(PresentationLaunchMode::dualSideBySide, true); });
    addItem(present, QStringLiteral("Present from Current Slide"), QKeySequence(Qt::SHIFT | Qt::Key_F5),
            QStringLiteral("desktop_menu_bar.present_from_current.select"),
            [commands] { commands->presentFromMenu(PresentationLaunchMode::dualSideBySide, false); });
    addItem(present, QStringLiteral("Open Presenter Console"), ctrl(Qt::Key_P),
            QStringLiteral("desktop_menu_bar.spawn_presentati_windows.select"),
            [commands] { commands->presentFromMenu(PresentationLaunchMode::presenterOnly, false, false); });
    // Whether Escape triggers this item is up to the binder: actionShortcuts() binds it, while
    // shortcutLayerBinder only shows it.
    addItem(present, QStringLiteral("End Live Presentation"), QKeySequence(Qt::Key_Escape), plainItem,
            [commands] { commands->endPresentation(); });
    present->addSeparator();
    addItem(present, QStringLiteral("Next Slide"), QKeySequence(Qt::Key_Right), plainItem,
            [commands] { commands->nextSlide(); });
    addItem(present, QStringLiteral("Previous Slide"), QKeySequence(Qt::Key_Left), plainItem,
            [commands] { commands->previousSlide(); });
    addItem(present, QStringLiteral("First Slide"), QKeySequence(Qt::Key_Home), plainItem,
            [commands] { commands->firstSlide(); });
    addItem(present, QStringLiteral("Last Slide"), QKeySequence(Qt::Key_End), plainItem,
            [commands] { commands->lastSlide(); });
    present->addSeparator();
    // Choosing the item flips the value and leaves the title alone; the effect that follows the
    // value renames it.
    QAction* blackout = addItem(present, QString(), QKeySequence(Qt::Key_B), plainItem,
                                [studio] { studio->isLiveBlackout.set(!studio->isLiveBlackout.peek()); });
    QAction* whiteout = addItem(present, QString(), QKeySequence(Qt::Key_W), plainItem,
                                [studio] { studio->isLiveWhiteout.set(!studio->isLiveWhiteout.peek()); });
    present->addSeparator();
    addItem(present, QStringLiteral("Presentation & Transition Options..."), {}, selectRight,
            rightTab("presentation"));

    // Window: present and empty.
    addMenu(QStringLiteral("Window"));

    // Help.
    QMenu* help = addMenu(QStringLiteral("Help"));
    addItem(help, QStringLiteral("Submit Feedback / Feature Request..."), {},
            QStringLiteral("desktop_menu_bar.submit_feedback.select"),
            [this, commands] { commands->showFeedback(context()); });
    addItem(help, QStringLiteral("Keyboard Shortcuts..."), ctrl(Qt::Key_Slash),
            QStringLiteral("desktop_menu_bar.show_shortcuts_cheat_sheet.select"),
            [this, commands] { commands->showShortcutsCheatSheet(context()); });
    addItem(help, QStringLiteral("Vesperline Website"), {},
            QStringLiteral("desktop_menu_bar.launch_url.select"), [this, commands] {
                // The base address is read at each choice. When it is blank, openLink is still
                // called, with an empty QUrl and the name.
                commands->openLink(context(), linkOn(net::BaseUrls::fromBuildSettings().makerService),
                                   QStringLiteral("website"));
            });
    addItem(help, QStringLiteral("Community Forum"), {},
            QStringLiteral("desktop_menu_bar.community_forum.select"),
            [this, commands] { commands->openLink(context(), forumPage("/c/vesperline/8"), kForum); });
    addItem(help, QStringLiteral("Report a Bug"), {}, QStringLiteral("desktop_menu_bar.report_bug.select"),
            [this, commands] {
                commands->openLink(context(), forumPage("/c/vesperline/issues-bugs/14"), kForum);
            });
    addItem(help, QStringLiteral("Feature Requests"), {},
            QStringLiteral("desktop_menu_bar.feature_requests.select"), [this, commands] {
                commands->openLink(context(), forumPage("/c/vesperline/feature-requests/15"), kForum);
            });
    addItem(help, QStringLiteral("Help & Questions"), {},
            QStringLiteral("desktop_menu_bar.help_questions.select"), [this, commands] {
                commands->openLink(context(), forumPage("/c/vesperline/help-questions/16"), kForum);
            });
    addItem(help, QStringLiteral("Check for Updates..."), {}, checkUpdates,
            [this, commands] { commands->checkForUpdates(context()); });
    addItem(help, QStringLiteral("Settings..."), {}, selectLeft, leftTab("settings"));
    addItem(help, QStringLiteral("View Open Source Licenses"), {},
            QStringLiteral("desktop_menu_bar.show_license_page.select"),
            [this, commands] { commands->showLicensePage(context()); });

    // findChildren also descends into submenus, so this must come after the last addMenu to reach
    // them all.
    for (QMenu* each : findChildren<QMenu*>()) {
        applyShellMenuStyle(each);
    }

    // The parts that follow values.
    effects_.push_back(reactive::effect([this, commands, pdf, remotes] {
        // One effect serves both flags. If only exportPdf changes, the call for the remotes item
        // finds its state unchanged and returns early.
        setShown(pdf, commands->isFlagEnabled(VspFlag::exportPdf));
        setShown(remotes, commands->isFlagEnabled(VspFlag::lanRemoteServer));
    }));
    effects_.push_back(reactive::effect(
        [this, studio, cancelExport] { setShown(cancelExport, studio->isExportingPptx.get()); }));
    effects_.push_back(reactive::effect([this, studio, blackout, whiteout] {
        // The title names what choosing the item does next, so the path for item() changes too:
        // "Presentation/Exit Blackout" finds it only while the blackout is on.
        setTitle(blackout, studio->isLiveBlackout.get() ? QStringLiteral("Exit Blackout")
                                                        : QStringLiteral("Toggle Blackout Screen (B)"));
        setTitle(whiteout, studio->isLiveWhiteout.get() ? QStringLiteral("Exit Whiteout")
                                                        : QStringLiteral("Toggle Whiteout Screen (W)"));
    }));
    effects_.push_back(reactive::effect([this, studio, wide, standard, system, dark, light] {
        // One of the two ratios is marked at a time: true gives "✓ 16:9 Widescreen" and "  4:3
        // Standard" with two leading blanks.
        const bool isWide = studio->isWidescreen.get();
        setTitle(wide, marked(isWide, QStringLiteral("16:9 Widescreen")));
        setTitle(standard, marked(!isWide, QStringLiteral("4:3 Standard")));
        // Going from dark to light rewrites just those two titles; setTitle returns early for the
        // other three items of this effect.
        const ThemeMode mode = studio->themeMode.get();
        setTitle(system, marked(mode == ThemeMode::system, QStringLiteral("System")));
        setTitle(dark, marked(mode == ThemeMode::dark, QStringLiteral("Dark")));
        setTitle(light, marked(mode == ThemeMode::light, QStringLiteral("Light")));
    }));
}

namespace {
// A "/" between two titles; a title's own " / " has blanks around it.
const QRegularExpression pathSeparator(QStringLiteral("(?<! )/|/(?! )"));
} // namespace

// Walks down one level per part of the path and gives null at the first part with no match. An
// empty path splits into one empty part, which matches no menu, so it gives null as well.
QMenu* DesktopMenuBar::menu(const QString& path) const
{
    // "Service Order/Add Hymn / Song..." splits into two parts, as the second slash has blanks on
    // both sides. A slash with a blank on one side only still splits.
    const QStringList parts = path.split(pathSeparator);
    QList<QAction*> level = actions();
    QMenu* found = nullptr;
    for (const QString& part : parts) {
        found = nullptr;
        for (QAction* action : level) {
            // Menus have no Entry, so the text of their action is compared. That works because
            // menu titles are set as they stand and never get a key appended.
            if (action->menu() != nullptr && action->text() == part) {
                found = action->menu();
                break;
            }
        }
        if (found == nullptr) {
            return nullptr;
        }
        level = found->actions();
    }
    return found;
}

// Finds the menu from all parts but the last, then compares the last with the titles in it. A
// title without a menu before it gives null.
QAction* DesktopMenuBar::item(const QString& path) const
{
    QStringList parts = path.split(pathSeparator);
    const QString title = parts.takeLast();
    // Joining with a bare slash lets menu() split the parts in the same places again.
    QMenu* parent = menu(parts.join(QLatin1Char('/')));
    if (parent == nullptr) {
        return nullptr;
    }
    for (QAction* action : parent->actions()) {
        const Entry* entry = byAction_.value(action);
        // Submenus and separators have no Entry, so their own text counts; "File/Export" therefore
        // gives the action that opens the submenu.
        const QString shown = entry != nullptr ? entry->title : action->text();
        // A hidden item is passed over and the search goes on, so callers cannot get an item that
        // is left out.
        if (shown == title && action->isVisible()) {
            return action;
        }
    }
    return nullptr;
}

// An unknown menu and an empty one such as "Window" both give an empty list; use menu() to tell
// them apart. Submenus are listed by title among the items.
QStringList DesktopMenuBar::itemTitles(const QString& menuPath) const
{
    QStringList titles;
    QMenu* parent = menu(menuPath);
    if (parent == nullptr) {
        return titles;
    }
    for (QAction* action : parent->actions()) {
        if (action->isSeparator() || !action->isVisible()) {
            continue;
        }
        const Entry* entry = byAction_.value(action);
        titles << (entry != nullptr ? entry->title : action->text());
    }
    return titles;
}

// Hidden items still report their key, since the Entry keeps it. Null, or an action that addItem
// did not create, gives an empty sequence.
QKeySequence DesktopMenuBar::itemKeys(const QAction* action) const
{
    const Entry* entry = byAction_.value(action);
    return entry != nullptr ? entry->keys : QKeySequence();
}

// Reports the last answer of the binder rather than asking it again. Null or an unknown action
// gives false.
bool DesktopMenuBar::triggersByKey(const QAction* action) const
{
    const Entry* entry = byAction_.value(action);
    return entry != nullptr && entry->bound;
}

} // namespace vsp::shell
