#include "shell/StudioPanes.h"

#include "accounts/ui/AccountsUi.h"
#include "diagnostics/ui/SettingsPane.h"
#include "documents/ui/DocumentsPanes.h"
#include "editing/EditingPanes.h"
#include "remote/ui/ConnectedRemotesPane.h"
#include "shell/CommandSurfaces.h"
#include "shell/QtFileDialogs.h"
#include "shell/SlideExporters.h"

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vsp::shell {

namespace {

using Builder = std::function<QWidget*(const QString& tabId)>;

// The history pane's file commands are the studio's own, with the pane's toasts.
documents_ui::HistoryFileActions historyFileActions()
{
    constexpr CommandSurface pane = CommandSurface::historyPane;
    return {
        .save = [](QWidget* context) { studioCommands().saveService(context, pane); },
        .saveAs = [](QWidget* context) { studioCommands().saveServiceAs(context, pane); },
        .open = [](QWidget* context) { studioCommands().openService(context, pane); },
        .newService = [](QWidget* context) { studioCommands().newService(context, pane); },
    };
}

// One line per area that brings panes of its own; the first builder that knows the tab wins.
const std::vector<Builder>& paneBuilders()
{
    static const std::vector<Builder> builders{
        [](const QString& tabId) { return editing::buildEditingPane(tabId); },
        [](const QString& tabId) {
            return documents_ui::buildDocumentsPane(tabId, historyFileActions(),
                                                    std::make_shared<QtFileDialogs>());
        },
        [](const QString& tabId) { return exportui::buildExportPane(tabId, exportPaneServices()); },
        [](const QString& tabId) { return remote::buildRemotePane(tabId); },
        [](const QString& tabId) {
            diagnostics::settingsPaneDefaults().showLicensePage = [](QWidget* c) {
                studioCommands().showLicensePage(c);
            };
            return diagnostics::buildSettingsPane(tabId);
        },
        [](const QString& tabId) { return accounts_ui::buildAccountsUiPane(tabId); },
    };
    return builders;
}

QWidget* buildPane(const QString& tabId)
{
    for (const Builder& build : paneBuilders()) {
        if (QWidget* pane = build(tabId)) {
            return pane;
        }
    }
    // Every tab the rails offer has a builder above; an id without one is a wiring fault, and
    // the pane's guard shows the error view for it.
    throw std::invalid_argument("no pane for the tab \"" + tabId.toStdString() + '"');
}

} // namespace

QWidget* buildStudioLeftPane(const QString& tabId) { return buildPane(tabId); }

QWidget* buildStudioRightPane(const QString& tabId) { return buildPane(tabId); }

} // namespace vsp::shell
