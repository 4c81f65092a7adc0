#pragma once

// The title and icon of each side pane (service order, film strip, hymn catalogue, accounts,
// connected remotes, settings; slide properties, presentation settings, export, history,
// templates, hymn usage reporting): the activity rails label their buttons with them.

#include "design/Icon.h"

#include <QString>

namespace vsp::shell {

struct PaneInfo {
    QString tabId{};
    /// The pane's title, also the rail button's label.
    QString title{};
    design::Icon icon{};
    friend bool operator==(const PaneInfo&, const PaneInfo&) = default;
};

/// The pane of a left tab ("service", ...) or right tab ("properties", ...); the default tab of
/// its side for an unknown id.
PaneInfo leftPaneInfo(const QString& tabId);
PaneInfo rightPaneInfo(const QString& tabId);

} // namespace vsp::shell
