#pragma once

// The right-hand inspector "Slide Properties": the properties of the current slide and of the
// service item it comes from. It follows the studio state by itself (the service items, both
// styles and the active slide), derives what to show (PropertiesPaneModel) and lets each section
// update only what changed, so a field being typed in keeps its focus and caret and a slider
// being dragged keeps its drag. Every edit goes through PropertiesEditor. UI thread only.

#include "editing/InspectorSection.h"
#include "editing/PropertiesEditor.h"
#include "editing/PropertiesPaneModel.h"
#include "model/Reactive.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPlainTextEdit;

namespace vsp {
class StudioState;
}

namespace vsp::design {
class AppButton;
class PaneShell;
class StatusBadge;
} // namespace vsp::design

namespace vsp::editing {

class BackgroundSection;
class CustomSlideElementProperties;
class FooterSection;
class HymnPortionEditorWidget;
class SheetMusicSection;
class SlideTextField;
class TransitionSection;
class TypographySection;

struct PropertiesPaneOptions {
    /// Whether the user may show a hymn's sheet music (the view-mode button's colour).
    std::function<bool(const QString& hymnId)> isPurchased{};
    /// See InspectorContext.
    decltype(InspectorContext::loadPicture) loadPicture{};
    decltype(InspectorContext::pickHymn) pickHymn{};
};

class PropertiesPane : public QWidget {
    Q_OBJECT
public:
    PropertiesPane(StudioState& state, PropertiesPaneOptions options, QWidget* parent = nullptr);
    ~PropertiesPane() override;

    const PropertiesPaneModel& model() const { return model_; }
    PropertiesEditor& editor() { return editor_; }

    // The parts as shown now (tests and the gallery).
    design::PaneShell* shell() const { return shell_; }
    design::StatusBadge* headerBadge() const { return badge_; }
    design::AppButton* viewModeButton() const { return viewMode_; }
    /// The section widget of a title ("Hymn Slot", "Stanzas & Portions", "Sheet Music Styling",
    /// "Slide Footers", "Slide Content", "Typography & Formatting", "Slide Background & Wallpaper",
    /// "Transitions & Timing"); null for another title.
    QWidget* section(const QString& title) const;
    /// The titles of the sections shown now, top to bottom.
    QStringList shownSections() const;
    /// The editor of the text item's content (see SlideTextField for a longer text).
    QPlainTextEdit* contentField() const;
    SlideTextField* contentText() const { return content_; }
    HymnPortionEditorWidget* portionEditor() const { return portions_; }
    TypographySection* typography() const { return typography_; }
    BackgroundSection* background() const { return background_; }
    SheetMusicSection* sheetMusic() const { return sheetMusic_; }
    FooterSection* footers() const { return footers_; }
    TransitionSection* transitions() const { return transitions_; }
    CustomSlideElementProperties* elementProperties() const { return elementProperties_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(PropertiesPaneModel model);
    /// Shows what the service holds, on the next turn of the event loop.
    void showServiceLater();
    void updateHeader();
    QWidget* buildHymnSlot(QWidget* parent);
    QWidget* buildPortions(QWidget* parent);
    QWidget* buildContent(QWidget* parent);
    void openHymnPicker(const QString& title);

    StudioState& state_;
    PropertiesPaneOptions options_;
    PropertiesEditor editor_;
    PropertiesPaneModel model_;
    design::PaneShell* shell_;
    QWidget* header_;
    design::StatusBadge* badge_;
    design::AppButton* viewMode_ = nullptr;
    std::vector<std::pair<QString, QWidget*>> sections_;
    QLabel* slotTitle_ = nullptr;
    design::AppButton* slotButton_ = nullptr;
    design::AppButton* changeHymn_ = nullptr;
    HymnPortionEditorWidget* portions_ = nullptr;
    SlideTextField* content_ = nullptr;
    QString contentItemId_;
    TypographySection* typography_ = nullptr;
    BackgroundSection* background_ = nullptr;
    SheetMusicSection* sheetMusic_ = nullptr;
    FooterSection* footers_ = nullptr;
    TransitionSection* transitions_ = nullptr;
    CustomSlideElementProperties* elementProperties_ = nullptr;
    bool reshowQueued_ = false;
    reactive::Effect effect_;
    reactive::Effect refusals_;
};

} // namespace vsp::editing
