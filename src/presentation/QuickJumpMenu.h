#pragma once

// The presenter console's quick-jump menu: a drop-down that jumps to the start or end of the
// presentation, to any hymn, to any part run of a hymn (title, verse, chorus ...), to any slide of
// such a run, and to any slide that belongs to no hymn. The content is worked out by the pure
// buildQuickJumpMenu from the snapshot alone; showSharedQuickJumpMenu turns it into a QMenu whose
// every entry (also one with a submenu) calls goToSlide. UI thread only.

#include "model/PresentationControllerDelegate.h"
#include "model/RemotePresentationState.h"

#include <QString>
#include <memory>
#include <vector>

class QMenu;
class QWidget;

namespace vsp {

/// One slide of a run of several slides: "Slide <slideIdx> of <run length>".
struct QuickJumpRunSlide {
    int index = 0;
    QString text{};
    bool isActive = false;
    friend bool operator==(const QuickJumpRunSlide&, const QuickJumpRunSlide&) = default;
};

/// Consecutive slides of one part of a hymn, or consecutive title slides.
struct QuickJumpPortionRun {
    /// "Title Slide" for a title run, else the first slide's portionName.
    QString name{};
    bool isTitle = false;
    /// One of the run's slides is the active slide.
    bool containsActive = false;
    /// The run's first slide; where choosing the run itself jumps.
    int firstIndex = 0;
    /// Empty for a run of one slide (a plain entry); else one entry per slide.
    std::vector<QuickJumpRunSlide> slides{};
    friend bool operator==(const QuickJumpPortionRun&, const QuickJumpPortionRun&) = default;
};

/// One service item that shows a hymn.
struct QuickJumpHymn {
    QString serviceItemId{};
    QString title{};
    int firstIndex = 0;
    std::vector<QuickJumpPortionRun> runs{};
    friend bool operator==(const QuickJumpHymn&, const QuickJumpHymn&) = default;
};

/// A slide of an item that shows no hymn: "<index + 1>. <text>".
struct QuickJumpSlideEntry {
    int index = 0;
    QString text{};
    bool isActive = false;
    friend bool operator==(const QuickJumpSlideEntry&, const QuickJumpSlideEntry&) = default;
};

struct QuickJumpMenuModel {
    /// "Quick Skip Forward" / "Quick Skip Backward".
    QString header{};
    /// "End of Presentation (Slide <n>)" / "Start of Presentation (Slide 1)".
    QString jumpLabel{};
    int jumpIndex = 0;
    std::vector<QuickJumpHymn> hymns{};
    std::vector<QuickJumpSlideEntry> nonHymnSlides{};
    friend bool operator==(const QuickJumpMenuModel&, const QuickJumpMenuModel&) = default;
};

/// The menu's content for `state` (read once; the menu never follows later snapshots). Slides are
/// grouped per serviceItemId in order of first appearance; an item is a hymn when one of its
/// slides carries a non-empty hymn number. Checks no index: the controller ignores those that
/// are out of range (the end entry of an empty presentation jumps to 0).
QuickJumpMenuModel buildQuickJumpMenu(const RemotePresentationState& state, bool forward);

/// Builds the QMenu of `model`; choosing any entry calls `controller->goToSlide`. The menu is
/// deleted when it closes. `parent` may be null.
QMenu* createQuickJumpMenu(const QuickJumpMenuModel& model, std::shared_ptr<PresentationControllerDelegate> controller,
                           bool forward, QWidget* parent);

/// Opens the menu as a drop-down below `anchor` (the button that was pressed) and returns at once.
/// Reports no interaction ids.
QMenu* showSharedQuickJumpMenu(QWidget* anchor, std::shared_ptr<PresentationControllerDelegate> controller,
                               bool forward, const RemotePresentationState& state);

} // namespace vsp
