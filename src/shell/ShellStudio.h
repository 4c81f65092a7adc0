#pragma once

// What the main window needs of the rest of the studio: the values it shows (read reactively,
// so the effect or view that reads them runs again when they change) and the operations its
// controls start. The program's implementation forwards to the studio state, the slide compiler,
// the account state, the feature flags and the window orchestrator; tests give a fake.
//
// UI thread only.

#include "diagnostics/FeatureFlagContext.h"
#include "model/ServiceItem.h"
#include "shell/UnpurchasedHymnBanner.h"
#include "shell/WindowViewModel.h"
#include "studio/PresentationSessionMachine.h"
#include "studio/WorkspacePanelsMachine.h"

#include <QString>
#include <memory>
#include <vector>

namespace vsp::shell {

class ShellStudio {
public:
    virtual ~ShellStudio() = default;

    // Reactive reads.

    /// The studio's compiled slides of the current service with the active slide and item
    /// worked out. Reads the items, the styles, the aspect ratio, the active index, the display
    /// override and, through the compiled slides, the purchases; compiles nothing itself.
    virtual WindowViewModel viewModel() const = 0;
    /// Which panels are shown and on which tab; the window dispatches its tab and toggle
    /// requests to it and follows its state.
    virtual WorkspacePanelsMachine& workspacePanels() = 0;
    /// The purchases and connected accounts, for the unpurchased-hymn banner.
    virtual HymnAccess hymnAccess() const = 0;
    virtual bool isFlagEnabled(const QString& key) const = 0;
    virtual bool hasAnyAccountLoggedIn() const = 0;
    virtual bool isRemoteServerRunning() const = 0;
    /// The desktop flag context as the flag service would be asked with it.
    virtual FeatureFlagContext desktopFlagContext() const = 0;

    // Operations.

    /// Starts the studio's own loading and returns at once.
    virtual void startLoading() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual int activeSlideIndex() const = 0;
    virtual void setActiveSlideIndex(int index) = 0;
    virtual void setSelectedServiceItemId(const QString& uniqueId) = 0;
    /// Replaces the service's item list: one undo step, merged with the changes of the same
    /// `mergeKey` just before it ("<item id>:notes" while typing; empty: a step of its own).
    virtual void setServiceItems(std::vector<ServiceItem> items, const QString& mergeKey) = 0;
    virtual std::vector<ServiceItem> serviceItems() const = 0;
    /// The compiled slides of the service as it is now (untracked; shared, never null).
    virtual std::shared_ptr<const CompiledSlideList> currentSlides() const = 0;
    virtual void spawnPresentationWindows(PresentationLaunchMode mode) = 0;
    virtual void closePresentationWindows() = 0;
    /// A presentation is live (untracked read).
    virtual bool isPresenting() const = 0;
    /// Starts a purchase sync of one account against the current catalogue; not waited for.
    virtual void refreshAccount(const QString& accountId) = 0;
    /// Asks the flag service for a new evaluation; not waited for.
    virtual void refreshFeatureFlags(const FeatureFlagContext& context) = 0;
};

} // namespace vsp::shell
