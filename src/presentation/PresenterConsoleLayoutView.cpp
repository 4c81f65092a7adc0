/*
 * Builds the buttons both layouts use and carries each snapshot into the widgets. Slide, aspect
 * and blackout commands go out through the console as small functions run on its controller
 * delegate. Nothing here restyles a button when it is pressed: its look changes when a snapshot is
 * passed to showOverride or enableNavigation. syncNotes is the step that depends on earlier calls,
 * since it compares the index and identity stored in the notes field with the snapshot's before it
 * renumbers, refills or updates the field. The console is held by reference and has to outlive the
 * layout.
 */
#include "presentation/PresenterConsoleLayoutView.h"

#include "design/AppIconButton.h"
#include "design/Theme.h"
#include "presentation/LiveSlideIdentity.h"
#include "presentation/PresenterConsoleParts.h"
#include "presentation/SharedPresenterConsole.h"

namespace vsp {

using design::AppButtonVariant;
using design::AppIconButton;

PresenterConsoleLayoutView::PresenterConsoleLayoutView(SharedPresenterConsole& console, QWidget* parent)
    : QWidget(parent)
    , console_(console)
{
}

void PresenterConsoleLayoutView::syncNotes(PresenterNotesField* field, const RemotePresentationState& state)
{
    const int index = state.activeSlideIndex;
    const std::optional<LiveSlideIdentity> identity = liveSlideIdentity(state.activeSlide);
    // Both sides need an identity here. Without one a changed index counts as a new slide and the
    // field is refilled below.
    if (field->slideIndex() != index && identity.has_value() && field->slideIdentity() == identity) {
        // The same slide at another index (an edit of the service before it): what the presenter
        // is typing, the cursor and the undo history stay.
        field->renumber(index);
    }
    // And another slide at the same index (the live item removed) is a new slide.
    const bool otherSlide =
        identity.has_value() && field->slideIdentity().has_value() && field->slideIdentity() != identity;
    const QString notes = state.activeSlide.has_value() ? state.activeSlide->notes : QString();
    // Looked up by the snapshot's index, so after a renumber it is the new index that is asked
    // for.
    const std::optional<QString> waiting = console_.pendingNotesFor(index);
    // After a renumber the indexes agree and the identities are equal, so this branch is skipped.
    // A field moved from slide 3 to slide 4 by an insertion keeps its text, while a field still at
    // 3 with another identity is refilled.
    if (field->slideIndex() != index || otherSlide) {
        // Read before the refill, because the focus is handed back only if the presenter was
        // typing in the old slide's notes.
        const bool hadFocus = field->hasFocus();
        field->showSlide(index, waiting.value_or(notes), identity);
        if (hadFocus) {
            console_.setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // While an edit is waiting, the field already holds the presenter's newer text, and the
    // snapshot's notes would overwrite it.
    if (!waiting.has_value()) {
        field->takeUp(notes);
    }
}

AppIconButton* PresenterConsoleLayoutView::iconButton(design::Icon icon, AppButtonVariant variant,
                                                      std::function<void()> onPressed, const QString& tooltip,
                                                      design::AppButtonSize size)
{
    auto* button = new AppIconButton(
        {.icon = icon, .onPressed = std::move(onPressed), .variant = variant, .size = size, .tooltip = tooltip}, this);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

AppIconButton* PresenterConsoleLayoutView::swatchButton(bool white, ScreenSwatch** swatch, const QString& tooltip,
                                                        design::AppButtonSize size)
{
    *swatch = new ScreenSwatch(white, 16);
    // The caller keeps the swatch pointer next to the button, since showOverride has to update the
    // two together.
    auto* button = new AppIconButton({.iconWidget = *swatch,
                                      .onPressed = [this, white] {
                                          console_.act([white](PresentationControllerDelegate& c) {
                                              white ? c.toggleWhiteout() : c.toggleBlackout();
                                          });
                                      },
                                      .variant = AppButtonVariant::Outline,
                                      .size = size,
                                      .tooltip = tooltip},
                                     this);
    button->setFocusPolicy(Qt::TabFocus);
    // The button shows only a swatch, so its name for assistive technology is set here. It stays
    // the same whether the override is on or off.
    button->setAccessibleName(white ? QStringLiteral("Whiteout") : QStringLiteral("Blackout"));
    return button;
}

void PresenterConsoleLayoutView::showOverride(AppIconButton* button, ScreenSwatch* swatch, bool white, bool active,
                                              bool withTooltip)
{
    // The whiteout variant is tied to ScreenSwatch::paintEvent, which draws the active white
    // swatch's ring in the primary button's foreground colour. Change both together.
    const AppButtonVariant on = white ? AppButtonVariant::Primary : AppButtonVariant::Destructive;
    button->setVariant(active ? on : AppButtonVariant::Outline);
    swatch->setActive(active);
    if (withTooltip) {
        const QString tip = white ? (active ? QStringLiteral("Exit Whiteout (W)") : QStringLiteral("Whiteout (W)"))
                                  : (active ? QStringLiteral("Exit Blackout (B)") : QStringLiteral("Blackout (B)"));
        if (button->tooltip() != tip) {
            button->setTooltip(tip);
        }
    }
}

AppIconButton* PresenterConsoleLayoutView::quickJumpButton(bool forward, const QString& tooltip,
                                                           design::AppButtonSize size)
{
    // Created with an empty handler because the real one captures the button pointer, which exists
    // only once construction is done.
    AppIconButton* button = iconButton(forward ? design::icons::ChevronDoubleRight : design::icons::ChevronDoubleLeft,
                                       AppButtonVariant::Ghost, {}, tooltip, size);
    // The button is the menu's anchor; it holds the call, so it is there when the call runs.
    button->setOnPressed([this, forward, button] { console_.showQuickJumpMenu(forward, button); });
    return button;
}

void PresenterConsoleLayoutView::previousSlide()
{
    console_.act([](PresentationControllerDelegate& c) { c.previousSlide(); });
}

void PresenterConsoleLayoutView::nextSlide()
{
    console_.act([](PresentationControllerDelegate& c) { c.nextSlide(); });
}

void PresenterConsoleLayoutView::setAspectRatio(bool widescreen)
{
    console_.act([widescreen](PresentationControllerDelegate& c) { c.setAspectRatio(widescreen); });
}

QString PresenterConsoleLayoutView::slideCounter(const RemotePresentationState& state)
{
    // The index counts from zero: index 0 of 12 slides reads "Slide 1 of 12".
    return QStringLiteral("Slide %1 of %2").arg(state.activeSlideIndex + 1).arg(state.totalSlides);
}

void PresenterConsoleLayoutView::enableNavigation(QWidget* previous, QWidget* next,
                                                  const RemotePresentationState& state)
{
    // With 5 slides, index 0 turns previous off and index 4 turns next off. With no slides and
    // index 0 both are off, since 0 < -1 is false.
    previous->setEnabled(state.activeSlideIndex >= 1);
    next->setEnabled(state.activeSlideIndex < state.totalSlides - 1);
}

PresenterSlideFrame PresenterConsoleLayoutView::currentSlideFrame(const RemotePresentationState& state) const
{
    // The live slide goes in the first argument and the list slide stays empty. SlideStrip does
    // the reverse and passes false for both overrides.
    return presenterSlideFrame(state.activeSlide, std::nullopt, state.isWidescreen, state.isLiveBlackout,
                               state.isLiveWhiteout, console_.imageUrlResolver());
}

QColor PresenterConsoleLayoutView::raisedSurface(const design::Theme& theme)
{
    return theme.pick(QColor(0x13, 0x13, 0x16), QColor(0xF7, 0xF7, 0xF8));
}

} // namespace vsp
