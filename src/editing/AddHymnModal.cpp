/*
 * Shows a searchable, filterable list of hymns, fetches the parts of the chosen one and hands the
 * finished service item to the caller's sink. machine_ holds the filter, the highlighted row and
 * whether a fetch is running; rebuild() derives what is on screen from it, the query text, the
 * catalogue and the purchased ids. Input handlers dispatch an event and rebuild afterwards.
 * selectHymn also starts the fetch, which ends either in delivery and a request to close or in
 * browsing again with an error. showAddHymnDialog puts the widget into a dialog shell and connects
 * the two.
 */
#include "editing/AddHymnModal.h"

#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/AppLocalizations.h"
#include "design/AppToast.h"
#include "design/DesignTelemetry.h"
#include "design/ElidedLabel.h"
#include "design/FilterChipPill.h"
#include "design/InlineBanner.h"
#include "design/Spinner.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "hymns/HymnSearch.h"
#include "model/Clock.h"
#include "model/ErrorText.h"
#include "model/Logger.h"
#include "model/Overloaded.h"
#include "studio/ExpertEntryScriptRunner.h"
#include "studio/ServiceItemBuilders.h"
#include "studio/StudioState.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vsp::editing {

namespace {

log::Logger editingLog() { return log::Logger::get(QStringLiteral("vsp.editing")); }

} // namespace

// The results as rows of the list view.
class HymnResultsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows, but resets the model only when the list of hymns really differs. A reset
    // makes the view forget its item state, which would be wasteful on a rebuild that only moves
    // the highlight or changes the badges.
    void setRows(const QList<HymnMetadata>& hymns, const QSet<QString>& purchased, int highlighted)
    {
        if (hymns == hymns_) {
            purchased_ = purchased;
            setHighlighted(highlighted);
            // The purchased ids may have changed under the same hymns, so all rows are repainted.
            // An empty list has no first and last row to name.
            if (!hymns_.isEmpty()) {
                emit dataChanged(index(0), index(int(hymns_.size()) - 1));
            }
            return;
        }
        // The three fields change between the begin and end calls, so a view never sees new hymns
        // with an old highlight. highlighted_ is set directly because the reset already redraws
        // everything.
        beginResetModel();
        hymns_ = hymns;
        purchased_ = purchased;
        highlighted_ = highlighted;
        endResetModel();
    }
    void setHighlighted(int row)
    {
        if (row == highlighted_) {
            return;
        }
        const int old = highlighted_;
        highlighted_ = row;
        // Both rows are checked against the current size, since the highlight may be 0 while the
        // list is empty. Only the row that loses the highlight and the one that gains it are
        // repainted.
        if (old >= 0 && old < rowCount()) {
            emit dataChanged(index(old), index(old));
        }
        if (row >= 0 && row < rowCount()) {
            emit dataChanged(index(row), index(row));
        }
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // The list is flat: only the invalid root index has children.
        return parent.isValid() ? 0 : int(hymns_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            // Only the title is offered as text. The delegate does not use it; it reads the whole
            // hymn through hymnAt.
            return design::shownLineText(hymns_[index.row()].title);
        }
        return {};
    }
    // The row is not checked here or in isPurchased, so callers must pass one below rowCount().
    const HymnMetadata& hymnAt(int row) const { return hymns_[row]; }
    bool isPurchased(int row) const { return purchased_.contains(hymns_[row].id); }
    int highlighted() const { return highlighted_; }

private:
    QList<HymnMetadata> hymns_;
    QSet<QString> purchased_;
    int highlighted_ = 0;
};

namespace {

// One result row, drawn as the outline button of the picker: number badge, title, hymnal chip,
// "Purchased" badge and a chevron.
class HymnResultDelegate : public QStyledItemDelegate {
public:
    HymnResultDelegate(HymnResultsModel* model, QObject* parent)
        : QStyledItemDelegate(parent)
        , model_(model)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Each row has the same height. The view's uniform item sizes and the arithmetic in
        // scrollToIndex both depend on that, so a row of varying height would break scrolling to
        // the highlight.
        return {200, AddHymnModal::kRowPitch};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const design::Theme& t = design::currentTheme();
        const HymnMetadata& hymn = model_->hymnAt(index.row());
        const bool highlighted = index.row() == model_->highlighted();
        const bool hovered = option.state & QStyle::State_MouseOver;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts a one-pixel outline on whole pixels. The larger inset at the
        // bottom leaves a gap of about 4 pixels before the next card, inside the row's own height.
        const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -4.5);
        p->setPen(QPen(highlighted ? t.primary : t.border, highlighted ? 1.5 : 1.0));
        // The highlight wins over hovering when a row has both.
        p->setBrush(highlighted ? design::withOpacity(t.primary, 0.12) : (hovered ? t.accent : t.background));
        p->drawRoundedRect(card, t.radiusMd, t.radiusMd);

        // The number badge.
        const QRectF badge(card.left() + 8, card.center().y() - 14, 44, 28);
        const QColor badgeFill =
            hymn.isCustom ? design::withOpacity(QColor(0xF5, 0x9E, 0x0B), 0.2) : t.secondary;
        const QColor badgeText = hymn.isCustom ? QColor(0xF5, 0x9E, 0x0B) : t.secondaryForeground;
        p->setPen(Qt::NoPen);
        p->setBrush(badgeFill);
        p->drawRoundedRect(badge, 4, 4);
        p->setFont(design::uiFont(12, 700));
        p->setPen(badgeText);
        const QString number = hymn.number.isEmpty() ? QStringLiteral("—") : hymn.number;
        // The text is cut to 40 of the badge's 44 pixels, so a long number keeps 2 pixels free on
        // each side.
        p->drawText(badge, Qt::AlignCenter, design::elidedLine(p->fontMetrics(), number, 40));

        // Trailing parts, right to left: chevron, "Purchased", hymnal chip.
        qreal right = card.right() - 10;
        p->setPen(t.mutedForeground);
        p->setFont(design::uiFont(14, 600));
        p->drawText(QRectF(right - 12, card.top(), 12, card.height()), Qt::AlignCenter, QStringLiteral("›"));
        // right marks the free edge and moves left with each part drawn. The chevron uses 12
        // pixels, and the other 8 are the gap to the next part.
        right -= 20;
        auto chip = [&](const QString& chipText, const QColor& fill, const QColor& ink) {
            p->setFont(design::uiFont(10, 700));
            // A hymnal code comes from the catalogue: at most a third of the card.
            const QString text = design::elidedLine(p->fontMetrics(), chipText, int(card.width() / 3));
            // Six pixels of padding on each side: a text 50 wide gives a chip of 62, and right
            // then moves by 68 including the gap. The font must be set before measuring.
            const int w = p->fontMetrics().horizontalAdvance(text) + 12;
            const QRectF r(right - w, card.center().y() - 9, w, 18);
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawRoundedRect(r, 4, 4);
            p->setPen(ink);
            p->drawText(r, Qt::AlignCenter, text);
            right -= w + 6;
        };
        if (model_->isPurchased(index.row())) {
            chip(QStringLiteral("Purchased"), design::withOpacity(QColor(0x10, 0xB9, 0x81), 0.2),
                 QColor(0x10, 0xB9, 0x81));
        }
        const QString code = hymn.hymnalCode();
        // A hymn without a code gets no chip, and right stays put so the title gains the room.
        if (!code.isEmpty()) {
            chip(code, t.muted, t.mutedForeground);
        }

        // The title, cut to the room left.
        const QRectF titleBox(badge.right() + 10, card.top(), right - badge.right() - 14, card.height());
        // Set before eliding, because the heavier weight of a highlighted row is wider and leaves
        // room for fewer letters.
        p->setFont(design::uiFont(13, highlighted ? 700 : 600));
        p->setPen(t.foreground);
        p->drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
                    design::elidedLine(p->fontMetrics(), hymn.title, int(titleBox.width())));
        p->restore();
    }

private:
    HymnResultsModel* model_;
};

} // namespace

// Builds the item for a chosen hymn. Without an existing item it takes the studio's defaults with
// the advance settings fixed below; with one, the new hymn takes over that item's transition,
// identity, style and notes.
ServiceHymnItem buildPickedHymnItem(const HymnMetadata& hymn, const HymnPortionData& parts,
                                    const std::optional<ServiceItem>& existingItem, const StudioState& studio)
{
    ServiceItemTransition transition = studioTransitionDefaults(studio);
    // The service's own auto-advance defaults are not given to picked hymns.
    transition.advanceOnClick = true;
    transition.advanceOnTime = false;
    transition.advanceTimeSec = 5.0;
    QString viewMode = studio.globalDefaultViewMode.peek();
    if (existingItem) {
        // This replaces the whole transition, including the three advance values just set, so a
        // replaced item keeps its own timing.
        transition = itemTransition(*existingItem);
        if (const auto* hymnItem = std::get_if<ServiceHymnItem>(&*existingItem)) {
            // Only a hymn or a hymn placeholder carries a view mode to inherit; another kind of
            // item leaves the global default in place.
            viewMode = hymnItem->viewMode;
        } else if (const auto* slot = std::get_if<ServicePlaceholderHymnItem>(&*existingItem)) {
            viewMode = slot->defaultViewMode;
        }
    }
    ServiceHymnItem item = buildServiceHymnItem(hymn, parts, viewMode, transition);
    if (existingItem) {
        // Keeping the id lets the new item stand under the same identity as the one it replaces,
        // instead of the one given by buildServiceHymnItem.
        item.uniqueId = itemUniqueId(*existingItem);
        item.customSlideStyle = itemCustomSlideStyle(*existingItem);
        item.notes = itemNotes(*existingItem);
    }
    return item;
}

AddHymnModal::AddHymnModal(Options options, QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
{
    setObjectName(QStringLiteral("addHymnModal"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    query_ = new QLineEdit(this);
    query_->setObjectName(QStringLiteral("hymnQuery"));
    query_->setPlaceholderText(QStringLiteral("Search hymns by title or number..."));
    query_->setMinimumHeight(34);
    // The filter catches Up and Down in the query field, so the highlight can move while typing
    // keeps the focus.
    query_->installEventFilter(this);
    column->addWidget(query_);
    // textEdited fires for the user's edits only, not when the text is set from code.
    connect(query_, &QLineEdit::textEdited, this, [this] {
        design::reportInteraction(QStringLiteral("add_item_dialogs.set_state.change"));
        // The new query is filtered below whether or not the machine's state changes.
        machine_.dispatch(AddHymnQueryChanged{});
        rebuild();
    });
    connect(query_, &QLineEdit::returnPressed, this, [this] {
        design::reportInteraction(QStringLiteral("add_item_dialogs.text_field.submit"));
        // Return during a fetch also gets here, and selectHymn then refuses it because the machine
        // is not browsing.
        if (!results_.isEmpty()) {
            // A copy: choosing rebuilds the results, which frees the list the row lives in.
            const HymnMetadata chosen = results_[highlightedIndex()];
            selectHymn(chosen);
        }
    });

    auto* chipScroll = new QScrollArea(this);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(34);
    chipRow_ = new QWidget(chipScroll);
    auto* chips = new QHBoxLayout(chipRow_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    // The stretch stays last and keeps the chips to the left; rebuild() inserts each chip in front
    // of it.
    chips->addStretch(1);
    chipScroll->setWidget(chipRow_);
    column->addWidget(chipScroll);

    banner_ = new design::InlineBanner(
        design::InlineBannerOptions{.variant = design::InlineBannerVariant::Destructive,
                                    .icon = design::icons::ErrorCircle,
                                    .message = QStringLiteral(" ")},
        this);
    banner_->hide();
    column->addWidget(banner_);

    // The pages are used by number in rebuild(): 0 is the list, 1 the spinner and 2 the empty
    // message. The order of the addWidget calls below must match.
    area_ = new QStackedWidget(this);
    list_ = new QListView(area_);
    list_->setObjectName(QStringLiteral("hymnResults"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // A click on a row must not take the focus from the query field, where the arrow keys are
    // handled.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setMouseTracking(true);
    list_->viewport()->setAutoFillBackground(false);
    model_ = new HymnResultsModel(list_);
    list_->setModel(model_);
    // The view does not take ownership of its delegate, so the list is given as its parent.
    list_->setItemDelegate(new HymnResultDelegate(model_, list_));
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The model's rows come from results_, so a row number is valid in both; the check covers
        // an index that no longer fits.
        if (index.isValid() && index.row() < results_.size()) {
            design::reportInteraction(QStringLiteral("add_item_dialogs.select_hymn.click"));
            const HymnMetadata chosen = results_[index.row()];
            selectHymn(chosen);
        }
    });
    area_->addWidget(list_);
    auto* loading = new QWidget(area_);
    auto* loadingBox = new QVBoxLayout(loading);
    loadingBox->addWidget(new design::Spinner(28, design::ColorRole::Primary, 2.5, loading), 0,
                          Qt::AlignCenter);
    area_->addWidget(loading);
    empty_ = new QLabel(QStringLiteral("No matching hymns found."), area_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(design::uiFont(13));
    area_->addWidget(empty_);
    column->addWidget(area_, 1);
    // The delegate reads the theme each time it paints, so the list needs only a repaint, while
    // the label must be given its new colour.
    design::bindTheme(this, [this](const design::Theme& t) {
        design::setTextColor(empty_, t.mutedForeground);
        list_->viewport()->update();
    });

    // Created after all the widgets, because rebuild() uses the query field, chip row, banner,
    // model and pages.
    rebuildEffect_ = reactive::effect([this] { rebuild(); });
    query_->setFocus(Qt::OtherFocusReason);
}

AddHymnModal::~AddHymnModal()
{
    // Set before anything is disposed, so that a rebuild() still triggered on the way down returns
    // at once, and a finished fetch does nothing.
    closed_ = true;
    rebuildEffect_.dispose();
    machine_.dispose();
}

QString AddHymnModal::title() const
{
    return options_.dialogTitle.value_or(QStringLiteral("Add Hymn to Service"));
}

QString AddHymnModal::subtitle() const { return subtitle_; }

// Gives the row to highlight, fitted to the current results, because the stored row can lie beyond
// a list that has since become shorter: stored row 7 with 3 results gives 2. An empty list gives
// 0, which is no valid row, so callers check for results before using it as an index.
int AddHymnModal::highlightedIndex() const
{
    if (results_.isEmpty()) {
        return 0;
    }
    int stored = 0;
    if (const auto* b = std::get_if<AddHymnBrowsing>(&machine_.state())) {
        stored = b->highlightedIndex;
    } else if (const auto* l = std::get_if<AddHymnLoading>(&machine_.state())) {
        stored = l->highlightedIndex;
    }
    return std::clamp(stored, 0, int(results_.size()) - 1);
}

QList<design::FilterChipPill*> AddHymnModal::filterChips() const
{
    // Direct children come back in the order they were created, which is the order of the specs in
    // rebuild(); the chips are matched to them by position.
    return chipRow_->findChildren<design::FilterChipPill*>(QString(), Qt::FindDirectChildrenOnly);
}

void AddHymnModal::dispatch(const AddHymnDialogEvent& event)
{
    if (machine_.dispatch(event)) {
        rebuild();
    }
}

// Brings each part of the widget in line with the current state. It may run at any time and
// repeatedly: chips, rows and subtitle are replaced only where they differ.
void AddHymnModal::rebuild()
{
    if (closed_) {
        return;
    }
    const AddHymnDialogState& state = machine_.state();
    HymnModalFilter filter = HymnModalFilter::all;
    std::optional<QString> error;
    bool loading = false;
    // A completed state sets nothing, so the defaults above apply: all hymns, no error and no
    // spinner.
    std::visit(overloaded{
                   [&](const AddHymnBrowsing& s) {
                       filter = s.filter;
                       error = s.errorMessage;
                   },
                   [&](const AddHymnLoading& s) {
                       filter = s.filter;
                       loading = true;
                   },
                   [&](const AddHymnCompleted&) {},
               },
               state);

    // A service may leave out these callbacks; a missing one counts as no purchases.
    const QSet<QString> all =
        options_.services.allPurchasedIds ? options_.services.allPurchasedIds() : QSet<QString>{};
    const QSet<QString> cnm =
        options_.services.cnmPurchasedIds ? options_.services.cnmPurchasedIds() : QSet<QString>{};
    const QSet<QString> tlm =
        options_.services.tlmPurchasedIds ? options_.services.tlmPurchasedIds() : QSet<QString>{};
    const std::vector<HymnMetadata>& catalog = options_.services.studio->hymnCatalog.get();

    // Unset means no restriction by purchase, which is not the same as an empty set: the purchased
    // filter with nothing bought passes an empty set.
    std::optional<QSet<QString>> allowed;
    switch (filter) {
    case HymnModalFilter::all:
        break;
    case HymnModalFilter::purchased:
        allowed = all;
        break;
    case HymnModalFilter::cnm:
        allowed = cnm;
        break;
    case HymnModalFilter::tlm:
        allowed = tlm;
        break;
    }
    const QString query = query_->text().trimmed().toLower();
    results_ = searchHymns(QList<HymnMetadata>(catalog.begin(), catalog.end()), query, allowed);

    // The chips, rebuilt only when their set or labels change.
    const design::AppLocalizations& l10n = design::AppLocalizations::of(this);
    struct ChipSpec {
        HymnModalFilter filter;
        QString label;
        design::ThemeColor accent;
    };
    // The first two chips are always present, the other two only when their sets hold ids, so
    // there are two to four. The counts are the sizes of the purchased sets, not of the filtered
    // results.
    std::vector<ChipSpec> specs{
        {HymnModalFilter::all, QStringLiteral("All"), {}},
        {HymnModalFilter::purchased, l10n.purchasedFilter(int(all.size())), QColor(0x10, 0xB9, 0x81)}};
    if (!cnm.isEmpty()) {
        specs.push_back({HymnModalFilter::cnm, l10n.cnmFilter(int(cnm.size())), QColor(0x3B, 0x82, 0xF6)});
    }
    if (!tlm.isEmpty()) {
        specs.push_back({HymnModalFilter::tlm, l10n.tlmFilter(int(tlm.size())), QColor(0xA8, 0x55, 0xF7)});
    }
    QList<design::FilterChipPill*> chips = filterChips();
    // The sizes are compared first, so the loop never indexes past the specs. Labels do not depend
    // on the selected filter, so a tap on a chip normally reuses the widgets and only moves the
    // selection.
    bool same = chips.size() == int(specs.size());
    for (int i = 0; same && i < chips.size(); ++i) {
        same = chips[i]->label() == specs[std::size_t(i)].label;
    }
    if (!same) {
        qDeleteAll(chips);
        chips.clear();
        auto* row = static_cast<QHBoxLayout*>(chipRow_->layout());
        for (std::size_t i = 0; i < specs.size(); ++i) {
            // Copied for the callback, since specs is gone when the chip is tapped.
            const HymnModalFilter f = specs[i].filter;
            auto* chip = new design::FilterChipPill(
                design::FilterChipPillOptions{.label = specs[i].label,
                                              .selected = false,
                                              .onTap = [this, f] { dispatch(AddHymnFilterChanged{f}); },
                                              .accentColor = specs[i].accent,
                                              .interactionId =
                                                  QStringLiteral("add_item_dialogs.set_state.click")},
                chipRow_);
            row->insertWidget(int(i), chip);
            chips.append(chip);
        }
    }
    // Done for reused and new chips alike; on both paths there is now exactly one chip for each
    // spec.
    for (std::size_t i = 0; i < specs.size(); ++i) {
        chips[int(i)]->setSelected(specs[i].filter == filter);
    }

    if (error) {
        banner_->setMessage(*error);
        banner_->show();
    } else {
        banner_->hide();
    }

    // highlightedIndex() clamps against results_, so it must be called after the new results are
    // in place. The full purchased set is passed whatever the filter, so the badge does not depend
    // on the chip chosen.
    model_->setRows(results_, all, highlightedIndex());
    // Loading comes first: the spinner covers the list even though results_ is still filled.
    if (loading) {
        area_->setCurrentIndex(1);
    } else if (!results_.isEmpty()) {
        area_->setCurrentIndex(0);
    } else {
        area_->setCurrentIndex(2);
    }

    const QString subtitle = l10n.hymnsCount(int(results_.size()));
    // The signal goes out only for a real change, and subtitle_ is stored first so a receiver
    // calling subtitle() gets the new text.
    if (subtitle != subtitle_) {
        subtitle_ = subtitle;
        emit subtitleChanged(subtitle_);
    }
}

// Handles Up and Down in the query field. Returning true swallows the key; other events take the
// normal route.
bool AddHymnModal::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == query_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Repeats from a held key are passed on, so one press moves one row. During a fetch the
        // arrows do not move the highlight either.
        if ((key->key() != Qt::Key_Down && key->key() != Qt::Key_Up) || key->isAutoRepeat() ||
            std::holds_alternative<AddHymnLoading>(machine_.state())) {
            return QWidget::eventFilter(watched, event);
        }
        const int count = int(results_.size());
        if (count == 0) {
            return true;
        }
        // Down adds one and Up subtracts one; the machine keeps the row within 0 and count - 1.
        dispatch(AddHymnIndexMoved{key->key() == Qt::Key_Down ? 1 : -1, count});
        if (std::holds_alternative<AddHymnBrowsing>(machine_.state())) {
            // Read again after the dispatch, so the list scrolls to the new row and not the old
            // one.
            scrollToIndex(highlightedIndex(), count);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AddHymnModal::scrollToIndex(int index, int count)
{
    if (count == 0) {
        return;
    }
    QScrollBar* bar = list_->verticalScrollBar();
    // The bar counts pixels because the list scrolls per pixel, so row times pitch puts the row at
    // the top. Near the end the bar's maximum limits it: a wanted 400 with a maximum of 300 gives
    // 300.
    const int target = std::clamp(index * kRowPitch, 0, bar->maximum());
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(100);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(target);
    // With no start value set, the movement begins at the bar's current position. The animation
    // deletes itself when it stops.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Starts loading the parts of one hymn and delivers the item when they arrive. The machine's
// refusal below is what keeps a second choice from starting a second fetch.
void AddHymnModal::selectHymn(HymnMetadata hymn)
{
    // `hymn` is taken by value: the rebuild below replaces results_, which a caller's reference
    // may point into.
    if (!machine_.dispatch(AddHymnSelectRequested{hymn})) {
        return;
    }
    // Shows the spinner before the token lookup and the fetch begin.
    rebuild();
    const ServiceEditingServices services = options_.services;
    QFuture<HymnPortionData> fetch;
    try {
        // The token of an account that serves this hymn.
        const std::optional<QString> token =
            services.tokenForHymn ? services.tokenForHymn(hymn) : std::nullopt;
        fetch = services.fetchHymnParts(hymn, token);
    } catch (...) {
        // A throw while finding the token or starting the fetch becomes a failed future, so it
        // takes the same error path as a failed download. Otherwise the machine would stay in
        // loading, where no new choice is accepted.
        fetch = QtFuture::makeExceptionalFuture<HymnPortionData>(std::current_exception());
    }
    QPointer<AddHymnModal> self(this);
    // Passing the modal as context runs the continuation in its thread. Taking the future instead
    // of its value makes it run on failure too; result() then rethrows the error inside the try.
    fetch.then(this, [self, hymn](QFuture<HymnPortionData> done) {
        if (!self || self->closed_) {
            return;
        }
        try {
            const HymnPortionData parts = done.result();
            const ServiceHymnItem item = buildPickedHymnItem(hymn, parts, self->options_.existingItem,
                                                             *self->options_.services.studio);
            // Sent straight to the machine without a rebuild, so the spinner stays up until the
            // dialog closes.
            self->machine_.dispatch(AddHymnLoadSucceeded{hymn});
            // A copy, because the sink may close and destroy the modal, and options_ with it,
            // while the call is still running. self is tested again afterwards for the same
            // reason.
            const ItemSink sink = self->options_.onSelected;
            const bool taken = sink && sink(item);
            if (self && taken && parts.isFallback) {
                // As everywhere a hymn is added: the user is told when sample verses
                // stand in for a hymn that could not be downloaded.
                const ScriptRunResult sample{.parsed = true, .sampleHymns = {hymn}};
                design::showAppToast(
                    self->window(), QStringLiteral("Added with sample verses"),
                    design::AppToastOptions{.subtitle = sample.problemDescriptions().join(QLatin1Char(' ')),
                                            .variant = design::AppToastVariant::Warning,
                                            .icon = design::icons::Warning});
            }
            // Closing is requested whether or not the sink took the item; only the toast depends
            // on that.
            if (self) {
                emit self->closeRequested();
            }
        } catch (...) {
            const QString message = errorText(std::current_exception(), QStringLiteral("Unknown error"));
            editingLog().warning(QStringLiteral("Could not load the hymn's parts: ") + message);
            if (self) {
                // The member dispatch() also rebuilds, which brings back the list and shows the
                // message in the banner.
                self->dispatch(AddHymnLoadFailed{message});
            }
        }
    });
}

// Assembles modal, Cancel button and shell, and opens them over the given context. A null context
// opens nothing and returns null.
design::AppDialog* showAddHymnDialog(QWidget* context, const ServiceEditingServices& services,
                                     ItemSink onSelected, const std::optional<QString>& dialogTitle,
                                     const std::optional<ServiceItem>& existingItem)
{
    if (!context) {
        return nullptr;
    }
    auto* modal = new AddHymnModal(AddHymnModal::Options{.services = services,
                                                         .onSelected = std::move(onSelected),
                                                         .dialogTitle = dialogTitle,
                                                         .existingItem = existingItem});
    // A fixed height keeps the dialog from changing size as the pages and the number of results
    // change.
    modal->setFixedHeight(500);
    auto* cancel = new design::AppButton(design::AppButtonOptions{
        .variant = design::AppButtonVariant::Outline,
        .size = design::AppButtonSize::Sm,
        .label = QStringLiteral("Cancel"),
        .interactionId = QStringLiteral("add_item_dialogs.of.click"),
    });
    auto* shell = new design::AppDialogShell(design::AppDialogShellOptions{
        .title = modal->title(),
        .subtitle = modal->subtitle(),
        .icon = design::icons::Music,
        .child = modal,
        .actions = {cancel},
        .maxWidth = 620,
    });
    cancel->setOnPressed([shell] { shell->requestClose(); });
    // The shell's subtitle line follows the number of results.
    QLabel* subtitle = nullptr;
    // The label is found by its text, so the search must come before the modal's subtitle changes
    // again. The first match is used; with none, the line keeps its opening text.
    for (QLabel* label : shell->findChildren<QLabel*>()) {
        if (label->text() == modal->subtitle()) {
            subtitle = label;
            break;
        }
    }
    if (subtitle) {
        QObject::connect(modal, &AddHymnModal::subtitleChanged, subtitle, &QLabel::setText);
    }
    // The modal only asks to be closed; the shell carries it out, by the same call as Cancel.
    QObject::connect(modal, &AddHymnModal::closeRequested, shell, [shell] { shell->requestClose(); });
    design::AppDialog* dialog = design::AppDialog::open(context, shell);
    // Repeated here because the constructor asked for the focus before the modal was part of an
    // open dialog.
    modal->queryField()->setFocus(Qt::OtherFocusReason);
    return dialog;
}

} // namespace vsp::editing
