/*
 * Connects the main window to the commands that act on the studio state. The program-wide command
 * set and script runner are each made on first use and work on the same studioState.
 * installCommandSurfaces takes the window's own callbacks, combines them with those commands and
 * the runner, and hands the finished menu bar and header bar back to the window. Menu keys go
 * through the window's ShortcutLayer by way of a small binder.
 */
#include "shell/CommandSurfaces.h"

#include "accounts/ui/AccountsUi.h"
#include "accounts/ui/DownloadsPane.h"
#include "diagnostics/ui/FeedbackDialog.h"
#include "editing/AddColorBlankDialog.h"
#include "editing/AddCustomTextDialog.h"
#include "editing/AddHymnModal.h"
#include "editing/AddImageSlideDialog.h"
#include "shell/ExpertEntryField.h"
#include "shell/HeaderBar.h"
#include "shell/QtFileDialogs.h"
#include "shell/ShortcutLayer.h"
#include "shell/SlideExporters.h"
#include "shell/VesperlineHome.h"
#include "studio/ExpertEntryScriptRunner.h"
#include "studio/StudioState.h"

#include <QAction>

namespace vsp::shell {

// Made on the first call and shared by later ones. The object is held by pointer and not deleted
// here, so no destructor runs for it during program exit, when other statics may already be gone.
// The dialog entries are thin wrappers that add the state or services a dialog needs to the
// context and sink they are given.
StudioCommands& studioCommands()
{
    static auto* commands = new StudioCommands(StudioCommandServices{
        .studio = &studioState(),
        .exporters = slideExporters(),
        .showAccountSignIn = [](QWidget* context) { accounts_ui::showAccountDualAuthDialog(context); },
        .showFeedback = [](QWidget* context) { diagnostics::showFeedbackDialog(context); },
        .importSlideImages = slideImportCommand(&studioState()),
        .showAddHymnDialog =
            [](QWidget* context, ItemSink sink) {
                editing::showAddHymnDialog(context, editing::programEditingServices(), sink);
            },
        .showAddCustomTextDialog =
            [](QWidget* context, ItemSink sink) {
                editing::showAddCustomTextDialog(context, studioState(), sink);
            },
        .showAddColorBlankDialog =
            [](QWidget* context, ItemSink sink) {
                editing::showAddColorBlankDialog(context, studioState(), sink);
            },
        .showAddImageSlideDialog =
            [](QWidget* context, ItemSink sink) {
                editing::showAddImageSlideDialog(context, editing::programEditingServices(), sink);
            },
    });
    return *commands;
}

// Lives as long as the command set, for the same reason, and runs its scripts against the same
// state.
ExpertEntryScriptRunner& studioScriptRunner()
{
    static auto* runner = new ExpertEntryScriptRunner(studioState());
    return *runner;
}

MenuKeyBinder shortcutLayerBinder(ShortcutLayer& layer)
{
    // The binder's functions are copied into the menu bar and could be called after the layer is
    // gone. The QPointer turns null then: attach reports false and detach does nothing.
    QPointer<ShortcutLayer> table(&layer);
    return MenuKeyBinder{
        .attach =
            [table](QAction* action, const QKeySequence& keys) {
                if (!table) {
                    return false;
                }
                // Escape is shown in the menu but not bound through the table. Qt puts the text
                // after a tab in the menu's shortcut column, so the key is still displayed, and
                // false reports that no binding was made.
                if (keys == QKeySequence(Qt::Key_Escape)) {
                    action->setText(action->text() + QLatin1Char('\t') +
                                    keys.toString(QKeySequence::NativeText));
                    return false;
                }
                return table->attachMenuAction(action, keys);
            },
        .detach =
            [table](QAction*, const QKeySequence& keys) {
                if (table) {
                    table->unbind(keys);
                }
            },
    };
}

// The form for the running program; the longer overload does the work and accepts any command set
// and runner.
void installCommandSurfaces(VesperlineHome& home)
{
    installCommandSurfaces(home, studioCommands(),
                           [](const QString& line) { return studioScriptRunner().run(line); });
}

void installCommandSurfaces(VesperlineHome& home, StudioCommands& commands, ScriptRunner runner)
{
    // The wrapper drops the runner's result for the window, while the menu bar and header bar
    // below receive the runner itself. Each keeps its own copy, so the parameter may go out of
    // scope.
    home.setScriptRunner([runner](const QString& line) { runner(line); });

    const MenuBarCallbacks menu = home.menuBarCallbacks();
    home.setMenuBar(
        new DesktopMenuBar(commands,
                           MenuBarActions{
                               .onSelectLeftTab = menu.onSelectLeftTab,
                               .onSelectRightTab = menu.onSelectRightTab,
                               .onToggleLeftSidebar = menu.onToggleLeftSidebar,
                               .onToggleRightInspector = menu.onToggleRightInspector,
                               .onToggleSpeakerNotes = menu.onToggleSpeakerNotes,
                               .onExecuteScript = runner,
                               .onImportCustomHymns = [h = &home] { accounts_ui::importCustomHymnFiles(h); },
                           },
                           shortcutLayerBinder(home.shortcuts()), &home));

    const HeaderBarCallbacks header = home.headerBarCallbacks();
    // Kept in a variable because the window is given both the bar and the search field inside it.
    auto* bar = new HeaderBar(commands,
                              HeaderBarActions{
                                  .onPresent = header.onPresent,
                                  .onEndPresentation = header.onEndPresentation,
                                  .onOpenExport = header.onOpenExport,
                                  .onOpenHistory = header.onOpenHistory,
                                  .onExecuteScript = runner,
                              },
                              &home);
    home.setHeaderBar(bar, bar->searchField());
    installQtFileDialogs(&home);
    commands.tellRefusedAutosave(&home);
    commands.tellRefusedEdits(&home);
}

} // namespace vsp::shell
