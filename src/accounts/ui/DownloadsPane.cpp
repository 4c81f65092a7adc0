#include "accounts/ui/DownloadsPane.h"

#include "accounts/AccountState.h"
#include "accounts/ui/AccountsUi.h"
#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppToast.h"
#include "design/DesignTelemetry.h"
#include "design/FilterChipPill.h"
#include "design/PaneShell.h"
#include "design/SearchHeader.h"
#include "design/Theme.h"
#include "hymns/HymnCacheCatalog.h"
#include "hymns/HymnPortionData.h"
#include "hymns/HymnSearch.h"
#include "studio/StudioState.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace vsp::accounts_ui {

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

QList<HymnMetadata> filteredHymns(const QList<HymnMetadata>& catalog, const QString& query,
                                  DownloadsFilter filter, const QSet<QString>& cached,
                                  const QSet<QString>& purchased)
{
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

HymnMetadata HymnCatalogModel::hymnAt(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_.at(row) : HymnMetadata{};
}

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
        QStringList tags{hymn.hymnalCode()};
        if (hymn.isCustom) {
            tags << QStringLiteral("Custom");
        } else if (purchased_.contains(hymn.id)) {
            tags << QStringLiteral("Purchased");
        }
        if (cached_.contains(hymn.id)) {
            tags << QStringLiteral("Cached");
        }
        tags.removeAll(QString());
        tags.removeDuplicates();
        const QString number = hymn.number.isEmpty() ? QStringLiteral("—") : hymn.number;
        return number + QStringLiteral("  ") + hymn.title + QStringLiteral("    ") +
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

QList<std::pair<HymnRowAction, QRect>> hymnRowActions(const QModelIndex& index, const QRect& rowRect)
{
    if (index.data(HymnCatalogModel::CustomRole).toBool() ||
        index.data(HymnCatalogModel::DownloadingRole).toBool()) {
        return {};
    }
    const int width = 64;
    const QRect button(rowRect.right() - width - 4, rowRect.top() + 2, width,
                       std::max(rowRect.height() - 4, 8));
    return {{index.data(HymnCatalogModel::CachedRole).toBool() ? HymnRowAction::removeDownload
                                                               : HymnRowAction::download,
             button}};
}

namespace {

QString rowActionLabel(HymnRowAction action)
{
    return action == HymnRowAction::download ? QStringLiteral("Download") : QStringLiteral("Remove");
}

// Draws the row as text with its action button at the right edge; a click on the button
// reports the action. A downloading row shows "Downloading…" in place of the button.
class HymnRowDelegate : public QStyledItemDelegate {
public:
    HymnRowDelegate(std::function<void(HymnRowAction, const QModelIndex&)> onAction, QObject* parent)
        : QStyledItemDelegate(parent)
        , onAction_(std::move(onAction))
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem text(option);
        text.rect.setRight(option.rect.right() - 72);
        QStyledItemDelegate::paint(painter, text, index);
        painter->save();
        if (index.data(HymnCatalogModel::DownloadingRole).toBool()) {
            painter->setPen(option.palette.color(QPalette::PlaceholderText));
            painter->drawText(option.rect.adjusted(0, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter,
                              QStringLiteral("Downloading…"));
        }
        for (const auto& [action, rect] : hymnRowActions(index, option.rect)) {
            painter->setPen(action == HymnRowAction::removeDownload ? QColor(0xEF, 0x44, 0x44)
                                                                    : option.palette.color(QPalette::Link));
            painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            painter->drawText(rect, Qt::AlignCenter, rowActionLabel(action));
        }
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), 28));
        return size;
    }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            for (const auto& [action, rect] : hymnRowActions(index, option.rect)) {
                if (rect.contains(at)) {
                    onAction_(action, index);
                    return true;
                }
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    std::function<void(HymnRowAction, const QModelIndex&)> onAction_;
};

} // namespace

struct DownloadsPane::Watch {
    reactive::Effect effect;
};

DownloadsPane::DownloadsPane(QWidget* parent)
    : QWidget(parent)
    , watch_(std::make_unique<Watch>())
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    column->addWidget(
        new design::AppButton({.onPressed = [this] { importCustomHymns(); },
                               .label = QStringLiteral("Import .hymn File(s)"),
                               .interactionId = QStringLiteral("downloads_pane.primary_button.click")}));
    column->addWidget(new design::SearchHeader(
        {.hintText = QStringLiteral("Search hymns by title or number..."),
         .onChanged = [this](const QString& text) {
             design::reportInteraction(QStringLiteral("downloads_pane.set_state.change"));
             setQuery(text);
         }}));
    // The chips scroll sideways when the side bar is narrower than they are.
    auto* chipRow = new QWidget;
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(5);
    const std::vector<std::pair<DownloadsFilter, design::ThemeColor>> filters{
        {DownloadsFilter::all, design::ColorRole::Primary},
        {DownloadsFilter::cached, design::hexColor("#3B82F6")},
        {DownloadsFilter::purchased, design::hexColor("#10B981")},
        {DownloadsFilter::custom, design::hexColor("#F59E0B")},
        {DownloadsFilter::available, design::hexColor("#71717A")},
    };
    for (const auto& [value, accent] : filters) {
        auto* chip =
            new design::FilterChipPill({.selected = value == filter_,
                                        .onTap = [this, f = value] { setFilter(f); },
                                        .accentColor = accent,
                                        .interactionId = QStringLiteral("downloads_pane.set_state.click")});
        chips_ << chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    auto* chipScroll = new QScrollArea;
    chipScroll->setWidget(chipRow);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    chipScroll->setFixedHeight(chipRow->sizeHint().height() + 10);
    chipScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    column->addWidget(chipScroll);
    model_ = new HymnCatalogModel(this);
    list_ = new QListView;
    list_->setModel(model_);
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setItemDelegate(new HymnRowDelegate(
        [this](HymnRowAction action, const QModelIndex& index) {
            const HymnMetadata hymn = model_->hymnAt(index.row());
            if (action == HymnRowAction::download) {
                design::reportInteraction(QStringLiteral("downloads_pane.download_single_hymn.click"));
                downloadHymn(hymn);
            } else {
                design::reportInteraction(QStringLiteral("downloads_pane.remove_download.click"));
                removeDownload(hymn);
            }
        },
        list_));
    column->addWidget(list_, 1);
    shell_ = new design::PaneShell({.title = QStringLiteral("Hymn Catalog"), .child = body});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell_);
    setObjectName(QStringLiteral("downloadsPane"));
    AccountState* accounts = accountsUiServices().accounts;
    watch_->effect = reactive::effect([this, accounts] {
        studioState().hymnCatalog.get();
        studioState().cachedHymnIds.get();
        accounts->accounts().get();
        accounts->customEntitlements().get();
        rebuild();
    });
}

DownloadsPane::~DownloadsPane() { watch_->effect.dispose(); }

void DownloadsPane::setQuery(const QString& text)
{
    query_ = text;
    rebuild();
}

void DownloadsPane::setFilter(DownloadsFilter filter)
{
    filter_ = filter;
    rebuild();
}

QStringList DownloadsPane::chipLabels() const
{
    QStringList labels;
    for (const design::FilterChipPill* chip : chips_) {
        labels << chip->label();
    }
    return labels;
}

QString DownloadsPane::catalogBadge() const { return shell_->badge(); }

void DownloadsPane::importCustomHymns() { importCustomHymnFiles(this); }

void DownloadsPane::downloadHymn(const HymnMetadata& hymn)
{
    if (hymn.id.isEmpty() || downloading_.contains(hymn.id)) {
        return;
    }
    downloading_.insert(hymn.id);
    rebuild();
    QPointer<DownloadsPane> self(this);
    const auto finish = [self, id = hymn.id] {
        if (self) {
            self->downloading_.remove(id);
            self->rebuild();
        }
    };
    fetchHymnPortionData(hymn, {.authToken = accountsUiServices().accounts->getAuthTokenForHymn(hymn)})
        .then(QCoreApplication::instance(),
              [finish](const HymnPortionData&) {
                  studioState().refreshCachedHymns().then(QCoreApplication::instance(), finish);
              })
        .onFailed(
            QCoreApplication::instance(), [self, finish, title = hymn.title](const std::exception& error) {
                if (self) {
                    design::showAppToast(self, QStringLiteral("Download Error"),
                                         {.subtitle = QStringLiteral("Failed to download \"%1\": %2")
                                                          .arg(title, QString::fromUtf8(error.what())),
                                          .interactionId = QStringLiteral("downloads_pane.close.click")});
                }
                finish();
            });
}

void DownloadsPane::removeDownload(const HymnMetadata& hymn)
{
    QPointer<DownloadsPane> self(this);
    design::showAppConfirmDialog(
        this,
        {.title = QStringLiteral("Remove Download"),
         .message = QStringLiteral("Remove \"%1\" from offline downloads?").arg(hymn.title),
         .confirmLabel = QStringLiteral("Remove"),
         .interactionPrefix = QStringLiteral("downloads_pane.remove_download")},
        [self, hymn](bool confirmed) {
            if (!confirmed || !self) {
                return;
            }
            deleteCachedHymn(hymn.id)
                .then(QCoreApplication::instance(), [] { return studioState().refreshCachedHymns(); })
                .unwrap()
                .then(QCoreApplication::instance(),
                      [self, title = hymn.title] {
                          if (self) {
                              design::showAppToast(
                                  self, QStringLiteral("Download Removed"),
                                  {.subtitle =
                                       QStringLiteral("Removed \"%1\" from offline downloads.").arg(title),
                                   .interactionId = QStringLiteral("downloads_pane.close.click")});
                          }
                      })
                .onFailed(QCoreApplication::instance(), [self](const std::exception& error) {
                    if (self) {
                        design::showAppToast(self, QStringLiteral("Error"),
                                             {.subtitle = QStringLiteral("Failed to remove download: %1")
                                                              .arg(QString::fromUtf8(error.what())),
                                              .interactionId = QStringLiteral("downloads_pane.close.click")});
                    }
                });
        });
}

namespace {

void importNext(const QPointer<QWidget>& context, QStringList files, int imported)
{
    const auto fail = [context](const QString& error) {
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("%1 could not be read: %2").arg(QFileInfo(path).fileName(), file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    // The files go on one after the other even when the pane is closed meanwhile: each one the
    // database took joins the catalogue.
    importCustomHymnBytes(bytes, QFileInfo(path).fileName())
        .then(QCoreApplication::instance(),
              [context, files, imported](const HymnMetadata& entry) {
                  studioState().addOrUpdateCustomHymn(entry);
                  importNext(context, files, imported + 1);
              })
        .onFailed(QCoreApplication::instance(),
                  [fail](const std::exception& error) { fail(QString::fromUtf8(error.what())); });
}

} // namespace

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

void DownloadsPane::rebuild()
{
    const std::vector<HymnMetadata>& entries = studioState().hymnCatalog.peek();
    const QList<HymnMetadata> catalog(entries.begin(), entries.end());
    const QSet<QString> cached = studioState().cachedHymnIds.peek();
    const QSet<QString> purchased = accountsUiServices().accounts->allPurchasedIds();
    const DownloadsCounts counts = downloadsCounts(catalog, cached, purchased);
    shell_->setBadge(QString::number(catalog.size()));
    const QStringList labels{QStringLiteral("All"), QStringLiteral("Cached (%1)").arg(counts.cached),
                             QStringLiteral("Purchased (%1)").arg(counts.purchased),
                             QStringLiteral("Custom (%1)").arg(counts.custom),
                             QStringLiteral("Not Cached (%1)").arg(counts.available)};
    for (int i = 0; i < chips_.size(); ++i) {
        chips_[i]->setLabel(labels[i]);
        chips_[i]->setSelected(static_cast<int>(filter_) == i);
    }
    model_->setRows(filteredHymns(catalog, query_, filter_, cached, purchased), cached, purchased,
                    downloading_);
}

} // namespace vsp::accounts_ui
