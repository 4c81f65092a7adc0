/*
 * Builds a solid black or white slide item from a small form and opens that form in the shared
 * add-item frame. The toggle's callback keeps the chosen tone in tone_, while the caption stays in
 * its line edit. The frame's buildItem callback reads both when it is called and passes them, with
 * the studio's transition defaults, to buildColorBlankItem.
 */
#include "editing/AddColorBlankDialog.h"

#include "design/DesignTelemetry.h"
#include "design/FormFieldGroup.h"
#include "design/SegmentedToggle.h"
#include "editing/AddItemDialogFrame.h"
#include "model/Clock.h"
#include "studio/ServiceItemBuilders.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace vsp::editing {

ServiceBlankItem buildColorBlankItem(SlideTone tone, const QString& caption,
                                     const ServiceItemTransition& transition)
{
    // Label and style both follow this one test, so they cannot disagree; a tone other than white
    // gives the black slide.
    const bool white = tone == SlideTone::white;
    ServiceBlankItem item{
        {.uniqueId = ids::make(QStringLiteral("blank")),
         .label = white ? QStringLiteral("Whiteout Slide") : QStringLiteral("Blackout Slide"),
         .customSlideStyle = ServiceBlankItem::styleForTone(white ? SlideTone::white : SlideTone::black)},
        caption.trimmed()};
    // withItemTransition returns the general item variant; std::get takes the blank item back out
    // and would throw if another kind came back.
    return std::get<ServiceBlankItem>(withItemTransition(item, transition));
}

AddColorBlankDialog::AddColorBlankDialog(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("addColorBlankDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    toggle_ = new design::SegmentedToggle<SlideTone>(
        tone_,
        {{.value = SlideTone::black, .label = QStringLiteral("Blackout Slide (Solid Black)")},
         {.value = SlideTone::white, .label = QStringLiteral("Whiteout Slide (Solid White)")}},
        [this](const SlideTone& tone) {
            design::reportInteraction(QStringLiteral("add_item_dialogs.set_dialog_state.change"));
            // tone() reads this member, so without the assignment the built item would stay black
            // whatever the toggle shows. toggle_ is reached through this, so the callback relies
            // on the constructor having assigned it.
            tone_ = tone;
            toggle_->setValue(tone);
        },
        36, this);
    column->addWidget(toggle_);
    caption_ = new QLineEdit();
    caption_->setObjectName(QStringLiteral("blankCaption"));
    caption_->setPlaceholderText(QStringLiteral("Optional text or leave blank for pure solid screen..."));
    column->addWidget(new design::FormFieldGroup(
        design::FormFieldGroupOptions{.label = QStringLiteral("Caption / Overlay Subtitle (Optional)"),
                                      .description =
                                          QStringLiteral("Optional overlay text on solid color background"),
                                      .child = caption_},
        this));
}

design::AppDialog* showAddColorBlankDialog(QWidget* context, StudioState& studio,
                                           std::function<void(const ServiceItem&)> onAdd)
{
    auto* body = new AddColorBlankDialog();
    QPointer<AddColorBlankDialog> fields(body);
    // Only the form is guarded by a QPointer; the studio is held as a plain pointer and must
    // outlive the dialog.
    StudioState* state = &studio;
    return openAddItemDialog(
        context, AddItemDialogFrame{
                     .title = QStringLiteral("Add Blank / Fill Slide"),
                     .icon = design::icons::Square,
                     .maxWidth = 480,
                     .body = body,
                     .buildItem = [fields, state]() -> std::optional<ServiceItem> {
                         if (!fields) {
                             return std::nullopt;
                         }
                         // The transition defaults are read here, not on opening, so a change made
                         // while the dialog is up still counts.
                         return buildColorBlankItem(fields->tone(), fields->captionField()->text(),
                                                    studioTransitionDefaults(*state));
                     },
                     .addInteractionId = QStringLiteral("add_item_dialogs.primary_button.click"),
                     .onAdd = std::move(onAdd),
                 });
}

} // namespace vsp::editing
