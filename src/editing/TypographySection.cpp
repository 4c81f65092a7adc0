/*
 * Builds the controls for a slide's text look once, in the constructor, and afterwards only
 * refreshes them from the model. Data runs in a circle: setModel stores the model and shows its
 * effective style, a control's handler copies that style with one field replaced and passes the
 * copy to sinkStyle, and the controls follow when setModel is called again. Since each edit starts
 * from the style in model_, setModel has to run after a change; otherwise the next edit would
 * start from the old style and drop that change.
 */
#include "editing/TypographySection.h"

#include "design/AppIconButton.h"
#include "design/DesignTelemetry.h"
#include "design/SectionHeader.h"
#include "design/SegmentedToggle.h"
#include "editing/ColorPickerWidget.h"
#include "editing/InspectorControls.h"
#include "model/ShownNumber.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vsp::editing {

namespace {

const QString kStyleClick = QStringLiteral("properties_pane.effective_style_changed.click");

// All five format buttons carry the same interaction id, so a report does not tell bold from an
// alignment.
design::AppIconButton* formatButton(design::Icon icon, const QString& tooltip,
                                    std::function<void()> onPressed, QWidget* parent)
{
    return new design::AppIconButton({.icon = icon,
                                      .onPressed = std::move(onPressed),
                                      .variant = design::AppButtonVariant::Outline,
                                      .size = design::AppButtonSize::Xs,
                                      .tooltip = tooltip,
                                      .interactionId = kStyleClick},
                                     parent);
}

// The on state is shown by the variant alone, so setModel has to call this for both outcomes;
// otherwise a button would stay lit after its value was switched off.
void showOn(design::AppIconButton* button, bool on)
{
    button->setVariant(on ? design::AppButtonVariant::Primary : design::AppButtonVariant::Outline);
}

} // namespace

// The controls are built without the style's values: the badge is empty and the lines toggle
// stands on 4 until the first setModel.
TypographySection::TypographySection(InspectorContext context, QWidget* parent)
    : InspectorSection(std::move(context), parent)
{
    QWidget* body = freshContent();
    // The cast is not checked at run time, so the widget from freshContent must have a
    // QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    layout->addWidget(new design::SectionHeader(
        {.title = QStringLiteral("Typography & Formatting"), .icon = design::icons::Type}, body));

    auto* sizeRow = new QHBoxLayout();
    sizeRow->addWidget(makeCaption(QStringLiteral("Font Size"), body));
    sizeRow->addStretch(1);
    fontSizeBadge_ = makeValueBadge(QString(), body);
    sizeRow->addWidget(fontSizeBadge_);
    layout->addLayout(sizeRow);
    fontSize_ = new InspectorSlider(16, 56, 0.1, body);
    layout->addWidget(fontSize_);
    // Each move of the slider sends a whole style in which only the font size differs. The field's
    // key goes along so that consecutive moves can share one undo step.
    connect(fontSize_, &InspectorSlider::edited, this, [this](double value) {
        design::reportDebouncedInteraction(QStringLiteral("properties_pane.font_size.change"));
        sinkStyle(model_.effectiveStyle.copyWith({.fontSize = value}),
                  EditStep::change(fieldKey(QStringLiteral("fontSize"))));
    });
    holdUndoStepWhileDragged(*fontSize_, editor().state());

    auto* formats = new QHBoxLayout();
    formats->setSpacing(4);
    bold_ = formatButton(
        design::icons::TypeBold, QStringLiteral("Bold"),
        [this] { sinkStyle(model_.effectiveStyle.copyWith({.isBold = !model_.effectiveStyle.isBold})); },
        body);
    italic_ = formatButton(
        design::icons::TypeItalic, QStringLiteral("Italic"),
        [this] { sinkStyle(model_.effectiveStyle.copyWith({.isItalic = !model_.effectiveStyle.isItalic})); },
        body);
    // Makes the click handler for one alignment. The handler keeps the bare pointer, which is
    // valid for as long as the button lives only because the callers pass string literals; the
    // text of a temporary string would be gone by the time of the click.
    auto align = [this](const char* value) {
        return [this, value] {
            sinkStyle(model_.effectiveStyle.copyWith({.textAlignment = QString::fromLatin1(value)}));
        };
    };
    alignLeft_ = formatButton(design::icons::TextLeft, QStringLiteral("Align Left"), align("left"), body);
    alignCenter_ =
        formatButton(design::icons::TextCenter, QStringLiteral("Align Center"), align("center"), body);
    alignRight_ = formatButton(design::icons::TextRight, QStringLiteral("Align Right"), align("right"), body);
    formats->addWidget(bold_);
    formats->addWidget(italic_);
    formats->addStretch(1);
    formats->addWidget(alignLeft_);
    formats->addWidget(alignCenter_);
    formats->addWidget(alignRight_);
    layout->addLayout(formats);

    layout->addWidget(makeCaption(QStringLiteral("Lines Per Slide"), body));
    std::vector<design::SegmentedToggleItem<int>> lineItems;
    for (int n = 2; n <= 6; ++n) {
        lineItems.push_back({.value = n, .label = QString::number(n)});
    }
    lines_ = new design::SegmentedToggle<int>(
        4, lineItems,
        [this](const int& n) {
            design::reportInteraction(kStyleClick);
            sinkStyle(model_.effectiveStyle.copyWith({.linesPerSlide = n}));
        },
        28, body);
    layout->addWidget(lines_);

    textColor_ = new ColorPickerWidget(
        {.label = QStringLiteral("Text Color"),
         .onChanged =
             [this](const QString& hex) {
                 design::reportInteraction(QStringLiteral("properties_pane.effective_style_changed.change"));
                 sinkStyle(model_.effectiveStyle.copyWith({.textColorHex = hex}));
             },
         .serviceColors = context_.serviceColors},
        body);
    layout->addWidget(textColor_);
    restoreFocus();
}

void TypographySection::setModel(const PropertiesPaneModel& model)
{
    // Stored before anything is shown, because style refers into model_ and the handlers read it
    // at the time of a click: bold, for example, flips the value held here.
    model_ = model;
    const SlideStyle& style = model_.effectiveStyle;
    fontSize_->setDisplayedValue(style.fontSize);
    fontSizeBadge_->setText(shownWholeNumber(style.fontSize, kShownFontSize) + QStringLiteral(" pt"));
    showOn(bold_, style.isBold);
    showOn(italic_, style.isItalic);
    // The three comparisons are independent and exact: "center" lights only the middle button, and
    // a text other than these three lights none.
    showOn(alignLeft_, style.textAlignment == QLatin1String("left"));
    showOn(alignCenter_, style.textAlignment == QLatin1String("center"));
    showOn(alignRight_, style.textAlignment == QLatin1String("right"));
    lines_->setValue(style.linesPerSlide);
    textColor_->setValue(style.textColorHex);
}

} // namespace vsp::editing
