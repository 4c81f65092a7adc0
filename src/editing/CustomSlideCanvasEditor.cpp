/*
 * Edits the text boxes and pictures of a custom slide, whose geometry is stored as fractions of
 * the slide. Buttons, mouse and keys on the canvas all end in the editor's add, delete, move or
 * resize methods, which change the working list elements_ and then call save to rebuild the item,
 * repaint and notify the owner. The selection is an element id in the shared StudioState, so code
 * outside the editor can change it too. Painting and hit testing both derive their pixels from
 * slideRect and shownElementGeometry, which keeps the picture and the mouse in agreement.
 */
#include "editing/CustomSlideCanvasEditor.h"

#include "design/AppButton.h"
#include "design/DesignTelemetry.h"
#include "design/Icon.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "hymns/SlideCompiler.h"
#include "render/SlidePainter.h"
#include "render/SlideResources.h"
#include "studio/StudioState.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace vsp::editing {

namespace {

const QString kToolbarClick = QStringLiteral("custom_slide_canvas_editor.outline_button.click");
const QColor kSelection(0x3B, 0x82, 0xF6);
// The two limits add up to 1: an element at the largest position still has room for the smallest
// size. Raising either alone would give std::clamp a lower bound above its upper one.
constexpr double kMinSize = 0.05;
constexpr double kMaxPosition = 0.95;
constexpr int kPadding = 16;
/// Arrow keys move by a hundredth of the slide, with Shift by a tenth.
constexpr double kNudge = 0.01;
constexpr double kBigNudge = 0.1;

// The raw fractions, which may lie outside the slide; shownElementGeometry gives the limited ones.
QRectF storedGeometry(const SlideElementData& element)
{
    return std::visit([](const auto& e) { return QRectF(e.x, e.y, e.width, e.height); }, element);
}

// Returns a copy with a new position, a new size or both; an empty optional leaves that pair out
// of the change set.
SlideElementData withGeometry(const SlideElementData& element, std::optional<QPointF> position,
                              std::optional<QSizeF> size)
{
    // The lambda names its return type because std::visit needs the same one for every
    // alternative, while copyWith belongs to the concrete element type.
    return std::visit(
        [&](const auto& e) -> SlideElementData {
            typename std::decay_t<decltype(e)>::Changes changes;
            if (position) {
                changes.x = position->x();
                changes.y = position->y();
            }
            if (size) {
                changes.width = size->width();
                changes.height = size->height();
            }
            return e.copyWith(changes);
        },
        element);
}

// Painted at every frame of a drag: only the first slide is compiled, however long the text.
SlideComposition composeWithCompiler(const ServiceTextItem& item, const SlideStyle& style, bool)
{
    const std::optional<CompiledSlide> slide = compileFirstSlide(ServiceItem(item), style);
    // With nothing to compile the result is an empty slide that still has its background style:
    // the item's own if set, else the one passed in.
    if (!slide) {
        return SlideComposition{.slideStyle = item.customSlideStyle.value_or(style)};
    }
    return compositionFromCompiledSlide(*slide, style, SheetMusicStyle{});
}

} // namespace

// Limits the position first, because the room left for the size depends on it: x 0.9 with width
// 0.5 is shown with width 0.1. The stored values are not changed.
QRectF shownElementGeometry(const SlideElementData& element)
{
    const QRectF stored = storedGeometry(element);
    const double x = std::clamp(stored.x(), 0.0, kMaxPosition);
    const double y = std::clamp(stored.y(), 0.0, kMaxPosition);
    const double width = std::clamp(stored.width(), kMinSize, 1.0 - x);
    const double height = std::clamp(stored.height(), kMinSize, 1.0 - y);
    return {x, y, width, height};
}

// Works on its own copies of the item and its elements; later edits reach the owner only through
// onChanged. An item without custom elements starts with an empty list.
CustomSlideCanvasEditor::CustomSlideCanvasEditor(StudioState& state, const ServiceTextItem& item,
                                                 std::function<void(const ServiceTextItem&)> onChanged,
                                                 bool widescreen, CustomSlideCanvasOptions options,
                                                 QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , item_(item)
    , onChanged_(std::move(onChanged))
    , wide_(widescreen)
    , options_(std::move(options))
    , elements_(item.customElements.value_or(std::vector<SlideElementData>{}))
{
    // The clock and the composer can be supplied by the caller; the defaults are filled in here so
    // that later calls need no test for an empty function.
    if (!options_.nowMillis) {
        options_.nowMillis = [] { return QDateTime::currentMSecsSinceEpoch(); };
    }
    if (!options_.compose) {
        options_.compose = composeWithCompiler;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* toolbar = new QWidget(this);
    // Of the 56 pixels, the margins take 16 above and 8 below, leaving 32 for the buttons.
    toolbar->setFixedHeight(40 + kPadding);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(kPadding, kPadding, kPadding, 8);
    row->setSpacing(8);
    auto button = [&](const QString& label, design::Icon icon, std::function<void()> onPressed) {
        auto* b = new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                         .size = design::AppButtonSize::Sm,
                                         .onPressed = std::move(onPressed),
                                         .label = label,
                                         .leadingIcon = icon,
                                         .interactionId = kToolbarClick},
                                        toolbar);
        row->addWidget(b);
        return b;
    };
    addText_ = button(QStringLiteral("Add Text Box"), design::icons::Type, [this] { addTextElement(); });
    addImage_ = button(QStringLiteral("Add Image"), design::icons::Image, [this] { addImageElement(); });
    delete_ =
        button(QStringLiteral("Delete Element"), design::icons::Trash, [this] { deleteSelectedElement(); });
    row->addStretch(1);
    column->addWidget(toolbar);
    canvas_ = new CustomSlideCanvas(this);
    column->addWidget(canvas_, 1);

    // Created last because the body uses delete_ and canvas_. It keeps both in step with the
    // selection, whoever changes it.
    selection_ = reactive::effect([this] {
        // Read outside the untracked block, so the selection is what the effect depends on and
        // nothing touched inside the block adds to that.
        const std::optional<QString>& selected = state_.selectedElementId.get();
        reactive::untracked([&] {
            // With no selection the button gets an empty function and so has no action.
            delete_->setOnPressed(selected ? std::function<void()>([this] { deleteSelectedElement(); })
                                           : std::function<void()>());
            canvas_->update();
        });
    });
}

// The effect's body captures this, so it is stopped before the members and child widgets go.
CustomSlideCanvasEditor::~CustomSlideCanvasEditor() { selection_.dispose(); }

// Called at each paint. It builds the item from elements_ rather than relying on item_, so the
// picture follows the working list.
SlideComposition CustomSlideCanvasEditor::composition() const
{
    const ServiceTextItem shown = item_.copyWith({.customElements = elements_});
    return options_.compose(shown, state_.slideStyle.peek(), wide_);
}

// In canvas coordinates. There is no padding at the top, since the toolbar above already ends with
// its own margin.
QRectF CustomSlideCanvasEditor::slideRect() const
{
    const QRectF available = QRectF(canvas_->rect()).adjusted(kPadding, 0, -kPadding, -kPadding);
    return slideFrameRect(available, slideCanvasSize(wide_));
}

// Returns a copy, or none when the selected id is not in this item's list, which can happen
// because the selection is shared state.
std::optional<SlideElementData> CustomSlideCanvasEditor::selectedElement() const
{
    const std::optional<QString>& selected = state_.selectedElementId.peek();
    if (!selected) {
        return std::nullopt;
    }
    for (const SlideElementData& element : elements_) {
        if (elementId(element) == *selected) {
            return element;
        }
    }
    return std::nullopt;
}

// The last step of every edit: elements_ must already hold the change, since item_ is rebuilt from
// it. The owner is told last and receives the finished item.
void CustomSlideCanvasEditor::save()
{
    item_ = item_.copyWith({.customElements = elements_});
    canvas_->update();
    if (onChanged_) {
        onChanged_(item_);
    }
}

void CustomSlideCanvasEditor::addTextElement()
{
    // The id is the prefix plus the clock reading, so 1234 gives "txt_1234". The box starts
    // centred across the slide: 0.1 on the left, 0.8 wide, 0.1 on the right.
    TextElementData element{.id = QStringLiteral("txt_%1").arg(options_.nowMillis()),
                            .x = 0.1,
                            .y = 0.3,
                            .width = 0.8,
                            .height = 0.15,
                            .text = QStringLiteral("New Text Box")};
    elements_.push_back(element);
    // Selected after it joins the list, so the id can be found at once, and before save, so the
    // owner's callback already sees the new selection.
    state_.selectedElementId.set(element.id);
    save();
}

void CustomSlideCanvasEditor::addImageElement()
{
    ImageElementData element{.id = QStringLiteral("img_%1").arg(options_.nowMillis()),
                             .x = 0.25,
                             .y = 0.3,
                             .width = 0.5,
                             .height = 0.4,
                             .imagePath = options_.defaultPictureAddress};
    // Same order as for a text box: list, selection, save.
    elements_.push_back(element);
    state_.selectedElementId.set(element.id);
    save();
}

void CustomSlideCanvasEditor::deleteSelectedElement()
{
    // A copy, not a reference: the selection is cleared below.
    const std::optional<QString> selected = state_.selectedElementId.peek();
    if (!selected) {
        return;
    }
    std::erase_if(elements_, [&](const SlideElementData& e) { return elementId(e) == *selected; });
    state_.selectedElementId.set(std::nullopt);
    save();
}

// Runs the given change on the element with the selected id and saves. The callback returns a
// replacement, which must keep the id or the selection would no longer find it.
void CustomSlideCanvasEditor::updateSelectedElement(
    const std::function<SlideElementData(const SlideElementData&)>& change)
{
    const std::optional<QString> selected = state_.selectedElementId.peek();
    if (!selected) {
        return;
    }
    for (SlideElementData& element : elements_) {
        if (elementId(element) == *selected) {
            element = change(element);
        }
    }
    save();
}

// Offsets are fractions of the slide. The step is added to the stored position, but the limit uses
// the shown size, so the visible box stops at the edge: with width 0.8, x goes no further than
// 0.2.
void CustomSlideCanvasEditor::moveSelectedBy(double dx, double dy)
{
    const std::optional<SlideElementData> element = selectedElement();
    if (!element) {
        return;
    }
    const QRectF stored = storedGeometry(*element);
    const QRectF shown = shownElementGeometry(*element);
    const QPointF to(std::clamp(stored.x() + dx, 0.0, 1.0 - shown.width()),
                     std::clamp(stored.y() + dy, 0.0, 1.0 - shown.height()));
    updateSelectedElement([&](const SlideElementData& e) { return withGeometry(e, to, std::nullopt); });
}

// The top left corner stays in place. The size ends between the minimum and the room to the
// slide's edge: at x 0.1 the width can reach 0.9.
void CustomSlideCanvasEditor::resizeSelectedBy(double dw, double dh)
{
    const std::optional<SlideElementData> element = selectedElement();
    if (!element) {
        return;
    }
    const QRectF stored = storedGeometry(*element);
    const QRectF shown = shownElementGeometry(*element);
    const QSizeF to(std::clamp(stored.width() + dw, kMinSize, 1.0 - shown.x()),
                    std::clamp(stored.height() + dh, kMinSize, 1.0 - shown.y()));
    updateSelectedElement([&](const SlideElementData& e) { return withGeometry(e, std::nullopt, to); });
}

CustomSlideCanvas::CustomSlideCanvas(CustomSlideCanvasEditor* editor)
    : QWidget(editor)
    , editor_(editor)
    , resources_(new SlideResources(this))
{
    // Without a focus policy the canvas would not get the arrow, Delete and Escape keys by click
    // or Tab.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 120);
    // Repaints when the resources report a change, since paintEvent draws the slide with them.
    connect(resources_, &SlideResources::changed, this, qOverload<>(&QWidget::update));
}

// Scales the shown fractions to canvas pixels: on a slide 640 wide starting at 16, x 0.25 lands at
// 176.
QRectF CustomSlideCanvas::elementRect(const SlideElementData& element) const
{
    const QRectF slide = editor_->slideRect();
    const QRectF g = shownElementGeometry(element);
    return {slide.x() + g.x() * slide.width(), slide.y() + g.y() * slide.height(), g.width() * slide.width(),
            g.height() * slide.height()};
}

// An empty rectangle means that no element is selected; paintEvent then draws no handle. For a box
// whose right edge is at 200 the handle spans 194 to 204.
QRectF CustomSlideCanvas::handleRect() const
{
    const std::optional<SlideElementData> element = editor_->selectedElement();
    if (!element) {
        return {};
    }
    const QRectF box = elementRect(*element);
    // 10 across, its right and bottom edges 4 outside the element's.
    return {box.right() + 4 - 10, box.bottom() + 4 - 10, 10, 10};
}

void CustomSlideCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 77));
    const QRectF slide = editor_->slideRect();
    // A canvas squeezed below one pixel of slide shows only the backdrop.
    if (slide.width() < 1 || slide.height() < 1) {
        return;
    }
    design::paintSoftShadow(p, slide, 0, QColor(0, 0, 0, 115), 20, QPointF(0, 10));
    p.save();
    // The clip cuts off slide content that reaches past the frame. It is lifted before the
    // selection marks, because the handle may stick out by 4 pixels.
    p.setClipRect(slide);
    paintSlide(p, slide, editor_->composition(), *resources_,
               SlidePaintOptions{.canvasSize = slideCanvasSize(editor_->wide_)});
    p.restore();

    const std::optional<QString>& selected = editor_->state_.selectedElementId.peek();
    for (const SlideElementData& element : editor_->elements_) {
        const QRectF box = elementRect(element);
        // A picture without a path gets an icon at its centre, so the user can see where the
        // element is.
        if (const auto* picture = std::get_if<ImageElementData>(&element);
            picture && picture->imagePath.isEmpty()) {
            const int px = 24;
            p.drawPixmap(QPointF(box.center().x() - px / 2.0, box.center().y() - px / 2.0),
                         design::renderIcon(design::icons::Image, px, QColor(255, 255, 255, 160),
                                            devicePixelRatioF()));
        }
        if (selected && elementId(element) == *selected) {
            p.setPen(QPen(kSelection, 1.5));
            p.setBrush(Qt::NoBrush);
            // Moved in by half the 1.5 pen width, so the whole line lies inside the element's box.
            p.drawRect(box.adjusted(0.75, 0.75, -0.75, -0.75));
        }
    }
    // Drawn after the loop, so no later element's icon covers it.
    const QRectF handle = handleRect();
    if (!handle.isEmpty()) {
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(kSelection);
        p.drawEllipse(handle);
    }
}

// Decides what the drag will do: the handle first, then the elements, then the empty slide. The
// handle must win because it overlaps its own element and may lie over another one.
void CustomSlideCanvas::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF at = event->position();
    last_ = at;
    // Three pixels more on each side make the target 16 across, easier to hit than the 10 that are
    // drawn.
    if (handleRect().adjusted(-3, -3, 3, 3).contains(at)) {
        drag_ = Drag::Resize;
        // Kept until mouseReleaseEvent resets it, so it spans all the saves that one drag makes.
        dragStep_ = editor_->state_.holdUndoStep();
        return;
    }
    // The topmost element under the pointer.
    const auto& elements = editor_->elements_;
    // Searched from the back, because later elements in the list lie on top.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        if (elementRect(*it).contains(at)) {
            editor_->state_.selectedElementId.set(elementId(*it));
            drag_ = Drag::Move;
            dragStep_ = editor_->state_.holdUndoStep();
            return;
        }
    }
    drag_ = Drag::None;
    // A press on the empty slide clears the selection; one in the margin around it leaves the
    // selection alone.
    if (editor_->slideRect().contains(at)) {
        design::reportInteraction(QStringLiteral("custom_slide_canvas_editor.gesture_detector.click"));
        editor_->state_.selectedElementId.set(std::nullopt);
    }
}

void CustomSlideCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_ == Drag::None) {
        return;
    }
    const QPointF at = event->position();
    const QPointF delta = at - last_;
    // Each event moves by the distance since the previous one, so this is updated before the early
    // return below.
    last_ = at;
    const QRectF slide = editor_->slideRect();
    // Guards the divisions below and avoids a save when the pointer has not moved.
    if (slide.width() < 1 || slide.height() < 1 || delta.isNull()) {
        return;
    }
    // Pixels become fractions of the slide: 32 pixels on a slide 640 wide is 0.05.
    const double dx = delta.x() / slide.width();
    const double dy = delta.y() / slide.height();
    if (drag_ == Drag::Move) {
        editor_->moveSelectedBy(dx, dy);
    } else {
        editor_->resizeSelectedBy(dx, dy);
    }
}

void CustomSlideCanvas::mouseReleaseEvent(QMouseEvent*)
{
    drag_ = Drag::None;
    dragStep_.reset();
}

// The arrows use the same limited move as the mouse, and each press saves on its own. Keys handled
// here are accepted even when nothing is selected.
void CustomSlideCanvas::keyPressEvent(QKeyEvent* event)
{
    const double step = event->modifiers().testFlag(Qt::ShiftModifier) ? kBigNudge : kNudge;
    switch (event->key()) {
    case Qt::Key_Left:
        editor_->moveSelectedBy(-step, 0);
        break;
    case Qt::Key_Right:
        editor_->moveSelectedBy(step, 0);
        break;
    case Qt::Key_Up:
        editor_->moveSelectedBy(0, -step);
        break;
    case Qt::Key_Down:
        editor_->moveSelectedBy(0, step);
        break;
    case Qt::Key_Delete:
        editor_->deleteSelectedElement();
        break;
    case Qt::Key_Escape:
        editor_->state_.selectedElementId.set(std::nullopt);
        break;
    default:
        // Returns before accept below, so an unused key can travel on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace vsp::editing
