#pragma once

// The program's ShellStudio: the main window's reads and operations forwarded to the process's
// own objects: the studio state, the slide compiler, the account state, the feature flags and
// the window orchestrator. UI thread only.

#include "shell/ShellStudio.h"

namespace vsp::shell {

/// The desktop flag context of the connected hymn accounts (reads the account list reactively).
FeatureFlagContext currentDesktopFlagContext();

/// The banner's view of the process's account state (reads the account list reactively).
HymnAccess currentHymnAccess();

class ProgramStudio final : public ShellStudio {
public:
    WindowViewModel viewModel() const override;
    WorkspacePanelsMachine& workspacePanels() override;
    HymnAccess hymnAccess() const override { return currentHymnAccess(); }
    bool isFlagEnabled(const QString& key) const override;
    bool hasAnyAccountLoggedIn() const override;
    bool isRemoteServerRunning() const override;
    FeatureFlagContext desktopFlagContext() const override { return currentDesktopFlagContext(); }

    void startLoading() override;
    void undo() override;
    void redo() override;
    int activeSlideIndex() const override;
    void setActiveSlideIndex(int index) override;
    void setSelectedServiceItemId(const QString& uniqueId) override;
    void setServiceItems(std::vector<ServiceItem> items, const QString& mergeKey) override;
    std::vector<ServiceItem> serviceItems() const override;
    std::shared_ptr<const CompiledSlideList> currentSlides() const override;
    void spawnPresentationWindows(PresentationLaunchMode mode) override;
    void closePresentationWindows() override;
    bool isPresenting() const override;
    void refreshAccount(const QString& accountId) override;
    void refreshFeatureFlags(const FeatureFlagContext& context) override;
};

} // namespace vsp::shell
