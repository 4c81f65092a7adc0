/*
 * Builds the inspector controls for recolouring sheet music and turns each gesture into a new
 * style passed to the editor. The constructor creates the widgets once, and setModel then
 * refreshes their values in place from the latest model. Data runs in a loop: a handler copies
 * model_.sheetMusicStyle, changes the fields it owns and calls setSheetMusicStyle, while the
 * displayed values change through setModel. Handlers read model_ when they run, not when they are
 * built, so model_ has to be current before a control is used.
 */
#include "editing/SheetMusicSection.h"

#include "design/AppButton.h"
#include "design/AppIconButton.h"
#include "design/DesignTelemetry.h"
#include "design/SectionHeader.h"
#include "editing/ColorPickerRules.h"
#include "editing/ColorPickerWidget.h"
#include "editing/InspectorControls.h"
#include "editing/StyleEdits.h"
#include "model/ShownNumber.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vsp::editing {

namespace {
// The invert and reset buttons both report this id, so telemetry counts them together; the slider
// reports an id of its own.
const QString kSheetClick = QStringLiteral("properties_pane.sheet_music_style_changed.click");
const QString kColorChange = QStringLiteral("properties_pane.parse_color_from_hex.change");
} // namespace

SheetMusicSection::SheetMusicSection(InspectorContext context, QWidget* parent)
    : InspectorSection(std::move(context), parent)
{
    QWidget* body = freshContent();
    // The cast is unchecked: it relies on freshContent giving the body a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    layout->addWidget(new design::SectionHeader(
        {.title = QStringLiteral("Sheet Music Styling"), .icon = design::icons::FileMusic}, body));

    layout->addWidget(new design::AppButton(
        {.variant = design::AppButtonVariant::Outline,
         .size = design::AppButtonSize::Sm,
         .onPressed = [this] { editor().setSheetMusicStyle(invertedSheetMusic(model_.sheetMusicStyle)); },
         .label = QStringLiteral("Invert Colors"),
         .leadingIcon = design::icons::CircleHalf,
         .expand = true,
         .interactionId = kSheetClick},
        body));

    auto* contrastRow = new QHBoxLayout();
    contrastRow->addWidget(makeCaption(QStringLiteral("Contrast Boost"), body));
    contrastRow->addStretch(1);
    // Starts empty because no contrast is known until setModel fills it in.
    contrastBadge_ = makeValueBadge(QString(), body);
    contrastRow->addWidget(contrastBadge_);
    reset_ = new design::AppIconButton(
        {.icon = design::icons::Undo,
         .onPressed =
             [this] { editor().setSheetMusicStyle(model_.sheetMusicStyle.copyWith({.contrast = 1.0})); },
         .variant = design::AppButtonVariant::Ghost,
         .size = design::AppButtonSize::Xs,
         .tooltip = QStringLiteral("Reset Contrast (1.0x)"),
         .interactionId = kSheetClick},
        body);
    contrastRow->addWidget(reset_);
    layout->addLayout(contrastRow);
    contrast_ = new InspectorSlider(0.5, 2.5, 0.01, body);
    layout->addWidget(contrast_);
    // Dragging can emit many values, so the telemetry report is debounced while every value still
    // reaches the style. Each write carries the same step key, unlike the button and colour
    // writes, which pass none.
    connect(contrast_, &InspectorSlider::edited, this, [this](double value) {
        design::reportDebouncedInteraction(QStringLiteral("properties_pane.sheet_music_contrast.change"));
        editor().setSheetMusicStyle(model_.sheetMusicStyle.copyWith({.contrast = value}),
                                    EditStep::change(QStringLiteral("sheetMusic:contrast")));
    });
    holdUndoStepWhileDragged(*contrast_, editor().state());

    // The constructor's context argument was moved into the base class, so the pickers take the
    // service colours from the context_ member.
    page_ = new ColorPickerWidget({.label = QStringLiteral("Page Background"),
                                   .onChanged =
                                       [this](const QString& hex) {
                                           design::reportInteraction(kColorChange);
                                           const SheetChannels c = sheetChannelsOfHex(hex);
                                           // Only the three page channels are replaced; ink,
                                           // contrast and the invert flag keep the model's values.
                                           // The ink picker below mirrors this.
                                           editor().setSheetMusicStyle(model_.sheetMusicStyle.copyWith(
                                               {.bgRed = c.red, .bgGreen = c.green, .bgBlue = c.blue}));
                                       },
                                   .serviceColors = context_.serviceColors},
                                  body);
    ink_ = new ColorPickerWidget({.label = QStringLiteral("Music Score Ink"),
                                  .onChanged =
                                      [this](const QString& hex) {
                                          design::reportInteraction(kColorChange);
                                          const SheetChannels c = sheetChannelsOfHex(hex);
                                          editor().setSheetMusicStyle(model_.sheetMusicStyle.copyWith(
                                              {.inkRed = c.red, .inkGreen = c.green, .inkBlue = c.blue}));
                                      },
                                  .serviceColors = context_.serviceColors},
                                 body);
    layout->addWidget(page_);
    layout->addWidget(ink_);
    restoreFocus();
}

void SheetMusicSection::setModel(const PropertiesPaneModel& model)
{
    // Stored before the widgets are touched, since s refers into model_ and the handlers build
    // their edits from it.
    model_ = model;
    const SheetMusicStyle& s = model_.sheetMusicStyle;
    contrast_->setDisplayedValue(s.contrast);
    contrastBadge_->setText(shownDecimal(s.contrast, kShownFactor, 1) + QLatin1Char('x'));
    // An exact comparison is enough because the reset button writes the literal 1.0. It tests the
    // stored contrast, not the shortened text in the badge.
    reset_->setVisible(s.contrast != 1.0);
    page_->setValue(sheetChannelsHex(s.bgRed, s.bgGreen, s.bgBlue));
    ink_->setValue(sheetChannelsHex(s.inkRed, s.inkGreen, s.inkBlue));
}

} // namespace vsp::editing
