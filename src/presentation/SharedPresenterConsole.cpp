/*
 * Runs the presenter's console: it shows the current presentation state in a wide or a compact
 * layout and turns keys, swipes and dialog answers into calls on the controller. setPresentation
 * brings in new state, which goes on to the layout; commands go the other way, mostly through
 * act(). Typed notes wait in a single pending slot until a timer, a move to another slide's notes,
 * hiding, ending or destruction saves them. A controller call may come back into setPresentation
 * before it returns, so the code takes copies and updates its own fields before it makes such a
 * call.
 */
#include "presentation/SharedPresenterConsole.h"

#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppDialog.h"
#include "design/AppIconButton.h"
#include "design/Theme.h"
#include "model/Clock.h"
#include "presentation/PresenterCompactLayout.h"
#include "presentation/PresenterConsoleControls.h"
#include "presentation/PresenterConsoleParts.h"
#include "presentation/PresenterKeys.h"
#include "presentation/PresenterWidescreenLayout.h"
#include "presentation/QuickJumpMenu.h"
#include "presentation/SlideNavigatorSheet.h"
#include "presentation/TransitionSettingsDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

namespace vsp {

namespace {

// The console's dialogs report nothing: strip the ids the design system's confirmation gives
// its buttons.
void withoutInteractionIds(design::AppDialog* dialog)
{
    // The result of showAppConfirmDialog is passed in unchecked, so null is accepted here. A
    // dialog whose shell is of another type is left as it is.
    if (dialog == nullptr) {
        return;
    }
    if (auto* shell = qobject_cast<design::AppConfirmDialog*>(dialog->shell())) {
        shell->cancelButton()->setInteractionId({});
        shell->confirmButton()->setInteractionId({});
        shell->closeButton()->setInteractionId({});
    }
}

} // namespace

SharedPresenterConsole::Layout SharedPresenterConsole::layoutForWidth(int width)
{
    // The limit itself counts as wide: a width of exactly kWidescreenMinWidth gets the widescreen
    // layout.
    return width >= kWidescreenMinWidth ? Layout::widescreen : Layout::compact;
}

SharedPresenterConsole::SharedPresenterConsole(RemotePresentationState state,
                                               std::shared_ptr<PresentationControllerDelegate> controller,
                                               std::function<void()> onExit, QWidget* parent,
                                               PresenterConsoleOptions options)
    : QWidget(parent)
    , state_(std::move(state))
    , controller_(std::move(controller))
    , onExit_(std::move(onExit))
    , scheduler_(options.scheduler != nullptr ? *options.scheduler : defaultScheduler())
    , nowMicros_(options.nowMicros ? std::move(options.nowMicros) : std::function<std::int64_t()>(&clock::nowMicros))
{
    setObjectName(QStringLiteral("PresenterKeyboardListener"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keys are taken wherever the focus is inside the console, buttons and the strip included.
    qApp->installEventFilter(this);
    // Creates the first layout, so view_ is set before any resize event arrives; resizeEvent uses
    // it without a check.
    ensureLayout();
}

SharedPresenterConsole::~SharedPresenterConsole()
{
    // Set before the flush below, because saving calls the controller, which may answer with
    // setPresentation; that call must not build on a console that is being destroyed.
    destroying_ = true;
    // The filter goes before the notes are flushed, so a key pressed during that call no longer
    // reaches this object.
    qApp->removeEventFilter(this);
    flushPendingNotes();
}

void SharedPresenterConsole::setPresentation(RemotePresentationState state,
                                             std::shared_ptr<PresentationControllerDelegate> controller,
                                             std::function<void()> onExit)
{
    if (destroying_) {
        return;
    }
    state_ = std::move(state);
    controller_ = std::move(controller);
    onExit_ = std::move(onExit);
    // Runs after state_ is replaced, since it searches the new slides, and before applyState, so
    // that pendingNotesFor already answers by the new index while the layout takes the state.
    followPendingNotes();
    applyState();
}

QWidget* SharedPresenterConsole::layoutView() const
{
    return view_;
}

SlideNavigatorSheet* SharedPresenterConsole::navigatorSheet() const
{
    return sheet_;
}

PresenterNotesField* SharedPresenterConsole::notesField() const
{
    return view_ != nullptr ? view_->notesField() : nullptr;
}

void SharedPresenterConsole::ensureLayout()
{
    const Layout wanted = layoutForWidth(width());
    // Most calls come from resizing and end here; the layout is rebuilt only when the width
    // crosses the limit, so a field being edited survives ordinary resizes.
    if (view_ != nullptr && wanted == layout_) {
        return;
    }
    PresenterConsoleLayoutView* old = view_;
    // Read before the old layout is hidden, because hiding a focused widget moves the focus away
    // and the answer would be lost.
    const bool focusWasInside = old != nullptr && old->isAncestorOf(QApplication::focusWidget());
    layout_ = wanted;
    if (wanted == Layout::widescreen) {
        view_ = new PresenterWidescreenLayout(*this, this);
    } else {
        view_ = new PresenterCompactLayout(*this, this);
    }
    view_->setGeometry(rect());
    // The new layout gets its size and state before it is shown, so it does not appear empty
    // first.
    view_->apply(state_);
    view_->show();
    if (sheet_) {
        // A newly created child is stacked above its siblings, so an open sheet would end up
        // behind the new layout.
        sheet_->raise();
    }
    if (old != nullptr) {
        // The old layout may be in the middle of delivering an event; it goes from the event loop.
        old->hide();
        old->deleteLater();
    }
    if (focusWasInside) {
        // The focused widget went with the old layout. The console itself takes the focus so that
        // presenter keys go on working.
        setFocus(Qt::OtherFocusReason);
    }
}

void SharedPresenterConsole::applyState()
{
    if (view_ != nullptr) {
        view_->apply(state_);
    }
}

void SharedPresenterConsole::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ensureLayout();
    // ensureLayout sizes only a layout it has just created; one that is kept gets its new size
    // here.
    view_->setGeometry(rect());
}

void SharedPresenterConsole::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show claims the keyboard. Showing the console again leaves the focus where it
    // is.
    if (!focusRequested_) {
        focusRequested_ = true;
        setFocus(Qt::OtherFocusReason);
        // And once more after the first frame, when the window has really become active.
        QPointer<SharedPresenterConsole> self(this);
        QTimer::singleShot(0, this, [self] {
            // A dialog or the slide sheet may have opened in the meantime, and it keeps the focus.
            if (self && self->isVisible() && !self->overlayOpen()) {
                self->setFocus(Qt::OtherFocusReason);
            }
        });
    }
}

void SharedPresenterConsole::hideEvent(QHideEvent* event)
{
    // Closing the window hides it before it goes: the notes typed last are saved now.
    flushPendingNotes();
    QWidget::hideEvent(event);
}

void SharedPresenterConsole::mousePressEvent(QMouseEvent* event)
{
    // A click on the console's background takes the keyboard back from the notes.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void SharedPresenterConsole::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole area must be filled: with WA_OpaquePaintEvent set, Qt does not clear it
    // beforehand.
    painter.fillRect(rect(), design::currentTheme().background);
}

bool SharedPresenterConsole::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the application, the filter sees events for objects outside the console too, so
    // it narrows them to key presses on this widget or its descendants with no overlay open.
    // Returning true stops the key there; a key that was not handled goes on to its widget, so a
    // button still gets its own keys.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if ((widget == this || isAncestorOf(widget)) && !overlayOpen() &&
            handleKeyEvent(*static_cast<QKeyEvent*>(event))) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool SharedPresenterConsole::overlayOpen() const
{
    // While the slide sheet or a dialog is open, the filter leaves keys alone, so they cannot
    // change slides behind it.
    return sheet_ != nullptr || !design::AppDialog::openDialogs(window()).isEmpty();
}

bool SharedPresenterConsole::keyboardInTextField() const
{
    // Climbs from the focused widget to the console, because the focus may sit on an inner child
    // of an editable field. With no focused widget the loop does not run and the answer is false.
    const auto inText = [this](const QWidget* w) {
        for (; w != nullptr && w != this; w = w->parentWidget()) {
            if (design::isEditableText(w)) {
                return true;
            }
        }
        return false;
    };
    return inText(window()->focusWidget());
}

bool SharedPresenterConsole::handleKeyEvent(const QKeyEvent& event)
{
    // Repeats are ignored, so holding a key down gives one step instead of running through the
    // slides.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) {
        return false;
    }
    // While notes are being typed, letters, spaces and arrows belong to the text.
    if (keyboardInTextField()) {
        return false;
    }
    // Held for the call: a key may rebuild this console, which replaces controller_.
    std::shared_ptr<PresentationControllerDelegate> controller = controller_;
    if (!controller) {
        return false;
    }
    if (event.key() == Qt::Key_Escape && state_.isLivePresenting) {
        // Ending closes this window; the notes typed last are saved first.
        flushPendingNotes();
    }
    return handlePresenterKey(event, *controller, state_);
}

void SharedPresenterConsole::handleSwipe(std::optional<double> velocityX)
{
    switch (presenterSwipeAction(velocityX)) {
    case PresenterSwipeAction::none: break;
    case PresenterSwipeAction::nextSlide: act([](PresentationControllerDelegate& c) { c.nextSlide(); }); break;
    case PresenterSwipeAction::previousSlide: act([](PresentationControllerDelegate& c) { c.previousSlide(); }); break;
    }
}

void SharedPresenterConsole::act(const std::function<void(PresentationControllerDelegate&)>& action)
{
    // Held for the call: the controller may rebuild this console, which replaces controller_.
    std::shared_ptr<PresentationControllerDelegate> controller = controller_;
    // Without a controller the command is dropped silently.
    if (controller) {
        action(*controller);
    }
}

ResolveImageUrl SharedPresenterConsole::imageUrlResolver() const
{
    // The returned function may outlive this console, so it holds the controller weakly and does
    // not prolong its life. Once the controller is gone, the address comes back unchanged. A
    // resolver stays bound to the controller of the moment it was made; after setPresentation a
    // new one is needed.
    std::weak_ptr<PresentationControllerDelegate> weak = controller_;
    return [weak](const QString& url) {
        auto controller = weak.lock();
        return controller ? controller->resolveImageUrl(url) : url;
    };
}

// Gives text typed for this slide but not yet saved. No value means nothing is waiting, which
// differs from an empty string: that means the notes were cleared and the clearing still has to be
// saved.
std::optional<QString> SharedPresenterConsole::pendingNotesFor(int slideIndex) const
{
    if (pendingNotes_.has_value() && pendingNotes_->slideIndex == slideIndex) {
        return pendingNotes_->text;
    }
    return std::nullopt;
}

void SharedPresenterConsole::onNotesChanged(int slideIndex, const QString& text)
{
    // Text still waiting for another slide is saved there now rather than dropped by this edit's
    // timer. The new text is recorded first: saving may rebuild the console, and the field being
    // typed in must then keep what it holds.
    std::optional<PendingNotes> previous;
    // The old timer is stopped in either case. For the same slide the new text simply replaces the
    // old; for another slide the old entry is set aside. Typing on slide 3 and then on slide 4
    // moves the text of 3 to previous, records 4, then saves 3 at once.
    if (pendingNotes_.has_value()) {
        pendingNotes_->timer.cancel();
        if (pendingNotes_->slideIndex != slideIndex) {
            previous = std::move(pendingNotes_);
        }
    }
    // The item id lets followPendingNotes find the slide again after a reorder. If the index
    // matches neither the active slide nor the list, the id stays empty and the notes keep their
    // index.
    QString serviceItemId;
    if (state_.activeSlide.has_value() && state_.activeSlideIndex == slideIndex) {
        serviceItemId = state_.activeSlide->serviceItemId;
    } else if (slideIndex >= 0 && static_cast<std::size_t>(slideIndex) < state_.slides.size()) {
        serviceItemId = state_.slides[static_cast<std::size_t>(slideIndex)].serviceItemId;
    }
    QPointer<SharedPresenterConsole> self(this);
    // Each edit starts a fresh timer, so the save comes kNotesDebounce after the last edit, not
    // after the first. Assigning here also replaces the moved-from entry, since moving out of an
    // optional does not empty it.
    pendingNotes_ = PendingNotes{
        .slideIndex = slideIndex,
        .serviceItemId = serviceItemId,
        .text = text,
        .timer = scheduler_.singleShot(kNotesDebounce,
                                       [self] {
                                           if (self) {
                                               self->savePendingNotes();
                                           }
                                       }),
    };
    if (previous.has_value()) {
        const int previousIndex = previous->slideIndex;
        const QString previousText = previous->text;
        act([previousIndex, &previousText](PresentationControllerDelegate& c) {
            c.updateSpeakerNotes(previousIndex, previousText);
        });
    }
}

void SharedPresenterConsole::flushPendingNotes()
{
    if (pendingNotes_.has_value()) {
        // A timer left running could fire after newer notes were recorded and save them too early.
        pendingNotes_->timer.cancel();
        savePendingNotes();
    }
}

void SharedPresenterConsole::savePendingNotes()
{
    if (!pendingNotes_.has_value()) {
        return;
    }
    const int slideIndex = pendingNotes_->slideIndex;
    const QString text = pendingNotes_->text;
    // The slot is emptied before the controller is called, and the text is a local copy. If the
    // call comes back through setPresentation, it finds no entry that is already being saved.
    pendingNotes_.reset();
    act([slideIndex, &text](PresentationControllerDelegate& c) { c.updateSpeakerNotes(slideIndex, text); });
}

void SharedPresenterConsole::followPendingNotes()
{
    // An edit of the service while notes wait for their save may have moved their slide to
    // another index: the save goes by index, so it follows the item the notes were typed for.
    if (!pendingNotes_.has_value() || pendingNotes_->serviceItemId.isEmpty() || state_.slides.empty()) {
        // With no id or no slides there is nothing to match, so the index is left as it is.
        return;
    }
    const QString& itemId = pendingNotes_->serviceItemId;
    const auto& slides = state_.slides;
    const int index = pendingNotes_->slideIndex;
    // The old index is tried first. Should two slides carry the same item id, the notes stay on
    // the one they were typed for and do not jump to the first match.
    if (index >= 0 && static_cast<std::size_t>(index) < slides.size() &&
        slides[static_cast<std::size_t>(index)].serviceItemId == itemId) {
        return;
    }
    if (state_.activeSlide.has_value() && state_.activeSlide->serviceItemId == itemId) {
        pendingNotes_->slideIndex = state_.activeSlideIndex;
        return;
    }
    const auto found = std::find_if(slides.begin(), slides.end(), [&itemId](const RemoteSlideSummary& slide) {
        return slide.serviceItemId == itemId;
    });
    if (found != slides.end()) {
        // For example, notes typed at index 2 for an item that now stands at index 5 will be saved
        // to 5.
        pendingNotes_->slideIndex = static_cast<int>(found - slides.begin());
        return;
    }
    // The item is gone: its notes went with it, and saving them by index would give them to
    // whichever item took its place.
    pendingNotes_->timer.cancel();
    pendingNotes_.reset();
}

void SharedPresenterConsole::endPresentationNow()
{
    // The notes must reach the controller before the presentation ends.
    flushPendingNotes();
    act([](PresentationControllerDelegate& c) { c.endPresentation(); });
}

void SharedPresenterConsole::confirmStartPresentation()
{
    // The answer comes later, when the console may already be gone; the guarded pointer then turns
    // it into nothing.
    QPointer<SharedPresenterConsole> self(this);
    design::AppDialog* dialog = design::showAppConfirmDialog(
        this,
        {.title = QStringLiteral("Start Presentation?"),
         .message = QStringLiteral("This will open the presentation window on connected displays."),
         .confirmLabel = QStringLiteral("Start"),
         .icon = design::icons::Broadcast,
         .iconColor = design::ColorRole::Foreground},
        [self](bool confirmed) {
            if (confirmed && self) {
                self->act([](PresentationControllerDelegate& c) { c.startPresentation(); });
            }
        });
    withoutInteractionIds(dialog);
    if (dialog != nullptr) {
        if (auto* shell = qobject_cast<design::AppConfirmDialog*>(dialog->shell())) {
            shell->confirmButton()->setVariant(design::AppButtonVariant::Primary);
        }
    }
}

void SharedPresenterConsole::confirmEndPresentation()
{
    QPointer<SharedPresenterConsole> self(this);
    design::AppDialog* dialog = design::showAppConfirmDialog(
        this,
        {.title = QStringLiteral("End Presentation?"),
         .message = QStringLiteral("This will stop presentation output on all audience displays."),
         .confirmLabel = QStringLiteral("End Presentation"),
         .icon = design::icons::Stop},
        [self](bool confirmed) {
            if (confirmed && self) {
                // Goes through endPresentationNow and not straight to the controller, so waiting
                // notes are saved first.
                self->endPresentationNow();
            }
        });
    withoutInteractionIds(dialog);
}

void SharedPresenterConsole::exitPresentation()
{
    // Copied first because ending may replace onExit_ or destroy this console; after that call
    // only the local copy is used.
    std::function<void()> onExit = onExit_;
    endPresentationNow();
    if (onExit) {
        onExit();
    }
}

void SharedPresenterConsole::showTransitionSettings()
{
    showTransitionSettingsDialog(this, state_, controller_);
}

void SharedPresenterConsole::showSlideJumpSheet()
{
    // One sheet at a time: a second request while it is open does nothing.
    if (sheet_) {
        return;
    }
    QPointer<SharedPresenterConsole> self(this);
    sheet_ = new SlideNavigatorSheet(
        state_,
        [self](int position) {
            if (self) {
                self->act([position](PresentationControllerDelegate& c) { c.goToSlide(position); });
            }
        },
        this);
    connect(sheet_, &SlideNavigatorSheet::closed, this, [self] {
        if (self) {
            // Clearing the pointer makes overlayOpen false again, which lets presenter keys
            // through; the focus returns to the console for the same purpose.
            self->sheet_ = nullptr;
            self->setFocus(Qt::OtherFocusReason);
        }
    });
}

void SharedPresenterConsole::showQuickJumpMenu(bool forward, QWidget* anchor)
{
    showSharedQuickJumpMenu(anchor, controller_, forward, state_);
}

} // namespace vsp
