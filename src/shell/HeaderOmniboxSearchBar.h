#pragma once

// The search field in the middle of the header bar, the inline twin of the quick-add dialog: its
// one line takes keyword commands, expert-entry lines and hymn searches. The hymn matches float in
// a panel under the field while it has the focus; an options panel holds "Clear on Enter & Keep
// Focus" and "Expert Entry". Escape and a click outside leave the field; Ctrl+K (the main window's
// shortcut) comes back to it.
//
// Additions are confirmed with the toast "Added to service" once the service has taken them; a
// line that added nothing, and a hymn that could not be loaded, are reported instead, and an
// addition the service refused is told only by the studio's refusal. Text that neither parses nor
// finds a hymn stays in the field.
//
// UI thread only.

#include "shell/FloatingCard.h"
#include "shell/HymnResultsView.h"
#include "shell/StudioCommands.h"
#include "shell/ToggleSwitch.h"
#include "studio/OmniboxMachine.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;

namespace vsp::design {
class AppIconButton;
class KbdBadge;
} // namespace vsp::design

namespace vsp::shell {

class ExpertEntryField;

class HeaderOmniboxSearchBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 480;
    static constexpr int kFieldHeight = 36;
    static constexpr int kResultsWidth = 440;
    static constexpr int kResultsOffset = 40;
    static constexpr int kResultsMaxHeight = 260;
    static constexpr int kOptionsWidth = 310;

    HeaderOmniboxSearchBar(StudioCommands& commands, ScriptRunner onExecuteScript, QWidget* parent = nullptr);
    ~HeaderOmniboxSearchBar() override;

    /// The field Ctrl+K focuses.
    ExpertEntryField* field() const { return field_; }
    QWidget* fieldBox() const { return fieldBox_; }
    design::AppIconButton* optionsButton() const { return optionsButton_; }
    /// Shown while the field holds text.
    design::AppIconButton* clearButton() const { return clearButton_; }
    /// "⌘K", shown while the field is empty.
    design::KbdBadge* keyHint() const { return keyHint_; }
    /// The floating panels; null while not shown.
    FloatingCard* resultsPanel() const { return resultsPanel_; }
    HymnResultsView* resultsView() const { return resultsView_; }
    FloatingCard* optionsPanel() const { return optionsPanel_; }
    ToggleSwitch* clearOnEnterSwitch() const { return clearOnEnterSwitch_; }
    ToggleSwitch* expertEntrySwitch() const { return expertEntrySwitch_; }
    const OmniboxMachine& machine() const { return machine_; }

    bool clearOnEnterAndKeepFocus() const { return clearOnEnter_; }
    void setClearOnEnterAndKeepFocus(bool on);
    bool expertEntryEnabled() const { return expertEntry_; }
    void setExpertEntryEnabled(bool on);

    /// The first four search results; none for blank text.
    QList<HymnMetadata> matchingHymns(const QString& text) const;
    /// Enter.
    void submit();
    /// Escape: leaves the field, keeping its text.
    void exitFocusCapture();
    void toggleOptionsOverlay();

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleTextChange();
    void handleFocusChange(bool focused);
    void selectHymn(const HymnMetadata& hymn);
    void completeAfterAdd(const std::optional<QString>& toastSubtitle);
    void syncOverlay();
    void removeOverlay();
    void placePanels();
    void closeOptionsOverlay();
    void updateFieldEnd();
    void updateOptionsButton();
    bool handleKey(QKeyEvent* event);
    void handleOutsidePress(QWidget* target);

    StudioCommands& commands_;
    ScriptRunner runScript_;
    OmniboxMachine machine_;
    QString lastText_;
    bool exitRequested_ = false;
    bool clearOnEnter_ = true;
    bool expertEntry_ = true;
    bool optionsOpen_ = false;
    QWidget* fieldBox_;
    ExpertEntryField* field_;
    design::AppIconButton* clearButton_;
    design::KbdBadge* keyHint_;
    design::AppIconButton* optionsButton_;
    QPointer<FloatingCard> resultsPanel_;
    QPointer<HymnResultsView> resultsView_;
    QPointer<FloatingCard> optionsPanel_;
    QPointer<ToggleSwitch> clearOnEnterSwitch_;
    QPointer<ToggleSwitch> expertEntrySwitch_;
    QPointer<QWidget> watchedWindow_;
};

} // namespace vsp::shell
