/*
 * Declares a widget that shows a presentation snapshot through the layout interface it inherits.
 * Snapshots come in through apply(), and applyStrip() takes the same snapshot for the slide strip.
 * Three builders each return one region as a widget, and the fields below are grouped by the same
 * regions. The accessors hand out the stored part pointers as they are, while the text accessors
 * return strings by value.
 */
#pragma once

// The presenter console's widescreen layout (800 px and wider): a 50 px header bar with every
// control, the audience output beside the next slide and the speaker notes (6 : 4), and the
// 115 px slide strip. UI thread only.

#include "presentation/PresenterConsoleLayoutView.h"

#include <vector>

// Forward declarations are enough here because these types appear only as pointers. A source file
// that calls into a part must include that part's own header.
class QLabel;
class QScrollArea;
class QHBoxLayout;

namespace vsp::design {
class AppButton;
class AppIconButton;
class ElidedLabel;
} // namespace vsp::design

namespace vsp {

class ElapsedTimeBadge;
class LiveStatusBadge;
class PresenterSlideView;
class SlideWithCaption;
class SlideStrip;
class TextPill;

class PresenterWidescreenLayout final : public PresenterConsoleLayoutView {
    Q_OBJECT
public:
    // The console is a required reference, so a caller needs one before it can create the layout;
    // the parent may be left null.
    explicit PresenterWidescreenLayout(SharedPresenterConsole& console, QWidget* parent = nullptr);
    ~PresenterWidescreenLayout() override;

    void apply(const RemotePresentationState& state) override;
    // Returns the same pointer that the main area keeps in notes_, so code that knows only the
    // base class can still reach the notes field.
    PresenterNotesField* notesField() const override { return notes_; }

    // The parts, for tests.
    design::AppIconButton* previousButton() const { return previous_; }
    design::AppIconButton* nextButton() const { return next_; }
    design::AppIconButton* quickBackButton() const { return quickBack_; }
    design::AppIconButton* quickForwardButton() const { return quickForward_; }
    design::AppIconButton* transitionButton() const { return transition_; }
    design::AppIconButton* blackoutButton() const { return blackout_; }
    design::AppIconButton* whiteoutButton() const { return whiteout_; }
    design::AppIconButton* endButton() const { return end_; }
    design::AppIconButton* goLiveButton() const { return goLive_; }
    design::AppIconButton* exitButton() const { return exit_; }
    design::AppButton* widescreenAspectButton() const { return aspectWide_; }
    design::AppButton* standardAspectButton() const { return aspectStandard_; }
    ElapsedTimeBadge* elapsedBadge() const { return elapsed_; }
    LiveStatusBadge* statusBadge() const { return status_; }
    PresenterSlideView* currentSlideView() const { return current_; }
    PresenterSlideView* nextSlideView() const { return nextView_; }
    QString slideCounterText() const;
    QString captionText() const;
    QString nextLabelText() const;
    bool nextLabelShown() const;
    QString stripHeadingText() const;
    SlideStrip* slideStrip() const { return strip_; }
    QScrollArea* stripScrollArea() const { return stripScroll_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildMain();
    QWidget* buildStrip();
    // Takes the whole snapshot rather than a list of slides, so the strip can be brought up to
    // date from the same state as the other regions.
    void applyStrip(const RemotePresentationState& state);

    // Header.
    QWidget* header_ = nullptr;
    // Each part pointer starts as null, and its accessor passes that null on unchecked until the
    // part has been assigned.
    TextPill* counter_ = nullptr;
    design::ElidedLabel* title_ = nullptr;
    design::AppIconButton* quickBack_ = nullptr;
    design::AppIconButton* previous_ = nullptr;
    design::AppIconButton* next_ = nullptr;
    design::AppIconButton* quickForward_ = nullptr;
    design::AppButton* aspectWide_ = nullptr;
    design::AppButton* aspectStandard_ = nullptr;
    design::AppIconButton* transition_ = nullptr;
    design::AppIconButton* blackout_ = nullptr;
    // The two swatches have no accessor, unlike the buttons declared next to them. Their type is
    // not declared in this header, so it has to come in through the base class header.
    ScreenSwatch* blackoutSwatch_ = nullptr;
    design::AppIconButton* whiteout_ = nullptr;
    ScreenSwatch* whiteoutSwatch_ = nullptr;
    ElapsedTimeBadge* elapsed_ = nullptr;
    design::AppIconButton* end_ = nullptr;
    design::AppIconButton* goLive_ = nullptr;
    design::AppIconButton* exit_ = nullptr;

    // Main area.
    LiveStatusBadge* status_ = nullptr;
    PresenterSlideView* current_ = nullptr;
    SlideWithCaption* currentStack_ = nullptr;
    SlideWithCaption* nextStack_ = nullptr;
    design::ElidedLabel* caption_ = nullptr;
    PresenterSlideView* nextView_ = nullptr;
    design::ElidedLabel* nextLabel_ = nullptr;
    PresenterNotesField* notes_ = nullptr;

    // Strip.
    QLabel* stripHeading_ = nullptr;
    QScrollArea* stripScroll_ = nullptr;
    SlideStrip* strip_ = nullptr;
};

} // namespace vsp
