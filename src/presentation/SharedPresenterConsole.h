#pragma once

// The presenter console: the content of the presenter window while the service is presented. It
// shows the slide the audience sees (with blackout and whiteout), the next slide, the editable
// speaker notes of the current slide, the slide list, an elapsed-time badge and every
// presentation control. It draws only from a presentation snapshot and acts only through a
// PresentationControllerDelegate; it never touches the studio state.
//
// Its owner hands it a fresh snapshot (and controller) at every rebuild through setPresentation;
// the console's own state survives: keyboard focus, the slide strip's scroll position, the
// elapsed time and a pending notes save.
//
// Two layouts, chosen by the width the console has: widescreen from 800 px (header bar, audience
// preview beside next slide and notes, slide strip) and compact below (top bar, status strip,
// scrolling column, bottom button bar). Resizing across 800 switches at once.
//
// Keys reach the console from anywhere inside it unless the keyboard focus is in a text field
// (so typing notes never navigates) or a dialog or the navigator sheet is open; key repeats do
// not count, so holding a key steps once.
//
// Notes are saved 300 ms after the last keystroke, to the slide they were typed on. A save still
// pending when the presenter types on another slide, or when the console hides or goes away, is
// made at once rather than dropped. An edit of the service meanwhile does not redirect it: it
// follows its item to wherever the item's slides now are, and is dropped with the item.
//
// UI thread only.

#include "model/PresentationControllerDelegate.h"
#include "model/RemotePresentationState.h"
#include "model/Scheduler.h"
#include "presentation/PresenterSlideView.h"

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace vsp {

class PresenterConsoleLayoutView;
class PresenterNotesField;
class SlideNavigatorSheet;

struct PresenterConsoleOptions {
    /// The notes debounce and the elapsed-time tick; defaultScheduler() when null. Must outlive
    /// the console.
    Scheduler* scheduler = nullptr;
    /// The elapsed-time badge's clock in microseconds; clock::nowMicros when empty.
    std::function<std::int64_t()> nowMicros{};
};

class SharedPresenterConsole : public QWidget {
    Q_OBJECT
public:
    enum class Layout { widescreen, compact };

    static constexpr int kWidescreenMinWidth = 800;
    static constexpr std::chrono::milliseconds kNotesDebounce{300};

    /// 800 px or more: widescreen; anything less: compact.
    static Layout layoutForWidth(int width);

    /// `onExit` runs after the exit button has called endPresentation.
    SharedPresenterConsole(RemotePresentationState state, std::shared_ptr<PresentationControllerDelegate> controller,
                           std::function<void()> onExit, QWidget* parent = nullptr,
                           PresenterConsoleOptions options = {});
    /// Saves notes still waiting for their debounce.
    ~SharedPresenterConsole() override;

    /// Takes in a rebuild: the new snapshot, controller and exit callback. Only the widgets whose
    /// values changed are touched.
    void setPresentation(RemotePresentationState state, std::shared_ptr<PresentationControllerDelegate> controller,
                         std::function<void()> onExit);
    const RemotePresentationState& state() const { return state_; }
    const std::shared_ptr<PresentationControllerDelegate>& controller() const { return controller_; }
    Layout currentLayout() const { return layout_; }

    // What the controls do; public so that both layouts (and tests) reach them.

    /// The presenter's keyboard map (PresenterKeys.h) unless the focus is in a text field; true
    /// when the key was handled (the event goes no further).
    bool handleKeyEvent(const QKeyEvent& event);
    /// The end of a horizontal drag on the current slide, velocity in px/s.
    void handleSwipe(std::optional<double> velocityX);
    /// Every edit of a notes field, with the slide index the field was filled for.
    void onNotesChanged(int slideIndex, const QString& text);
    /// Makes a pending notes save now.
    void flushPendingNotes();
    bool hasPendingNotes() const { return pendingNotes_.has_value(); }
    /// The text still waiting to be saved for `slideIndex`, if any.
    std::optional<QString> pendingNotesFor(int slideIndex) const;
    void confirmStartPresentation();
    void confirmEndPresentation();
    /// The exit button: endPresentation, then the exit callback; no confirmation.
    void exitPresentation();
    void showTransitionSettings();
    void showSlideJumpSheet();
    void showQuickJumpMenu(bool forward, QWidget* anchor);
    /// Runs `action` on the current controller (nothing without one).
    void act(const std::function<void(PresentationControllerDelegate&)>& action);
    Scheduler& scheduler() const { return scheduler_; }
    const std::function<std::int64_t()>& nowMicros() const { return nowMicros_; }
    /// The controller's picture-address hook.
    ResolveImageUrl imageUrlResolver() const;

    /// The notes field of the current layout.
    PresenterNotesField* notesField() const;
    /// The open navigator sheet, or null.
    SlideNavigatorSheet* navigatorSheet() const;
    /// The current layout's widget.
    QWidget* layoutView() const;

    /// The slide strip's scroll position, kept by the console across layout switches.
    int stripScroll() const { return stripScroll_; }
    void setStripScroll(int value) { stripScroll_ = value; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct PendingNotes {
        int slideIndex = 0;
        /// The item whose notes they are; empty when the snapshot did not say.
        QString serviceItemId;
        QString text;
        TimerHandle timer;
    };

    void ensureLayout();
    void applyState();
    void savePendingNotes();
    void followPendingNotes();
    bool keyboardInTextField() const;
    bool overlayOpen() const;
    void endPresentationNow();

    RemotePresentationState state_;
    std::shared_ptr<PresentationControllerDelegate> controller_;
    std::function<void()> onExit_;
    Scheduler& scheduler_;
    std::function<std::int64_t()> nowMicros_;
    Layout layout_ = Layout::compact;
    PresenterConsoleLayoutView* view_ = nullptr;
    std::optional<PendingNotes> pendingNotes_;
    QPointer<SlideNavigatorSheet> sheet_;
    int stripScroll_ = 0;
    bool focusRequested_ = false;
    bool destroying_ = false;
};

} // namespace vsp
