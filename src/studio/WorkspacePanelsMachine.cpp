/*
 * Computes the visibility and open tab of the studio's panels from the current state and one
 * event, and converts tabs to and from text ids. The transition changes only a copy of the state,
 * so the caller has to store the result. Both side panels share one select rule, and the id
 * lookups search through tabId, so the two directions cannot disagree.
 */
#include "studio/WorkspacePanelsMachine.h"

#include "model/Overloaded.h"

#include <array>

namespace vsp {

namespace {


// Lookup by id sees only the tabs listed here: one left out would still get an id from tabId, but
// that id would read back as the service tab.
constexpr std::array<LeftSidebarTab, 6> leftTabs{LeftSidebarTab::service,   LeftSidebarTab::slides,
                                                 LeftSidebarTab::downloads, LeftSidebarTab::accounts,
                                                 LeftSidebarTab::remotes,   LeftSidebarTab::settings};
constexpr std::array<RightInspectorTab, 6> rightTabs{
    RightInspectorTab::properties, RightInspectorTab::presentation, RightInspectorTab::exportTab,
    RightInspectorTab::history,    RightInspectorTab::templates,    RightInspectorTab::analytics};

/// The select rule shared by both panels: the open tab's button closes its panel unless the
/// request forces it open.
template <class Tab> void select(Tab& openTab, bool& visible, Tab requested, bool forceShow)
{
    // With slides open and visible, requesting slides hides the panel but keeps slides as its tab,
    // so a plain toggle brings it back. Requesting slides while the panel is hidden, or with
    // forceShow, leaves it visible.
    if (!forceShow && visible && openTab == requested) {
        visible = false;
        return;
    }
    openTab = requested;
    visible = true;
}

} // namespace

QString tabId(LeftSidebarTab tab)
{
    switch (tab) {
    case LeftSidebarTab::service:
        return QStringLiteral("service");
    case LeftSidebarTab::slides:
        return QStringLiteral("slides");
    case LeftSidebarTab::downloads:
        return QStringLiteral("downloads");
    case LeftSidebarTab::accounts:
        return QStringLiteral("accounts");
    case LeftSidebarTab::remotes:
        return QStringLiteral("remotes");
    case LeftSidebarTab::settings:
        return QStringLiteral("settings");
    }
    // Reached only by a value outside the enum, such as a bad cast; it gets the same default as an
    // unknown id.
    return QStringLiteral("service");
}

QString tabId(RightInspectorTab tab)
{
    switch (tab) {
    case RightInspectorTab::properties:
        return QStringLiteral("properties");
    case RightInspectorTab::presentation:
        return QStringLiteral("presentation");
    case RightInspectorTab::exportTab:
        // The id differs from the enumerator because export is a C++ keyword.
        return QStringLiteral("export");
    case RightInspectorTab::history:
        return QStringLiteral("history");
    case RightInspectorTab::templates:
        return QStringLiteral("templates");
    case RightInspectorTab::analytics:
        return QStringLiteral("analytics");
    }
    return QStringLiteral("properties");
}

QString textForm(LeftSidebarTab tab) { return QStringLiteral("LeftSidebarTab.") + tabId(tab); }

QString textForm(RightInspectorTab tab) { return QStringLiteral("RightInspectorTab.") + tabId(tab); }

LeftSidebarTab leftSidebarTabFromId(QStringView id)
{
    for (LeftSidebarTab tab : leftTabs) {
        // The match is exact and case-sensitive: "slides" gives the slides tab, while "Slides" or
        // an empty id falls through to service.
        if (tabId(tab) == id) {
            return tab;
        }
    }
    return LeftSidebarTab::service;
}

RightInspectorTab rightInspectorTabFromId(QStringView id)
{
    for (RightInspectorTab tab : rightTabs) {
        if (tabId(tab) == id) {
            return tab;
        }
    }
    // An unknown id opens properties rather than reporting an error, so callers cannot tell it
    // from a real "properties".
    return RightInspectorTab::properties;
}

WorkspacePanelsState transitionWorkspacePanels(const WorkspacePanelsState& state,
                                               const WorkspacePanelsEvent& event)
{
    // Starting from a full copy carries over every field the event does not touch.
    WorkspacePanelsState next = state;
    // The visit compiles only if each event type has a handler, so a new event needs a branch
    // here.
    std::visit(overloaded{
                   [&](const ToggleLeftSidebarRequested&) { next.leftVisible = !state.leftVisible; },
                   [&](const ToggleRightInspectorRequested&) { next.rightVisible = !state.rightVisible; },
                   [&](const ToggleBottomStripRequested&) { next.bottomVisible = !state.bottomVisible; },
                   [&](const SelectLeftTabRequested& e) {
                       // The tab and visibility are passed by reference into the copy, so select
                       // updates both together.
                       select(next.leftTab, next.leftVisible, e.tab, e.forceShow);
                   },
                   [&](const SelectRightTabRequested& e) {
                       select(next.rightTab, next.rightVisible, e.tab, e.forceShow);
                   },
               },
               event);
    return next;
}

} // namespace vsp
