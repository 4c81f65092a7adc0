/*
 * Turns a title and a content text into a slide item made of centred text elements, and opens the
 * form that collects them. The form only holds the two fields; the frame's buildItem callback
 * reads them and calls buildCustomTextItem, which chooses the layout by which of the two is empty.
 */
#include "editing/AddCustomTextDialog.h"

#include "design/FormFieldGroup.h"
#include "editing/AddItemDialogFrame.h"
#include "model/Clock.h"
#include "studio/ServiceItemBuilders.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace vsp::editing {

ServiceTextItem buildCustomTextItem(const QString& titleText, const QString& contentText,
                                    const ServiceItemTransition& transition)
{
    // Trimming comes before every emptiness test, so a field holding only spaces or line breaks
    // counts as empty and gets no element.
    const QString title = titleText.trimmed();
    const QString content = contentText.trimmed();
    std::vector<SlideElementData> elements;
    if (!title.isEmpty()) {
        // Left edge 0.05 plus width 0.9 leaves an equal margin of 0.05 on the right; the content
        // element uses the same columns.
        TextElementData element{.id = QStringLiteral("txt_title_%1").arg(clock::uniqueMicros()),
                                .x = 0.05,
                                .width = 0.9,
                                .text = title};
        // Above content the title spans 0.1 to 0.25, which leaves a gap of 0.05 before the content
        // begins at 0.3. Alone it takes the full height at twice the size.
        element.y = content.isEmpty() ? 0.0 : 0.1;
        element.height = content.isEmpty() ? 1.0 : 0.15;
        element.fontSize = content.isEmpty() ? 96.0 : 48.0;
        element.isBold = true;
        element.textAlignment = QStringLiteral("center");
        elements.emplace_back(element);
    }
    // When both fields are empty neither block runs, and the item has no elements and the label
    // "Text Slide".
    if (!content.isEmpty()) {
        TextElementData element{.id = QStringLiteral("txt_content_%1").arg(clock::uniqueMicros()),
                                .x = 0.05,
                                .width = 0.9,
                                .text = content};
        // Under a title the content spans 0.3 to 0.9; without one it takes the whole height. The
        // font size is 48 either way.
        element.y = title.isEmpty() ? 0.0 : 0.3;
        element.height = title.isEmpty() ? 1.0 : 0.6;
        element.fontSize = 48.0;
        element.textAlignment = QStringLiteral("center");
        elements.emplace_back(element);
    }
    // The trimmed content is stored as the item's own text as well as in its element, while the
    // title survives only as the label and its element.
    ServiceTextItem item{{.uniqueId = ids::make(QStringLiteral("text")),
                          .label = title.isEmpty() ? QStringLiteral("Text Slide") : title},
                         content,
                         elements};
    return std::get<ServiceTextItem>(withItemTransition(item, transition));
}

AddCustomTextDialog::AddCustomTextDialog(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("addCustomTextDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    title_ = new QLineEdit();
    title_->setObjectName(QStringLiteral("slideTitle"));
    title_->setPlaceholderText(QStringLiteral("Welcome to Vespra / Scripture Reading"));
    column->addWidget(new design::FormFieldGroup(
        design::FormFieldGroupOptions{.label = QStringLiteral("Slide Title / Header"), .child = title_},
        this));
    content_ = new QPlainTextEdit();
    content_->setObjectName(QStringLiteral("slideContent"));
    content_->setPlaceholderText(QStringLiteral("Enter stanzas, announcement text, or scripture..."));
    // Room for eight lines of the current font plus 16 pixels: a line spacing of 17 gives 17 * 8 +
    // 16 = 152.
    content_->setFixedHeight(content_->fontMetrics().lineSpacing() * 8 + 16);
    // Tab goes on to the buttons; Return makes the new lines and Ctrl+Return adds the slide.
    content_->setTabChangesFocus(true);
    column->addWidget(new design::FormFieldGroup(
        design::FormFieldGroupOptions{.label = QStringLiteral("Slide Content"), .child = content_}, this));
    title_->setFocus(Qt::OtherFocusReason);
}

design::AppDialog* showAddCustomTextDialog(QWidget* context, StudioState& studio,
                                           std::function<void(const ServiceItem&)> onAdd)
{
    auto* body = new AddCustomTextDialog();
    QPointer<AddCustomTextDialog> fields(body);
    StudioState* state = &studio;
    return openAddItemDialog(context,
                             AddItemDialogFrame{
                                 .title = QStringLiteral("Add Custom Text Slide"),
                                 .icon = design::icons::Type,
                                 .maxWidth = 520,
                                 .body = body,
                                 .buildItem = [fields, state]() -> std::optional<ServiceItem> {
                                     // The pointer turns null once the form is destroyed, and the
                                     // callback then yields no item instead of reading dead
                                     // fields.
                                     if (!fields) {
                                         return std::nullopt;
                                     }
                                     return buildCustomTextItem(fields->titleField()->text(),
                                                                fields->contentField()->toPlainText(),
                                                                studioTransitionDefaults(*state));
                                 },
                                 .addInteractionId = QStringLiteral("add_item_dialogs.trim.click"),
                                 .onAdd = std::move(onAdd),
                             });
}

} // namespace vsp::editing
