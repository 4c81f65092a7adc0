#pragma once

// "Edit Element": the inspector of the selected element of a custom slide (the studio state's
// selected element id within the shown text item). It edits a text box's text, font size,
// alignment, bold and italic flags and colour, and a picture's address; position and size are
// edited on the canvas. Typing in a field and dragging the size slider are one undo step per
// field (see PropertiesEditor); every click and colour pick is a step of its own. While the fields
// are being filled from a newly selected element nothing is written back. UI thread only.

#include "editing/ElementInspectorMachine.h"
#include "editing/InspectorSection.h"
#include "model/Reactive.h"
#include "model/SlideElementData.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vsp::design {
class AppButton;
class AppIconButton;
} // namespace vsp::design

namespace vsp::editing {

class PictureAddressField;
class SlideTextField;

class ColorPickerWidget;
class InspectorSlider;

/// The first element of `item` whose id is `selectedId`; none without an id or a match.
std::optional<SlideElementData> selectedSlideElement(const ServiceTextItem& item,
                                                     const std::optional<QString>& selectedId);

class CustomSlideElementProperties : public InspectorSection {
    Q_OBJECT
public:
    CustomSlideElementProperties(InspectorContext context, QWidget* parent);
    ~CustomSlideElementProperties() override;
    void setModel(const PropertiesPaneModel& model) override;

    const ElementInspectorState& inspectorState() const { return machine_->state(); }
    // The parts as shown now (null when not shown; tests and the gallery).
    QLabel* kindLabel() const { return kind_; }
    QPlainTextEdit* textField() const;
    SlideTextField* slideText() const { return text_; }
    /// The address field's line edit (hidden while a long or embedded address is described).
    QLineEdit* addressField() const;
    PictureAddressField* pictureAddress() const { return address_; }
    InspectorSlider* fontSizeSlider() const { return fontSize_; }
    QLabel* fontSizeBadge() const { return fontSizeBadge_; }
    design::AppIconButton* alignButton(const QString& alignment) const;
    design::AppButton* boldButton() const { return bold_; }
    design::AppButton* italicButton() const { return italic_; }
    ColorPickerWidget* colorPicker() const { return color_; }
    design::AppButton* clearButton() const { return clear_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void build(const SlideElementData& element);
    void commitPendingText();
    void showValues(const SlideElementData& element);
    void update(const std::function<SlideElementData(const SlideElementData&)>& change, const EditStep& step);
    QString elementKey(const QString& field) const;

    std::unique_ptr<ElementInspectorMachine> machine_;
    std::optional<ServiceTextItem> item_;
    /// The id and kind the controls were built for.
    QString builtFor_;
    int builtKind_ = -1;
    QLabel* kind_ = nullptr;
    SlideTextField* text_ = nullptr;
    PictureAddressField* address_ = nullptr;
    InspectorSlider* fontSize_ = nullptr;
    QLabel* fontSizeBadge_ = nullptr;
    design::AppIconButton* alignLeft_ = nullptr;
    design::AppIconButton* alignCenter_ = nullptr;
    design::AppIconButton* alignRight_ = nullptr;
    design::AppButton* bold_ = nullptr;
    design::AppButton* italic_ = nullptr;
    ColorPickerWidget* color_ = nullptr;
    design::AppButton* clear_ = nullptr;
    reactive::Effect selection_;
};

} // namespace vsp::editing
