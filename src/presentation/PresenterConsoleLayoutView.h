#pragma once

// What the presenter console's two layouts have in common: each shows one snapshot at a time
// (apply, called at every rebuild, touches only what changed) and owns one notes field. The
// console makes the layout its width asks for and drops the other one. UI thread only.

#include "design/AppButtonTokens.h"
#include "design/Icon.h"
#include "model/RemotePresentationState.h"
#include "presentation/PresenterSlideView.h"

#include <QWidget>
#include <functional>

namespace vsp::design {
class AppIconButton;
struct Theme;
} // namespace vsp::design

namespace vsp {

class PresenterNotesField;
class ScreenSwatch;
class SharedPresenterConsole;

class PresenterConsoleLayoutView : public QWidget {
    Q_OBJECT
public:
    explicit PresenterConsoleLayoutView(SharedPresenterConsole& console, QWidget* parent = nullptr);

    virtual void apply(const RemotePresentationState& state) = 0;
    virtual PresenterNotesField* notesField() const = 0;

protected:
    /// Fills the notes field for the snapshot's active slide: a new slide gets a fresh field (the
    /// text still waiting to be saved for it, else the snapshot's notes, and the keyboard goes back
    /// to the console if the old field had it); the same slide takes up notes changed elsewhere
    /// unless the presenter's own edit is still waiting to be saved.
    void syncNotes(PresenterNotesField* field, const RemotePresentationState& state);

    /// An icon button of the console: clicking it leaves the keyboard focus where it was, so the
    /// presenter's keys keep working; Tab still reaches it.
    design::AppIconButton* iconButton(design::Icon icon, design::AppButtonVariant variant, std::function<void()> onPressed,
                                      const QString& tooltip = {}, design::AppButtonSize size = design::AppButtonSize::Sm);
    /// A blackout (white = false) or whiteout button showing a swatch.
    design::AppIconButton* swatchButton(bool white, ScreenSwatch** swatch, const QString& tooltip = {},
                                        design::AppButtonSize size = design::AppButtonSize::Sm);
    /// Restyles a blackout or whiteout button for the live override.
    static void showOverride(design::AppIconButton* button, ScreenSwatch* swatch, bool white, bool active,
                             bool withTooltip);
    /// The quick-jump menu's button (backward or forward), which opens the menu under itself.
    design::AppIconButton* quickJumpButton(bool forward, const QString& tooltip = {},
                                           design::AppButtonSize size = design::AppButtonSize::Sm);

    // The console's operations, as the buttons of both layouts call them.
    void previousSlide();
    void nextSlide();
    void setAspectRatio(bool widescreen);

    // What both layouts show of a snapshot.

    /// "Slide <n> of <total>".
    static QString slideCounter(const RemotePresentationState& state);
    /// Enables the previous and next buttons where there is a slide to go to.
    static void enableNavigation(QWidget* previous, QWidget* next, const RemotePresentationState& state);
    /// The active slide as the audience sees it (a blackout or whiteout included).
    PresenterSlideFrame currentSlideFrame(const RemotePresentationState& state) const;
    /// The surface of the bars above and below the slides.
    static QColor raisedSurface(const design::Theme& theme);

    SharedPresenterConsole& console_;
};

} // namespace vsp
