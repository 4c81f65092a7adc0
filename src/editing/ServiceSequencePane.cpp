#include "editing/ServiceSequencePane.h"

#include "design/AppButton.h"
#include "design/AppToast.h"
#include "design/DesignTelemetry.h"
#include "design/EmptyStateView.h"
#include "design/Icon.h"
#include "design/PaneShell.h"
#include "design/Theme.h"
#include "editing/AddColorBlankDialog.h"
#include "editing/AddCustomTextDialog.h"
#include "editing/AddHymnModal.h"
#include "editing/AddImageSlideDialog.h"
#include "editing/HymnGroupCard.h"
#include "editing/ServiceItemRow.h"
#include "editing/ServiceOrderEdits.h"
#include "model/Clock.h"
#include "studio/StudioState.h"

#include <QAbstractScrollArea>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vsp::editing {

namespace {

// The line between two rows where a dragged row will land.
class DropIndicator : public QWidget {
public:
    explicit DropIndicator(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("dropIndicator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(3);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(design::currentTheme().primary);
        p.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
    }
};

// Adding goes through the studio state, not the pane, so that a dialog that outlives the pane
// still adds its item.
bool addToService(const ServiceEditingServices& services, const ServiceItem& item)
{
    if (!services.studio->addServiceItem(item)) {
        return false;
    }
    selectEditedServiceItem(services, item);
    return true;
}

bool fillSlot(const ServiceEditingServices& services, const QString& slotId, const ServiceItem& hymn)
{
    StudioState& studio = *services.studio;
    std::optional<std::vector<ServiceItem>> items =
        replacedServiceItem(studio.serviceItems.peek(), slotId, hymn);
    if (!items || !studio.serviceItems.set(std::move(*items))) {
        return false;
    }
    selectEditedServiceItem(services, hymn);
    return true;
}

} // namespace

namespace {

// The scrolling list of the rows. It draws nothing itself: the pane places the cards of the rows
// in view on its viewport whenever it scrolls or changes size.
class RowList : public QAbstractScrollArea {
public:
    RowList(std::function<void()> layout, QWidget* parent)
        : QAbstractScrollArea(parent)
        , layout_(std::move(layout))
    {
        setObjectName(QStringLiteral("serviceRows"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The pane keeps the keyboard: its keys select, move and delete.
        setFocusPolicy(Qt::NoFocus);
        viewport()->setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void scrollContentsBy(int dx, int dy) override
    {
        // The cards in view move with the pixels; the layout then only fills the rows that came in.
        viewport()->scroll(dx, dy);
        layout_();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        layout_();
    }

private:
    std::function<void()> layout_;
};

} // namespace

ServiceSequencePane::ServiceSequencePane(ServiceEditingServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    setObjectName(QStringLiteral("serviceSequencePane"));
    setFocusPolicy(Qt::StrongFocus);

    addButton_ = new design::AppButton(design::AppButtonOptions{
        .variant = design::AppButtonVariant::Primary,
        .size = design::AppButtonSize::Sm,
        .onPressed = [this] { showAddItemMenu(); },
        .label = QStringLiteral("Add Item"),
        .leadingIcon = design::icons::Plus,
        .interactionId = QStringLiteral("service_sequence_pane.show_add_item_menu.click"),
    });
    addButton_->setObjectName(QStringLiteral("addItemButton"));

    body_ = new QWidget();
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    list_ = new RowList([this] { layoutRows(); }, body_);
    bodyColumn->addWidget(list_, 1);
    empty_ = new design::EmptyStateView(design::EmptyStateViewOptions{
        .icon = design::icons::ListUl,
        .title = QStringLiteral("Service order is empty."),
        .message = QStringLiteral(
            "Add hymns, scripture readings, prayers, or custom slides using the toolbar above or press ⌘K."),
        .actionLabel = QStringLiteral("Add Item"),
        .onAction = [this] { showAddItemMenu(); },
        .actionIcon = design::icons::Plus,
    });
    empty_->setParent(body_);
    bodyColumn->addWidget(empty_);
    bodyColumn->addStretch(0);
    indicator_ = new DropIndicator(list_->viewport());

    // One card of each kind measures the row height (a hymn slot shows its "Select Hymn" button)
    // and waits for the first rows.
    auto* hymnCard = new HymnGroupCard(services_, list_->viewport());
    auto* itemRow = new ServiceItemRow(list_->viewport());
    for (ServiceRowCard* card :
         {static_cast<ServiceRowCard*>(hymnCard), static_cast<ServiceRowCard*>(itemRow)}) {
        card->hide();
        card->handle()->installEventFilter(this);
        rowHeight_ = std::max({rowHeight_, int(ServiceRowCard::kMinHeight), card->sizeHint().height()});
    }
    spareHymnCards_.push_back(hymnCard);
    spareItemRows_.push_back(itemRow);
    list_->verticalScrollBar()->setSingleStep(rowPitch());

    shell_ = new design::PaneShell(design::PaneShellOptions{.title = QStringLiteral("Service Order"),
                                                            .icon = design::icons::ListUl,
                                                            .trailing = addButton_,
                                                            .child = body_,
                                                            .padding = QMargins(6, 6, 6, 6)},
                                   this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(shell_);

    itemsEffect_ = reactive::effect([this] { followItems(); });
    selectionEffect_ = reactive::effect([this] { followSelection(); });
}

ServiceSequencePane::~ServiceSequencePane()
{
    selectionEffect_.dispose();
    itemsEffect_.dispose();
}

QAbstractScrollArea* ServiceSequencePane::listArea() const { return list_; }

QList<ServiceRowCard*> ServiceSequencePane::rows() const
{
    return QList<ServiceRowCard*>(order_.begin(), order_.end());
}

ServiceRowCard* ServiceSequencePane::rowFor(const QString& uniqueId) const
{
    const auto it = rowsById_.find(uniqueId);
    return it == rowsById_.end() ? nullptr : it->second;
}

void ServiceSequencePane::followItems()
{
    const std::vector<ServiceItem>& items = services_.studio->serviceItems.get();
    // A key typed into an item changes that item alone: only what changed is copied, and the
    // index of ids is built again only when an id moved, came or went.
    bool idsChanged = items.size() != items_.size();
    if (idsChanged) {
        items_ = items;
    } else {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!(items_[i] == items[i])) {
                idsChanged = idsChanged || itemUniqueId(items_[i]) != itemUniqueId(items[i]);
                items_[i] = items[i];
            }
        }
    }
    if (idsChanged) {
        indexById_.clear();
        indexById_.reserve(qsizetype(items_.size()));
        for (std::size_t i = 0; i < items_.size(); ++i) {
            // A later item with the same id does not hide the first.
            const QString& id = itemUniqueId(items_[i]);
            if (!indexById_.contains(id)) {
                indexById_.insert(id, int(i));
            }
        }
    }
    lastMovable_ = lastMovableIndex(items_);
    reactive::untracked([this] {
        shell_->setBadge(QString::number(items_.size()));
        list_->setVisible(!items_.empty());
        empty_->setVisible(items_.empty());
        static_cast<QVBoxLayout*>(body_->layout())->setStretch(2, items_.empty() ? 1 : 0);
        layoutRows(true);
    });
}

void ServiceSequencePane::followSelection()
{
    StudioState& studio = *services_.studio;
    const int activeIndex = studio.activeSlideIndex.get();
    const std::optional<QString> selected = studio.selectedServiceItemId.get();
    // The studio's one compiled value: a slide change compiles nothing here.
    const std::shared_ptr<const CompiledSlideList> slides = studio.presentationSlides.get();
    // A purchase changes how a hymn card shows its mode.
    QSet<QString> purchases = services_.allPurchasedIds ? services_.allPurchasedIds() : QSet<QString>{};

    // The current item: the active slide's (an index past the end previews the first slide),
    // else the selected one.
    if (!slides->empty()) {
        const std::size_t at =
            activeIndex >= 0 && std::size_t(activeIndex) < slides->size() ? std::size_t(activeIndex) : 0;
        currentId_ = (*slides)[at].serviceItemId;
    } else {
        currentId_ = selected;
    }
    const bool purchasesChanged = purchases != purchases_;
    purchases_ = std::move(purchases);
    reactive::untracked([&] { layoutRows(purchasesChanged); });
}

ServiceRowCard* ServiceSequencePane::takeCard(bool hymn)
{
    ServiceRowCard* card = nullptr;
    if (hymn && !spareHymnCards_.empty()) {
        card = spareHymnCards_.back();
        spareHymnCards_.pop_back();
    } else if (!hymn && !spareItemRows_.empty()) {
        card = spareItemRows_.back();
        spareItemRows_.pop_back();
    } else {
        if (hymn) {
            card = new HymnGroupCard(services_, list_->viewport());
        } else {
            card = new ServiceItemRow(list_->viewport());
        }
        card->handle()->installEventFilter(this);
    }
    return card;
}

void ServiceSequencePane::layoutRows(bool refreshAll)
{
    if (layingOut_) {
        return;
    }
    layingOut_ = true;
    QWidget* viewport = list_->viewport();
    QScrollBar* bar = list_->verticalScrollBar();
    const int count = int(items_.size());
    const int pitch = rowPitch();
    const int viewH = viewport->height();
    // Setting the range may move the bar; the rows are placed below from its final value.
    bar->setRange(0, std::max(0, count * pitch - kRowSpacing - viewH));
    bar->setPageStep(std::max(1, viewH));
    const int offset = bar->value();
    const int first = std::min(count, offset / pitch);
    const int last = std::min(count - 1, (offset + std::max(0, viewH - 1)) / pitch);

    // Cards whose item is still in view keep it (hover, focus and a running click stay put).
    std::map<QString, ServiceRowCard*> old = std::move(rowsById_);
    rowsById_.clear();
    std::vector<ServiceRowCard*> order(std::size_t(std::max(0, last - first + 1)), nullptr);
    for (int i = first; i <= last; ++i) {
        const ServiceItem& item = items_[std::size_t(i)];
        const auto it = old.find(itemUniqueId(item));
        if (it == old.end()) {
            continue;
        }
        const bool hymn = std::holds_alternative<ServiceHymnItem>(item);
        if (hymn == (qobject_cast<HymnGroupCard*>(it->second) != nullptr)) {
            order[std::size_t(i - first)] = it->second;
            old.erase(it);
        }
    }
    // Cards that left the view wait for the rows that come in.
    for (auto& [id, card] : old) {
        card->hide();
        card->setGraphicsEffect(nullptr);
        if (auto* hymnCard = qobject_cast<HymnGroupCard*>(card)) {
            spareHymnCards_.push_back(hymnCard);
        } else {
            spareItemRows_.push_back(static_cast<ServiceItemRow*>(card));
        }
    }
    const int width = viewport->width();
    for (int i = first; i <= last; ++i) {
        const ServiceItem& item = items_[std::size_t(i)];
        const QString& id = itemUniqueId(item);
        ServiceRowCard*& card = order[std::size_t(i - first)];
        const bool reused = card != nullptr;
        if (!card) {
            card = takeCard(std::holds_alternative<ServiceHymnItem>(item));
        }
        const bool selected = currentId_ && *currentId_ == id;
        if (!reused || refreshAll || card->index() != i || card->isSelected() != selected ||
            !(card->item() == item)) {
            card->setRow(item, i, selected, actionsFor(item, i));
        }
        card->setGeometry(0, i * pitch - offset, width, rowHeight_);
        card->show();
        // A second item with the same id keeps its own card, found by position only.
        rowsById_.emplace(rowsById_.count(id) ? id + QStringLiteral("\n") + QString::number(i) : id, card);
    }
    if (order != order_) {
        // Tab goes through the buttons of the cards in the order the rows stand, however the
        // cards were reused.
        QWidget* previous = nullptr;
        for (ServiceRowCard* card : order) {
            for (QWidget* control : card->findChildren<QWidget*>()) {
                if ((control->focusPolicy() & Qt::TabFocus) == 0) {
                    continue;
                }
                if (previous) {
                    QWidget::setTabOrder(previous, control);
                }
                previous = control;
            }
        }
    }
    order_ = std::move(order);
    // Spare cards beyond a screenful are let go; one that runs the click that hid it goes later.
    const std::size_t keep = order_.size() + 4;
    while (spareItemRows_.size() > keep) {
        spareItemRows_.back()->deleteLater();
        spareItemRows_.pop_back();
    }
    while (spareHymnCards_.size() > keep) {
        spareHymnCards_.back()->deleteLater();
        spareHymnCards_.pop_back();
    }
    indicator_->raise();
    layingOut_ = false;
}

void ServiceSequencePane::ensureRowVisible(int index)
{
    QScrollBar* bar = list_->verticalScrollBar();
    const int top = index * rowPitch();
    const int bottom = top + rowHeight_;
    const int viewH = list_->viewport()->height();
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (bottom > bar->value() + viewH) {
        bar->setValue(bottom - viewH);
    }
}

ServiceRowActions ServiceSequencePane::actionsFor(const ServiceItem& item, int index)
{
    QPointer<ServiceSequencePane> self(this);
    const QString id = itemUniqueId(item);
    ServiceRowActions actions{
        .select =
            [self](const ServiceItem& picked) {
                if (self) {
                    self->selectItem(picked);
                }
            },
        .remove =
            [self, id] {
                if (self) {
                    self->removeItemById(id);
                }
            },
        .moveUp = {},
        .moveDown = {},
        .duplicate =
            [self, id] {
                if (self) {
                    self->duplicateItemById(id);
                }
            },
        .fillSlot = {},
    };
    // What is offered follows the row's place now; where the item goes is found when it runs.
    if (index >= 1) {
        actions.moveUp = [self, id] {
            if (self) {
                self->moveItemById(id, -1);
            }
        };
    }
    if (index < lastMovable_) {
        actions.moveDown = [self, id] {
            if (self) {
                self->moveItemById(id, 1);
            }
        };
    }
    if (const auto* slot = std::get_if<ServicePlaceholderHymnItem>(&item)) {
        const ServicePlaceholderHymnItem copy = *slot;
        actions.fillSlot = [self, copy] {
            if (self) {
                self->fillHymnSlot(copy);
            }
        };
    }
    return actions;
}

void ServiceSequencePane::moveItemById(const QString& uniqueId, int delta)
{
    if (const std::optional<int> at = indexOfServiceItem(services_.studio->serviceItems.peek(), uniqueId)) {
        moveItem(*at, *at + delta);
    }
}

void ServiceSequencePane::duplicateItemById(const QString& uniqueId)
{
    if (const std::optional<int> at = indexOfServiceItem(services_.studio->serviceItems.peek(), uniqueId)) {
        duplicateServiceItem(*at);
    }
}

void ServiceSequencePane::removeItemById(const QString& uniqueId)
{
    if (const std::optional<int> at = indexOfServiceItem(services_.studio->serviceItems.peek(), uniqueId)) {
        removeServiceItem(*at);
    }
}

void ServiceSequencePane::selectItem(ServiceItem item) { selectServiceItem(services_, item); }

void ServiceSequencePane::moveItem(int from, int to)
{
    StudioState& studio = *services_.studio;
    std::optional<std::vector<ServiceItem>> moved = movedServiceItems(studio.serviceItems.peek(), from, to);
    if (!moved) {
        return;
    }
    studio.serviceItems.set(std::move(*moved));
}

void ServiceSequencePane::duplicateServiceItem(int index)
{
    StudioState& studio = *services_.studio;
    std::optional<DuplicatedItems> duplicated =
        duplicatedServiceItems(studio.serviceItems.peek(), index, clock::uniqueMicros());
    if (!duplicated) {
        return;
    }
    const ServiceItem copy = duplicated->copy;
    if (studio.setServiceItemsSelecting(std::move(duplicated->items), itemUniqueId(copy))) {
        selectEditedServiceItem(services_, copy);
    }
}

void ServiceSequencePane::removeServiceItem(int index)
{
    StudioState& studio = *services_.studio;
    std::optional<std::vector<ServiceItem>> removed = removedServiceItems(studio.serviceItems.peek(), index);
    if (!removed) {
        return;
    }
    const bool wasCurrent = currentId_ == itemUniqueId(studio.serviceItems.peek()[std::size_t(index)]);
    // The list holds the keyboard before the row goes, whichever surface removed it. The card
    // whose trash icon had the focus is hidden or given another row by the change, and Qt would
    // pass the focus along its chain: during a show often into Slide Content of the slide that
    // became live, where B then typed onto the audience's slide and Ctrl+Z undid nothing.
    setFocus(Qt::OtherFocusReason);
    if (!studio.serviceItems.set(std::move(*removed))) {
        return;
    }
    // The row that takes the removed one's place becomes the current row (a live slide stays
    // where it is: the selection only follows).
    const std::vector<ServiceItem>& now = studio.serviceItems.peek();
    if (wasCurrent && !now.empty()) {
        const ServiceItem next = now[std::size_t(std::clamp(index, 0, int(now.size()) - 1))];
        selectEditedServiceItem(services_, next);
        if (const auto it = indexById_.constFind(itemUniqueId(next)); it != indexById_.constEnd()) {
            ensureRowVisible(it.value());
        }
    }
    setFocus(Qt::OtherFocusReason);
}

void ServiceSequencePane::addServiceItem(const ServiceItem& item) { addToService(services_, item); }

void ServiceSequencePane::fillHymnSlot(const ServicePlaceholderHymnItem& slot)
{
    const ServiceEditingServices services = services_;
    const QString slotId = slot.uniqueId;
    showAddHymnDialog(
        this, services_,
        [services, slotId](const ServiceItem& hymn) { return fillSlot(services, slotId, hymn); },
        QStringLiteral("Select Hymn for \"") + slot.placeholderTitle + QLatin1Char('"'), ServiceItem(slot));
}

bool ServiceSequencePane::fillSlotWith(const QString& slotId, const ServiceItem& hymn)
{
    return fillSlot(services_, slotId, hymn);
}

QMenu* ServiceSequencePane::buildAddItemMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("addItemMenu"));
    const ServiceEditingServices services = services_;
    QPointer<QWidget> context(this);
    auto sink = [services](const ServiceItem& item) { return addToService(services, item); };
    auto entry = [menu](design::Icon icon, QColor color, const QString& text, const QString& interaction,
                        std::function<void()> action) {
        QAction* a = menu->addAction(design::makeQIcon(icon, color), text);
        QObject::connect(a, &QAction::triggered, menu, [interaction, action] {
            design::reportInteraction(interaction);
            action();
        });
    };
    entry(design::icons::Music, QColor(0x60, 0xA5, 0xFA), QStringLiteral("Hymn"),
          QStringLiteral("service_sequence_pane.show_add_hymn_dialog.click"),
          [context, services, sink] { showAddHymnDialog(context, services, sink); });
    entry(design::icons::MusicList, QColor(0xF5, 0x9E, 0x0B), QStringLiteral("Placeholder Hymn"),
          QStringLiteral("service_sequence_pane.menu_button.click"), [services] {
              addToService(services,
                           ServicePlaceholderHymnItem{{.uniqueId = ids::make(QStringLiteral("placeholder")),
                                                       .label = QStringLiteral("Hymn Slot")},
                                                      QStringLiteral("Hymn Slot")});
          });
    entry(design::icons::Type, QColor(0x34, 0xD3, 0x99), QStringLiteral("Text Slide"),
          QStringLiteral("service_sequence_pane.show_add_custom_text_dialog.click"),
          [context, services, sink] { showAddCustomTextDialog(context, *services.studio, sink); });
    entry(design::icons::Square, QColor(0xA7, 0x8B, 0xFA), QStringLiteral("Blank Slide"),
          QStringLiteral("service_sequence_pane.show_add_color_blank_dialog.click"),
          [context, services, sink] { showAddColorBlankDialog(context, *services.studio, sink); });
    entry(design::icons::Image, QColor(0xF5, 0x9E, 0x0B), QStringLiteral("Image Slide"),
          QStringLiteral("service_sequence_pane.show_add_image_slide_dialog.click"),
          [context, services, sink] { showAddImageSlideDialog(context, services, sink); });
    menu->addSeparator();
    entry(design::icons::Images, QColor(0x38, 0xBD, 0xF8), QStringLiteral("Import Slides..."),
          QStringLiteral("service_sequence_pane.import_slide_images.click"),
          [context, services] { services.importSlideImages(context); });
    return menu;
}

void ServiceSequencePane::showAddItemMenu()
{
    QMenu* menu = buildAddItemMenu(this);
    QWidget* anchor = addButton_->isVisible() ? static_cast<QWidget*>(addButton_) : this;
    menu->exec(anchor->mapToGlobal(QPoint(0, anchor->height())));
    menu->deleteLater();
}

void ServiceSequencePane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void ServiceSequencePane::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool ours =
        key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Delete || key == Qt::Key_Backspace;
    if (!ours) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat() || items_.empty()) {
        return;
    }
    std::optional<int> current;
    if (currentId_) {
        if (const auto it = indexById_.constFind(*currentId_); it != indexById_.constEnd()) {
            current = it.value();
        }
    }
    const int last = int(items_.size()) - 1;
    // The row picked with a key is brought into view. After an edit (a move, a removal) the
    // pick is the edit's own, which leaves a live slide where it is.
    const auto pick = [this](const ServiceItem& item, bool afterEdit = false) {
        const QString id = itemUniqueId(item);
        if (afterEdit) {
            selectEditedServiceItem(services_, item);
        } else {
            selectItem(item);
        }
        if (const auto it = indexById_.constFind(id); it != indexById_.constEnd()) {
            ensureRowVisible(it.value());
        }
    };
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && (event->modifiers() & Qt::AltModifier)) {
        // Alt+arrow moves the current item, as "Move Up" / "Move Down" of its menu do.
        if (current) {
            const ServiceItem moving = items_[std::size_t(*current)];
            moveItem(*current, *current + (key == Qt::Key_Down ? 1 : -1));
            // The highlight stays on the item, so that the next Alt+arrow moves it again.
            pick(moving, true);
        }
        return;
    }
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        const int target = current ? std::clamp(*current + (key == Qt::Key_Down ? 1 : -1), 0, last) : 0;
        pick(items_[std::size_t(target)]);
        return;
    }
    if (!current || StudioState::isEndOfService(items_[std::size_t(*current)])) {
        return;
    }
    // The row that takes its place becomes current (see removeServiceItem).
    removeServiceItem(*current);
}

int ServiceSequencePane::gapAt(int yInList) const
{
    // The rows whose middle lies above the pointer (in the list's content).
    const int count = int(items_.size());
    const int y = yInList + list_->verticalScrollBar()->value() - rowHeight_ / 2;
    int gap = y < 0 ? 0 : std::min(count, y / rowPitch() + 1);
    // Nothing lands below the end-of-service item.
    if (lastMovable_ >= 0 && lastMovable_ < count - 1) {
        gap = std::min(gap, lastMovable_ + 1);
    }
    return gap;
}

void ServiceSequencePane::updateDrag(int yInList)
{
    const int gap = gapAt(yInList);
    dropGap_ = gap;
    const int offset = list_->verticalScrollBar()->value();
    const int count = int(items_.size());
    // Between two rows: just above the row the gap comes before, or below the last row.
    const int y = gap < count ? gap * rowPitch() - offset - 2 : count * rowPitch() - kRowSpacing - offset + 1;
    indicator_->setGeometry(0, std::max(0, y - 1), list_->viewport()->width(), 3);
    indicator_->show();
    indicator_->raise();
}

void ServiceSequencePane::endDrag(bool drop)
{
    const bool wasDragging = dragging_;
    const std::optional<int> gap = dropGap_;
    const QString id = dragId_;
    if (dragRow_) {
        dragRow_->setGraphicsEffect(nullptr);
    }
    dragRow_ = nullptr;
    dragging_ = false;
    dragId_.clear();
    dropGap_.reset();
    indicator_->hide();
    if (!drop || !wasDragging || !gap) {
        return;
    }
    // Where the held item is now: the list may have changed while it was dragged.
    const std::optional<int> from = indexOfServiceItem(services_.studio->serviceItems.peek(), id);
    if (!from) {
        return;
    }
    // The place the row takes once it has left its old place.
    const int to = *from < *gap ? *gap - 1 : *gap;
    if (to != *from) {
        moveItem(*from, to);
    }
}

bool ServiceSequencePane::eventFilter(QObject* watched, QEvent* event)
{
    auto* handle = qobject_cast<ServiceRowHandle*>(watched);
    if (!handle) {
        return QWidget::eventFilter(watched, event);
    }
    auto* row = qobject_cast<ServiceRowCard*>(handle->parentWidget());
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !row || !handle->isDraggable()) {
            return true;
        }
        dragRow_ = row;
        dragId_ = row->uniqueId();
        pressPos_ = mouse->globalPosition().toPoint();
        dragging_ = false;
        handle->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (dragId_.isEmpty() || !(mouse->buttons() & Qt::LeftButton)) {
            return true;
        }
        const QPoint global = mouse->globalPosition().toPoint();
        if (!dragging_ && (global - pressPos_).manhattanLength() < kDragThreshold) {
            return true;
        }
        if (!dragging_) {
            dragging_ = true;
            // The row is lifted while it is dragged.
            if (dragRow_ && dragRow_->uniqueId() == dragId_) {
                auto* shadow = new QGraphicsDropShadowEffect(dragRow_);
                shadow->setColor(QColor(0, 0, 0, 89));
                shadow->setBlurRadius(12);
                shadow->setOffset(0, 6);
                dragRow_->setGraphicsEffect(shadow);
            }
        }
        updateDrag(list_->viewport()->mapFromGlobal(global).y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            handle->setCursor(handle->isDraggable() ? Qt::OpenHandCursor : Qt::ArrowCursor);
            endDrag(true);
        }
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace vsp::editing
