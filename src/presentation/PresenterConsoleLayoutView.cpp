#include "presentation/PresenterConsoleLayoutView.h"

#include "design/AppIconButton.h"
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
    const QString notes = state.activeSlide.has_value() ? state.activeSlide->notes : QString();
    const std::optional<QString> waiting = console_.pendingNotesFor(index);
    if (field->slideIndex() != index) {
        const bool hadFocus = field->hasFocus();
        field->showSlide(index, waiting.value_or(notes));
        if (hadFocus) {
            console_.setFocus(Qt::OtherFocusReason);
        }
        return;
    }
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
    button->setAccessibleName(white ? QStringLiteral("Whiteout") : QStringLiteral("Blackout"));
    return button;
}

void PresenterConsoleLayoutView::showOverride(AppIconButton* button, ScreenSwatch* swatch, bool white, bool active,
                                              bool withTooltip)
{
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

} // namespace vsp
