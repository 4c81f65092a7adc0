#pragma once

// The centre pane of the main window: a header with the active slide's label, the "Slide N of
// M" badge and the previous and next buttons; the warning for a hymn whose sheet music the user
// cannot open; the stage with the slide preview (or, for a custom slide, its editor); and a
// footer with the speaker-notes toggle and the slide size.
//
// A view of the window's view model: setModel updates only the parts that changed, so the focus
// stays where it is. UI thread only.

#include "shell/UnpurchasedHymnBanner.h"
#include "shell/WindowViewModel.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

namespace vsp::design {
class AppIconButton;
class InlineBanner;
class StatusBadge;
} // namespace vsp::design

namespace vsp::shell {

class SlidePreview;
class GuardedSlot;
class SpeakerNotesToggle;

struct CenterStageActions {
    /// Makes the slide at the index active (the previous and next buttons).
    std::function<void(int index)> scrollToSlide{};
    std::function<void()> toggleSpeakerNotes{};
    /// The banner's "Sign In".
    std::function<void()> signIn{};
    /// The banner's "Refresh": syncs the purchases of these accounts.
    std::function<void(const QStringList& accountIds)> refreshAccounts{};
    /// Builds the editor of a custom slide, which calls `onChanged` with the edited copy; when
    /// missing, a custom slide shows its preview like any other.
    std::function<QWidget*(const ServiceTextItem& item, std::function<void(const ServiceItem&)> onChanged,
                           bool wide)>
        buildTextItemEditor{};
    /// Receives the editor's edited copy.
    std::function<void(const ServiceItem& edited)> onTextItemEdited{};
};

class CenterStage : public QWidget {
    Q_OBJECT
public:
    /// With the line under it, as tall as the side panes' headers, so the lines meet.
    static constexpr int kHeaderHeight = 37;
    static constexpr int kFooterHeight = 28;

    explicit CenterStage(CenterStageActions actions, QWidget* parent = nullptr);
    ~CenterStage() override;

    void setModel(const WindowViewModel& model, bool speakerNotesShown,
                  const std::optional<UnpurchasedBanner>& banner);

    /// The footer toggle's look follows whether the notes panel is shown.
    void setSpeakerNotesShown(bool shown);

    // The parts, for tests.
    QLabel* titleLabel() const { return title_; }
    /// Hidden while there is no active slide.
    design::StatusBadge* counterBadge() const { return counter_; }
    design::AppIconButton* previousButton() const { return previous_; }
    design::AppIconButton* nextButton() const { return next_; }
    /// Null while no banner is shown.
    design::InlineBanner* banner() const { return banner_; }
    SlidePreview* preview() const { return preview_; }
    QLabel* emptyLabel() const { return empty_; }
    QWidget* emptyPage() const { return emptyPage_; }
    QWidget* speakerNotesToggle() const;
    QLabel* sizeLabel() const { return size_; }
    /// The page the stage shows: the preview, the empty page (holding emptyLabel) or the
    /// custom-slide editor.
    QWidget* currentStagePage() const;

private:
    void setBanner(const std::optional<UnpurchasedBanner>& banner);
    /// Takes the banner out now and deletes it later.
    void retireBanner();

    CenterStageActions actions_;
    QLabel* title_;
    design::StatusBadge* counter_;
    design::AppIconButton* previous_;
    design::AppIconButton* next_;
    QWidget* bannerSlot_;
    design::InlineBanner* banner_ = nullptr;
    std::optional<UnpurchasedBanner> shownBanner_;
    QStackedLayout* stage_;
    SlidePreview* preview_;
    QLabel* empty_;
    QWidget* emptyPage_;
    GuardedSlot* editor_;
    std::optional<ServiceItem> editorItem_;
    SpeakerNotesToggle* toggle_;
    QLabel* size_;
    int activeIndex_ = 0;
};

} // namespace vsp::shell
