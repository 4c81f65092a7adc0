#pragma once

// The program's ShellStudio: the main window's reads and operations forwarded to the process's
// own objects (the slide compiler, the account state, the feature flags, telemetry).
//
// The service, the slide position and the panel state live in plain reactive values here, with
// the panel rules of the workspace-panels machine; the studio state takes them over. UI thread
// only.

#include "model/Reactive.h"
#include "model/SlideStyle.h"
#include "shell/ShellStudio.h"

namespace vsp::shell {

/// The desktop flag context of the connected hymn accounts (reads the account list reactively).
FeatureFlagContext currentDesktopFlagContext();

/// The banner's view of the process's account state (reads the account list reactively).
HymnAccess currentHymnAccess();

class ProgramStudio final : public ShellStudio {
public:
    ProgramStudio();

    WindowViewModel viewModel() const override;
    PanelsState panels() const override { return panels_.get(); }
    HymnAccess hymnAccess() const override { return currentHymnAccess(); }
    bool isFlagEnabled(const QString& key) const override;
    bool hasAnyAccountLoggedIn() const override;
    bool isRemoteServerRunning() const override { return false; }
    FeatureFlagContext desktopFlagContext() const override { return currentDesktopFlagContext(); }

    void startLoading() override;
    void selectLeftTab(const QString& tabId, bool forceShow) override;
    void selectRightTab(const QString& tabId, bool forceShow) override;
    void toggleLeftSidebar() override;
    void toggleRightInspector() override;
    void toggleBottomStrip() override;
    void undo() override;
    void redo() override;
    int activeSlideIndex() const override { return activeSlideIndex_.peek(); }
    void setActiveSlideIndex(int index) override { activeSlideIndex_.set(index); }
    void setSelectedServiceItemId(const QString& uniqueId) override { selectedServiceItemId_.set(uniqueId); }
    void setServiceItems(std::vector<ServiceItem> items) override { items_.set(std::move(items)); }
    std::vector<ServiceItem> serviceItems() const override { return items_.peek(); }
    std::vector<CompiledSlide> compileCurrentSlides() const override;
    void spawnPresentationWindows(LaunchMode mode) override;
    void closePresentationWindows() override;
    void refreshAccount(const QString& accountId) override;
    void refreshFeatureFlags(const FeatureFlagContext& context) override;

private:
    reactive::Value<std::vector<ServiceItem>> items_{{}, reactive::Notify::Always};
    reactive::Value<int> activeSlideIndex_{0};
    reactive::Value<std::optional<QString>> selectedServiceItemId_;
    reactive::Value<bool> isWidescreen_{true};
    reactive::Value<SlideStyle> slideStyle_;
    reactive::Value<SheetMusicStyle> sheetMusicStyle_;
    reactive::Value<PanelsState> panels_{PanelsState{}};
};

} // namespace vsp::shell
