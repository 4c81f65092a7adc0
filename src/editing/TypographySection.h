#pragma once

// "Typography & Formatting": font size, bold, italic, alignment, lines per slide and text colour
// of the effective style, each change through the style sink. Built once; every value is updated
// in place. UI thread only.

#include "editing/InspectorSection.h"

class QLabel;

namespace vsp::design {
class AppIconButton;
template <class T> class SegmentedToggle;
} // namespace vsp::design

namespace vsp::editing {

class ColorPickerWidget;
class InspectorSlider;

class TypographySection : public InspectorSection {
    Q_OBJECT
public:
    TypographySection(InspectorContext context, QWidget* parent);
    void setModel(const PropertiesPaneModel& model) override;

    InspectorSlider* fontSizeSlider() const { return fontSize_; }
    QLabel* fontSizeBadge() const { return fontSizeBadge_; }
    design::AppIconButton* boldButton() const { return bold_; }
    design::SegmentedToggle<int>* linesToggle() const { return lines_; }
    ColorPickerWidget* textColor() const { return textColor_; }

private:
    InspectorSlider* fontSize_;
    QLabel* fontSizeBadge_;
    design::AppIconButton* bold_;
    design::AppIconButton* italic_;
    design::AppIconButton* alignLeft_;
    design::AppIconButton* alignCenter_;
    design::AppIconButton* alignRight_;
    design::SegmentedToggle<int>* lines_;
    ColorPickerWidget* textColor_;
};

} // namespace vsp::editing
