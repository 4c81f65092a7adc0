#pragma once

// The "downloads" side pane, "Hymn Catalog": the catalogue with a search box and five filters
// with their counts, each hymn tagged custom, purchased and cached, with its own actions
// (download, update or remove a download, replace or delete a custom hymn), the import of
// custom ".hymn" files and the batch downloads of the whole catalogue or of every purchased
// hymn. The list is one model shown by one list view, so a catalogue of thousands of hymns
// filters as fast as it is typed. UI thread only.

#include "accounts/ui/DownloadsState.h"
#include "model/HymnMetadata.h"

#include <QAbstractListModel>
#include <QList>
#include <QRect>
#include <QSet>
#include <QWidget>
#include <memory>

class QLabel;
class QListView;
class QProgressBar;
class QTimer;

namespace vsp::design {
class AppButton;
class EmptyStateView;
class FilterChipPill;
class PaneShell;
} // namespace vsp::design

namespace vsp::accounts_ui {

struct DownloadsCounts {
    int cached = 0;
    int purchased = 0;
    int custom = 0;
    int available = 0;
    friend bool operator==(const DownloadsCounts&, const DownloadsCounts&) = default;
};

/// The chip counts: cached and purchased ids, custom entries, and the entries not cached
/// (catalogue size less the cached count, kept within 0..catalogue size).
DownloadsCounts downloadsCounts(const QList<HymnMetadata>& catalog, const QSet<QString>& cached,
                                const QSet<QString>& purchased);

/// The entries the list shows for a query (trimmed, lower-cased) under a filter, best first.
QList<HymnMetadata> filteredHymns(const QList<HymnMetadata>& catalog, const QString& query,
                                  DownloadsFilter filter, const QSet<QString>& cached,
                                  const QSet<QString>& purchased);

/// The rows of the list: one per hymn, with its tags.
class HymnCatalogModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { HymnIdRole = Qt::UserRole + 1, CachedRole, PurchasedRole, CustomRole, DownloadingRole };
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<HymnMetadata> rows, QSet<QString> cached, QSet<QString> purchased,
                 QSet<QString> downloading = {});
    /// Marks the rows whose hymn downloads (single downloads and the batch's current hymn)
    /// without rebuilding the list.
    void setDownloading(QSet<QString> downloading);
    /// The hymn of a row (a default entry for a row out of range).
    HymnMetadata hymnAt(int row) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<HymnMetadata> rows_;
    QSet<QString> cached_;
    QSet<QString> purchased_;
    QSet<QString> downloading_;
};

/// What a row's action buttons do.
enum class HymnRowAction { download, updateDownload, removeDownload, updateCustom, deleteCustom };

/// "Download", "Update Download", "Remove Download", "Update Custom Hymn", "Delete Custom Hymn".
QString hymnRowActionTooltip(HymnRowAction action);

/// The action buttons of a row, left to right at its right edge: none while the hymn downloads;
/// for a custom hymn "Update Custom Hymn" and "Delete Custom Hymn"; for a cached one "Update
/// Download" and "Remove Download"; else "Download".
QList<std::pair<HymnRowAction, QRect>> hymnRowActions(const QModelIndex& index, const QRect& rowRect);

/// Asks for ".hymn" files and imports them one after the other as custom hymns, ending with a
/// "Custom Hymn Import" toast that counts them; the first file that fails stops the import with
/// an "Import Error" toast naming the fault. A file larger than 64 MiB is refused before it is
/// read; files are read on a pool thread. Toasts show in the window of `context` while it
/// lives. Nothing happens when no file is chosen. UI thread.
void importCustomHymnFiles(QWidget* context);

class DownloadsPane : public QWidget {
    Q_OBJECT
public:
    explicit DownloadsPane(QWidget* parent = nullptr);
    ~DownloadsPane() override;

    void setQuery(const QString& text);
    void setFilter(DownloadsFilter filter);
    DownloadsFilter filter() const;
    const DownloadsState& downloadsState() const;
    /// The pane's machine, for listening to its states.
    DownloadsMachine& machine() const { return *machine_; }
    HymnCatalogModel* model() const { return model_; }
    QListView* list() const { return list_; }
    QStringList chipLabels() const;
    QString catalogBadge() const;
    design::PaneShell* shell() const { return shell_; }

    /// Downloads the hymn for offline use; a second start for a hymn already downloading does
    /// nothing. With `force` ("Update Download") the hymn is fetched again and replaces the
    /// cached copy only when a valid record arrived ("Hymn Updated"); otherwise the cached copy
    /// stays. Failures show a "Download Error" toast, a hymn no host delivered among them.
    void downloadHymn(const HymnMetadata& hymn, bool force = false);
    /// Asks for confirmation, then removes the hymn's offline download.
    void removeDownload(const HymnMetadata& hymn);
    /// Asks for confirmation, then deletes the custom hymn from the catalogue and the cache.
    void deleteCustomHymn(const HymnMetadata& hymn);
    /// Asks for one ".hymn" file and imports it, replacing the custom hymn with the same id.
    void updateCustomHymn();
    /// Downloads the whole catalogue, or every purchased hymn, one hymn at a time with the
    /// progress in the card; the first hymn that cannot be had stops the batch and is named
    /// there. Ignored while a batch of this pane runs.
    void batchDownload(bool purchasedOnly);
    bool isDownloading(const QString& hymnId) const { return isHymnDownloading(machine_->state(), hymnId); }
    /// The hymn the running batch fetches; empty when none.
    const QString& batchHymnId() const { return batchHymnId_; }
    /// The "Import .hymn File(s)" button: importCustomHymnFiles over this pane.
    void importCustomHymns();

    /// The card's parts, for tests: the progress line (empty while hidden), the bar, the line
    /// of a failed batch (empty while hidden) and the buttons (null where not shown).
    QString batchProgressText() const;
    QProgressBar* batchProgressBar() const { return bar_; }
    QString batchFailureText() const;
    design::AppButton* downloadAllButton() const { return downloadAll_; }
    design::AppButton* downloadPurchasedButton() const { return downloadPurchased_; }
    QWidget* signInPrompt() const { return signInBox_; }
    design::EmptyStateView* emptyView() const { return empty_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// What a row's button (or its key) does, reported to telemetry first.
    void runRowAction(HymnRowAction action, const HymnMetadata& hymn);
    void rebuild();
    void render();
    void batchStep(std::shared_ptr<const std::vector<HymnMetadata>> hymns, int index);
    void toast(const QString& title, const QString& subtitle);

    design::PaneShell* shell_ = nullptr;
    QList<design::FilterChipPill*> chips_;
    HymnCatalogModel* model_ = nullptr;
    QListView* list_ = nullptr;
    design::EmptyStateView* empty_ = nullptr;
    QWidget* idleBox_ = nullptr;
    QWidget* batchBox_ = nullptr;
    QLabel* progress_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* batchRow_ = nullptr;
    design::AppButton* downloadAll_ = nullptr;
    design::AppButton* downloadPurchased_ = nullptr;
    QWidget* signInBox_ = nullptr;
    QTimer* spin_ = nullptr;
    QString query_;
    QString batchHymnId_;
    std::unique_ptr<DownloadsMachine> machine_;
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

} // namespace vsp::accounts_ui
