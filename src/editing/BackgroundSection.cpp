/*
 * Builds the inspector section that edits a slide style's background: solid colour, gradient or
 * picture, plus a palette taken from a hymn's title. A control copies the current effective style
 * with its change and sends it to sinkStyle, while setModel takes in new models. setModel rebuilds
 * the widgets if the structure they were built for has changed and otherwise refreshes values in
 * place, so moving a gradient stop need not replace its slider. The shared state is model_, the
 * structure last built and the index of a stop being dragged, which holds off rebuilding.
 */
#include "editing/BackgroundSection.h"

#include "design/AppButton.h"
#include "design/AppIconButton.h"
#include "design/DesignTelemetry.h"
#include "design/ElidedLabel.h"
#include "design/FocusRing.h"
#include "design/SectionHeader.h"
#include "design/SegmentedToggle.h"
#include "design/Surface.h"
#include "design/Typography.h"
#include "editing/ColorPickerRules.h"
#include "editing/ColorPickerWidget.h"
#include "editing/InspectorControls.h"
#include "editing/PictureAddressField.h"
#include "editing/StyleEdits.h"
#include "model/ShownNumber.h"
#include "render/ColorUtilities.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vsp::editing {

namespace {

const QString kStyleChange = QStringLiteral("properties_pane.effective_style_changed.change");
const QString kStyleClick = QStringLiteral("properties_pane.effective_style_changed.click");
const QString kOutlineClick = QStringLiteral("properties_pane.outline_button.click");
const QString kTap = QStringLiteral("properties_pane.gesture_detector.click");

// Colours are written as six hex digits without a leading #, the form stored in bgHex when a quick
// button is pressed.
struct QuickColor {
    const char* name;
    const char* hex;
};
constexpr QuickColor kQuickColors[] = {
    {"Dark Navy", "181825"},  {"Pitch Black", "000000"},     {"Slate Gray", "18181B"},
    {"Deep Ocean", "0F172A"}, {"Midnight Indigo", "1E1B4B"}, {"Forest Pine", "062016"},
    {"Wine Red", "4C0519"},   {"Pure White", "FFFFFF"},
};
// The degrees are compared exactly with the style's angle. The angle slider is built with a step
// of 1, so dragging it to 45 marks the 45° preset, while a stored 45.5 marks none.
struct AnglePreset {
    const char* label;
    double degrees;
};
// Each arrow points the way the painter runs the colours at that angle: 0° from the bottom up,
// turning clockwise (90° left to right).
const AnglePreset kAnglePresets[] = {{"0° ↑", 0},     {"45° ↗", 45},   {"90° →", 90},
                                     {"135° ↘", 135}, {"180° ↓", 180}, {"270° ←", 270}};
struct CentrePreset {
    const char* label;
    const char* value;
};
constexpr CentrePreset kCentrePresets[] = {{"Center", "center"},
                                           {"Top-Left", "topLeft"},
                                           {"Top-Right", "topRight"},
                                           {"Bottom-Left", "bottomLeft"},
                                           {"Bottom-Right", "bottomRight"}};
// Stored in bgImageFit exactly as spelt here; the buttons show them in capitals.
constexpr const char* kFits[] = {"cover", "contain", "fill", "fitWidth", "fitHeight"};

// Paints a strip with the gradient of a style it does not own. The pointer leads to the section's
// model_.effectiveStyle, which setModel overwrites in place, so the address stays good and the
// preview needs just a repaint to show a new gradient.
class GradientPreview : public QWidget {
public:
    GradientPreview(const SlideStyle* style, QWidget* parent)
        : QWidget(parent)
        , style_(style)
    {
        setFixedHeight(24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards, so the 1-pixel outline, which is centred on its path, fills whole
        // pixels instead of being cut at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(QBrush(buildGradientFromStyle(*style_, box)));
        p.setPen(QPen(design::currentTheme().border, 1));
        p.drawRoundedRect(box, 4, 4);
    }

private:
    const SlideStyle* style_;
};

// A painted tile that the user taps: a click, or Space or Enter while it has the keyboard focus,
// which it takes by Tab like every other control of the inspector, showing its focus ring.
class TapTile : public QWidget {
public:
    TapTile(std::function<void()> onTap, int ringRadius, QWidget* parent)
        : QWidget(parent)
        , onTap_(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        design::attachFocusRing(this, ringRadius);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint())) {
            tap();
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
            event->modifiers() == Qt::NoModifier) {
            tap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    void tap()
    {
        if (onTap_) {
            // A copy: the tap may rebuild the section this tile belongs to.
            auto callback = onTap_;
            callback();
        }
    }

    std::function<void()> onTap_;
};

// A wallpaper preset: its picture when one is loaded, else a muted tile, with the name on a dark
// band and a blue border while it is the background.
class WallpaperTile : public TapTile {
public:
    WallpaperTile(PresetImage preset, std::function<void()> onTap, QWidget* parent)
        : TapTile(std::move(onTap), 6, parent)
        , preset_(std::move(preset))
    {
        setFixedSize(80, 56);
        setToolTip(preset_.name);
    }
    const QString& url() const { return preset_.url; }
    void setPicture(const QImage& picture)
    {
        picture_ = picture;
        update();
    }
    void setChosen(bool chosen)
    {
        if (chosen_ != chosen) {
            chosen_ = chosen;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 6, 6);
        p.setClipPath(clip);
        if (!picture_.isNull()) {
            const FittedRects fit = applyBoxFit(BoxFit::Cover, picture_.size(), QRectF(rect()));
            p.drawImage(fit.destination, picture_, fit.source);
        } else {
            QLinearGradient fill(0, 0, width(), height());
            fill.setColorAt(0, QColor(0x33, 0x41, 0x55));
            fill.setColorAt(1, QColor(0x1E, 0x1B, 0x4B));
            p.fillRect(rect(), fill);
        }
        const QRect band(0, height() - 16, width(), 16);
        p.fillRect(band, QColor(0, 0, 0, 166));
        p.setPen(Qt::white);
        p.setFont(design::uiFont(9, 600));
        p.drawText(band.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   design::elidedLine(p.fontMetrics(), preset_.name, band.width() - 8));
        // Lifts the rounded clip before the border is drawn. The 1.5-pixel pen is centred on a
        // path 0.75 in from the edge, so its outer side just meets the tile's edge.
        p.setClipping(false);
        if (chosen_) {
            p.setPen(QPen(QColor(0x3B, 0x82, 0xF6), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        }
    }

private:
    PresetImage preset_;
    QImage picture_;
    bool chosen_ = false;
};

// The selection is fixed at construction and has no setter, which is why the chosen candidate is
// part of the structure key: choosing another circle means building the circles anew.
class PaletteCircle : public TapTile {
public:
    PaletteCircle(const QString& candidate, bool selected, std::function<void()> onTap, QWidget* parent)
        : TapTile(std::move(onTap), 20, parent)
        , color_(colorFromHex(candidate))
        , light_(isLightPaletteColor(candidate))
        , selected_(selected)
    {
        setFixedSize(40, 40);
        setToolTip(QStringLiteral("Set Background: %1").arg(candidate));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const design::Theme& t = design::currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(4, 4, 32, 32);
        if (selected_) {
            p.setPen(Qt::NoPen);
            p.setBrush(design::withOpacity(t.primary, 0.5));
            p.drawEllipse(circle.adjusted(-3, -3, 3, 3));
            p.setBrush(color_);
            p.setPen(QPen(t.primary, 2.5));
            p.drawEllipse(circle);
            p.setPen(QPen(light_ ? Qt::black : Qt::white, 2));
            p.drawPolyline(QPolygonF({QPointF(13, 20), QPointF(18, 25), QPointF(27, 15)}));
        } else {
            design::paintSoftShadow(p, circle, 16, QColor(0, 0, 0, 64), 3, QPointF(0, 1));
            p.setBrush(color_);
            p.setPen(QPen(light_ ? QColor(0, 0, 0, 64) : QColor(255, 255, 255, 64), 1.2));
            p.drawEllipse(circle);
        }
    }

private:
    QColor color_;
    bool light_;
    bool selected_;
};

/// A stop's position as its badge shows it: "37%" for 0.375.
QString percentText(double position)
{
    return shownWholeNumber(position * 100, kShownPercent) + QLatin1Char('%');
}

// The returned row has no parent yet; the caller must add it to a layout. A null badge leaves the
// caption alone in the row.
QHBoxLayout* captionRow(QWidget* body, const QString& caption, QLabel* badge)
{
    auto* row = new QHBoxLayout();
    row->addWidget(makeCaption(caption, body));
    row->addStretch(1);
    if (badge != nullptr) {
        row->addWidget(badge);
    }
    return row;
}

} // namespace

BackgroundSection::BackgroundSection(InspectorContext context, QWidget* parent)
    : InspectorSection(std::move(context), parent)
{
}

// Gives null for an index outside the rows built, which includes any index while no gradient is
// shown.
InspectorSlider* BackgroundSection::stopSlider(int index) const
{
    return index >= 0 && index < int(stopSliders_.size()) ? stopSliders_[std::size_t(index)] : nullptr;
}

// Collects what the widgets are built from and cannot update in place: which controls exist and
// which choice button is marked. Two equal keys mean the present widgets still fit. A value that a
// control shows but this key leaves out, such as the angle or the solid colour, must be set in
// refreshValues, or it goes stale.
BackgroundSection::Structure BackgroundSection::structureOf(const PropertiesPaneModel& model) const
{
    const SlideStyle& s = model.effectiveStyle;
    Structure key{.hasItem = model.item.has_value(),
                  .bgType = s.bgType,
                  .gradientType = s.gradientType,
                  .radialAlignment = s.gradientRadialAlignment,
                  .imageFit = s.bgImageFit,
                  .candidates = candidates_};
    for (int i = 0; i < int(std::size(kAnglePresets)); ++i) {
        // With no match the key keeps its default, so moving from 50° to 51° asks for no rebuild,
        // while reaching 90° does, to mark its button.
        if (kAnglePresets[i].degrees == s.gradientAngle) {
            key.anglePreset = i;
        }
    }
    // Colours stand for the number and order of the rows. Positions are left out, because sliders
    // and badges can be moved without a rebuild.
    for (const GradientStopData& stop : s.effectiveGradientStops()) {
        key.stopColors.append(stop.colorHex);
    }
    for (const QString& candidate : candidates_) {
        if (titlePaletteSelected(s, candidate)) {
            key.selectedCandidate = candidate;
            break;
        }
    }
    return key;
}

QLineEdit* BackgroundSection::addressField() const
{
    return address_ != nullptr ? address_->lineEdit() : nullptr;
}

// Takes in a new model in a fixed order. The candidates come first since structureOf reads them,
// the address buffer next since buildImage fills its field from it, and refreshValues last since
// it completes widgets that build leaves empty, such as the angle badge.
void BackgroundSection::setModel(const PropertiesPaneModel& model)
{
    model_ = model;
    candidates_ = model_.hymnInView && model_.hymnInView->viewMode == QLatin1String("lyrics")
                      ? titlePaletteCandidates(model_.hymnInView, model_.slide)
                      : QStringList();
    // The address field follows the service style's address, unless it already shows it (the
    // user is typing it): then the caret stays where it is.
    const QString global = model_.globalStyle.bgImageUrl;
    if (!addressSeeded_ || global != lastGlobalAddress_) {
        if (!addressSeeded_ || addressBuffer_.trimmed() != global) {
            addressBuffer_ = global;
            if (address_ != nullptr) {
                address_->setAddress(global);
            }
        }
        addressSeeded_ = true;
        lastGlobalAddress_ = global;
    }
    const Structure next = structureOf(model_);
    // A stop being dragged keeps its row until the drag ends, even when it passes a neighbour.
    const bool dragging = draggedStop_ >= 0;
    // During a drag shown_ keeps the old structure, so a difference is not lost: the setModel call
    // at the end of the drag finds it and rebuilds then.
    if (!built_ || (!(next == shown_) && !dragging)) {
        shown_ = next;
        build();
    }
    refreshValues();
}

// Writes the model's values into widgets that stay in place. A null pointer means the control is
// not part of the background kind now built.
void BackgroundSection::refreshValues()
{
    const SlideStyle& s = model_.effectiveStyle;
    if (solidColor_ != nullptr) {
        solidColor_->setValue(s.bgHex);
    }
    if (angle_ != nullptr) {
        angle_->setDisplayedValue(s.gradientAngle);
        angleBadge_->setText(shownWholeNumber(s.gradientAngle, kShownDegrees) + QStringLiteral("°"));
    }
    if (preview_ != nullptr) {
        preview_->update();
    }
    const std::vector<GradientStopData> stops = s.effectiveGradientStops();
    // While a stop is dragged, row i may no longer stand for stop i. Writing positions by index
    // would then pull the dragged slider to a neighbour's value, so the rows wait for the drag to
    // end.
    if (draggedStop_ < 0) {
        for (std::size_t i = 0; i < stopSliders_.size() && i < stops.size(); ++i) {
            stopSliders_[i]->setDisplayedValue(stops[i].position);
            stopPercents_[i]->setText(percentText(stops[i].position));
        }
    }
    for (QWidget* tile : wallpaperTiles_) {
        // The list is filled in buildImage with WallpaperTile objects alone, so the cast holds;
        // other tile kinds must not be added to it.
        auto* wallpaper = static_cast<WallpaperTile*>(tile);
        wallpaper->setChosen(s.bgImageUrl == wallpaper->url());
    }
}

// Clears the pointers and lists before freshContent replaces the old widgets, so refreshValues and
// the callbacks cannot reach a control of the previous build. Whatever the current kind does not
// create stays null. A new widget member needs the same reset here.
void BackgroundSection::build()
{
    built_ = true;
    applyAll_ = nullptr;
    kind_ = nullptr;
    solidColor_ = nullptr;
    angle_ = nullptr;
    angleBadge_ = nullptr;
    preview_ = nullptr;
    stopList_ = nullptr;
    stopSliders_.clear();
    stopPercents_.clear();
    address_ = nullptr;
    wallpaperTiles_.clear();

    QWidget* body = freshContent();
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    if (model_.item) {
        applyAll_ = makeXsButton(
            QStringLiteral("Apply to All"), design::AppButtonVariant::Outline,
            QStringLiteral("properties_pane.apply_style_to_all.click"),
            [this] {
                // A copy: applying publishes a new model in place of the one the style is in.
                const SlideStyle style = model_.effectiveStyle;
                editor().applyStyleToAll(style);
            },
            body);
    }
    // Apply to All beside the header, not in it: its focus ring needs the room around it that
    // the section keeps, which the header's own edges would cut off.
    auto* header = new QHBoxLayout;
    header->addWidget(
        new design::SectionHeader(
            {.title = QStringLiteral("Slide Background & Wallpaper"), .icon = design::icons::Image}, body),
        1);
    if (applyAll_) {
        header->addWidget(applyAll_);
    }
    layout->addLayout(header);
    kind_ = new design::SegmentedToggle<BackgroundType>(
        model_.effectiveStyle.bgType,
        {{.value = BackgroundType::solid, .label = QStringLiteral("Solid")},
         {.value = BackgroundType::gradient, .label = QStringLiteral("Gradient")},
         {.value = BackgroundType::image, .label = QStringLiteral("Image")}},
        [this](const BackgroundType& type) {
            design::reportInteraction(kStyleChange);
            // The toggle itself swaps no controls. bgType is part of the structure key, so the new
            // kind appears when the changed style arrives in setModel.
            sinkStyle(model_.effectiveStyle.copyWith({.bgType = type}));
        },
        28, body);
    layout->addWidget(kind_);
    switch (model_.effectiveStyle.bgType) {
    case BackgroundType::solid:
        buildSolid(body);
        break;
    case BackgroundType::gradient:
        buildGradient(body);
        break;
    case BackgroundType::image:
        buildImage(body);
        break;
    }
    buildPalette(body);
    restoreFocus();
}

void BackgroundSection::buildSolid(QWidget* body)
{
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    solidColor_ = new ColorPickerWidget({.label = QStringLiteral("Background Color"),
                                         .value = model_.effectiveStyle.bgHex,
                                         .onChanged =
                                             [this](const QString& hex) {
                                                 design::reportInteraction(kStyleChange);
                                                 // The callback reads model_ when it runs, not a
                                                 // style captured at build time. With a captured
                                                 // style, a colour picked after another edit would
                                                 // undo that edit.
                                                 sinkStyle(model_.effectiveStyle.copyWith({.bgHex = hex}));
                                             },
                                         .serviceColors = context_.serviceColors},
                                        body);
    layout->addWidget(solidColor_);
    layout->addWidget(new design::SectionHeader({.title = QStringLiteral("QUICK PALETTE")}, body));
    auto* quick = new QWidget(body);
    auto* flow = new FlowLayout(quick, 4);
    for (const QuickColor& c : kQuickColors) {
        const QString hex = QString::fromLatin1(c.hex);
        flow->addWidget(makeChoiceButton(
            QString::fromUtf8(c.name), false, kStyleClick,
            [this, hex] { sinkStyle(model_.effectiveStyle.copyWith({.bgHex = hex})); },
            makeSwatch(colorFromHex(hex), 12, 3), quick));
    }
    layout->addWidget(quick);
}

// Lays out the gradient type, the controls that type has, the preview, one row per colour stop and
// the presets. Linear has an angle and radial a centre; sweep has neither, so angle_ stays null
// for both radial and sweep.
void BackgroundSection::buildGradient(QWidget* body)
{
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    const SlideStyle& s = model_.effectiveStyle;
    layout->addWidget(new design::SegmentedToggle<GradientType>(
        s.gradientType,
        {{.value = GradientType::linear, .label = QStringLiteral("Linear")},
         {.value = GradientType::radial, .label = QStringLiteral("Radial")},
         {.value = GradientType::sweep, .label = QStringLiteral("Sweep")}},
        [this](const GradientType& type) {
            design::reportInteraction(kStyleChange);
            sinkStyle(model_.effectiveStyle.copyWith({.gradientType = type}));
        },
        28, body));

    if (s.gradientType == GradientType::linear) {
        // Left empty here; refreshValues fills it right after build, with the same formatting as
        // later updates.
        angleBadge_ = makeValueBadge(QString(), body);
        layout->addLayout(captionRow(body, QStringLiteral("Angle"), angleBadge_));
        angle_ = new InspectorSlider(0, 360, 1, body);
        connect(angle_, &InspectorSlider::edited, this, [this](double degrees) {
            design::reportDebouncedInteraction(QStringLiteral("properties_pane.gradient_angle.change"));
            // The change step carries a key for this field, which ties the edits of one slider
            // drag together for undo; the preset buttons below pass none.
            sinkStyle(model_.effectiveStyle.copyWith({.gradientAngle = degrees}),
                      EditStep::change(fieldKey(QStringLiteral("gradientAngle"))));
        });
        holdUndoStepWhileDragged(*angle_, editor().state());
        layout->addWidget(angle_);
        auto* presets = new QWidget(body);
        auto* flow = new FlowLayout(presets, 4);
        for (const AnglePreset& preset : kAnglePresets) {
            const double degrees = preset.degrees;
            flow->addWidget(makeChoiceButton(
                QString::fromUtf8(preset.label), s.gradientAngle == degrees, kStyleClick,
                [this, degrees] { sinkStyle(model_.effectiveStyle.copyWith({.gradientAngle = degrees})); },
                nullptr, presets));
        }
        layout->addWidget(presets);
    } else if (s.gradientType == GradientType::radial) {
        layout->addWidget(makeCaption(QStringLiteral("Center Point"), body));
        auto* presets = new QWidget(body);
        auto* flow = new FlowLayout(presets, 4);
        for (const CentrePreset& preset : kCentrePresets) {
            const QString value = QString::fromLatin1(preset.value);
            flow->addWidget(makeChoiceButton(
                QString::fromLatin1(preset.label), s.gradientRadialAlignment == value, kStyleClick,
                [this, value] {
                    sinkStyle(model_.effectiveStyle.copyWith({.gradientRadialAlignment = value}));
                },
                nullptr, presets));
        }
        layout->addWidget(presets);
    }

    preview_ = new GradientPreview(&model_.effectiveStyle, body);
    layout->addWidget(preview_);

    // The effective stops, not the stored list, are used throughout, so row numbers and the index
    // given to an edit refer to the same list.
    const std::vector<GradientStopData> stops = s.effectiveGradientStops();
    auto* add = makeXsButton(
        QStringLiteral("Add Stop"), design::AppButtonVariant::Outline, kOutlineClick, [this] { addStop(); },
        body);
    layout->addWidget(new design::SectionHeader(
        {.title = QStringLiteral("COLOR STOPS (%1)").arg(stops.size()), .trailing = add}, body));
    stopList_ = new ReorderColumn(
        [this](int from, int to) {
            design::reportInteraction(QStringLiteral("properties_pane.builder.onReorder"));
            reorderStops(from, to);
        },
        body);
    for (int i = 0; i < int(stops.size()); ++i) {
        const GradientStopData& stop = stops[std::size_t(i)];
        auto* row = new QWidget(stopList_);
        // The name records colour, position and index at build time, for example
        // grad_stop_181825_0.5_1. It is not updated when the slider moves the stop.
        row->setObjectName(QStringLiteral("grad_stop_%1_%2_%3").arg(stop.colorHex).arg(stop.position).arg(i));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* handle =
            new design::IconView(design::icons::GripVertical, 14, design::ColorRole::MutedForeground, row);
        line->addWidget(handle);
        line->addWidget(makeValueBadge(QStringLiteral("#%1").arg(i + 1), row));
        // A change to the number or order of the colours rebuilds the rows, so the captured index
        // keeps matching its stop.
        line->addWidget(new ColorPickerWidget(
            {.value = stop.colorHex,
             .onChanged =
                 [this, i](const QString& hex) {
                     design::reportInteraction(QStringLiteral("properties_pane.color_picker_widget.change"));
                     sinkStyle(model_.effectiveStyle.copyWith(
                         {.gradientStops = withGradientStopColor(
                              model_.effectiveStyle.effectiveGradientStops(), i, hex)}));
                 },
             .serviceColors = context_.serviceColors},
            row));
        auto* slider = new InspectorSlider(0, 1, 0.01, row);
        slider->setDisplayedValue(stop.position);
        connect(slider, &InspectorSlider::edited, this, [this, i](double position) {
            // After passing a neighbour the row's own index is out of date. If row 0 is dragged
            // and its stop lands at index 1, draggedStop_ becomes 1 and the next edit from row 0
            // changes stop 1. Edits made without a drag use the row's index.
            setStopPosition(draggedStop_ >= 0 ? draggedStop_ : i, position);
        });
        holdUndoStepWhileDragged(*slider, editor().state());
        connect(slider, &InspectorSlider::dragStarted, this, [this, i] { draggedStop_ = i; });
        connect(slider, &InspectorSlider::dragFinished, this, [this] {
            // Cleared before setModel, which would otherwise still see a drag and skip both the
            // rebuild and the row refresh. Passing the current model again applies what was held
            // back.
            draggedStop_ = -1;
            setModel(model_);
        });
        line->addWidget(slider, 1);
        auto* percent = makeValueBadge(QString(), row);
        percent->setText(percentText(stop.position));
        percent->setMinimumWidth(40);
        line->addWidget(percent);
        stopSliders_.push_back(slider);
        stopPercents_.push_back(percent);
        // With two stops left the button is not offered, so a gradient cannot be reduced below two
        // from here.
        if (stops.size() > 2) {
            line->addWidget(new design::AppIconButton(
                {.iconWidget =
                     new design::IconView(design::icons::Trash, 14, design::ColorRole::DestructiveText),
                 .onPressed = [this, i] { removeStop(i); },
                 .variant = design::AppButtonVariant::Ghost,
                 .size = design::AppButtonSize::Xs,
                 .tooltip = QStringLiteral("Remove Stop"),
                 .interactionId = QStringLiteral("properties_pane.ghost_button.click")},
                row));
        }
        stopList_->addRow(row, handle);
    }
    layout->addWidget(stopList_);

    layout->addWidget(new design::Divider(Qt::Horizontal, design::ColorRole::Border, body));
    layout->addWidget(new design::SectionHeader({.title = QStringLiteral("PRESET GRADIENTS")}, body));
    auto* presets = new QWidget(body);
    auto* flow = new FlowLayout(presets, 4);
    for (const PresetGradient& preset : presetGradients()) {
        std::vector<QColor> colors;
        for (const GradientStopData& stop : preset.stops) {
            colors.push_back(colorFromHex(stop.colorHex));
        }
        flow->addWidget(makeChoiceButton(
            preset.name, false, kOutlineClick,
            [this, preset] { sinkStyle(withPresetGradient(model_.effectiveStyle, preset)); },
            makeStripeSwatch(colors, 10, 2), presets));
    }
    layout->addWidget(presets);
}

void BackgroundSection::buildImage(QWidget* body)
{
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    layout->addWidget(new design::SectionHeader({.title = QStringLiteral("Image URL")}, body));
    address_ = new PictureAddressField(body);
    // Filled before the edited signal is connected, so this text is not taken for a user's edit
    // and sent to the style.
    address_->setAddress(addressBuffer_);
    address_->lineEdit()->setPlaceholderText(QStringLiteral("https://..."));
    connect(address_, &PictureAddressField::edited, this, [this](const QString& text) {
        // The buffer keeps the text as typed while the style gets it trimmed; setModel trims the
        // buffer before comparing, to leave the field alone. bgType goes along, so the style that
        // receives the address also shows a picture.
        addressBuffer_ = text;
        design::reportInteraction(kStyleChange);
        sinkStyle(
            model_.effectiveStyle.copyWith({.bgType = BackgroundType::image, .bgImageUrl = text.trimmed()}),
            EditStep::change(fieldKey(QStringLiteral("bgImageUrl"))));
    });
    // Leaving the field closes the undo step, so typing done later starts a new one.
    connect(address_, &PictureAddressField::editingFinished, this,
            [this] { editor().state().endUndoStep(); });
    layout->addWidget(address_);

    layout->addWidget(new design::SectionHeader({.title = QStringLiteral("IMAGE FIT MODE")}, body));
    auto* fits = new QWidget(body);
    auto* flow = new FlowLayout(fits, 4);
    for (const char* fit : kFits) {
        const QString name = QString::fromLatin1(fit);
        flow->addWidget(makeChoiceButton(
            name.toUpper(), model_.effectiveStyle.bgImageFit == name, kStyleClick,
            [this, name] { sinkStyle(model_.effectiveStyle.copyWith({.bgImageFit = name})); }, nullptr,
            fits));
    }
    layout->addWidget(fits);

    layout->addWidget(new design::Divider(Qt::Horizontal, design::ColorRole::Border, body));
    layout->addWidget(new design::SectionHeader({.title = QStringLiteral("Wallpaper Presets")}, body));
    auto* strip = new QWidget(body);
    auto* row = new QHBoxLayout(strip);
    // Room at both ends for the focus ring of the first and the last tile, which the strip's own
    // viewport would cut off.
    row->setContentsMargins(kFocusRingRoom, 0, kFocusRingRoom, 0);
    row->setSpacing(5);
    for (const PresetImage& preset : presetImages()) {
        auto* tile = new WallpaperTile(
            preset,
            [this, preset] {
                design::reportInteraction(kTap);
                // The buffer and the field take the address before the style does. When setModel
                // then sees the new address the buffer already matches it, and the field is not
                // set a second time.
                addressBuffer_ = preset.url;
                if (address_ != nullptr) {
                    address_->setAddress(preset.url);
                }
                sinkStyle(withPresetImage(model_.effectiveStyle, preset));
            },
            strip);
        if (context_.loadPicture && !preset.url.isEmpty()) {
            // A rebuild can delete the tile before its picture arrives, so the callback goes
            // through a guarded pointer. With no loader or no address the tile keeps its painted
            // gradient.
            QPointer<WallpaperTile> guard(tile);
            context_.loadPicture(preset.url, tile, [guard](const QImage& picture) {
                if (guard) {
                    guard->setPicture(picture);
                }
            });
        }
        wallpaperTiles_.push_back(tile);
        row->addWidget(tile);
    }
    row->addStretch(1);
    auto* scroll = new QScrollArea(body);
    // The tiles take the focus; the strip follows it (see design::keepVisualFocusOrder).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(strip);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // 56 for the tiles and 16 beneath them for the horizontal scroll bar.
    scroll->setFixedHeight(56 + 16);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll);
}

void BackgroundSection::buildPalette(QWidget* body)
{
    // setModel already empties the candidates outside lyrics view. The test is repeated in this
    // order so that hymnInView is known to hold a hymn before its view mode is read.
    if (candidates_.isEmpty() || !model_.hymnInView ||
        model_.hymnInView->viewMode != QLatin1String("lyrics")) {
        return;
    }
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    layout->addWidget(new design::SectionHeader({.title = QStringLiteral("Slide Palette from Title")}, body));
    layout->addWidget(makeNote(QStringLiteral("Set hymn background from title artwork colors:"), body));
    auto* circles = new QWidget(body);
    auto* flow = new FlowLayout(circles, 0);
    for (const QString& candidate : candidates_) {
        flow->addWidget(new PaletteCircle(
            candidate, titlePaletteSelected(model_.effectiveStyle, candidate),
            [this, candidate] { pickPaletteColor(candidate); }, circles));
    }
    layout->addWidget(circles);
}

// Like removal and reordering below, this writes a whole new stop list and touches no row itself;
// the changed model rebuilds the rows in setModel.
void BackgroundSection::addStop()
{
    sinkStyle(model_.effectiveStyle.copyWith(
        {.gradientStops = addGradientStop(model_.effectiveStyle.effectiveGradientStops())}));
}

void BackgroundSection::removeStop(int index)
{
    sinkStyle(model_.effectiveStyle.copyWith(
        {.gradientStops = removeGradientStop(model_.effectiveStyle.effectiveGradientStops(), index)}));
}

void BackgroundSection::reorderStops(int from, int to)
{
    sinkStyle(model_.effectiveStyle.copyWith(
        {.gradientStops = reorderGradientStops(model_.effectiveStyle.effectiveGradientStops(), from, to)}));
}

// Serves both a drag and a single slider edit. The helper returns the new list and the index where
// the moved stop landed; during a drag that index must be kept, or the next edit would move the
// neighbour. It is stored before sinkStyle, since the style change may lead straight back into
// setModel.
void BackgroundSection::setStopPosition(int index, double position)
{
    design::reportDebouncedInteraction(QStringLiteral("properties_pane.slider.change"));
    auto [stops, landed] =
        withGradientStopPosition(model_.effectiveStyle.effectiveGradientStops(), index, position);
    if (draggedStop_ >= 0) {
        draggedStop_ = landed;
    }
    sinkStyle(model_.effectiveStyle.copyWith({.gradientStops = std::move(stops)}),
              EditStep::change(fieldKey(QStringLiteral("gradientStops"))));
}

void BackgroundSection::pickPaletteColor(const QString& candidate)
{
    design::reportInteraction(kTap);
    design::reportInteraction(QStringLiteral("properties_pane.parse_color_from_hex.click"));
    // Kind, colour and text colour go into one copy, so no style in between pairs the new
    // background with the old text colour. A gradient or picture background becomes solid.
    sinkStyle(model_.effectiveStyle.copyWith({.bgType = BackgroundType::solid,
                                              .bgHex = candidate,
                                              .textColorHex = readableTextColorOn(candidate)}));
}

} // namespace vsp::editing
