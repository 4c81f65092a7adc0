#pragma once

// "Sheet Music Styling": the recolouring of sheet-music pages (swap of page and ink, contrast, the
// two colours), written to the service's sheet-music style without an undo step. Built once;
// values are updated in place. UI thread only.

#include "editing/InspectorSection.h"

class QLabel;

namespace vsp::design {
class AppIconButton;
}

namespace vsp::editing {

class ColorPickerWidget;
class InspectorSlider;

class SheetMusicSection : public InspectorSection {
    Q_OBJECT
public:
    SheetMusicSection(InspectorContext context, QWidget* parent);
    void setModel(const PropertiesPaneModel& model) override;

    InspectorSlider* contrastSlider() const { return contrast_; }
    QLabel* contrastBadge() const { return contrastBadge_; }
    design::AppIconButton* contrastReset() const { return reset_; }
    ColorPickerWidget* pageColor() const { return page_; }
    ColorPickerWidget* inkColor() const { return ink_; }

private:
    InspectorSlider* contrast_;
    QLabel* contrastBadge_;
    design::AppIconButton* reset_;
    ColorPickerWidget* page_;
    ColorPickerWidget* ink_;
};

} // namespace vsp::editing
