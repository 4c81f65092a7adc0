/*
 * Shows one hymn item's arrangement as a column of rows below a set of add buttons, and turns
 * clicks and drops into changed items. The edit methods compute a new list from item_.portions
 * with the functions of HymnPortionEdits and pass it to publish. publish calls onChanged_ and
 * leaves item_ as it was, so the display moves on when setHymnItem brings a different item and
 * rebuild replaces the content. rows_ runs parallel to item_.portions: rebuild sizes it and fills
 * in the badges, and buildRow adds the controls when the ReorderColumn asks for a row.
 */
#include "editing/HymnPortionEditorWidget.h"

#include "design/AppButton.h"
#include "design/AppIconButton.h"
#include "design/AppLocalizations.h"
#include "design/DesignTelemetry.h"
#include "design/ElidedLabel.h"
#include "design/SectionHeader.h"
#include "design/Surface.h"
#include "design/Typography.h"
#include "editing/HymnPortionEdits.h"
#include "editing/InspectorControls.h"
#include "model/Clock.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace vsp::editing {

namespace {

const QString kReorderClick = QStringLiteral("hymn_portion_editor_widget.reorder_hymn_porti.click");
const QString kAddClick = QStringLiteral("hymn_portion_editor_widget.add_porti_to_hymn.click");

// The background of one entry. enabled_ is fixed at construction: a toggle comes back as a changed
// item, for which the row is built anew.
class SequenceRow : public QWidget {
public:
    SequenceRow(bool enabled, QWidget* parent)
        : QWidget(parent)
        , enabled_(enabled)
    {
        // paintEvent reads the current theme itself, so the callback only has to ask for a
        // repaint.
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const design::Theme& t = design::currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        design::paintSurface(p, QRectF(rect()), t.radiusMd,
                             enabled_ ? t.card : design::withOpacity(t.muted, 0.4),
                             enabled_ ? t.border : design::withOpacity(t.border, 0.5));
    }

private:
    bool enabled_;
};

design::AppIconButton* rowButton(design::Icon icon, const QString& tooltip, const QString& id,
                                 std::function<void()> onPressed, QWidget* parent)
{
    return new design::AppIconButton({.icon = icon,
                                      .onPressed = std::move(onPressed),
                                      .variant = design::AppButtonVariant::Ghost,
                                      .size = design::AppButtonSize::Xs,
                                      .tooltip = tooltip,
                                      .interactionId = id},
                                     parent);
}

} // namespace

HymnPortionEditorWidget::HymnPortionEditorWidget(ServiceHymnItem hymnItem,
                                                 std::function<void(const ServiceHymnItem&)> onChanged,
                                                 QWidget* parent)
    : QWidget(parent)
    , item_(std::move(hymnItem))
    , onChanged_(std::move(onChanged))
{
    // The outer layout holds just content_, which rebuild swaps as a whole.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void HymnPortionEditorWidget::setHymnItem(const ServiceHymnItem& hymnItem)
{
    // An equal item leaves the built rows standing; rebuilding would throw them away for the same
    // picture.
    if (hymnItem == item_) {
        return;
    }
    item_ = hymnItem;
    rebuild();
}

void HymnPortionEditorWidget::publish(std::vector<PortionItem> portions)
{
    // An edit that changes nothing (a row dropped where it was, the last part removed) is no
    // edit: no new item, no undo step.
    if (portions == item_.portions) {
        return;
    }
    if (onChanged_) {
        // The owner may react inside this call, even by destroying the widget, so the call runs on
        // a local copy of the function that lives until it returns.
        auto callback = onChanged_;
        callback(item_.copyWith({.portions = std::move(portions)}));
    }
}

void HymnPortionEditorWidget::reorder(int from, int to)
{
    // Both indexes count in the list before the move, and `to` may equal its size, which means
    // after the last entry.
    publish(reorderPortions(item_.portions, from, to));
}

// An index out of range gives back an equal list, which publish then drops.
void HymnPortionEditorWidget::toggle(int index) { publish(togglePortion(item_.portions, index)); }

void HymnPortionEditorWidget::add(const PortionItem& part)
{
    // The micros become part of the new entry's id, so that the same part added twice gives two
    // entries that can be told apart.
    publish(addPortion(item_.portions, part, clock::uniqueMicros()));
}

void HymnPortionEditorWidget::remove(int index) { publish(removePortion(item_.portions, index)); }

void HymnPortionEditorWidget::resetToDefault()
{
    // A hymn that offers no parts has nothing to arrange: the order stays as it is.
    if (std::optional<Portions> reset = defaultPortions(item_.supportedPortions, clock::uniqueMicros())) {
        publish(std::move(*reset));
    }
}

// Needs no built row, because rebuild fills in the badges of the whole arrangement. An index
// outside it makes at() throw.
QString HymnPortionEditorWidget::badgeText(int index) const { return rows_.at(std::size_t(index)).badge; }

const HymnPortionEditorWidget::RowParts& HymnPortionEditorWidget::builtRow(int index) const
{
    // ensureRow calls back into buildRow, which fills in the control pointers of rows_[index];
    // before that they are null. Some stay null afterwards: up in the first row, down in the last,
    // remove when there is a single entry.
    sequence_->ensureRow(index);
    return rows_.at(std::size_t(index));
}

design::AppIconButton* HymnPortionEditorWidget::moveUpButton(int index) const { return builtRow(index).up; }

design::AppIconButton* HymnPortionEditorWidget::moveDownButton(int index) const
{
    return builtRow(index).down;
}

design::AppIconButton* HymnPortionEditorWidget::removeButton(int index) const
{
    return builtRow(index).remove;
}

QCheckBox* HymnPortionEditorWidget::enabledBox(int index) const { return builtRow(index).enabled; }

// Replaces the whole content with one built from item_, so item_ must be set before the call.
void HymnPortionEditorWidget::rebuild()
{
    if (content_ != nullptr) {
        layout()->removeWidget(content_);
        // The click that led here may come from a button inside the old content, so deletion has
        // to wait until its handler has returned. Hiding covers the time until then: the old
        // content does not show beside the new one, and a buildRowsInView still queued in the old
        // column stops at its isVisible check instead of calling buildRow.
        content_->hide();
        content_->deleteLater();
    }
    addButtons_.clear();
    // These entries point at controls of the old content, which is about to be deleted.
    rows_.clear();
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* reset = new design::AppButton(
        {.variant = design::AppButtonVariant::Outline,
         .size = design::AppButtonSize::Sm,
         .onPressed = [this] { resetToDefault(); },
         .label = QStringLiteral("Reset Order"),
         .leadingIcon = design::icons::Undo,
         .interactionId = QStringLiteral("hymn_portion_editor_widget.outline_button.click"),
         .tooltip = QStringLiteral("Reset Order")},
        content_);
    column->addWidget(
        new design::SectionHeader({.title = QStringLiteral("SONG PARTS"), .trailing = reset}, content_));

    auto* parts = new QWidget(content_);
    auto* flow = new FlowLayout(parts, 4);
    // A button for each part a real hymn offers; a hymn that offers more keeps the rest in a menu,
    // built when it is opened.
    const int offered = int(item_.supportedPortions.size());
    for (int i = 0; i < std::min(offered, kAddButtonsShown); ++i) {
        // The handler's capture copies the PortionItem although part is a reference, so it does
        // not depend on item_ staying as it is.
        const PortionItem& part = item_.supportedPortions[std::size_t(i)];
        auto* button = new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                              .size = design::AppButtonSize::Sm,
                                              .onPressed = [this, part] { add(part); },
                                              .label = design::shownLineText(part.label),
                                              .trailingIcon = design::icons::Plus,
                                              .interactionId = kAddClick},
                                             parts);
        addButtons_.append(button);
        flow->addWidget(button);
    }
    // With 40 offered parts, 32 get a button and this one reads "8 More Parts".
    if (offered > kAddButtonsShown) {
        moreParts_ =
            new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                   .size = design::AppButtonSize::Sm,
                                   .onPressed = [this] { openMorePartsMenu(); },
                                   .label = QStringLiteral("%1 More Parts").arg(offered - kAddButtonsShown),
                                   .trailingIcon = design::icons::ChevronDown},
                                  parts);
        flow->addWidget(moreParts_);
    } else {
        // The earlier button goes with the old content, so the pointer must not outlive it.
        moreParts_ = nullptr;
    }
    column->addWidget(parts);
    column->addWidget(new design::Divider(Qt::Horizontal, design::ColorRole::Border, content_));

    sequenceHeader_ = new design::SectionHeader(
        {.title = design::AppLocalizations::of(this).activeSequence(int(item_.portions.size()))}, content_);
    column->addWidget(sequenceHeader_);

    sequence_ = new ReorderColumn(
        [this](int from, int to) {
            design::reportInteraction(QStringLiteral("hymn_portion_editor_widget.builder.onReorder"));
            reorder(from, to);
        },
        content_);
    const std::vector<std::optional<QString>> badges = portionFooterBadges(item_);
    const int n = int(item_.portions.size());
    // Sizes and badges must be in place before setRows, which builds the first rows at once
    // through buildRow; that writes into rows_[i] and reads its badge.
    rows_.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        if (item_.portions[std::size_t(i)].isEnabled && badges[std::size_t(i)]) {
            rows_[std::size_t(i)].badge = *badges[std::size_t(i)];
        }
    }
    // A row is built when it comes into view: a hymn of a thousand parts costs the rows on screen.
    sequence_->setRows(n, [this](int i) { return buildRow(i); });
    column->addWidget(sequence_);
}

void HymnPortionEditorWidget::openMorePartsMenu()
{
    // As a child of the button, the menu also goes when a rebuild deletes the button; otherwise it
    // deletes itself on closing.
    auto* menu = new QMenu(moreParts_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Starts where the add buttons stop, so a part is offered in one of the two places and not in
    // both.
    for (std::size_t i = std::size_t(kAddButtonsShown); i < item_.supportedPortions.size(); ++i) {
        const PortionItem part = item_.supportedPortions[i];
        menu->addAction(design::shownLineText(part.label), this, [this, part] {
            // A menu action carries no interactionId, so the click is reported here, under the
            // same id as the add buttons.
            design::reportInteraction(kAddClick);
            add(part);
        });
    }
    menu->popup(moreParts_->mapToGlobal(QPoint(0, moreParts_->height())));
}

// Builds the controls of entry i and records them in rows_[i]. The handlers capture i by value; it
// stays right because a changed arrangement arrives through setHymnItem, which builds new rows.
ReorderColumn::BuiltRow HymnPortionEditorWidget::buildRow(int i)
{
    const int n = int(item_.portions.size());
    const PortionItem& entry = item_.portions[std::size_t(i)];
    RowParts& parts = rows_[std::size_t(i)];
    auto* row = new SequenceRow(entry.isEnabled, sequence_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 3, 4, 3);
    line->setSpacing(4);
    auto* handle =
        new design::IconView(design::icons::GripVertical, 14, design::ColorRole::MutedForeground, row);
    line->addWidget(handle);
    parts.enabled = new QCheckBox(row);
    parts.enabled->setChecked(entry.isEnabled);
    // clicked is emitted for the user's action and not for setChecked, so setting the box from
    // code cannot start an edit.
    connect(parts.enabled, &QCheckBox::clicked, this, [this, i] {
        design::reportInteraction(QStringLiteral("hymn_portion_editor_widget.toggle_hymn_porti.change"));
        toggle(i);
    });
    line->addWidget(parts.enabled);
    auto* label = new QLabel(row);
    label->setFont(design::uiFont(12, entry.isTitle ? 700 : 500));
    QFont font = label->font();
    font.setStrikeOut(!entry.isEnabled);
    label->setFont(font);
    label->setText(design::shownLineText(entry.label));
    // With the Ignored policy a long label does not widen the row: it gets the space the other
    // controls leave, by its stretch of 1, and is cut off there.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Copied out because the theme callback can run later, when the entry that this reference
    // points to may have been replaced.
    const bool enabled = entry.isEnabled;
    design::bindTheme(label, [label, enabled](const design::Theme& t) {
        design::setTextColor(label, enabled ? t.foreground : t.mutedForeground);
    });
    line->addWidget(label, 1);
    if (!parts.badge.isEmpty()) {
        auto* badge = makeValueBadge(design::shownLineText(parts.badge), row);
        badge->setFont(design::uiFont(9, 600));
        line->addWidget(badge);
    }
    if (i > 0) {
        parts.up = rowButton(
            design::icons::ArrowUp, QStringLiteral("Move Up"), kReorderClick,
            [this, i] { reorder(i, i - 1); }, row);
        line->addWidget(parts.up);
    }
    // Moving down passes i + 2 because the target counts the entry itself. In [A, B, C, D],
    // reorder(1, 3) takes B out and inserts it at 2, giving [A, C, B, D]; reorder(1, 2) would put
    // B back at 1.
    if (i < n - 1) {
        parts.down = rowButton(
            design::icons::ArrowDown, QStringLiteral("Move Down"), kReorderClick,
            [this, i] { reorder(i, i + 2); }, row);
        line->addWidget(parts.down);
    }
    // Matches removePortion, which keeps the last entry: a single row gets no button that would do
    // nothing.
    if (n >= 2) {
        parts.remove = rowButton(
            design::icons::Trash, QStringLiteral("Remove"),
            QStringLiteral("hymn_portion_editor_widget.remove_porti.click"), [this, i] { remove(i); }, row);
        // The glyph in the destructive colour, whatever the button's own state colours.
        parts.remove->setIconWidget(
            new design::IconView(design::icons::Trash, 14, design::ColorRole::DestructiveText));
        line->addWidget(parts.remove);
    }
    // The column watches the handle for the press and move that start a drag; the rest of the row
    // does not start one.
    return {.row = row, .handle = handle};
}

} // namespace vsp::editing
