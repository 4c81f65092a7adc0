/*
 * Shows the hymn catalogue as a searchable, filterable list and runs downloads, updates, removals
 * and .hymn imports from it. Changes to the catalogue, the cached ids or the accounts go through
 * rebuild, which recomputes counts and rows and ends in render; changes of the download machine
 * run render alone, which adjusts what is visible, busy or coloured. File and network work is a
 * chain of futures whose continuations run on the application object, so they still run when the
 * pane is gone, and a QPointer guards their use of the pane. The widgets must exist before the
 * listener and the effect are set up.
 */
#include "accounts/ui/DownloadsPane.h"

#include "accounts/AccountState.h"
#include "accounts/ui/AccountsUi.h"
#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppToast.h"
#include "design/DesignTelemetry.h"
#include "design/ElidedLabel.h"
#include "design/EmptyStateView.h"
#include "design/FilterChipPill.h"
#include "design/FlowLayout.h"
#include "design/Icon.h"
#include "design/PanelCard.h"
#include "design/PaneShell.h"
#include "design/SearchHeader.h"
#include "design/Theme.h"
#include "hymns/HymnCacheCatalog.h"
#include "hymns/HymnPortionData.h"
#include "hymns/HymnSearch.h"
#include "model/PoolWork.h"
#include "model/RegularFile.h"
#include "studio/StudioState.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QTime>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <stdexcept>

namespace vsp::accounts_ui {

// The cached and purchased numbers are the sizes of the id sets, so an id that is not in the
// catalogue is counted too. That is why the last number is clamped: 10 hymns with 3 cached ids
// give 7, while 2 hymns with 5 cached ids would give -3 and give 0 instead.
DownloadsCounts downloadsCounts(const QList<HymnMetadata>& catalog, const QSet<QString>& cached,
                                const QSet<QString>& purchased)
{
    const int size = static_cast<int>(catalog.size());
    const int custom = static_cast<int>(
        std::count_if(catalog.begin(), catalog.end(), [](const HymnMetadata& h) { return h.isCustom; }));
    return {.cached = static_cast<int>(cached.size()),
            .purchased = static_cast<int>(purchased.size()),
            .custom = custom,
            .available = std::clamp(size - static_cast<int>(cached.size()), 0, size)};
}

// Turns the filter into a set of allowed ids and leaves the text match to searchHymns, which gets
// the query trimmed and in lower case: "  Grace " is searched as "grace".
QList<HymnMetadata> filteredHymns(const QList<HymnMetadata>& catalog, const QString& query,
                                  DownloadsFilter filter, const QSet<QString>& cached,
                                  const QSet<QString>& purchased)
{
    // Unset means no restriction by id, which only the `all` filter uses. An empty set is a
    // different value: it is what `custom` passes on when the catalogue has no custom hymn.
    std::optional<QSet<QString>> allowed;
    switch (filter) {
    case DownloadsFilter::all:
        break;
    case DownloadsFilter::cached:
        allowed = cached;
        break;
    case DownloadsFilter::purchased:
        allowed = purchased;
        break;
    case DownloadsFilter::custom:
    case DownloadsFilter::available: {
        QSet<QString> ids;
        for (const HymnMetadata& h : catalog) {
            // Both filters need a walk over the catalogue, since no ready set exists for them: one
            // keeps the custom hymns, the other every hymn whose id is not among the cached ones.
            if (filter == DownloadsFilter::custom ? h.isCustom : !cached.contains(h.id)) {
                ids.insert(h.id);
            }
        }
        allowed = std::move(ids);
        break;
    }
    }
    return searchHymns(catalog, query.trimmed().toLower(), allowed);
}

// Replaces the rows and the three id sets in one model reset, so a view never reads new rows
// against old sets. A reset also makes the list drop its current row and selection, so a change of
// the busy rows alone should go through setDownloading.
void HymnCatalogModel::setRows(QList<HymnMetadata> rows, QSet<QString> cached, QSet<QString> purchased,
                               QSet<QString> downloading)
{
    beginResetModel();
    downloading_ = std::move(downloading);
    rows_ = std::move(rows);
    cached_ = std::move(cached);
    purchased_ = std::move(purchased);
    endResetModel();
}

// Updates the busy rows without a reset, which keeps the list's selection and scroll position.
// render calls this on each pass, so an equal set returns early and causes no repaint.
void HymnCatalogModel::setDownloading(QSet<QString> downloading)
{
    if (downloading == downloading_) {
        return;
    }
    downloading_ = std::move(downloading);
    // With no rows there is no last index to name, so the signal is skipped. Otherwise it spans
    // all rows, because the old and the new busy ids may lie anywhere in the list.
    if (!rows_.isEmpty()) {
        emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1), {DownloadingRole});
    }
}

// Returns a copy, so an action can go on using the hymn after a rebuild has replaced the rows. A
// row out of range gives an empty hymn, whose empty id downloadHymn refuses.
HymnMetadata HymnCatalogModel::hymnAt(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_.at(row) : HymnMetadata{};
}

// The list is flat: a valid parent is a row, and rows have no children.
int HymnCatalogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant HymnCatalogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const HymnMetadata& hymn = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        // The row's text, as the accessibility tree and the item view's size hint read it: only a
        // line's worth of each text (a catalogue may send a megabyte title).
        QStringList tags{design::shownLineText(hymn.hymnalCode())};
        if (hymn.isCustom) {
            tags << QStringLiteral("Custom");
        } else if (purchased_.contains(hymn.id)) {
            tags << QStringLiteral("Purchased");
        }
        if (cached_.contains(hymn.id)) {
            tags << QStringLiteral("Cached");
        }
        // A hymn without a hymnal code leaves an empty first tag, which would show as a leading
        // separator. Hymn 12, "Grace", with code "CH", purchased and cached, reads "12  Grace
        // CH · Purchased · Cached"; without the code the tags start at "Purchased".
        tags.removeAll(QString());
        tags.removeDuplicates();
        const QString number =
            hymn.number.isEmpty() ? QStringLiteral("—") : design::shownLineText(hymn.number);
        return number + QStringLiteral("  ") + design::shownLineText(hymn.title) + QStringLiteral("    ") +
               tags.join(QStringLiteral(" · "));
    }
    case HymnIdRole:
        return hymn.id;
    case CachedRole:
        return cached_.contains(hymn.id);
    case PurchasedRole:
        return purchased_.contains(hymn.id);
    case CustomRole:
        return hymn.isCustom;
    case DownloadingRole:
        return downloading_.contains(hymn.id);
    default:
        return {};
    }
}

// The last enumerator leaves the switch instead of returning, so each path returns a text without
// a default label, and a compiler that warns about switches can still name a newly added action
// that is not handled.
QString hymnRowActionTooltip(HymnRowAction action)
{
    switch (action) {
    case HymnRowAction::download:
        return QStringLiteral("Download");
    case HymnRowAction::updateDownload:
        return QStringLiteral("Update Download");
    case HymnRowAction::removeDownload:
        return QStringLiteral("Remove Download");
    case HymnRowAction::updateCustom:
        return QStringLiteral("Update Custom Hymn");
    case HymnRowAction::deleteCustom:
        break;
    }
    return QStringLiteral("Delete Custom Hymn");
}

namespace {

constexpr int kActionSize = 26;
constexpr int kRowHeight = 46;

} // namespace

// Gives the buttons of a row with their rectangles, left to right. Painting, clicks, tooltips and
// the keyboard all ask this function, so a button is hit exactly where it is drawn. The order
// matters as well: eventFilter takes the first entry as the main action and the last of several as
// the removal.
QList<std::pair<HymnRowAction, QRect>> hymnRowActions(const QModelIndex& index, const QRect& rowRect)
{
    // A hymn that is being downloaded offers no action, so it can be neither started again nor
    // removed until its download ends.
    if (index.data(HymnCatalogModel::DownloadingRole).toBool()) {
        return {};
    }
    QList<HymnRowAction> actions;
    // Custom is tested before cached, so a custom hymn that is also in the cache gets the custom
    // pair and not the download pair.
    if (index.data(HymnCatalogModel::CustomRole).toBool()) {
        actions = {HymnRowAction::updateCustom, HymnRowAction::deleteCustom};
    } else if (index.data(HymnCatalogModel::CachedRole).toBool()) {
        actions = {HymnRowAction::updateDownload, HymnRowAction::removeDownload};
    } else {
        actions = {HymnRowAction::download};
    }
    QList<std::pair<HymnRowAction, QRect>> placed;
    // The button shrinks with a low row but never below 8 pixels. At the usual height of 46 this
    // is min(26, 42) = 26.
    const int size = std::min(kActionSize, std::max(rowRect.height() - 4, 8));
    // Places the group from the right edge, with 2 pixels between buttons and 6 after the last. In
    // a row 300 wide starting at 0, right() is 299, so two buttons of 26 start at 299 - 6 - 56 + 2
    // = 239 and at 267, and the last one covers pixels up to 292.
    int left = rowRect.right() - 6 - static_cast<int>(actions.size()) * (size + 2) + 2;
    for (HymnRowAction action : actions) {
        placed.append({action, QRect(left, rowRect.center().y() - size / 2, size, size)});
        left += size + 2;
    }
    return placed;
}

namespace {

// The three colours are shared by the tags, the action icons and the filter chips, so a chip and
// the tag it filters by match.
const QColor customColor = design::hexColor("#F59E0B");
const QColor purchasedColor = design::hexColor("#10B981");
const QColor cachedColor = design::hexColor("#3B82F6");

design::Icon actionIcon(HymnRowAction action)
{
    switch (action) {
    case HymnRowAction::download:
        return design::icons::Download;
    case HymnRowAction::updateDownload:
        return design::icons::Refresh;
    case HymnRowAction::updateCustom:
        return design::icons::FileArrowUp;
    case HymnRowAction::removeDownload:
    case HymnRowAction::deleteCustom:
        break;
    }
    return design::icons::Trash;
}

QColor actionColor(HymnRowAction action, const design::Theme& theme)
{
    switch (action) {
    case HymnRowAction::download:
        return theme.foreground;
    case HymnRowAction::updateDownload:
        return cachedColor;
    case HymnRowAction::updateCustom:
        return customColor;
    case HymnRowAction::removeDownload:
    case HymnRowAction::deleteCustom:
        break;
    }
    return theme.destructiveText;
}

// Sizes are set in pixels because the paint code places its text in boxes of fixed pixel height.
QFont pixelFont(const QFont& base, int px, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(px);
    font.setWeight(weight);
    return font;
}

// Paints one row: the number box, the title over its tags, and the action buttons (or a turning
// busy indicator while the hymn downloads). A click on a button reports its action; hovering
// one shows its name.
class HymnRowDelegate : public QStyledItemDelegate {
public:
    // The model is held by plain pointer and must outlive the delegate. The callback receives an
    // index that is only good until the next reset, so it should be resolved to a hymn at once.
    HymnRowDelegate(const HymnCatalogModel* model,
                    std::function<void(HymnRowAction, const QModelIndex&)> onAction, QObject* parent)
        : QStyledItemDelegate(parent)
        , model_(model)
        , onAction_(std::move(onAction))
    {
    }
    // Draws from left to right against fixed offsets: the number box, the title at 5 and the tags
    // at 25 pixels from the top, which fits the row height of 46. Changing that height means
    // changing these offsets too. The painter is saved and restored because the view uses the same
    // one for the next row.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const design::Theme& theme = design::currentTheme();
        const HymnMetadata hymn = model_->hymnAt(index.row());
        const QRect row = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
            painter->fillRect(row, design::withOpacity(theme.accent, 0.6));
        }

        // The number box.
        const QRectF box(row.left() + 8, row.center().y() - 13, 40, 26);
        painter->setPen(Qt::NoPen);
        painter->setBrush(hymn.isCustom ? design::withOpacity(customColor, 0.15) : theme.secondary);
        painter->drawRoundedRect(box, 5, 5);
        painter->setPen(hymn.isCustom ? customColor : theme.primary);
        painter->setFont(pixelFont(option.font, 11, QFont::Bold));
        const QString number = hymn.number.isEmpty() ? QStringLiteral("—") : hymn.number;
        painter->drawText(box, Qt::AlignCenter, design::elidedLine(painter->fontMetrics(), number, 38));

        const auto actions = hymnRowActions(index, row);
        const bool busy = index.data(HymnCatalogModel::DownloadingRole).toBool();
        // The right limit of the title and tags depends on what stands there. In a row whose
        // right() is 299, it is 263 for a busy row, whose indicator starts at 269, and 233 for a
        // row with two buttons, the first of which starts at 239.
        const int textRight = busy
                                  ? row.right() - 36
                                  : (actions.isEmpty() ? row.right() - 6 : actions.front().second.left() - 6);
        const int textLeft = static_cast<int>(box.right()) + 10;

        // The title, then the tags.
        painter->setFont(pixelFont(option.font, 13, QFont::DemiBold));
        painter->setPen(theme.foreground);
        // The width is held at 0 or more, because in a very narrow pane the buttons can reach left
        // of where the text starts.
        const QRect title(textLeft, row.top() + 5, std::max(textRight - textLeft, 0), 18);
        painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                          design::elidedLine(painter->fontMetrics(), hymn.title, title.width()));
        painter->setFont(pixelFont(option.font, 10, QFont::Medium));
        int x = textLeft;
        const int tagTop = row.top() + 25;
        const QString code =
            design::elidedLine(painter->fontMetrics(), hymn.hymnalCode(), std::max(textRight - textLeft, 0));
        if (!code.isEmpty()) {
            painter->setPen(theme.mutedForeground);
            const int width = painter->fontMetrics().horizontalAdvance(code);
            painter->drawText(QRect(x, tagTop, width + 1, 15), Qt::AlignLeft | Qt::AlignVCenter, code);
            x += width + 6;
        }
        // Draws one tag and moves x past it. A tag that does not fit before textRight is left out
        // whole rather than cut, and since x then stays where it was, a shorter tag after it may
        // still be drawn.
        const auto tag = [&](const QString& text, const QColor& color) {
            const int width = painter->fontMetrics().horizontalAdvance(text) + 10;
            if (x + width > textRight) {
                return;
            }
            // The half-pixel offset puts the 1-pixel outline on pixel centres, which keeps it
            // sharp under antialiasing.
            const QRectF pill(x + 0.5, tagTop + 0.5, width - 1, 14);
            painter->setBrush(design::withOpacity(color, 0.15));
            painter->setPen(QPen(design::withOpacity(color, 0.4), 1));
            painter->drawRoundedRect(pill, 4, 4);
            painter->setPen(color);
            painter->drawText(pill, Qt::AlignCenter, text);
            x += width + 4;
        };
        if (hymn.isCustom) {
            tag(QStringLiteral("Custom"), customColor);
        } else if (index.data(HymnCatalogModel::PurchasedRole).toBool()) {
            tag(QStringLiteral("Purchased"), purchasedColor);
        }
        if (index.data(HymnCatalogModel::CachedRole).toBool()) {
            tag(QStringLiteral("Cached"), cachedColor);
        }

        if (busy) {
            // A quarter-turn arc over a faint ring, turning with the clock (the pane repaints
            // while anything downloads).
            const QRectF spinner(row.right() - 30, row.center().y() - 12, 24, 24);
            const QRectF ring = spinner.adjusted(4, 4, -4, -4);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(design::withOpacity(theme.primary, 0.2), 2));
            painter->drawEllipse(ring);
            painter->setPen(QPen(theme.primary, 2, Qt::SolidLine, Qt::RoundCap));
            // One turn takes 900 ms: at 225 ms into a turn the angle is 90 degrees. The angle
            // comes from the clock and not from a counter, so all busy rows turn together and a
            // late repaint does not slow them down.
            const int turn = (QTime::currentTime().msecsSinceStartOfDay() % 900) * 360 / 900;
            // drawArc counts in sixteenths of a degree and counter-clockwise, so the negative
            // start angle makes the arc turn clockwise.
            painter->drawArc(ring, -turn * 16, 100 * 16);
        }
        for (const auto& [action, rect] : actions) {
            // hover_ keeps the last mouse position seen over some row, so the check that the mouse
            // is over this row is needed along with the check of the rectangle.
            if (option.state & QStyle::State_MouseOver && rect.contains(hover_)) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(theme.accent);
                painter->drawRoundedRect(QRectF(rect), 5, 5);
            }
            // The icon is rendered for the pixel ratio of the device being painted on, so it stays
            // sharp on a scaled screen.
            const QPixmap glyph = design::renderIcon(actionIcon(action), 14, actionColor(action, theme),
                                                     painter->device()->devicePixelRatioF());
            // The added 1 makes up for center() rounding down on an even size: a button from 239
            // to 264 has its centre at 251, so the 14-pixel icon starts at 245 and leaves 6 pixels
            // on either side.
            painter->drawPixmap(rect.center().x() - 7 + 1, rect.center().y() - 7 + 1, glyph);
        }
        // The line between rows.
        painter->setPen(QPen(theme.border, 0.5));
        // bottom() is the last pixel row of the item, so the line at +0.75 with a width of 0.5
        // lies inside this row and is not painted over by the next one.
        painter->drawLine(QPointF(row.left(), row.bottom() + 0.75),
                          QPointF(row.right(), row.bottom() + 0.75));
        painter->restore();
    }
    // The width follows the display text through the base class; only the height is fixed, equal
    // for all rows, which the list's uniform item sizes rely on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kRowHeight);
        return size;
    }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // The move is remembered for paint and then still goes to the base class. It arrives
        // without a pressed button only because the pane turns on mouse tracking for the list.
        if (event->type() == QEvent::MouseMove) {
            hover_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            for (const auto& [action, rect] : hymnRowActions(index, option.rect)) {
                if (rect.contains(at)) {
                    onAction_(action, index);
                    // Reporting the event as handled ends its processing here. The action may have
                    // rebuilt the model by then, so the index must not be used after the callback.
                    return true;
                }
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() == QEvent::ToolTip) {
            for (const auto& [action, rect] : hymnRowActions(index, option.rect)) {
                if (rect.contains(event->pos())) {
                    // Passing the button's rectangle lets Qt hide the tip as soon as the mouse
                    // leaves that button.
                    QToolTip::showText(event->globalPos(), hymnRowActionTooltip(action), view, rect);
                    return true;
                }
            }
            // Between the buttons an old tip is taken away, and the event still counts as handled,
            // so the base class does not look for a tooltip of its own.
            QToolTip::hideText();
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    const HymnCatalogModel* model_;
    std::function<void(HymnRowAction, const QModelIndex&)> onAction_;
    QPoint hover_;
};

// The label has no parent yet; the layout it is added to gives it one, and with that an owner.
// Word wrap lets long texts follow the width of a narrow side bar.
QLabel* textLabel(const QString& text, int px, QFont::Weight weight = QFont::Normal)
{
    auto* view = new QLabel(text);
    QFont font = view->font();
    font.setPixelSize(px);
    font.setWeight(weight);
    view->setFont(font);
    view->setWordWrap(true);
    return view;
}

// Cuts the title to a line's worth of text, so that a huge title from a catalogue cannot blow up a
// toast or a dialog.
QString quoted(const QString& title)
{
    return QLatin1Char('"') + design::shownLineText(title) + QLatin1Char('"');
}

/// The largest ".hymn" file an import reads: far above any real hymn record, and checked
/// before a byte is read, so a wrong file chosen by mistake never fills the memory.
constexpr qint64 maxHymnFileBytes = qint64(64) * 1024 * 1024;

/// The bytes of a chosen .hymn file, read on a pool thread. Fails with "<name> could not be
/// read: <why>" when it cannot be opened or is no regular file (a FIFO would hold the pool thread
/// forever), or "<name> is larger than 64 MiB" before reading one that is too large.
QFuture<QByteArray> readHymnFile(const QString& path)
{
    return runOneOff([path] {
        const QString name = QFileInfo(path).fileName();
        QFile file(path);
        try {
            openRegularFile(file);
        } catch (const FileOpenError& e) {
            // The two-argument form of arg fills both places in one pass, so a file name that
            // itself contains "%2" is not filled in again. The text travels as UTF-8 inside the
            // exception, and errorText turns it back.
            throw std::runtime_error(QStringLiteral("%1 could not be read: %2")
                                         .arg(name, QString::fromUtf8(e.what()))
                                         .toStdString());
        }
        const auto tooLarge = [&name] {
            return std::runtime_error(QStringLiteral("%1 is larger than 64 MiB").arg(name).toStdString());
        };
        if (file.size() > maxHymnFileBytes) {
            throw tooLarge();
        }
        // A file that grew after the check is still read no further than the limit.
        QByteArray bytes = file.read(maxHymnFileBytes + 1);
        // The one extra byte asked for tells a file at the limit from a larger one: 67108864 bytes
        // pass, while 67108865 are refused.
        if (bytes.size() > maxHymnFileBytes) {
            throw tooLarge();
        }
        // A failed read also returns an empty or short array, so only the error state tells it
        // from a file that is really short. A file that is truly empty passes here and is left to
        // the import to judge.
        if (file.error() != QFileDevice::NoError) {
            throw std::runtime_error(
                QStringLiteral("%1 could not be read: %2").arg(name, file.errorString()).toStdString());
        }
        return bytes;
    });
}

/// Why a download that ended on the built-in sample did not make the hymn offline: no host
/// delivered it, for the reason the fetch gives (a status, a damaged record, offline, no host).
QString notDeliveredReason(const HymnPortionData& data)
{
    return data.notDeliveredReason.isEmpty() ? QStringLiteral("no catalogue host delivered it")
                                             : data.notDeliveredReason;
}

/// The same for the batch, which names the hymn it stopped at.
QString notDeliveredMessage(const QString& title, const HymnPortionData& data)
{
    return QStringLiteral("%1 could not be downloaded: %2.").arg(quoted(title), notDeliveredReason(data));
}

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

} // namespace

// Holds the subscription that calls rebuild; the destructor ends it explicitly rather than leaving
// it to the order in which members are destroyed.
struct DownloadsPane::Watch {
    reactive::Effect effect;
};

// Builds the widgets first and connects them last, because rebuild and render use nearly all of
// them without null checks. The boxes made here are not given their visibility: render decides
// which of them show.
DownloadsPane::DownloadsPane(QWidget* parent)
    : QWidget(parent)
    , machine_(std::make_unique<DownloadsMachine>(DownloadsIdle{}, transitionDownloadsState))
    , watch_(std::make_unique<Watch>())
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    // The card: the import and the batch downloads, or the batch's progress while it runs.
    auto* cardBody = new QWidget;
    auto* cardColumn = new QVBoxLayout(cardBody);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(8);
    auto* intro = textLabel(QStringLiteral("Browse, search, and download hymns for offline vespra."), 12);
    // render finds the label by this name to colour it, since no member points to it; the two
    // names must stay the same.
    intro->setObjectName(QStringLiteral("downloadsIntro"));
    cardColumn->addWidget(intro);

    // Shares its place in the card with idleBox_: render shows this box while a batch runs and the
    // other one at all other times.
    batchBox_ = new QWidget;
    auto* batchColumn = new QVBoxLayout(batchBox_);
    batchColumn->setContentsMargins(0, 0, 0, 0);
    batchColumn->setSpacing(6);
    progress_ = textLabel(QString(), 11, QFont::Bold);
    batchColumn->addWidget(progress_);
    bar_ = new QProgressBar;
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    batchColumn->addWidget(bar_);
    cardColumn->addWidget(batchBox_);

    idleBox_ = new QWidget;
    auto* idleColumn = new QVBoxLayout(idleBox_);
    idleColumn->setContentsMargins(0, 0, 0, 0);
    idleColumn->setSpacing(8);
    failure_ = textLabel(QString(), 12);
    idleColumn->addWidget(failure_);
    idleColumn->addWidget(
        new design::AppButton({.onPressed = [this] { importCustomHymns(); },
                               .label = QStringLiteral("Import .hymn File(s)"),
                               .leadingIcon = design::icons::FileArrowUp,
                               .expand = true,
                               .interactionId = QStringLiteral("downloads_pane.primary_button.click")}));
    // The batch buttons and the sign-in box below exclude each other: render shows the buttons
    // once at least one account is connected, and the box otherwise.
    batchRow_ = new QWidget;
    auto* buttons = new QHBoxLayout(batchRow_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    downloadAll_ =
        new design::AppButton({.variant = design::AppButtonVariant::Outline,
                               .size = design::AppButtonSize::Sm,
                               .onPressed = [this] { batchDownload(false); },
                               .label = QStringLiteral("Download All Hymns"),
                               .expand = true,
                               .interactionId = QStringLiteral("downloads_pane.batch_download.click")});
    downloadPurchased_ =
        new design::AppButton({.variant = design::AppButtonVariant::Outline,
                               .size = design::AppButtonSize::Sm,
                               .onPressed = [this] { batchDownload(true); },
                               .label = QStringLiteral("Download All Purchased"),
                               .expand = true,
                               .interactionId = QStringLiteral("downloads_pane.outline_button.click")});
    buttons->addWidget(downloadAll_, 1);
    buttons->addWidget(downloadPurchased_, 1);
    idleColumn->addWidget(batchRow_);
    signInBox_ = new QWidget;
    // The style sheet set in render selects the box by this name. Without a match, the box loses
    // its background, border and text colour.
    signInBox_->setObjectName(QStringLiteral("downloadsSignIn"));
    signInBox_->setAttribute(Qt::WA_StyledBackground);
    auto* signInColumn = new QVBoxLayout(signInBox_);
    signInColumn->setContentsMargins(10, 8, 10, 8);
    signInColumn->setSpacing(6);
    signInColumn->addWidget(
        textLabel(QStringLiteral("Sign in to your account to enable bulk catalog downloads."), 11));
    signInColumn->addWidget(
        new design::AppButton(
            {.variant = design::AppButtonVariant::Outline,
             .size = design::AppButtonSize::Sm,
             .onPressed = [this] { showAccountDualAuthDialog(this); },
             .label = QStringLiteral("Sign In"),
             .interactionId = QStringLiteral("downloads_pane.show_account_dual_auth_dialog.click")}),
        0, Qt::AlignLeft);
    idleColumn->addWidget(signInBox_);
    cardColumn->addWidget(idleBox_);
    column->addWidget(new design::PanelCard({.title = QStringLiteral("Song Library & Downloads"),
                                             .icon = design::icons::CloudDownload,
                                             .child = cardBody}));

    column->addWidget(new design::SearchHeader(
        {.hintText = QStringLiteral("Search hymns by title or number..."),
         .onChanged = [this](const QString& text) {
             design::reportInteraction(QStringLiteral("downloads_pane.set_state.change"));
             setQuery(text);
         }}));
    // The chips wrap onto a second line where the side bar is narrower than they are: a row
    // that scrolled sideways cut the last chip off at the side bar's default width.
    auto* chipRow = new QWidget;
    chipRow->setObjectName(QStringLiteral("downloadsChips"));
    auto* chips = new design::FlowLayout(chipRow, 5);
    chips->setContentsMargins(0, 0, 0, 0);
    // The order is a contract with rebuild, which gives chip i the label i and selects it when the
    // current filter has the value i. A new filter needs its place here, in the enum and in the
    // label list.
    const std::vector<std::pair<DownloadsFilter, design::ThemeColor>> filters{
        {DownloadsFilter::all, design::ColorRole::Primary},
        {DownloadsFilter::cached, cachedColor},
        {DownloadsFilter::purchased, purchasedColor},
        {DownloadsFilter::custom, customColor},
        {DownloadsFilter::available, design::hexColor("#71717A")},
    };
    for (const auto& [value, accent] : filters) {
        auto* chip =
            new design::FilterChipPill({.selected = value == DownloadsFilter::all,
                                        .onTap = [this, f = value] { setFilter(f); },
                                        .accentColor = accent,
                                        .interactionId = QStringLiteral("downloads_pane.set_state.click")});
        chips_ << chip;
        chips->addWidget(chip);
    }
    column->addWidget(chipRow);
    model_ = new HymnCatalogModel(this);
    list_ = new QListView;
    list_->setModel(model_);
    // Lets the list measure a single row instead of the whole catalogue, which is right only as
    // long as all rows have the same height.
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    // Without tracking, move events arrive only while a button is held, and the highlight under
    // the mouse would not follow it.
    list_->setMouseTracking(true);
    // setItemDelegate does not take ownership, so the list is passed as the delegate's parent to
    // have it deleted. The handler turns the index into a copy of the hymn before anything can
    // change the rows.
    list_->setItemDelegate(new HymnRowDelegate(
        model_,
        [this](HymnRowAction action, const QModelIndex& index) {
            runRowAction(action, model_->hymnAt(index.row()));
        },
        list_));
    list_->installEventFilter(this);
    column->addWidget(list_, 1);
    // Takes the place of the list when no row is left; both have the same stretch, so the layout
    // does not jump when render swaps them.
    empty_ = new design::EmptyStateView(
        {.icon = design::icons::Search,
         .title = QStringLiteral("No matching hymns found."),
         .message = QStringLiteral("Try adjusting your search query or filter chips.")});
    empty_->hide();
    column->addWidget(empty_, 1);
    shell_ = new design::PaneShell(
        {.title = QStringLiteral("Hymn Catalog"), .icon = design::icons::CloudDownload, .child = body});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell_);
    setObjectName(QStringLiteral("downloadsPane"));

    // The busy indicators turn while anything downloads.
    spin_ = new QTimer(this);
    spin_->setInterval(60);
    // Each tick only repaints; the arc's position comes from the clock in paint. At 60 ms a tick,
    // the arc moves on by 24 degrees. The timer is started and stopped by render.
    connect(spin_, &QTimer::timeout, list_->viewport(), [this] { list_->viewport()->update(); });
    connect(&design::ThemeManager::instance(), &design::ThemeManager::themeChanged, this,
            [this] { render(); });
    // A change of the machine redraws but does not filter the rows again. setFilter, whose change
    // does affect the rows, therefore calls rebuild itself.
    machine_->addListener([this](const DownloadsState&) { render(); });

    AccountState* accounts = accountsUiServices().accounts;
    // The four values are read here only to be followed, and rebuild then fetches what it needs
    // with peek. If rebuild comes to depend on another value, that value has to be read here as
    // well, or the pane will not notice its changes.
    watch_->effect = reactive::effect([this, accounts] {
        studioState().hymnCatalog.get();
        studioState().cachedHymnIds.get();
        accounts->accounts().get();
        accounts->customEntitlements().get();
        rebuild();
    });
    // Hymns downloaded elsewhere since the cache was last read show as cached.
    studioState().refreshCachedHymns();
}

// Ends both sources of callbacks while the widgets still exist. The child widgets are deleted
// later, by the base class, when the members used by render are already gone.
DownloadsPane::~DownloadsPane()
{
    watch_->effect.dispose();
    machine_->dispose();
}

// The one way into an action for both the mouse and the keyboard, so that each action is reported
// in the same way from either. An update is a download with `force` set.
void DownloadsPane::runRowAction(HymnRowAction action, const HymnMetadata& hymn)
{
    switch (action) {
    case HymnRowAction::download:
    case HymnRowAction::updateDownload:
        design::reportInteraction(QStringLiteral("downloads_pane.download_single_hymn.click"));
        downloadHymn(hymn, action == HymnRowAction::updateDownload);
        break;
    case HymnRowAction::removeDownload:
        design::reportInteraction(QStringLiteral("downloads_pane.remove_download.click"));
        removeDownload(hymn);
        break;
    case HymnRowAction::updateCustom:
        design::reportInteraction(QStringLiteral("downloads_pane.update_custom_hymn.click"));
        updateCustomHymn();
        break;
    case HymnRowAction::deleteCustom:
        design::reportInteraction(QStringLiteral("downloads_pane.delete_custom_hymn.click"));
        deleteCustomHymn(hymn);
        break;
    }
}

bool DownloadsPane::eventFilter(QObject* watched, QEvent* event)
{
    // From the keyboard: Enter runs the current row's first action (download or update), Delete
    // its removal (which asks first).
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = list_->currentIndex();
        // The Enter key of the number pad carries the keypad modifier, so that one is ignored.
        // With any other modifier, such as Ctrl+Enter, the key goes on to the list.
        if (current.isValid() && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            const auto actions = hymnRowActions(current, list_->visualRect(current));
            if (!actions.isEmpty() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
                runRowAction(actions.front().first, model_->hymnAt(current.row()));
                return true;
            }
            // The count is checked because a hymn that is not cached has just one action, the
            // download, which is also the last one: without the check, Delete would start a
            // download.
            if (actions.size() > 1 && key->key() == Qt::Key_Delete) {
                runRowAction(actions.back().first, model_->hymnAt(current.row()));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The query lives in the pane and not in the machine, so no listener fires and the rows are
// filtered again from here on each change of the text.
void DownloadsPane::setQuery(const QString& text)
{
    query_ = text;
    rebuild();
}

void DownloadsPane::setFilter(DownloadsFilter filter)
{
    // A refused change leaves the rows as they are. An accepted one has already run render through
    // the listener, but still with the rows of the old filter.
    if (machine_->dispatch(DownloadsFilterChanged{filter})) {
        rebuild();
    }
}

// The filter is read through baseOf, whichever state the machine is in, so it can be read and
// shown during a batch as well.
DownloadsFilter DownloadsPane::filter() const { return baseOf(machine_->state()).filter; }

const DownloadsState& DownloadsPane::downloadsState() const { return machine_->state(); }

QStringList DownloadsPane::chipLabels() const
{
    QStringList labels;
    for (const design::FilterChipPill* chip : chips_) {
        labels << chip->label();
    }
    return labels;
}

QString DownloadsPane::catalogBadge() const { return shell_->badge(); }

QString DownloadsPane::batchProgressText() const
{
    // isHidden looks only at the box's own flag. isVisible would also be false as long as the
    // window around the pane is not shown, and the text would be missing then.
    return batchBox_->isHidden() ? QString() : progress_->text();
}

QString DownloadsPane::batchFailureText() const
{
    return failure_->isHidden() ? QString() : failure_->text();
}

void DownloadsPane::importCustomHymns() { importCustomHymnFiles(this); }

void DownloadsPane::toast(const QString& title, const QString& subtitle)
{
    design::showAppToast(
        this, title, {.subtitle = subtitle, .interactionId = QStringLiteral("downloads_pane.close.click")});
}

// Marks the hymn as active in the machine, fetches it, reads the cached ids again and only then
// clears the mark. In that order the row goes from busy straight to cached, without offering the
// download again in between. A plain download that succeeds shows no toast, as the row itself
// changes; an update does, since its row looks the same as before.
void DownloadsPane::downloadHymn(const HymnMetadata& hymn, bool force)
{
    // The dispatch is also the gate: when the machine refuses the start, nothing is fetched and no
    // finish is owed.
    if (hymn.id.isEmpty() || !machine_->dispatch(SingleHymnDownloadStarted{hymn.id})) {
        return;
    }
    QPointer<DownloadsPane> self(this);
    // The application object is the context, not the pane, so that the cached ids are read again
    // even if the pane was closed during the download.
    QObject* context = QCoreApplication::instance();
    // Has to run on success and on failure alike, since otherwise the id stays active and the row
    // goes on turning without any buttons.
    const auto finish = [self, id = hymn.id] {
        if (self) {
            self->machine_->dispatch(SingleHymnDownloadFinished{id});
        }
    };
    const FetchHymnOptions options{.authToken = accountsUiServices().accounts->getAuthTokenForHymn(hymn)};
    // An update fetches the hymn again and replaces the cached copy only with a valid record:
    // offline or refused, the copy the user has stays and the toast says the update failed.
    QFuture<HymnPortionData> fetch =
        force ? redownloadHymn(hymn, options) : fetchHymnPortionData(hymn, options);
    fetch
        .then(context,
              [](const HymnPortionData& data) {
                  // The built-in sample stands in for a hymn no host delivered: the row is not
                  // offline, and the user is told why ("Failed to download <title>: <why>").
                  if (data.isFallback) {
                      throw std::runtime_error(notDeliveredReason(data).toStdString());
                  }
                  return studioState().refreshCachedHymns();
              })
        .unwrap()
        .then(context,
              [self, force, finish, title = hymn.title] {
                  if (self && force) {
                      self->toast(QStringLiteral("Hymn Updated"),
                                  QStringLiteral("Updated %1 download cache.").arg(quoted(title)));
                  }
                  finish();
              })
        .onFailed(context, [self, finish, title = hymn.title](const std::exception& error) {
            if (self) {
                self->toast(QStringLiteral("Download Error"),
                            QStringLiteral("Failed to download %1: %2").arg(quoted(title), errorText(error)));
            }
            finish();
        });
}

// Nothing is deleted before the user confirms. The hymn is copied into the callback because the
// dialog is still open when this method returns. If the pane is gone by the time of the answer,
// nothing is removed at all; once the removal has begun, it goes on without the pane and only the
// toast is left out.
void DownloadsPane::removeDownload(const HymnMetadata& hymn)
{
    QPointer<DownloadsPane> self(this);
    design::showAppConfirmDialog(
        this,
        {.title = QStringLiteral("Remove Download"),
         .message = QStringLiteral("Remove %1 from offline downloads?").arg(quoted(hymn.title)),
         .confirmLabel = QStringLiteral("Remove"),
         .icon = design::icons::Trash,
         .interactionPrefix = QStringLiteral("downloads_pane.remove_download")},
        [self, hymn](bool confirmed) {
            if (!confirmed || !self) {
                return;
            }
            QObject* context = QCoreApplication::instance();
            deleteCachedHymn(hymn.id)
                .then(context, [] { return studioState().refreshCachedHymns(); })
                .unwrap()
                .then(
                    context,
                    [self, hymn] {
                        // The cache absorbs its own failures, so the ids read back tell whether
                        // the row really went.
                        if (studioState().cachedHymnIds.peek().contains(hymn.id)) {
                            throw std::runtime_error("the hymn cache could not be changed");
                        }
                        if (self) {
                            self->toast(
                                QStringLiteral("Download Removed"),
                                QStringLiteral("Removed %1 from offline downloads.").arg(quoted(hymn.title)));
                        }
                    })
                .onFailed(context, [self](const std::exception& error) {
                    if (self) {
                        self->toast(QStringLiteral("Error"),
                                    QStringLiteral("Failed to remove download: %1").arg(errorText(error)));
                    }
                });
        });
}

// Works like removeDownload, but goes through removeCustomHymn of the studio state instead of
// deleting only the cached copy.
void DownloadsPane::deleteCustomHymn(const HymnMetadata& hymn)
{
    QPointer<DownloadsPane> self(this);
    design::showAppConfirmDialog(
        this,
        {.title = QStringLiteral("Delete Custom Hymn"),
         .message = QStringLiteral("Are you sure you want to delete this custom hymn?"),
         .confirmLabel = QStringLiteral("Delete"),
         .icon = design::icons::Trash,
         .interactionPrefix = QStringLiteral("downloads_pane.delete_custom_hymn")},
        [self, hymn](bool confirmed) {
            if (!confirmed || !self) {
                return;
            }
            QObject* context = QCoreApplication::instance();
            studioState()
                .removeCustomHymn(hymn.id)
                .then(context, [] { return studioState().refreshCachedHymns(); })
                .unwrap()
                .then(context,
                      [self, hymn] {
                          // Success is judged by the result here too: the ids were read again just
                          // before, so an id that is still among them means the copy was not
                          // removed, and the user gets the error toast instead.
                          if (studioState().cachedHymnIds.peek().contains(hymn.id)) {
                              throw std::runtime_error("the hymn cache could not be changed");
                          }
                          if (self) {
                              self->toast(QStringLiteral("Custom Hymn Deleted"),
                                          QStringLiteral("Removed %1.").arg(quoted(hymn.title)));
                          }
                      })
                .onFailed(context, [self](const std::exception& error) {
                    if (self) {
                        self->toast(QStringLiteral("Error"),
                                    QStringLiteral("Failed to delete custom hymn: %1").arg(errorText(error)));
                    }
                });
        });
}

// Reads the chosen file on a pool thread, imports its bytes, puts the resulting entry into the
// catalogue and reads the cached ids again, all before the success toast. A failure in any of
// these steps skips the rest and ends in the one error toast.
void DownloadsPane::updateCustomHymn()
{
    const auto& choose = accountsUiServices().chooseHymnFile;
    const QString path =
        choose ? choose(this)
               : QFileDialog::getOpenFileName(this, QStringLiteral("Update Custom Hymn"), QString(),
                                              QStringLiteral("Hymn FlatBuffers (*.hymn)"));
    // An empty path means that the user cancelled, so the pane stays silent.
    if (path.isEmpty()) {
        return;
    }
    QPointer<DownloadsPane> self(this);
    const auto fail = [self](const QString& error) {
        if (self) {
            self->toast(QStringLiteral("Update Error"),
                        QStringLiteral("Failed to update custom hymn: %1").arg(error));
        }
    };
    QObject* context = QCoreApplication::instance();
    readHymnFile(path)
        .then(context, [name = QFileInfo(path).fileName()](
                           const QByteArray& bytes) { return importCustomHymnBytes(bytes, name); })
        .unwrap()
        .then(context,
              [](const HymnMetadata& entry) {
                  studioState().addOrUpdateCustomHymn(entry);
                  // Carries the entry through the refresh, because the next step needs its title.
                  // The small step has no context, which does no harm as it only copies a value.
                  return studioState().refreshCachedHymns().then([entry] { return entry; });
              })
        .unwrap()
        .then(context,
              [self](const HymnMetadata& entry) {
                  if (self) {
                      self->toast(QStringLiteral("Custom Hymn Updated"),
                                  QStringLiteral("Updated %1.").arg(quoted(entry.title)));
                  }
              })
        .onFailed(context, [fail](const std::exception& error) { fail(errorText(error)); });
}

// Takes a snapshot of the hymns to fetch, so a catalogue that changes during the batch alters
// neither the order nor the total. The list is shared between the steps, and whichever
// continuation is pending keeps it alive.
void DownloadsPane::batchDownload(bool purchasedOnly)
{
    const QSet<QString> purchased = accountsUiServices().accounts->allPurchasedIds();
    auto hymns = std::make_shared<std::vector<HymnMetadata>>();
    for (const HymnMetadata& hymn : studioState().hymnCatalog.peek()) {
        if (!purchasedOnly || purchased.contains(hymn.id)) {
            hymns->push_back(hymn);
        }
    }
    // Purchased ids need not be in the catalogue, so the list can be empty even when the button is
    // enabled; the machine then never sees a batch of zero.
    if (hymns->empty() || !machine_->dispatch(DownloadsBatchStarted{static_cast<int>(hymns->size())})) {
        return;
    }
    batchStep(std::move(hymns), 0);
}

// Fetches one hymn and calls itself for the next from the continuation, so the hymns load strictly
// one after the other and the stack does not wait on them. It stops at the first failure, and also
// when the pane is gone, because the next step is started only through it.
void DownloadsPane::batchStep(std::shared_ptr<const std::vector<HymnMetadata>> hymns, int index)
{
    QPointer<DownloadsPane> self(this);
    QObject* context = QCoreApplication::instance();
    if (index >= static_cast<int>(hymns->size())) {
        // The last row stops turning at once, but success is announced only after the cached ids
        // were read again, so the batch's progress gives way to the buttons when the counts are
        // ready.
        batchHymnId_.clear();
        render();
        studioState().refreshCachedHymns().then(context, [self] {
            if (self) {
                self->machine_->dispatch(DownloadsBatchSucceeded{});
            }
        });
        return;
    }
    const HymnMetadata& hymn = (*hymns)[index];
    // Set before the dispatch, so that the render run by the listener already marks the new row as
    // busy.
    batchHymnId_ = hymn.id;
    // The number is that of the hymn being fetched, not of those finished: the first of three
    // shows as "Downloading 1 of 3 (33%)" while it is still loading.
    machine_->dispatch(DownloadsBatchProgressed{index + 1});
    // batchHymnId_ is not part of the machine's state, so the pane draws itself here and does not
    // depend on the dispatch having notified the listener.
    render();
    fetchHymnPortionData(hymn, {.authToken = accountsUiServices().accounts->getAuthTokenForHymn(hymn)})
        .then(context,
              [self, hymns, index, title = hymn.title](const HymnPortionData& data) {
                  // The built-in sample stands in for a hymn no host delivered: that hymn is not
                  // offline, so the batch must not go on as if it were.
                  if (data.isFallback) {
                      throw std::runtime_error(notDeliveredMessage(title, data).toStdString());
                  }
                  if (self) {
                      self->batchStep(hymns, index + 1);
                  }
              })
        .onFailed(context, [self](const std::exception& error) {
            // The hymns fetched before the failure are offline now: the counts follow them.
            studioState().refreshCachedHymns();
            if (self) {
                // Cleared before the dispatch for the same reason it is set before one: the
                // listener's render then no longer marks the failed row as busy.
                self->batchHymnId_.clear();
                self->machine_->dispatch(DownloadsBatchErrored{errorText(error)});
                self->render();
            }
        });
}

namespace {

// Imports the first file and calls itself with the rest and a count one higher; the call with an
// empty list reports the total. Three good files pass the counts 0, 1, 2 and 3, and the toast says
// 3. A file that fails ends the run with its own toast.
void importNext(const QPointer<QWidget>& context, QStringList files, int imported)
{
    const auto fail = [context](const QString& error) {
        // The widget may be closed during the import. The work does not depend on it, but without
        // it there is nothing to show a toast over.
        if (context) {
            design::showAppToast(context, QStringLiteral("Import Error"),
                                 {.subtitle = QStringLiteral("Failed to import .hymn file: %1").arg(error),
                                  .interactionId = QStringLiteral("downloads_pane.close.click")});
        }
    };
    if (files.isEmpty()) {
        studioState().refreshCachedHymns().then(QCoreApplication::instance(), [context, imported] {
            if (context) {
                design::showAppToast(
                    context, QStringLiteral("Custom Hymn Import"),
                    {.subtitle = QStringLiteral("Successfully imported %1 .hymn file(s).").arg(imported),
                     .interactionId = QStringLiteral("downloads_pane.close.click")});
            }
        });
        return;
    }
    const QString path = files.takeFirst();
    // The files go on one after the other even when the pane is closed meanwhile: each one the
    // database took joins the catalogue.
    readHymnFile(path)
        .then(QCoreApplication::instance(),
              [name = QFileInfo(path).fileName()](const QByteArray& bytes) {
                  return importCustomHymnBytes(bytes, name);
              })
        .unwrap()
        .then(QCoreApplication::instance(),
              [context, files, imported](const HymnMetadata& entry) {
                  // Each entry joins the catalogue right after its own import, so the files taken
                  // so far stay when a later one fails. The cached ids are read again once, at the
                  // end.
                  studioState().addOrUpdateCustomHymn(entry);
                  // The next file's chain is not returned from here, so its failure is handled by
                  // its own onFailed and is not reported a second time by this one.
                  importNext(context, files, imported + 1);
              })
        .onFailed(QCoreApplication::instance(),
                  [fail](const std::exception& error) { fail(errorText(error)); });
}

} // namespace

// Needs only a widget to show its dialog and toasts over, so it can be used without a pane.
// Cancelling gives an empty list and does nothing, which also avoids a toast about 0 imported
// files.
void importCustomHymnFiles(QWidget* context)
{
    const auto& choose = accountsUiServices().chooseHymnFiles;
    const QStringList files =
        choose ? choose(context)
               : QFileDialog::getOpenFileNames(context, QStringLiteral("Import Custom .hymn File(s)"),
                                               QString(), QStringLiteral("Hymn FlatBuffers (*.hymn)"));
    if (!files.isEmpty()) {
        importNext(QPointer<QWidget>(context), files, 0);
    }
}

// Recomputes everything that depends on the catalogue, the ids, the query or the filter. The
// counts are taken from the whole catalogue, so typing a query changes the rows but not the
// numbers on the chips. render has to come last, because it chooses between the list and the empty
// view by the new row count.
void DownloadsPane::rebuild()
{
    const std::vector<HymnMetadata>& entries = studioState().hymnCatalog.peek();
    const QList<HymnMetadata> catalog(entries.begin(), entries.end());
    const QSet<QString> cached = studioState().cachedHymnIds.peek();
    const QSet<QString> purchased = accountsUiServices().accounts->allPurchasedIds();
    const DownloadsCounts counts = downloadsCounts(catalog, cached, purchased);
    shell_->setBadge(QString::number(catalog.size()));
    // Label i belongs to chip i, in the order in which the constructor made the chips.
    const QStringList labels{QStringLiteral("All"), QStringLiteral("Cached (%1)").arg(counts.cached),
                             QStringLiteral("Purchased (%1)").arg(counts.purchased),
                             QStringLiteral("Custom (%1)").arg(counts.custom),
                             QStringLiteral("Not Cached (%1)").arg(counts.available)};
    const DownloadsFilter current = filter();
    for (int i = 0; i < chips_.size(); ++i) {
        chips_[i]->setLabel(labels[i]);
        chips_[i]->setSelected(static_cast<int>(current) == i);
    }
    // The reset replaces the busy ids as well, so they are passed along; otherwise a search during
    // a download would draw the row once as idle.
    QSet<QString> busy = baseOf(machine_->state()).activeHymnIds;
    if (!batchHymnId_.isEmpty()) {
        busy.insert(batchHymnId_);
    }
    model_->setRows(filteredHymns(catalog, query_, current, cached, purchased), cached, purchased, busy);
    render();
}

// Brings the widgets in line with the machine, the theme and the accounts without touching the
// rows. It dispatches nothing, so the pointers taken into the state stay good to the end. It runs
// often, from the listener, a theme change, rebuild and the batch, and must therefore give the
// same result when repeated.
void DownloadsPane::render()
{
    const design::Theme& theme = design::currentTheme();
    const DownloadsState& state = machine_->state();
    const auto* running = std::get_if<DownloadsBatchDownloading>(&state);
    const auto* failed = std::get_if<DownloadsBatchFailed>(&state);

    // Two sources make a row busy: the single downloads kept by the machine and the one hymn the
    // batch is at. A hymn in both is in the set once.
    QSet<QString> busy = baseOf(state).activeHymnIds;
    if (!batchHymnId_.isEmpty()) {
        busy.insert(batchHymnId_);
    }
    model_->setDownloading(busy);
    if (busy.isEmpty()) {
        // A running timer is left alone, since start would begin its interval anew: with a render
        // every 50 ms, the 60 ms would never run out and the arcs would stand still.
        spin_->stop();
    } else if (!spin_->isActive()) {
        spin_->start();
    }
    const bool empty = model_->rowCount() == 0;
    list_->setVisible(!empty);
    empty_->setVisible(empty);

    batchBox_->setVisible(running != nullptr);
    idleBox_->setVisible(running == nullptr);
    if (running) {
        // The percent is truncated: 5 of 8 is 62.5 and shows as "Downloading 5 of 8 (62%)".
        showBatchProgress(progress_, bar_, running->completed, running->total);
    }
    // A batch that stopped says where and why; the buttons are there to try again.
    failure_->setVisible(failed != nullptr);
    if (failed) {
        // The message goes in last, so that a "%1" within it, for example from a hymn's title, is
        // not taken for a place to fill with a number.
        failure_->setText(QStringLiteral("Stopped at %1 of %2: %3")
                              .arg(failed->completed)
                              .arg(failed->total)
                              .arg(failed->message));
    }
    design::setTextColor(failure_, theme.destructiveText);
    design::setTextColor(progress_, theme.foreground);
    for (QLabel* label : findChildren<QLabel*>(QStringLiteral("downloadsIntro"))) {
        design::setTextColor(label, theme.mutedForeground);
    }
    AccountState* accounts = accountsUiServices().accounts;
    // Signed in means that at least one account is in the list, whatever its state.
    const bool signedIn = !accounts->accounts().peek().empty();
    batchRow_->setVisible(signedIn);
    signInBox_->setVisible(!signedIn);
    // Enabled apart from the row's visibility: a user with an account but no purchases sees the
    // button greyed out.
    downloadPurchased_->setEnabled(!accounts->allPurchasedIds().isEmpty());
    // The background is written with its alpha, which the plain name() would drop, so the box
    // would be drawn solid. The three values go in with one call, and the sheet is set anew on
    // each pass so that it follows a change of theme.
    signInBox_->setStyleSheet(
        QStringLiteral("#downloadsSignIn { background: %1; border: 1px solid %2; border-radius: 6px; }"
                       " #downloadsSignIn > QLabel { color: %3; }")
            .arg(design::withOpacity(theme.muted, 0.5).name(QColor::HexArgb), theme.border.name(),
                 theme.mutedForeground.name()));
}

} // namespace vsp::accounts_ui
