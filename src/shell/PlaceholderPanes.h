#pragma once

// The contents of the side panes whose real views come with later versions of the studio
// (service-order list, film strip, hymn catalogue, accounts, connected remotes, settings, slide
// properties, presentation settings, export, history, templates, hymn usage reporting): each is
// the pane's frame with its title and a short note that the view comes in a later version.

#include "design/Icon.h"

#include <QString>
#include <QWidget>

namespace vsp::shell {

struct PaneInfo {
    QString tabId{};
    /// The pane's title, also the rail button's label.
    QString title{};
    design::Icon icon{};
};

/// The pane of a left tab ("service", ...) or right tab ("properties", ...); the default tab of
/// its side for an unknown id.
PaneInfo leftPaneInfo(const QString& tabId);
PaneInfo rightPaneInfo(const QString& tabId);

/// The frame of the pane with the note that its view comes in a later version.
QWidget* buildPlaceholderPane(const QString& tabId);

} // namespace vsp::shell
