#pragma once

// The quick-add dialog "Quick Add & Search": one field that takes a keyword command ("login",
// "feedback", "import" ...), an expert-entry line ("205:1C2; B:Welcome") or words and numbers to
// search the hymn catalogue, and Enter acts on it.
//
// A line that parses goes to the script runner, even when the search would also find hymns; text
// that does not parse adds the highlighted search result. Text that neither parses nor finds a
// hymn stays in the field and the dialog says why; it is not counted as added. With "Close on
// Enter" off, the dialog stays open after each addition, clears the field and counts the
// additions the service took (a line once its run has added its items; a refused one is not
// counted). What the runner could not add is reported in a toast of the window when the run ends.
//
// UI thread only.

#include "shell/StudioCommands.h"
#include "studio/OmniboxMachine.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace vsp::design {
class AppButton;
class AppDialog;
class InlineBanner;
class StatusBadge;
} // namespace vsp::design

namespace vsp::shell {

class ExpertEntryField;
class HymnResultsView;
class ToggleSwitch;

class OmniboxCommandDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 620;
    static constexpr int kResultsMaxHeight = 220;

    OmniboxCommandDialog(StudioCommands& commands, ScriptRunner onExecuteScript, QWidget* parent = nullptr);
    ~OmniboxCommandDialog() override;

    const OmniboxMachine& machine() const { return machine_; }
    ExpertEntryField* field() const { return field_; }
    HymnResultsView* results() const { return results_; }
    QLabel* warningLabel() const { return warning_; }
    /// Null while no error is shown.
    design::InlineBanner* errorBanner() const { return banner_; }
    design::StatusBadge* addedBadge() const { return added_; }
    design::AppButton* addButton() const { return addButton_; }
    design::AppButton* cancelButton() const { return cancelButton_; }
    ToggleSwitch* closeOnEnterSwitch() const { return closeOnEnter_; }

    /// The first four search results for the text; none for blank text.
    QList<HymnMetadata> matchingHymns(const QString& text) const;
    /// Enter: acts on the field's text.
    void submit();

signals:
    /// The dialog wants to close (a keyword, a completed submit, Cancel).
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleTextChange();
    void selectHymn(const HymnMetadata& hymn);
    /// `added`: what the submit added, counted now (0 for a line still with the runner).
    void finishAdd(bool closeOnEnter, int added = 1);
    void fail(const QString& message);
    void refresh();
    QWidget* hostWindow() const;

    StudioCommands& commands_;
    ScriptRunner runScript_;
    OmniboxMachine machine_;
    QString lastText_;
    /// Set when the dialog asks to close: a hymn fetched after that adds nothing.
    bool closing_ = false;
    ExpertEntryField* field_;
    QLabel* warning_;
    QWidget* bannerSlot_;
    design::InlineBanner* banner_ = nullptr;
    QString bannerText_;
    HymnResultsView* results_;
    ToggleSwitch* closeOnEnter_;
    design::StatusBadge* added_;
    design::AppButton* cancelButton_;
    design::AppButton* addButton_;
};

/// Shows the dialog modally over the window of `context` and returns at once; the dialog closes
/// by Cancel, Escape, a keyword command or a completed submit with "Close on Enter" on. Null when
/// there is no context.
design::AppDialog* showOmniboxDialog(QWidget* context, StudioCommands& commands,
                                     ScriptRunner onExecuteScript);

} // namespace vsp::shell
