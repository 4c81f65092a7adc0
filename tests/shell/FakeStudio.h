/*
 * Implements the studio interface with values that a test sets directly and with records of the
 * calls made on it. The setters write the reactive values, and `viewModel()` builds its result
 * from them anew on each call. Slides are not derived from the items, so a test that changes one
 * has to set the other itself. The free functions supply slides, items and side panes to go with
 * it.
 */
#pragma once

// A studio for the main window's tests: plain reactive values in place of the studio state, a
// slide list given by the test in place of the compiler, and counters for the operations.

#include "design/PaneShell.h"
#include "model/Reactive.h"
#include "shell/PaneInfo.h"
#include "shell/ShellStudio.h"
#include "shell/VesperlineHome.h"

#include <QMap>
#include <functional>
#include <stdexcept>

namespace vsp::shell::testing {

class FakeStudio : public ShellStudio {
public:
    reactive::Value<std::vector<ServiceItem>> items{{}, reactive::Notify::Always};
    reactive::Value<std::vector<CompiledSlide>> slides{{}, reactive::Notify::Always};
    reactive::Value<int> activeIndex{0};
    // The panels run on the real transition function, so their requests change state by the
    // production rules rather than just being counted.
    WorkspacePanelsMachine panels{WorkspacePanelsState{}, transitionWorkspacePanels};
    reactive::Value<QMap<QString, bool>> flags{{}, reactive::Notify::Always};
    reactive::Value<DisplayOverrideMode> displayOverride{DisplayOverrideMode::normal};
    reactive::Value<bool> failViewModel{false};
    reactive::Value<QStringList> connectedProviders{{}, reactive::Notify::WhenDifferent};
    int flagRefreshes = 0;
    std::optional<QString> selectedItemId;
    int undoCount = 0;
    int redoCount = 0;
    int loadingStarts = 0;
    int setItemsCount = 0;
    QString lastMergeKey;
    std::vector<PresentationLaunchMode> spawned;
    int closeCount = 0;
    bool presenting = false;
    QStringList refreshedAccounts;

    WindowViewModel viewModel() const override
    {
        // Checked before the other values are read, so the failure does not depend on the items or
        // slides. Setting the flag back to false lets the next call succeed.
        if (failViewModel.get()) {
            throw std::runtime_error("the compiler broke");
        }
        // The slides are copied into a new list on each call, so a view model already handed out
        // keeps its content when `slides` changes later.
        return makeWindowViewModel(items.get(), std::make_shared<const CompiledSlideList>(slides.get()),
                                   activeIndex.get(), SlideStyle{},
                                   SheetMusicStyle{}, true, displayOverride.get());
    }
    WorkspacePanelsMachine& workspacePanels() override { return panels; }
    const WorkspacePanelsState& panelState() const { return panels.state(); }
    HymnAccess hymnAccess() const override { return {}; }
    // A flag that the test has not set counts as off.
    bool isFlagEnabled(const QString& key) const override { return flags.get().value(key, false); }
    bool hasAnyAccountLoggedIn() const override { return false; }
    bool isRemoteServerRunning() const override { return false; }
    FeatureFlagContext desktopFlagContext() const override
    {
        return FeatureFlagContext(QStringLiteral("device"), {}, connectedProviders.get());
    }

    void startLoading() override { ++loadingStarts; }
    void toggleBottomStrip() { panels.dispatch(ToggleBottomStripRequested{}); }
    // Undo and redo only count: the items stay as they were.
    void undo() override { ++undoCount; }
    void redo() override { ++redoCount; }
    int activeSlideIndex() const override { return activeIndex.peek(); }
    // The index is stored as given, with no check against the number of slides.
    void setActiveSlideIndex(int index) override { activeIndex.set(index); }
    void setSelectedServiceItemId(const QString& uniqueId) override { selectedItemId = uniqueId; }
    void setServiceItems(std::vector<ServiceItem> next, const QString& mergeKey) override
    {
        // The count and the merge key are updated before the items, so code that reacts to the new
        // items already finds both current.
        ++setItemsCount;
        lastMergeKey = mergeKey;
        items.set(std::move(next));
    }
    std::vector<ServiceItem> serviceItems() const override { return items.peek(); }
    std::shared_ptr<const CompiledSlideList> currentSlides() const override
    {
        return std::make_shared<const CompiledSlideList>(slides.peek());
    }
    // Spawning and closing leave `presenting` alone. A test that needs a live presentation sets it
    // itself.
    void spawnPresentationWindows(PresentationLaunchMode mode) override { spawned.push_back(mode); }
    void closePresentationWindows() override { ++closeCount; }
    bool isPresenting() const override { return presenting; }
    void refreshAccount(const QString& accountId) override { refreshedAccounts << accountId; }
    void refreshFeatureFlags(const FeatureFlagContext&) override { ++flagRefreshes; }
};

/// `count` slides of one text item "song" (plus nothing else), labelled "Verse <n>".
inline std::vector<CompiledSlide> textSlides(int count, const QString& itemId = QStringLiteral("song"))
{
    // Ids count from 0, labels and `slideIdx` from 1: `textSlides(2)` gives "song_lyric_0" with
    // "Verse 1" and index 1 of 2, then "song_lyric_1" with "Verse 2" and index 2 of 2. A count of
    // zero or less gives an empty list.
    std::vector<CompiledSlide> slides;
    for (int i = 0; i < count; ++i) {
        slides.push_back(CompiledSlide{
            .uniqueId = itemId + QStringLiteral("_lyric_") + QString::number(i),
            .serviceItemId = itemId,
            .label = QStringLiteral("Verse %1").arg(i + 1),
            .text = QStringLiteral("Line one of verse %1\nLine two").arg(i + 1),
            .slideIdx = i + 1,
            .totalSlides = count,
            .viewMode = QStringLiteral("lyrics"),
        });
    }
    return slides;
}

/// Side panes that stand in for the areas' own: each the pane frame with its tab's title.
inline PaneBuilders fakePanes()
{
    // The pane is created without a parent, so whoever places it in a layout or splitter takes
    // ownership. Its object name, "pane_" plus the tab id, lets a test find it with `findChild`.
    auto frame = [](const PaneInfo& info) -> QWidget* {
        auto* pane = new design::PaneShell({.title = info.title, .icon = info.icon, .child = new QWidget});
        pane->setObjectName(QStringLiteral("pane_") + info.tabId);
        return pane;
    };
    return PaneBuilders{.left = [frame](const QString& tab) { return frame(leftPaneInfo(tab)); },
                        .right = [frame](const QString& tab) { return frame(rightPaneInfo(tab)); }};
}

inline ServiceItem textItem(const QString& id, const QString& notes = {})
{
    // The inner braces fill the base part of the item, where these three fields live. The label is
    // "Welcome" for each id, so tell items apart by id.
    return ServiceTextItem{{.uniqueId = id, .label = QStringLiteral("Welcome"), .notes = notes}};
}

} // namespace vsp::shell::testing
