#pragma once

// The main studio window: the header-bar slot across the top, the two activity rails, and the
// resizable panes between them (the left pane, the centre column with the stage above the
// speaker notes, the right pane), kept in step with the studio's panel state. It owns the
// window's one table of keyboard shortcuts and hands the menu bar and the header bar the
// callbacks only the window can serve.
//
// Command surfaces. The menu bar goes in with setMenuBar (QMainWindow's), registering each
// accelerator through shortcuts().attachMenuAction; the header bar goes in with setHeaderBar,
// naming its search field, which Ctrl+K and Meta+K focus. The side panes come from the builders
// the window is made with.
//
// Every part is built through the view guard: a part that fails shows the restart message and
// the rest of the window keeps working. UI thread only.

#include "model/Reactive.h"
#include "model/ServiceItem.h"
#include "shell/ShellStudio.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace vsp::shell {

class ActivityRail;
class CenterStage;
class GuardedSlot;
class PaneLayout;
class ShortcutLayer;
class SpeakerNotesPanel;

/// The window's callbacks for the menu bar.
struct MenuBarCallbacks {
    /// Shows the left panel on the tab of that id (forced open); an unknown id gives "service".
    std::function<void(const QString& tabId)> onSelectLeftTab{};
    /// The same for the right panel; an unknown id gives "properties".
    std::function<void(const QString& tabId)> onSelectRightTab{};
    std::function<void()> onToggleLeftSidebar{};
    std::function<void()> onToggleRightInspector{};
    std::function<void()> onToggleSpeakerNotes{};
    std::function<void(const QString& line)> onExecuteScript{};
};

/// The window's callbacks for the header bar.
struct HeaderBarCallbacks {
    std::function<void(PresentationLaunchMode mode, bool fromBeginning)> onPresent{};
    std::function<void()> onEndPresentation{};
    /// Shows the right panel on "export" (forced open).
    std::function<void()> onOpenExport{};
    /// Shows the right panel on "history" (forced open).
    std::function<void()> onOpenHistory{};
    std::function<void(const QString& line)> onExecuteScript{};
};

/// Builds the content of a side pane for a tab id; null or a throw shows the error view.
using PaneBuilder = std::function<QWidget*(const QString& tabId)>;

/// The builders of the two side panes; both required.
struct PaneBuilders {
    PaneBuilder left{};
    PaneBuilder right{};
};

class VesperlineHome : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kLeftSize = 360;
    static constexpr int kLeftMin = 300;
    static constexpr int kLeftMax = 600;
    static constexpr int kRightSize = 370;
    static constexpr int kRightMin = 280;
    static constexpr int kRightMax = 600;
    static constexpr int kBottomSize = 150;
    static constexpr int kBottomMin = 80;
    static constexpr int kBottomMax = 400;
    static constexpr int kHeaderHeight = 48;

    /// `studio` must outlive the window. Starts the studio's loading without waiting for it.
    /// Throws std::invalid_argument when a pane builder is missing.
    VesperlineHome(ShellStudio& studio, PaneBuilders panes, QWidget* parent = nullptr);
    ~VesperlineHome() override;

    // Command surfaces.

    /// Puts `header` in the header slot (the previous header is deleted) and makes `searchField`
    /// the target of Ctrl+K and Meta+K.
    void setHeaderBar(QWidget* header, QWidget* searchField = nullptr);
    QWidget* headerBar() const;
    QWidget* searchField() const { return searchField_; }
    ShortcutLayer& shortcuts() const { return *shortcuts_; }
    MenuBarCallbacks menuBarCallbacks();
    HeaderBarCallbacks headerBarCallbacks();
    /// The runner of one line of expert entry (menu, header and quick-add use it); until one is
    /// set the line is logged and ignored.
    void setScriptRunner(std::function<void(const QString& line)> runner);
    /// The custom-slide editor of the stage (see CenterStageActions::buildTextItemEditor).
    void setTextItemEditorBuilder(
        std::function<QWidget*(const ServiceTextItem&, std::function<void(const ServiceItem&)>, bool)>
            builder);

    // Window operations (the menus, header, keys and panes call them).

    /// Without `forceShow`, the tab that is shown already hides its panel (as its rail button).
    void selectLeftTab(LeftSidebarTab tab, bool forceShow = false);
    void selectRightTab(RightInspectorTab tab, bool forceShow = false);
    void toggleLeftSidebar();
    void toggleRightInspector();
    void toggleSpeakerNotes();
    /// With `fromBeginning` the first slide becomes active (even for an empty service); then the
    /// presentation windows open when the service has slides.
    void openFullScreenPresentation(PresentationLaunchMode mode = PresentationLaunchMode::dualSideBySide,
                                    bool fromBeginning = false);
    void endPresentation();
    void executeScript(const QString& line);
    /// Makes the slide at `index` active; a negative index is ignored.
    void scrollToSlide(int index);
    /// Selects the item and makes its first slide active (compiling again when `slides` predate it).
    void selectServiceItem(const ServiceItem& item, const CompiledSlideList& slides);
    /// Makes the first slide of a hymn part active, else the hymn's first slide.
    void selectHymnPortion(const ServiceHymnItem& hymnItem, const PortionItem& portion,
                           const CompiledSlideList& slides);
    /// Moves the keyboard focus to the header's search field (Ctrl+K).
    void focusSearchField();

    /// The view model of the last rebuild.
    const WindowViewModel& viewModel() const { return viewModel_; }

    // Parts, for tests.
    PaneLayout* rootPanes() const { return rootPanes_; }
    PaneLayout* centerPanes() const { return centerPanes_; }
    ActivityRail* leftRail() const { return leftRail_; }
    ActivityRail* rightRail() const { return rightRail_; }
    /// Null while the stage shows the error view.
    CenterStage* centerStage() const;
    SpeakerNotesPanel* speakerNotes() const;
    GuardedSlot* centerSlot() const { return centerSlot_; }
    GuardedSlot* leftSlot() const { return leftSlot_; }
    GuardedSlot* rightSlot() const { return rightSlot_; }

signals:
    /// After the first frame of the window has been drawn (once).
    void firstFrameDrawn();

protected:
    bool event(QEvent* event) override;
    /// Escape that nothing nearer took (a dialog, a popup, a text field) ends a live presentation.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void bindKeys();
    void syncPanels(const WorkspacePanelsState& panels);
    void rebuild();
    QWidget* makeCenterStage();
    QWidget* makeSpeakerNotes();
    void updateStage(const std::optional<UnpurchasedBanner>& banner, bool notesShown);
    void updateRails();
    void updateLeftContent();
    void updateRightContent();
    void onNotesChanged(const QString& itemId, const QString& notes);
    void onTextItemEdited(const ServiceItem& edited);

    ShellStudio& studio_;
    ShortcutLayer* shortcuts_;
    QWidget* headerSlot_;
    QWidget* header_ = nullptr;
    QPointer<QWidget> searchField_;
    ActivityRail* leftRail_;
    ActivityRail* rightRail_;
    PaneLayout* rootPanes_;
    PaneLayout* centerPanes_;
    GuardedSlot* leftSlot_;
    GuardedSlot* rightSlot_;
    GuardedSlot* centerSlot_;
    GuardedSlot* bottomSlot_;
    PaneBuilder leftBuilder_;
    PaneBuilder rightBuilder_;
    std::function<void(const QString&)> scriptRunner_;
    std::function<QWidget*(const ServiceTextItem&, std::function<void(const ServiceItem&)>, bool)>
        textEditorBuilder_;
    std::optional<QString> leftShownTab_;
    std::optional<QString> rightShownTab_;
    WindowViewModel viewModel_;
    std::optional<UnpurchasedBanner> banner_;
    bool notesShown_ = false;
    std::optional<QByteArray> lastFlagContext_;
    bool firstFrameSeen_ = false;
    reactive::Effect panelsEffect_;
    reactive::Effect railsEffect_;
    reactive::Effect leftContentEffect_;
    reactive::Effect rightContentEffect_;
    reactive::Effect rootEffect_;
    reactive::Effect flagContextEffect_;
};

} // namespace vsp::shell
