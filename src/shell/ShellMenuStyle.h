#pragma once

// The look of the studio's own drop-down menus (the menu bar's menus, the header's file and
// present menus): the studio style with group dividers drawn as a 1 px line in the theme's border
// colour, and chosen items (the destructive "Clear & Start New") in red, label and all. QMenu has
// no colour per item, so the menu gets a style of its own over the studio's.

#include <QStringList>

class QMenu;

namespace vsp::shell {

/// Gives `menu` the studio's menu look; items whose text is in `redTexts` (as given to the
/// action, mnemonic escapes included) are drawn in #EF4444. The style belongs to the menu.
void applyShellMenuStyle(QMenu* menu, const QStringList& redTexts = {});

/// `text` for a QAction: "&" stands for itself, not for a mnemonic ("Clear && Start New").
QString menuActionText(const QString& text);

} // namespace vsp::shell
