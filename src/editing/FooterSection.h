#pragma once

// "Slide Footers": the hymn's generated end-of-part footers switch, and the footer card of the
// current slide (its override, a text field, preset chips, hide and reset) and the footer colour.
// The text field is never rebuilt while the user types: its text is replaced only when the slide
// changes or the override changes by other means (a chip, hide, reset, undo). UI thread only.

#include "editing/InspectorSection.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace vsp::design {
struct Theme;
class AppButton;
class ElidedLabel;
class StatusBadge;
} // namespace vsp::design

namespace vsp::editing {

class ColorPickerWidget;

class FooterSection : public InspectorSection {
    Q_OBJECT
public:
    FooterSection(InspectorContext context, QWidget* parent);
    void setModel(const PropertiesPaneModel& model) override;

    QCheckBox* generatedSwitch() const { return generated_; }
    QLabel* generatedLabel() const { return generatedLabel_; }
    QWidget* card() const { return card_; }
    design::ElidedLabel* cardTitle() const { return cardTitle_; }
    design::StatusBadge* badge() const { return badge_; }
    QLineEdit* footerField() const { return field_; }
    design::AppButton* hideButton() const { return hide_; }
    design::AppButton* resetButton() const { return reset_; }
    ColorPickerWidget* footerColor() const { return color_; }
    /// Stores a chip's text under the slide key, as a tap on the chip does.
    void tapPreset(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void storeUnderSlide(const QString& text, const EditStep& step);
    void colorGeneratedLabel(const design::Theme& theme);

    QCheckBox* generated_;
    QLabel* generatedLabel_;
    QWidget* card_;
    design::ElidedLabel* cardTitle_;
    design::StatusBadge* badge_;
    QLineEdit* field_;
    design::AppButton* hide_;
    design::AppButton* reset_;
    ColorPickerWidget* color_;
    bool generatedOn_ = false;
    QString shownSlideKey_;
    std::optional<QString> shownOverride_;
};

} // namespace vsp::editing
