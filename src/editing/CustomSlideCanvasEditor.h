#pragma once

// The free-layout editor of a text item's custom slide: the slide drawn by the slide painter with
// the item's elements, the selection (shared with the element inspector through the studio
// state's selected element id) outlined with a resize handle, and a toolbar to add a text box or
// a picture and to delete the selected element. Elements are moved by dragging or with the arrow
// keys and resized by the handle, always kept on the slide. Every change publishes a new copy of
// the item through the change callback; a drag, from press to release, is one undo step. UI
// thread only.

#include "model/Reactive.h"
#include "model/ServiceItem.h"
#include "render/SlideComposition.h"
#include "studio/StudioState.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace vsp {
class SlideResources;
} // namespace vsp

namespace vsp::design {
class AppButton;
}

namespace vsp::editing {

/// The geometry an element is shown (and edited) at: x and y within 0..0.95, width within
/// 0.05..1 - x, height within 0.05..1 - y. The stored values are left as they are.
QRectF shownElementGeometry(const SlideElementData& element);

struct CustomSlideCanvasOptions {
    /// Milliseconds since the epoch, for the ids of new elements; the system clock when empty.
    std::function<qint64()> nowMillis{};
    /// The picture address of a new picture element (a build setting; empty: an empty frame).
    QString defaultPictureAddress{};
    /// The compositions of slides; the slide compiler's first slide of the item when empty.
    std::function<SlideComposition(const ServiceTextItem&, const SlideStyle&, bool wide)> compose{};
};

class CustomSlideCanvas;

class CustomSlideCanvasEditor : public QWidget {
    Q_OBJECT
public:
    CustomSlideCanvasEditor(StudioState& state, const ServiceTextItem& item,
                            std::function<void(const ServiceTextItem&)> onChanged, bool widescreen,
                            CustomSlideCanvasOptions options = {}, QWidget* parent = nullptr);
    ~CustomSlideCanvasEditor() override;

    const std::vector<SlideElementData>& elements() const { return elements_; }
    /// The slide as drawn now (the item with the working elements).
    SlideComposition composition() const;
    /// The slide's rectangle in the canvas widget's coordinates.
    QRectF slideRect() const;
    CustomSlideCanvas* canvas() const { return canvas_; }
    design::AppButton* addTextButton() const { return addText_; }
    design::AppButton* addImageButton() const { return addImage_; }
    design::AppButton* deleteButton() const { return delete_; }

    void addTextElement();
    void addImageElement();
    void deleteSelectedElement();
    /// Replaces every element with the selected id by `change` of it, redraws and saves;
    /// nothing without a selection.
    void updateSelectedElement(const std::function<SlideElementData(const SlideElementData&)>& change);
    /// Moves the selected element by a fraction of the slide, kept on the slide.
    void moveSelectedBy(double dx, double dy);
    /// Resizes the selected element by a fraction of the slide, its top-left corner kept.
    void resizeSelectedBy(double dw, double dh);

private:
    friend class CustomSlideCanvas;
    void save();
    std::optional<SlideElementData> selectedElement() const;

    StudioState& state_;
    ServiceTextItem item_;
    std::function<void(const ServiceTextItem&)> onChanged_;
    bool wide_;
    CustomSlideCanvasOptions options_;
    std::vector<SlideElementData> elements_;
    CustomSlideCanvas* canvas_ = nullptr;
    design::AppButton* addText_ = nullptr;
    design::AppButton* addImage_ = nullptr;
    design::AppButton* delete_ = nullptr;
    reactive::Effect selection_;
};

/// The slide area of the editor: paints the slide and the selection, takes the pointer and the
/// arrow keys.
class CustomSlideCanvas : public QWidget {
    Q_OBJECT
public:
    explicit CustomSlideCanvas(CustomSlideCanvasEditor* editor);
    SlideResources& resources() const { return *resources_; }
    /// The resize handle of the selected element (widget coordinates); empty without one.
    QRectF handleRect() const;
    /// The element box on screen (shown geometry).
    QRectF elementRect(const SlideElementData& element) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Drag { None, Move, Resize };
    CustomSlideCanvasEditor* editor_;
    SlideResources* resources_;
    Drag drag_ = Drag::None;
    /// Held while a drag moves or resizes an element.
    StudioState::UndoHold dragStep_;
    QPointF last_{};
};

} // namespace vsp::editing
