#include "shell/StudioPanes.h"

#include "accounts/ui/AccountsUi.h"
#include "editing/EditingPanes.h"
#include "shell/PlaceholderPanes.h"

#include <functional>
#include <utility>
#include <vector>

namespace vsp::shell {

namespace {

using Builder = std::function<QWidget*(const QString& tabId)>;

// One line per area that brings panes of its own; the first builder that knows the tab wins.
const std::vector<Builder>& paneBuilders()
{
    static const std::vector<Builder> builders{
        [](const QString& tabId) { return editing::buildEditingPane(tabId); },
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
    return buildPlaceholderPane(tabId);
}

} // namespace

QWidget* buildStudioLeftPane(const QString& tabId) { return buildPane(tabId); }

QWidget* buildStudioRightPane(const QString& tabId) { return buildPane(tabId); }

} // namespace vsp::shell
