/*
 * Lets the user choose a colour with alpha by dragging on a plane, typing channel numbers or a hex
 * code, or clicking a swatch, and returns it from a dialog as hex text. Every one of these edits
 * ends in ColorPickerPanel::setColor, which stores the colour and calls refresh to write it back
 * into all the controls. The panel's current_ is thus the one shared state, and the controls only
 * mirror it. The exception is the hue, which the plane also keeps for itself because an RGB grey
 * has none. The dialog function wraps the panel and reads its colour when Apply is pressed.
 */
#include "editing/ColorPickerDialog.h"

#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/DesignTelemetry.h"
#include "design/SectionHeader.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "editing/ColorPickerRules.h"
#include "editing/InspectorControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace vsp::editing {

// The picker's plane: saturation left to right and value top to bottom for the current hue, a hue
// strip and an alpha strip under it.
class ColorPlane : public QWidget {
public:
    // onPicked is called synchronously on each press or drag step with the new colour in RGB. It
    // may call setColor on this same plane before it returns, and pick allows for that.
    explicit ColorPlane(std::function<void(const QColor&)> onPicked, QWidget* parent)
        : QWidget(parent)
        , onPicked_(std::move(onPicked))
    {
        // The fixed height is 150 + 2 * (10 + 12) = 194 pixels: the plane, then a gap and a strip
        // twice. planeRect, hueRect and alphaRect divide up the same height, so a change to one of
        // the constants moves them all together.
        setFixedHeight(kPlaneHeight + 2 * (kStripGap + kStripHeight));
        setMinimumWidth(200);
        setCursor(Qt::CrossCursor);
    }

    // Shows a colour without calling onPicked_, so the panel can push its state here with no
    // feedback loop. For greys, black and white included, hsvHueF returns -1 and hue_ stays as it
    // was.
    void setColor(const QColor& color)
    {
        color_ = color;
        // A grey keeps the hue the user had, so the plane does not jump to red.
        if (color.hsvHueF() >= 0) {
            hue_ = color.hsvHueF();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect plane = planeRect();
        // Two layers make up the plane: white to the pure hue across, then transparent to black
        // downwards. With hue 0, the centre is first (255, 128, 128), and the half-black layer
        // brings it to about (128, 64, 64), which is saturation 0.5 and value 0.5. This matches
        // the way pick reads a position.
        QLinearGradient saturation(plane.topLeft(), plane.topRight());
        saturation.setColorAt(0, Qt::white);
        saturation.setColorAt(1, QColor::fromHsvF(float(hue_), 1, 1));
        p.fillRect(plane, saturation);
        QLinearGradient value(plane.topLeft(), plane.bottomLeft());
        value.setColorAt(0, QColor(0, 0, 0, 0));
        value.setColorAt(1, Qt::black);
        p.fillRect(plane, value);
        // Inverse of the mapping in pick: on a plane 200 wide, saturation 0.5 and value 0.75 put
        // the mark at x = 100, y = 0.25 * 150 = 37.5. A white ring inside a dark one keeps it
        // visible on light and dark areas alike.
        const QPointF mark(plane.left() + color_.hsvSaturationF() * plane.width(),
                           plane.top() + (1 - color_.valueF()) * plane.height());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.drawEllipse(mark, 6, 6);
        p.setPen(QPen(QColor(0, 0, 0, 120), 1));
        p.drawEllipse(mark, 7.5, 7.5);

        const QRect hue = hueRect();
        QLinearGradient hues(hue.topLeft(), hue.topRight());
        // Seven stops a sixth apart place the primary and secondary colours, between which the RGB
        // blend follows the hue circle. The last stop is held at 0.9999, just short of the full
        // turn back to red.
        for (int i = 0; i <= 6; ++i) {
            hues.setColorAt(i / 6.0, QColor::fromHsvF(float(std::min(i / 6.0, 0.9999)), 1, 1));
        }
        p.fillRect(hue, hues);
        drawKnob(p, hue, hue_);

        const QRect alpha = alphaRect();
        // A checkerboard of 6-pixel squares lies under the alpha gradient so that transparency can
        // be seen. The strip is 12 high, which gives two rows. The last column may run past the
        // strip's right edge, where the widget's own border cuts it off.
        for (int x = 0; x < alpha.width(); x += 6) {
            for (int y = 0; y < alpha.height(); y += 6) {
                p.fillRect(QRect(alpha.left() + x, alpha.top() + y, 6, 6),
                           ((x + y) / 6) % 2 ? QColor(0xCC, 0xCC, 0xCC) : Qt::white);
            }
        }
        QColor opaque = color_;
        opaque.setAlpha(255);
        QColor clear = color_;
        clear.setAlpha(0);
        QLinearGradient alphas(alpha.topLeft(), alpha.topRight());
        alphas.setColorAt(0, clear);
        alphas.setColorAt(1, opaque);
        p.fillRect(alpha, alphas);
        drawKnob(p, alpha, color_.alphaF());
    }

    // The part under the press is fixed here for the whole drag, so a pointer that strays from the
    // plane onto a strip goes on changing the plane. The strips accept 3 extra pixels above and
    // below: the hue strip covers rows 160 to 171 and reacts from 157 to 174. A press in the gap
    // between them selects nothing, and pick then returns at once. The press itself also picks, so
    // a plain click is enough.
    void mousePressEvent(QMouseEvent* event) override
    {
        const QPoint pos = event->position().toPoint();
        dragging_ = planeRect().contains(pos)                         ? Part::Plane
                    : hueRect().adjusted(0, -3, 0, 3).contains(pos)   ? Part::Hue
                    : alphaRect().adjusted(0, -3, 0, 3).contains(pos) ? Part::Alpha
                                                                      : Part::None;
        pick(pos);
    }
    void mouseMoveEvent(QMouseEvent* event) override { pick(event->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = Part::None; }

private:
    enum class Part { None, Plane, Hue, Alpha };
    static constexpr int kPlaneHeight = 150;
    static constexpr int kStripHeight = 12;
    static constexpr int kStripGap = 10;

    QRect planeRect() const { return QRect(0, 0, width(), kPlaneHeight); }
    QRect hueRect() const { return QRect(0, kPlaneHeight + kStripGap, width(), kStripHeight); }
    QRect alphaRect() const
    {
        return QRect(0, kPlaneHeight + 2 * kStripGap + kStripHeight, width(), kStripHeight);
    }

    // Draws a hollow frame centred on the fraction's position, 6 pixels wide and reaching 2 pixels
    // beyond the strip above and below. It changes the painter's pen and brush and does not
    // restore them.
    static void drawKnob(QPainter& p, const QRect& strip, double fraction)
    {
        const qreal x = strip.left() + fraction * strip.width();
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(x - 3, strip.top() - 2, 6, strip.height() + 4), 2, 2);
    }

    // Turns a position into a colour for the part being dragged and leaves the other components
    // alone. Positions outside the widget are clamped to the ends: on a plane 200 wide, x = 50
    // gives saturation 0.25 and x = 260 gives 1.
    void pick(const QPoint& pos)
    {
        auto fraction = [](int v, int lo, int span) {
            return std::clamp(double(v - lo) / double(span), 0.0, 1.0);
        };
        QColor next = color_;
        switch (dragging_) {
        case Part::Plane: {
            const QRect plane = planeRect();
            // Takes the hue from hue_ and not from color_, so dragging out of a grey or black area
            // returns to the hue the user had.
            next =
                QColor::fromHsvF(float(hue_), float(fraction(pos.x(), plane.left(), plane.width())),
                                 float(1 - fraction(pos.y(), plane.top(), plane.height())), color_.alphaF());
            break;
        }
        case Part::Hue:
            // Kept below 1 because hue 1 is the same red as hue 0. On a grey the visible colour
            // does not change, but hue_ still moves, and the plane is redrawn in the new hue.
            hue_ = std::min(fraction(pos.x(), 0, width()), 0.9999);
            next = QColor::fromHsvF(float(hue_), color_.hsvSaturationF(), color_.valueF(), color_.alphaF());
            break;
        case Part::Alpha:
            next.setAlphaF(float(fraction(pos.x(), 0, width())));
            break;
        case Part::None:
            return;
        }
        // The callback comes back through the panel into setColor, which derives hue_ again from
        // the RGB colour. That round trip can shift the hue slightly, above all for dark or pale
        // colours, so the exact value is put back to keep the knob under the pointer.
        const double keepHue = hue_;
        onPicked_(next.toRgb());
        hue_ = keepHue;
        update();
    }

    std::function<void(const QColor&)> onPicked_;
    QColor color_ = Qt::white;
    double hue_ = 0;
    Part dragging_ = Part::None;
};

namespace {

// A clickable colour square. Its selection state lives in the dynamic property "selected", which
// lets the panel change it through a plain QWidget pointer. Setting the property does not repaint,
// so whoever sets it must also call update.
class PickerSwatch : public QWidget {
public:
    PickerSwatch(const QString& hex, bool selected, std::function<void()> onClick, QWidget* parent)
        : QWidget(parent)
        , color_(colorFromHex(hex))
        , onClick_(std::move(onClick))
    {
        setFixedSize(26, 26);
        setToolTip(QStringLiteral("#") + hex);
        setCursor(Qt::PointingHandCursor);
        setProperty("selected", selected);
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const design::Theme& t = design::currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(2, 2, 22, 22);
        const bool selected = property("selected").toBool();
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(design::withOpacity(t.primary, 0.5));
            p.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 6, 6);
        }
        p.setBrush(color_);
        p.setPen(selected ? QPen(t.primary, 2.5) : QPen(t.border, 1));
        p.drawRoundedRect(box, 4, 4);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && onClick_) {
            // Runs a copy, so the function object stays alive even if the call leads to this
            // swatch being destroyed.
            auto callback = onClick_;
            callback();
        }
    }

private:
    QColor color_;
    std::function<void()> onClick_;
};

// Shows the starting colour on the left and the current one on the right. It holds no colours and
// asks the panel at each paint, so the panel must outlive it, as its parent does, and must call
// update after a change.
class ComparisonBox : public QWidget {
public:
    ComparisonBox(const ColorPickerPanel* panel, QWidget* parent)
        : QWidget(parent)
        , panel_(panel)
    {
        setFixedSize(60, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setClipPath(clip);
        p.fillRect(QRect(0, 0, width() / 2, height()), panel_->initialColor());
        // The right half takes the remaining width, so an odd width would leave no uncovered
        // column.
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), panel_->currentColor());
        p.setClipping(false);
        p.setPen(QPen(design::currentTheme().border, 1));
        p.drawPath(clip);
    }

private:
    const ColorPickerPanel* panel_;
};

// The range matches the 8-bit channels of QColor. The prefix is display text only, and value()
// returns the bare number.
QSpinBox* channelField(const QString& prefix, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setRange(0, 255);
    box->setPrefix(prefix);
    box->setFont(design::monoFont(11));
    return box;
}

} // namespace

// current_ is initialised from initial_, so initial_ has to be declared first in the class.
// initial_ stays as the reference for the comparison box while edits change current_.
ColorPickerPanel::ColorPickerPanel(const QString& initialHex, QStringList serviceColors, QWidget* parent)
    : QWidget(parent)
    , initial_(colorFromHex(initialHex))
    , current_(initial_)
    , serviceColors_(std::move(serviceColors))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    plane_ = new ColorPlane(
        [this](const QColor& color) {
            design::reportInteraction(QStringLiteral("color_picker_widget.color_changed.change"));
            setColor(color);
        },
        this);
    column->addWidget(plane_);

    auto* channels = new QHBoxLayout();
    channels->setSpacing(6);
    red_ = channelField(QStringLiteral("R "), this);
    green_ = channelField(QStringLiteral("G "), this);
    blue_ = channelField(QStringLiteral("B "), this);
    alpha_ = channelField(QStringLiteral("A "), this);
    for (QSpinBox* box : {red_, green_, blue_, alpha_}) {
        channels->addWidget(box, 1);
        // Fires for typed digits as well as steps, so typing 255 passes through 2 and 25. The
        // colour is rebuilt from all four boxes, which is right only while they agree with
        // current_; syncing_ marks the time when they do not.
        connect(box, &QSpinBox::valueChanged, this, [this] {
            if (syncing_) {
                return;
            }
            design::reportInteraction(QStringLiteral("color_picker_widget.color_changed.change"));
            setColor(QColor(red_->value(), green_->value(), blue_->value(), alpha_->value()));
        });
    }
    column->addLayout(channels);

    if (!serviceColors_.isEmpty()) {
        column->addWidget(new design::SectionHeader(
            {.title = QStringLiteral("Used in Service (%1)").arg(serviceColors_.size())}, this));
        column->addWidget(makeSwatchRow(serviceColors_));
    }
    column->addWidget(new design::SectionHeader({.title = QStringLiteral("Preset Palette")}, this));
    column->addWidget(makeSwatchRow(colorPickerPresetPalette()));

    auto* hexRow = new QHBoxLayout();
    hexRow->setSpacing(10);
    comparison_ = new ComparisonBox(this, this);
    hexRow->addWidget(comparison_);
    hexField_ = new QLineEdit(this);
    hexField_->setPlaceholderText(QStringLiteral("Hex Code (e.g. 1E3A8A)"));
    hexField_->setFont(design::monoFont(12));
    connect(hexField_, &QLineEdit::returnPressed, this, [this] {
        design::reportInteraction(QStringLiteral("color_picker_widget.text_field.submit"));
        submitHex();
    });
    hexRow->addWidget(hexField_, 1);
    column->addLayout(hexRow);

    // Has to come last, since refresh touches the plane, the boxes, the hex field, the swatches
    // and the comparison box. It also gives them their first values.
    refresh();
}

QString ColorPickerPanel::currentHex() const { return colorToHex(current_); }

QList<QWidget*> ColorPickerPanel::swatches() const { return swatches_; }

void ColorPickerPanel::setColor(const QColor& color)
{
    current_ = color;
    refresh();
}

// Text that cannot be read as a colour changes nothing and stays in the field for correction.
// Accepted text is replaced by the form colorToHex gives.
void ColorPickerPanel::submitHex()
{
    if (const std::optional<QColor> color = colorFromSubmittedHex(hexField_->text())) {
        setColor(*color);
    }
}

// Called once for each row, and both rows add to the same swatches_ list, so refresh marks matches
// in both. A colour that is in the service and in the preset palette is marked twice.
QWidget* ColorPickerPanel::makeSwatchRow(const QStringList& colors)
{
    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(row, 6);
    for (const QString& hex : colors) {
        auto* swatch = new PickerSwatch(
            hex, false,
            [this, hex] {
                design::reportInteraction(QStringLiteral("color_picker_widget.color_changed.click"));
                setColor(colorFromHex(hex));
            },
            row);
        swatch->setProperty("hex", hex);
        flow->addWidget(swatch);
        swatches_.append(swatch);
    }
    return row;
}

void ColorPickerPanel::refresh()
{
    // Without this guard, setting one box would run its handler while the others still held old
    // values. Going from (30, 58, 138) to white, the red box would make the handler store (255,
    // 58, 138) in current_, and the green and blue lines would then read the wrong colour.
    syncing_ = true;
    plane_->setColor(current_);
    red_->setValue(current_.red());
    green_->setValue(current_.green());
    blue_->setValue(current_.blue());
    alpha_->setValue(current_.alpha());
    syncing_ = false;
    hexField_->setText(colorToHex(current_));
    // A swatch draws its selection mark from its "selected" property.
    for (QWidget* swatch : swatches_) {
        swatch->setProperty("selected", swatchMatches(swatch->property("hex").toString(), current_));
        swatch->update();
    }
    comparison_->update();
}

// Returns without waiting for the user; the answer arrives later through done, as hex text or as
// nullopt when the dialog finishes with no result. With a null context, or if no dialog opens, it
// returns null and done is never called.
design::AppDialog* showColorPickerDialog(QWidget* context, const QString& initialHex, const QString& title,
                                         QStringList serviceColors,
                                         std::function<void(std::optional<QString>)> done)
{
    if (context == nullptr) {
        return nullptr;
    }
    auto* panel = new ColorPickerPanel(initialHex, std::move(serviceColors));
    auto* cancel = new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                          .size = design::AppButtonSize::Md,
                                          .onPressed = [] {},
                                          .label = QStringLiteral("Cancel"),
                                          .interactionId = QStringLiteral("color_picker_widget.of.click")});
    auto* apply = new design::AppButton({.variant = design::AppButtonVariant::Primary,
                                         .size = design::AppButtonSize::Md,
                                         .onPressed = [] {},
                                         .label = QStringLiteral("Apply Color"),
                                         .interactionId = QStringLiteral("color_picker_widget.of.click")});
    const QWidget* window = context->window();
    // Nine tenths of the window's width, held between 320 and 430: a window 400 wide gives 360,
    // one 1280 wide gives 430, and one 300 wide still gives 320.
    const int width = std::clamp(int(window->width() * 0.9), 320, 430);
    auto* shell = new design::AppDialogShell({
        .title = title,
        .icon = design::icons::Palette,
        .iconColor = design::ColorRole::Primary,
        .child = panel,
        .actions = {cancel, apply},
        .maxWidth = width,
        .maxHeight = int(window->height() * 0.85),
    });
    // The real handlers can only be set now, because they need the shell and the shell needs the
    // buttons when it is built. Apply reads the colour at the moment of the press, so hex text not
    // yet submitted with Return is not included.
    cancel->setOnPressed([shell] { shell->requestClose(); });
    apply->setOnPressed([shell, panel] { shell->requestClose(panel->currentHex()); });
    design::AppDialog* dialog = design::AppDialog::open(context, shell);
    if (dialog != nullptr) {
        QObject::connect(dialog, &design::AppDialog::finished, dialog, [done](const QVariant& result) {
            if (done) {
                done(result.isValid() ? std::optional<QString>(result.toString()) : std::nullopt);
            }
        });
    }
    return dialog;
}

} // namespace vsp::editing
