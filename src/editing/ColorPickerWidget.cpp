/*
 * Shows a colour value as a chip and lets the user replace it through the colour dialog. A click
 * or key press reaches openDialog, which passes the current value to the dialog and hands a chosen
 * hex to the owner's callback. The chip changes only when setValue is called, so an owner that
 * ignores the callback leaves the old colour on show.
 */
#include "editing/ColorPickerWidget.h"

#include "design/DesignTelemetry.h"
#include "design/FocusRing.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "editing/ColorPickerDialog.h"
#include "editing/ColorPickerRules.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace vsp::editing {

namespace {

// The style hint makes Qt fall back to another monospace font where the named family is not
// installed.
QFont chipFont(int px)
{
    QFont font(QStringLiteral("Fira Code"));
    font.setPixelSize(px);
    font.setWeight(QFont::Bold);
    font.setStyleHint(QFont::Monospace);
    return font;
}

// The chip: a swatch and "#RRGGBB" in a rounded, bordered box.
class ColorChip : public QWidget {
public:
    ColorChip(bool compact, QWidget* parent)
        : QWidget(parent)
        , compact_(compact)
    {
        // The colours are read from the current theme while painting, so a theme change needs only
        // a repaint.
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }
    void setHex(const QString& hex)
    {
        hex_ = hex;
        // The width depends on the text, so the layout must ask for the size again: an eight-digit
        // code is wider than a six-digit one.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(chipFont(compact_ ? 10 : 11));
        const int swatch = compact_ ? 14 : 16;
        // Left margin 6, swatch, gap 6, text, right margin 8. The height leaves 5 above and below
        // the swatch, 24 in all for the compact chip. paintEvent uses the same offsets and fonts,
        // so change both together.
        return {6 + swatch + 6 + metrics.horizontalAdvance(text()) + 8, swatch + 10};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const design::Theme& t = design::currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        design::paintSurface(p, QRectF(rect()), 6, t.muted, t.border);
        const int swatch = compact_ ? 14 : 16;
        const QRectF box(6, (height() - swatch) / 2.0, swatch, swatch);
        p.setBrush(colorFromHex(hex_));
        p.setPen(QPen(design::withOpacity(t.foreground, 0.3), 1));
        p.drawRoundedRect(box, 3, 3);
        p.setFont(chipFont(compact_ ? 10 : 11));
        p.setPen(t.foreground);
        p.drawText(QRectF(box.right() + 6, 0, width() - box.right() - 6, height()), Qt::AlignVCenter, text());
    }

private:
    QString text() const { return QStringLiteral("#") + hex_.toUpper(); }
    bool compact_;
    QString hex_;
};

} // namespace

ColorPickerWidget::ColorPickerWidget(ColorPickerWidgetOptions options, QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Space or Enter opens the dialog: the keyboard must see where it is.
    design::attachFocusRing(this, design::currentTheme().radiusMd);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // A field without a label gets the smaller chip and no label widget.
    const bool compact = options_.label.isEmpty();
    if (!compact) {
        auto* label = new QLabel(options_.label, this);
        label->setFont(design::uiFont(12, 500));
        design::bindTheme(label,
                          [label](const design::Theme& t) { design::setTextColor(label, t.foreground); });
        row->addWidget(label, 1);
    }
    auto* chip = new ColorChip(compact, this);
    chip->setHex(options_.value);
    chip_ = chip;
    row->addWidget(chip_, 0, Qt::AlignRight | Qt::AlignVCenter);
}

// Does not call onChanged, so an owner may call this from its own change handler without starting
// a loop.
void ColorPickerWidget::setValue(const QString& value)
{
    if (options_.value == value) {
        return;
    }
    options_.value = value;
    // chip_ is declared as a plain QWidget because ColorChip is local to this source; the cast
    // holds because the constructor puts nothing else there.
    static_cast<ColorChip*>(chip_)->setHex(value);
}

void ColorPickerWidget::openDialog()
{
    design::reportInteraction(QStringLiteral("color_picker_widget.open_dialog.click"));
    const QString title = options_.label.isEmpty() ? QStringLiteral("Select Color") : options_.label;
    // The answer comes through a callback, and the field may have been destroyed by then; the
    // guarded pointer turns null in that case.
    QPointer<ColorPickerWidget> self(this);
    showColorPickerDialog(this, options_.value, title,
                          options_.serviceColors ? options_.serviceColors() : QStringList(),
                          [self](std::optional<QString> chosen) {
                              if (self && chosen && !chosen->isEmpty() && self->options_.onChanged) {
                                  // The copy keeps the running function alive if the owner
                                  // replaces onChanged or deletes this field from inside the call.
                                  auto callback = self->options_.onChanged;
                                  callback(*chosen);
                              }
                          });
}

void ColorPickerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    openDialog();
}

void ColorPickerWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openDialog();
        return;
    }
    // Other keys go to the base class, so a parent widget can still handle them.
    QWidget::keyPressEvent(event);
}

} // namespace vsp::editing
