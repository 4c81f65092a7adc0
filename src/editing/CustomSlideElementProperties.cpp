/*
 * Shows the controls for the one selected element of a custom slide and turns what the user does
 * with them into edits of the service item. A new model and a change of the selected id both lead
 * to refresh, which rebuilds the controls when the element's id or kind changes, fills the typed
 * fields and then shows the remaining values. In the other direction, the controls call update,
 * which rewrites the element inside the item through the editor. The control pointers are valid
 * only for the content built last, so a null pointer means that the control is not part of what is
 * shown. A small state machine separates filling a field from typing in it.
 */
#include "editing/CustomSlideElementProperties.h"

#include "design/AppButton.h"
#include "design/AppIconButton.h"
#include "design/DesignTelemetry.h"
#include "design/Icon.h"
#include "design/SectionHeader.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "editing/ColorPickerWidget.h"
#include "editing/InspectorControls.h"
#include "editing/PictureAddressField.h"
#include "editing/SlideTextField.h"
#include "model/ShownNumber.h"
#include "studio/StudioState.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vsp::editing {

namespace {

// Typing in the text and address fields is reported under kItemChange, while the size slider and
// the colour picker report under kChange.
const QString kChange = QStringLiteral("custom_slide_element_properties.update_selected_element.change");
const QString kItemChange = QStringLiteral("properties_pane.custom_slide_element_properties.change");

// Applies `f` only when the element holds a `Kind`, and otherwise hands back an unchanged copy. An
// edit meant for a text box therefore leaves a picture as it was, even if the picture has the
// selected id.
template <class Kind, class F> SlideElementData ifKind(const SlideElementData& element, F&& f)
{
    if (const auto* kind = std::get_if<Kind>(&element)) {
        return f(*kind);
    }
    return element;
}

} // namespace

// The result is a copy, so changing it does not change the item; edits have to go through update.
// An item without a list of custom elements gives none, just as an unknown id does.
std::optional<SlideElementData> selectedSlideElement(const ServiceTextItem& item,
                                                     const std::optional<QString>& selectedId)
{
    if (!selectedId || !item.customElements) {
        return std::nullopt;
    }
    for (const SlideElementData& element : *item.customElements) {
        if (elementId(element) == *selectedId) {
            return element;
        }
    }
    return std::nullopt;
}

CustomSlideElementProperties::CustomSlideElementProperties(InspectorContext context, QWidget* parent)
    : InspectorSection(std::move(context), parent)
    , machine_(std::make_unique<ElementInspectorMachine>(InspectorEmpty{}, transitionElementInspector))
{
    // Reading the id with get makes it the effect's dependency. The refresh runs untracked, so
    // that whatever it reads on the way does not become a further reason to run the effect again.
    selection_ = reactive::effect([this] {
        (void)editor().state().selectedElementId.get();
        reactive::untracked([this] { refresh(); });
    });
}

// The effect calls refresh, which uses the machine, so the effect is disposed first and the
// machine after it.
CustomSlideElementProperties::~CustomSlideElementProperties()
{
    selection_.dispose();
    machine_->dispose();
}

// Gives null for a name other than the three alignments, and also while a picture or nothing is
// shown, because the button pointers are reset then.
design::AppIconButton* CustomSlideElementProperties::alignButton(const QString& alignment) const
{
    if (alignment == QLatin1String("left")) {
        return alignLeft_;
    }
    if (alignment == QLatin1String("center")) {
        return alignCenter_;
    }
    return alignment == QLatin1String("right") ? alignRight_ : nullptr;
}

// Only a text item can hold slide elements. With another kind of item, or none, item_ becomes
// empty and refresh clears the section, while the selected id in the studio state stays as it is.
void CustomSlideElementProperties::setModel(const PropertiesPaneModel& model)
{
    model_ = model;
    const auto* text = model_.item ? std::get_if<ServiceTextItem>(&*model_.item) : nullptr;
    item_ = text != nullptr ? std::optional<ServiceTextItem>(*text) : std::nullopt;
    refresh();
}

// Puts the element's id in front of the field name, so that typing in the same field of two
// elements does not share one undo key. With builtFor_ "a1" and the field "text", the name passed
// to fieldKey is "a1:text".
QString CustomSlideElementProperties::elementKey(const QString& field) const
{
    return fieldKey(builtFor_ + QLatin1Char(':') + field);
}

// Brings the controls in line with item_ and the selected id. It can be called at any time: with
// the same element and equal values it rebuilds and refills nothing and only repeats showValues.
void CustomSlideElementProperties::refresh()
{
    const std::optional<QString> selected = editor().state().selectedElementId.peek();
    const std::optional<SlideElementData> element =
        item_ ? selectedSlideElement(*item_, selected) : std::optional<SlideElementData>();
    if (!element) {
        machine_->dispatch(InspectorSelectionCleared{});
        // builtKind_ is -1 before the first refresh, -2 once the empty section is in place, and
        // otherwise the variant index of the element. The first refresh without an element
        // therefore still empties the content (-1 is not -2), and the following ones find an empty
        // id and -2 and leave it alone.
        if (!builtFor_.isEmpty() || builtKind_ != -2) {
            commitPendingText();
            editor().state().endUndoStep();
            freshContent();
            restoreFocus();
            // The controls went with the old content. Their pointers must be cleared here, because
            // the accessors, showValues and eventFilter take a non-null pointer as a live control.
            builtFor_.clear();
            builtKind_ = -2;
            kind_ = nullptr;
            text_ = nullptr;
            address_ = nullptr;
            fontSize_ = nullptr;
            fontSizeBadge_ = nullptr;
            alignLeft_ = alignCenter_ = alignRight_ = nullptr;
            bold_ = italic_ = nullptr;
            color_ = nullptr;
            clear_ = nullptr;
        }
        return;
    }
    const QString id = elementId(*element);
    // The kind is compared as well as the id, because text boxes and pictures need different
    // controls. The same id with another kind must lead to a rebuild, or the code below would use
    // a field that does not exist.
    if (id != builtFor_ || int(element->index()) != builtKind_) {
        commitPendingText();
        editor().state().endUndoStep();
        build(*element);
    }
    // Fill the fields for a newly selected element, or when the element changed elsewhere (an
    // undo); the listeners write nothing back meanwhile.
    const auto* box = std::get_if<TextElementData>(&*element);
    const auto* picture = std::get_if<ImageElementData>(&*element);
    // The pointers need no null check here: the build above guarantees text_ for a text box and
    // address_ for a picture. When the field already holds the element's value, it is not
    // refilled, so an edit coming back from the model does not disturb typing.
    const bool differs = (box != nullptr && text_->text() != box->text) ||
                         (picture != nullptr && address_->address() != picture->imagePath);
    // A freshly built field is still empty, and after a deselection the machine no longer holds
    // the id. Both cases are caught by the id comparison or by `differs`, and the field is filled.
    if (inspectorElementId(machine_->state()) != id || differs) {
        machine_->dispatch(InspectorSyncStarted{id});
        if (box != nullptr) {
            text_->setText(box->text);
        } else if (picture != nullptr) {
            address_->setAddress(picture->imagePath);
        }
        machine_->dispatch(InspectorSyncCompleted{id});
    }
    // This runs on each refresh with an element, not only after a fill, so that a changed size,
    // alignment, style or colour shows even when the text stayed the same.
    showValues(*element);
}

void CustomSlideElementProperties::commitPendingText()
{
    // Keys not yet reported belong to the element they were typed into, not to the next one.
    if (text_ != nullptr) {
        text_->commitPendingEdit();
    }
}

QPlainTextEdit* CustomSlideElementProperties::textField() const
{
    return text_ != nullptr ? text_->editor() : nullptr;
}

QLineEdit* CustomSlideElementProperties::addressField() const
{
    return address_ != nullptr ? address_->lineEdit() : nullptr;
}

// Creates the controls for the element's kind but leaves their values empty; refresh fills them
// afterwards. The id and kind are recorded and the pointers of both kinds are reset first, so that
// only the controls created below are non-null. kind_ and clear_ need no reset, since both are
// assigned in either case.
void CustomSlideElementProperties::build(const SlideElementData& element)
{
    builtFor_ = elementId(element);
    builtKind_ = int(element.index());
    text_ = nullptr;
    address_ = nullptr;
    fontSize_ = nullptr;
    fontSizeBadge_ = nullptr;
    alignLeft_ = alignCenter_ = alignRight_ = nullptr;
    bold_ = italic_ = nullptr;
    color_ = nullptr;
    QWidget* body = freshContent();
    // The cast is unchecked and relies on freshContent giving the body a vertical box layout.
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    layout->setSpacing(0);
    // Whatever is not a text box gets the picture controls.
    const bool isText = std::holds_alternative<TextElementData>(element);

    kind_ = new QLabel(isText ? QStringLiteral("Text Box") : QStringLiteral("Image"), body);
    kind_->setFont(design::uiFont(11, 500));
    design::bindTheme(
        kind_, [label = kind_](const design::Theme& th) { design::setTextColor(label, th.mutedForeground); });
    layout->addWidget(new design::SectionHeader(
        {.title = QStringLiteral("Edit Element"), .icon = design::icons::Cursor, .trailing = kind_}, body));
    layout->addSpacing(12);

    if (isText) {
        layout->addWidget(makeCaption(QStringLiteral("Text Content"), body));
        layout->addSpacing(6);
        text_ = new SlideTextField(body);
        QPlainTextEdit* field = text_->editor();
        field->setPlaceholderText(QStringLiteral("Enter text content..."));
        // Tab leaves the field instead of typing a tab character, and losing the focus ends the
        // undo step in eventFilter.
        field->setTabChangesFocus(true);
        // Room for three lines plus 18 pixels: a line spacing of 16 gives 3 * 16 + 18 = 66 pixels.
        field->setFixedHeight(3 * field->fontMetrics().lineSpacing() + 18);
        field->installEventFilter(this);
        connect(text_, &SlideTextField::edited, this, [this](const QString& text) {
            // Drops edits reported while refresh is filling the field. Without this check, merely
            // selecting an element could be saved as a change to it.
            if (!machine_->isIn<InspectorEditing>()) {
                return;
            }
            design::reportDebouncedInteraction(kItemChange);
            // Successive keystrokes carry the same key, which lets them be joined into one undo
            // step. The key is worked out when the edit happens, from the element the controls are
            // built for.
            update(
                [&](const SlideElementData& e) {
                    return ifKind<TextElementData>(
                        e, [&](const TextElementData& t) { return t.copyWith({.text = text}); });
                },
                EditStep::change(elementKey(QStringLiteral("text"))));
        });
        layout->addWidget(text_);
        layout->addSpacing(14);

        auto* sizeRow = new QHBoxLayout();
        sizeRow->addWidget(makeCaption(QStringLiteral("Font Size"), body));
        sizeRow->addStretch(1);
        fontSizeBadge_ = makeValueBadge(QString(), body);
        sizeRow->addWidget(fontSizeBadge_);
        layout->addLayout(sizeRow);
        fontSize_ = new InspectorSlider(12, 144, 0.1, body);
        layout->addWidget(fontSize_);
        connect(fontSize_, &InspectorSlider::edited, this, [this](double value) {
            design::reportDebouncedInteraction(kChange);
            update(
                [&](const SlideElementData& e) {
                    return ifKind<TextElementData>(
                        e, [&](const TextElementData& t) { return t.copyWith({.fontSize = value}); });
                },
                EditStep::change(elementKey(QStringLiteral("fontSize"))));
        });
        // A drag reports many values in a row; holding the step keeps them together as one undo
        // step.
        holdUndoStepWhileDragged(*fontSize_, editor().state());
        layout->addSpacing(16);

        auto* alignRow = new QHBoxLayout();
        alignRow->setSpacing(4);
        alignRow->addWidget(makeCaption(QStringLiteral("Alignment"), body));
        alignRow->addStretch(1);
        // The click handler outlives this call, so it captures `this` and `value` by value.
        // `value` is a bare pointer, which works because the callers pass string literals; a
        // pointer into a temporary string would be dangling by the time of the click.
        auto alignButton = [&](design::Icon icon, const QString& tooltip, const char* value) {
            auto* button = new design::AppIconButton(
                {.icon = icon,
                 .onPressed =
                     [this, value] {
                         update(
                             [&](const SlideElementData& e) {
                                 return ifKind<TextElementData>(e, [&](const TextElementData& t) {
                                     return t.copyWith({.textAlignment = QString::fromLatin1(value)});
                                 });
                             },
                             EditStep::step());
                     },
                 .variant = design::AppButtonVariant::Outline,
                 .size = design::AppButtonSize::Xs,
                 .tooltip = tooltip,
                 .interactionId = QStringLiteral("custom_slide_element_properties.outline.click")},
                body);
            alignRow->addWidget(button);
            return button;
        };
        alignLeft_ = alignButton(design::icons::TextLeft, QStringLiteral("Align Left"), "left");
        alignCenter_ = alignButton(design::icons::TextCenter, QStringLiteral("Align Center"), "center");
        alignRight_ = alignButton(design::icons::TextRight, QStringLiteral("Align Right"), "right");
        layout->addLayout(alignRow);
        layout->addSpacing(12);

        auto* styleRow = new QHBoxLayout();
        styleRow->setSpacing(4);
        styleRow->addWidget(makeCaption(QStringLiteral("Text Styling"), body));
        styleRow->addStretch(1);
        const QString styleClick =
            QStringLiteral("custom_slide_element_properties.update_selected_element.click");
        // The new flag is the opposite of the one stored in the element, not of what the button
        // shows. If isBold is true in the item, a click stores false.
        bold_ = makeXsButton(
            QStringLiteral("Bold"), design::AppButtonVariant::Outline, styleClick,
            [this] {
                update(
                    [&](const SlideElementData& e) {
                        return ifKind<TextElementData>(
                            e, [&](const TextElementData& t) { return t.copyWith({.isBold = !t.isBold}); });
                    },
                    EditStep::step());
            },
            body);
        italic_ = makeXsButton(
            QStringLiteral("Italic"), design::AppButtonVariant::Outline, styleClick,
            [this] {
                update(
                    [&](const SlideElementData& e) {
                        return ifKind<TextElementData>(e, [&](const TextElementData& t) {
                            return t.copyWith({.isItalic = !t.isItalic});
                        });
                    },
                    EditStep::step());
            },
            body);
        styleRow->addWidget(bold_);
        styleRow->addWidget(italic_);
        layout->addLayout(styleRow);
        layout->addSpacing(16);

        // Each colour pick is an undo step of its own, unlike typing, which is joined by a key.
        color_ = new ColorPickerWidget({.label = QStringLiteral("Text Color"),
                                        .onChanged =
                                            [this](const QString& hex) {
                                                design::reportInteraction(kChange);
                                                update(
                                                    [&](const SlideElementData& e) {
                                                        return ifKind<TextElementData>(
                                                            e, [&](const TextElementData& t) {
                                                                return t.copyWith({.textColorHex = hex});
                                                            });
                                                    },
                                                    EditStep::step());
                                            },
                                        .serviceColors = context_.serviceColors},
                                       body);
        layout->addWidget(color_);
    } else {
        layout->addWidget(makeCaption(QStringLiteral("Image Source URL"), body));
        layout->addSpacing(6);
        address_ = new PictureAddressField(body);
        address_->lineEdit()->setPlaceholderText(QStringLiteral("Enter remote image URL..."));
        address_->lineEdit()->installEventFilter(this);
        connect(address_, &PictureAddressField::edited, this, [this](const QString& address) {
            // The same guard as for the text: an address put in by refresh must not be written
            // back as an edit.
            if (!machine_->isIn<InspectorEditing>()) {
                return;
            }
            design::reportDebouncedInteraction(kItemChange);
            update(
                [&](const SlideElementData& e) {
                    return ifKind<ImageElementData>(
                        e, [&](const ImageElementData& i) { return i.copyWith({.imagePath = address}); });
                },
                EditStep::change(elementKey(QStringLiteral("imagePath"))));
        });
        layout->addWidget(address_);
    }

    layout->addSpacing(24);
    auto* clearRow = new QHBoxLayout();
    // Only the shared selected id is changed here. The selection effect reacts to that and runs
    // refresh, which empties this section.
    clear_ = makeXsButton(
        QStringLiteral("Clear Selection"), design::AppButtonVariant::Outline,
        QStringLiteral("custom_slide_element_properties.outline_button.click"),
        [this] { editor().state().selectedElementId.set(std::nullopt); }, body);
    clearRow->addWidget(clear_);
    clearRow->addStretch(1);
    layout->addLayout(clearRow);
    layout->addSpacing(16);
    layout->addWidget(new design::Divider(Qt::Horizontal, design::ColorRole::Border, body));
    layout->addSpacing(16);
    restoreFocus();
}

// Shows the values other than the text itself, which refresh handles because it may be in the
// middle of being typed. For a picture there is nothing to show here.
void CustomSlideElementProperties::showValues(const SlideElementData& element)
{
    const auto* box = std::get_if<TextElementData>(&element);
    if (box == nullptr || fontSize_ == nullptr) {
        return;
    }
    fontSize_->setDisplayedValue(box->fontSize);
    fontSizeBadge_->setText(shownWholeNumber(box->fontSize, kShownFontSize) + QStringLiteral(" pt"));
    // The button of the current alignment is disabled, which marks it and prevents an edit without
    // effect. With "center", left and right can be clicked and centre cannot; a value other than
    // the three leaves them all enabled.
    alignLeft_->setEnabled(box->textAlignment != QLatin1String("left"));
    alignCenter_->setEnabled(box->textAlignment != QLatin1String("center"));
    alignRight_->setEnabled(box->textAlignment != QLatin1String("right"));
    // `bold` tells which of the two buttons is being drawn, so each one shows its own style only.
    // The italic button with its flag on gets weight 500 and a slanted font; the bold button with
    // its flag on gets weight 700 and stays upright. The "on" property makes the flag readable
    // from outside.
    auto showFlag = [](design::AppButton* button, bool on, bool bold) {
        QFont font =
            design::uiFont(design::sizeTokens(design::AppButtonSize::Xs).textPx, bold && on ? 700 : 500);
        font.setItalic(!bold && on);
        if (auto* label = qobject_cast<QLabel*>(button->contentPart())) {
            label->setFont(font);
            const QColor color = on ? design::currentTheme().primary : design::currentTheme().foreground;
            design::setTextColor(label, color);
        }
        button->setProperty("on", on);
    };
    showFlag(bold_, box->isBold, true);
    showFlag(italic_, box->isItalic, false);
    color_->setValue(box->textColorHex);
}

// Applies `change` to the elements with the selected id and stores the result as an edit of the
// item. item_ only supplies the item's id: the elements come from the item that the editor passes
// in, so other changes made to it are kept. Nothing happens without a selection or a text item.
void CustomSlideElementProperties::update(
    const std::function<SlideElementData(const SlideElementData&)>& change, const EditStep& step)
{
    const std::optional<QString> selected = editor().state().selectedElementId.peek();
    if (!selected || !item_) {
        return;
    }
    // The callback captures locals by reference, so it must run before editServiceItem returns.
    editor().editServiceItem(
        item_->uniqueId,
        [&](const ServiceItem& item) -> ServiceItem {
            const auto* text = std::get_if<ServiceTextItem>(&item);
            // The id might belong to an item of another kind, which is then returned unchanged.
            if (text == nullptr) {
                return item;
            }
            std::vector<SlideElementData> elements =
                text->customElements.value_or(std::vector<SlideElementData>{});
            // The loop does not stop at the first match: elements sharing the id are all changed,
            // each from its own values.
            for (SlideElementData& element : elements) {
                if (elementId(element) == *selected) {
                    element = change(element);
                }
            }
            return text->copyWith({.customElements = std::move(elements)});
        },
        step);
}

// Leaving a typed field closes its undo step, so typing, leaving and typing again gives two steps
// although the key is the same. The event is still passed on, because the field needs it for its
// own focus handling.
bool CustomSlideElementProperties::eventFilter(QObject* watched, QEvent* event)
{
    const QObject* textEditor = text_ != nullptr ? text_->editor() : nullptr;
    const QObject* addressEditor = address_ != nullptr ? address_->lineEdit() : nullptr;
    // At least one of the two pointers is null, depending on the kind shown, so a null `watched`
    // must not count as a match.
    if ((watched == textEditor || watched == addressEditor) && watched != nullptr &&
        event->type() == QEvent::FocusOut) {
        editor().state().endUndoStep();
    }
    return InspectorSection::eventFilter(watched, event);
}

} // namespace vsp::editing
