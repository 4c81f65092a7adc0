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

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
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
void addToService(const ServiceEditingServices& services, const ServiceItem& item)
{
    services.studio->addServiceItem(item);
    selectServiceItem(services, item);
}

bool fillSlot(const ServiceEditingServices& services, const QString& slotId, const ServiceItem& hymn)
{
    StudioState& studio = *services.studio;
    std::optional<std::vector<ServiceItem>> items =
        replacedServiceItem(studio.serviceItems.peek(), slotId, hymn);
    if (!items) {
        return false;
    }
    studio.serviceItems.set(std::move(*items));
    selectServiceItem(services, hymn);
    return true;
}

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
    list_ = new QWidget(body_);
    list_->setObjectName(QStringLiteral("serviceRows"));
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(2);
    bodyColumn->addWidget(list_);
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
    bodyColumn->addStretch(1);
    indicator_ = new DropIndicator(list_);

    shell_ = new design::PaneShell(design::PaneShellOptions{.title = QStringLiteral("Service Order"),
                                                            .icon = design::icons::ListUl,
                                                            .trailing = addButton_,
                                                            .child = body_,
                                                            .scrollable = true,
                                                            .padding = QMargins(6, 6, 6, 6)},
                                   this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(shell_);

    effect_ = reactive::effect([this] { rebuild(); });
}

ServiceSequencePane::~ServiceSequencePane() { effect_.dispose(); }

QList<ServiceRowCard*> ServiceSequencePane::rows() const
{
    return QList<ServiceRowCard*>(order_.begin(), order_.end());
}

ServiceRowCard* ServiceSequencePane::rowFor(const QString& uniqueId) const
{
    const auto it = rowsById_.find(uniqueId);
    return it == rowsById_.end() ? nullptr : it->second;
}

void ServiceSequencePane::rebuild()
{
    StudioState& studio = *services_.studio;
    std::vector<ServiceItem> items = studio.serviceItems.get();
    const int activeIndex = studio.activeSlideIndex.get();
    const std::optional<QString> selected = studio.selectedServiceItemId.get();
    const std::vector<CompiledSlide> slides = services_.compileSlides
                                                  ? services_.compileSlides(items, studio.slideStyle.get())
                                                  : std::vector<CompiledSlide>{};

    // The current item: the active slide's (an index past the end previews the first slide),
    // else the selected one.
    if (!slides.empty()) {
        const std::size_t at =
            activeIndex >= 0 && std::size_t(activeIndex) < slides.size() ? std::size_t(activeIndex) : 0;
        currentId_ = slides[at].serviceItemId;
    } else {
        currentId_ = selected;
    }

    shell_->setBadge(QString::number(items.size()));
    list_->setVisible(!items.empty());
    empty_->setVisible(items.empty());

    const int lastMovable = lastMovableIndex(items);
    std::map<QString, ServiceRowCard*> next;
    std::vector<ServiceRowCard*> order;
    order.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ServiceItem& item = items[i];
        const QString& id = itemUniqueId(item);
        const bool hymn = std::holds_alternative<ServiceHymnItem>(item);
        ServiceRowCard* row = nullptr;
        if (auto it = rowsById_.find(id); it != rowsById_.end() && !next.count(id)) {
            const bool wasHymn = qobject_cast<HymnGroupCard*>(it->second) != nullptr;
            if (wasHymn == hymn) {
                row = it->second;
                rowsById_.erase(it);
            }
        }
        if (!row) {
            if (hymn) {
                row = new HymnGroupCard(services_, list_);
            } else {
                row = new ServiceItemRow(list_);
            }
            row->handle()->installEventFilter(this);
        }
        row->setRow(item, int(i), currentId_ && *currentId_ == id, actionsFor(item, int(i), lastMovable));
        if (next.count(id)) {
            // A second item with the same id keeps its own row, found by position only.
            next.emplace(id + QStringLiteral("\n") + QString::number(i), row);
        } else {
            next.emplace(id, row);
        }
        order.push_back(row);
    }
    // Rows whose items are gone may be running the very click that removed them.
    for (auto& [id, row] : rowsById_) {
        row->hide();
        row->deleteLater();
    }
    rowsById_ = std::move(next);
    while (listLayout_->count() > 0) {
        delete listLayout_->takeAt(0);
    }
    for (ServiceRowCard* row : order) {
        listLayout_->addWidget(row);
        row->show();
    }
    order_ = std::move(order);
    items_ = std::move(items);
    indicator_->raise();
}

ServiceRowActions ServiceSequencePane::actionsFor(const ServiceItem& item, int index, int lastMovable)
{
    QPointer<ServiceSequencePane> self(this);
    ServiceRowActions actions{
        .select =
            [self](const ServiceItem& picked) {
                if (self) {
                    self->selectItem(picked);
                }
            },
        .remove =
            [self, index] {
                if (self) {
                    self->removeServiceItem(index);
                }
            },
        .moveUp = {},
        .moveDown = {},
        .duplicate =
            [self, index] {
                if (self) {
                    self->duplicateServiceItem(index);
                }
            },
        .fillSlot = {},
    };
    if (index >= 1) {
        actions.moveUp = [self, index] {
            if (self) {
                self->moveItem(index, index - 1);
            }
        };
    }
    if (index < lastMovable) {
        actions.moveDown = [self, index] {
            if (self) {
                self->moveItem(index, index + 1);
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

void ServiceSequencePane::selectItem(ServiceItem item) { selectServiceItem(services_, item); }

void ServiceSequencePane::moveItem(int from, int to)
{
    StudioState& studio = *services_.studio;
    std::optional<std::vector<ServiceItem>> moved = movedServiceItems(studio.serviceItems.peek(), from, to);
    if (!moved) {
        return;
    }
    studio.recordUndoSnapshot();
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
    studio.recordUndoSnapshot();
    const ServiceItem copy = duplicated->copy;
    reactive::batch([&] {
        studio.serviceItems.set(std::move(duplicated->items));
        studio.selectedServiceItemId.set(itemUniqueId(copy));
    });
    selectServiceItem(services_, copy);
}

void ServiceSequencePane::removeServiceItem(int index)
{
    StudioState& studio = *services_.studio;
    std::optional<std::vector<ServiceItem>> removed = removedServiceItems(studio.serviceItems.peek(), index);
    if (!removed) {
        return;
    }
    studio.recordUndoSnapshot();
    studio.serviceItems.set(std::move(*removed));
}

void ServiceSequencePane::addServiceItem(const ServiceItem& item) { addToService(services_, item); }

void ServiceSequencePane::fillHymnSlot(const ServicePlaceholderHymnItem& slot)
{
    const ServiceEditingServices services = services_;
    const QString slotId = slot.uniqueId;
    showAddHymnDialog(
        this, services_, [services, slotId](const ServiceItem& hymn) { fillSlot(services, slotId, hymn); },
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
    auto sink = [services](const ServiceItem& item) { addToService(services, item); };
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
                           ServicePlaceholderHymnItem{.uniqueId = ids::make(QStringLiteral("placeholder")),
                                                      .label = QStringLiteral("Hymn Slot"),
                                                      .placeholderTitle = QStringLiteral("Hymn Slot")});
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
          QStringLiteral("service_sequence_pane.import_slide_images.click"), [context, services] {
              services.importSlideImages(context);
          });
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
        current = indexOfServiceItem(items_, *currentId_);
    }
    const int last = int(items_.size()) - 1;
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && (event->modifiers() & Qt::AltModifier)) {
        // Alt+arrow moves the current item, as "Move Up" / "Move Down" of its menu do.
        if (current) {
            const ServiceItem moving = items_[std::size_t(*current)];
            moveItem(*current, *current + (key == Qt::Key_Down ? 1 : -1));
            // The highlight stays on the item, so that the next Alt+arrow moves it again.
            selectItem(moving);
        }
        return;
    }
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        const int target = current ? std::clamp(*current + (key == Qt::Key_Down ? 1 : -1), 0, last) : 0;
        selectItem(items_[std::size_t(target)]);
        return;
    }
    if (!current || StudioState::isEndOfService(items_[std::size_t(*current)])) {
        return;
    }
    const int at = *current;
    removeServiceItem(at);
    const std::vector<ServiceItem> now = services_.studio->serviceItems.peek();
    if (!now.empty()) {
        selectItem(now[std::size_t(std::clamp(at, 0, int(now.size()) - 1))]);
    }
}

int ServiceSequencePane::gapAt(int yInList) const
{
    int gap = int(order_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (yInList < order_[i]->geometry().center().y()) {
            gap = int(i);
            break;
        }
    }
    // Nothing lands below the end-of-service item.
    if (const std::optional<int> end = endOfServiceIndex(items_)) {
        gap = std::min(gap, *end);
    }
    return gap;
}

void ServiceSequencePane::updateDrag(int yInList)
{
    const int gap = gapAt(yInList);
    dropGap_ = gap;
    int y = 0;
    if (gap < int(order_.size())) {
        y = order_[std::size_t(gap)]->geometry().top() - 2;
    } else if (!order_.empty()) {
        y = order_.back()->geometry().bottom() + 1;
    }
    indicator_->setGeometry(0, std::max(0, y - 1), list_->width(), 3);
    indicator_->show();
    indicator_->raise();
}

void ServiceSequencePane::endDrag(bool drop)
{
    const bool wasDragging = dragging_;
    const std::optional<int> gap = dropGap_;
    const int from = dragFrom_;
    if (dragRow_) {
        dragRow_->setGraphicsEffect(nullptr);
    }
    dragRow_ = nullptr;
    dragging_ = false;
    dragFrom_ = -1;
    dropGap_.reset();
    indicator_->hide();
    if (drop && wasDragging && gap && from >= 0) {
        // The place the row takes once it has left its old place.
        const int to = from < *gap ? *gap - 1 : *gap;
        if (to != from) {
            moveItem(from, to);
        }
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
        dragFrom_ = row->index();
        pressPos_ = mouse->globalPosition().toPoint();
        dragging_ = false;
        handle->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!dragRow_ || !(mouse->buttons() & Qt::LeftButton)) {
            return true;
        }
        const QPoint global = mouse->globalPosition().toPoint();
        if (!dragging_ && (global - pressPos_).manhattanLength() < kDragThreshold) {
            return true;
        }
        if (!dragging_) {
            dragging_ = true;
            // The row is lifted while it is dragged.
            auto* shadow = new QGraphicsDropShadowEffect(dragRow_);
            shadow->setColor(QColor(0, 0, 0, 89));
            shadow->setBlurRadius(12);
            shadow->setOffset(0, 6);
            dragRow_->setGraphicsEffect(shadow);
        }
        updateDrag(list_->mapFromGlobal(global).y());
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
