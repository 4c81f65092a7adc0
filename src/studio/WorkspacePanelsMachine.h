#pragma once

// Which panels of the main window are shown and on which tab. Rail buttons select a tab
// without forceShow (clicking the open tab closes its panel); menu items select with forceShow
// (the panel ends open on that tab).

#include "model/StateMachine.h"

#include <QString>
#include <QStringView>
#include <variant>

namespace vsp {

enum class LeftSidebarTab { service, slides, downloads, accounts, remotes, settings };
/// `exportTab` is the tab with the id "export" (a C++ keyword).
enum class RightInspectorTab { properties, presentation, exportTab, history, templates, analytics };

/// "service", "slides", ...
QString tabId(LeftSidebarTab tab);
/// "properties", "presentation", "export", ...
QString tabId(RightInspectorTab tab);
/// "LeftSidebarTab.<id>".
QString textForm(LeftSidebarTab tab);
/// "RightInspectorTab.<id>".
QString textForm(RightInspectorTab tab);
/// The tab with that id, else `service`.
LeftSidebarTab leftSidebarTabFromId(QStringView id);
/// The tab with that id, else `properties`.
RightInspectorTab rightInspectorTabFromId(QStringView id);

struct WorkspacePanelsState {
    LeftSidebarTab leftTab = LeftSidebarTab::service;
    bool leftVisible = true;
    RightInspectorTab rightTab = RightInspectorTab::properties;
    bool rightVisible = true;
    /// The strip with the speaker notes.
    bool bottomVisible = false;
    friend bool operator==(const WorkspacePanelsState&, const WorkspacePanelsState&) = default;
};

struct ToggleLeftSidebarRequested {};
struct ToggleRightInspectorRequested {};
struct ToggleBottomStripRequested {};
struct SelectLeftTabRequested {
    LeftSidebarTab tab = LeftSidebarTab::service;
    bool forceShow = false;
};
struct SelectRightTabRequested {
    RightInspectorTab tab = RightInspectorTab::properties;
    bool forceShow = false;
};

using WorkspacePanelsEvent =
    std::variant<ToggleLeftSidebarRequested, ToggleRightInspectorRequested, ToggleBottomStripRequested,
                 SelectLeftTabRequested, SelectRightTabRequested>;

WorkspacePanelsState transitionWorkspacePanels(const WorkspacePanelsState& state,
                                               const WorkspacePanelsEvent& event);

using WorkspacePanelsMachine = SignalStateMachine<WorkspacePanelsState, WorkspacePanelsEvent>;

} // namespace vsp
