#pragma once

// The 48 px strip across the top of the main window, from left to right: the "File" button with
// its drop-down of file commands, the save badge (the autosave state; a click opens the history),
// the search field centred in the room left, the export button (opens the export pane; a spinner
// while an export runs) and "Present" with its menu of launch modes, which turns into "End" while
// a presentation is live. The badge, the export button and Present/End follow their studio
// machines by themselves.
//
// UI thread only.

#include "model/Reactive.h"
#include "shell/StudioCommands.h"
#include "studio/DocumentPersistenceMachine.h"
#include "studio/StudioExportMachine.h"

#include <QWidget>
#include <functional>

class QLabel;
class QMenu;

namespace vsp::design {
class AppButton;
class AppIconButton;
class IconView;
} // namespace vsp::design

namespace vsp::shell {

class HeaderOmniboxSearchBar;
class ExpertEntryField;

/// The main window's callbacks for the header.
struct HeaderBarActions {
    /// Opens a presentation; with `fromBeginning` the first slide becomes active first.
    std::function<void(PresentationLaunchMode mode, bool fromBeginning)> onPresent{};
    std::function<void()> onEndPresentation{};
    /// Shows the right panel on "export" / "history" (forced open).
    std::function<void()> onOpenExport{};
    std::function<void()> onOpenHistory{};
    ScriptRunner onExecuteScript{};
};

/// The save badge: "Saving..." while an autosave writes, "Save failed" (red, with the reason as
/// tooltip) after a failed save, "Auto-saved" otherwise. A click reports "header_bar.call.click"
/// and opens the history.
class SaveBadge : public QWidget {
    Q_OBJECT
public:
    SaveBadge(StudioState& studio, std::function<void()> onOpenHistory, QWidget* parent = nullptr);
    QString text() const;
    QString tooltip() const;
    /// The icon's colour now (tests).
    QColor iconColor() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showState(const DocumentPersistenceState& state);

    std::function<void()> onOpenHistory_;
    design::IconView* icon_;
    QLabel* label_;
    reactive::Effect effect_;
};

class HeaderBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    HeaderBar(StudioCommands& commands, HeaderBarActions actions, QWidget* parent = nullptr);
    ~HeaderBar() override;

    HeaderOmniboxSearchBar* searchBar() const { return searchBar_; }
    /// The field the window's Ctrl+K focuses.
    ExpertEntryField* searchField() const;
    design::AppButton* fileButton() const { return fileButton_; }
    SaveBadge* saveBadge() const { return saveBadge_; }
    design::AppIconButton* exportButton() const { return exportButton_; }
    /// "Present" while no presentation is live, else null.
    design::AppButton* presentButton() const { return presentButton_; }
    /// "End" while a presentation is live, else null.
    design::AppIconButton* endButton() const { return endButton_; }

    /// The file drop-down and the launch-mode drop-down, built as they open (tests pop them up
    /// themselves or walk their actions).
    QMenu* buildFileMenu();
    QMenu* buildPresentationMenu();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showPresentButton(bool live);
    void showExportState(const StudioExportState& state);

    StudioCommands& commands_;
    HeaderBarActions actions_;
    design::AppButton* fileButton_;
    SaveBadge* saveBadge_;
    HeaderOmniboxSearchBar* searchBar_;
    design::AppIconButton* exportButton_;
    QWidget* presentSlot_;
    design::AppButton* presentButton_ = nullptr;
    design::AppIconButton* endButton_ = nullptr;
    reactive::Effect exportEffect_;
    reactive::Effect presentEffect_;
};

} // namespace vsp::shell
