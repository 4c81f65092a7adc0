#pragma once

// The "downloads" side pane, "Hymn Catalog": the catalogue with a search box and five filters
// with their counts, each hymn tagged custom, purchased and cached. The list is one model shown
// by one list view, so a catalogue of thousands of hymns filters as fast as it is typed.
// UI thread only.

#include "model/HymnMetadata.h"

#include <QAbstractListModel>
#include <QList>
#include <QRect>
#include <QSet>
#include <QWidget>

class QListView;

namespace vsp::design {
class FilterChipPill;
class PaneShell;
} // namespace vsp::design

namespace vsp::accounts_ui {

enum class DownloadsFilter { all, cached, purchased, custom, available };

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
enum class HymnRowAction { download, removeDownload };

/// The action buttons of a row, right to left at its right edge: "Download" for a hymn not
/// cached, "Remove Download" for a cached one, none for a custom hymn or while it downloads.
QList<std::pair<HymnRowAction, QRect>> hymnRowActions(const QModelIndex& index, const QRect& rowRect);

/// Asks for ".hymn" files and imports them one after the other as custom hymns, ending with a
/// "Custom Hymn Import" toast that counts them; the first file that fails stops the import with
/// an "Import Error" toast naming the fault. Toasts show in the window of `context` while it
/// lives. Nothing happens when no file is chosen. UI thread.
void importCustomHymnFiles(QWidget* context);

class DownloadsPane : public QWidget {
    Q_OBJECT
public:
    explicit DownloadsPane(QWidget* parent = nullptr);
    ~DownloadsPane() override;

    void setQuery(const QString& text);
    void setFilter(DownloadsFilter filter);
    DownloadsFilter filter() const { return filter_; }
    HymnCatalogModel* model() const { return model_; }
    QListView* list() const { return list_; }
    QStringList chipLabels() const;
    QString catalogBadge() const;
    /// Downloads the hymn for offline use; a second start for a hymn already downloading does
    /// nothing. Failures show a "Download Error" toast.
    void downloadHymn(const HymnMetadata& hymn);
    /// Asks for confirmation, then removes the hymn's offline download.
    void removeDownload(const HymnMetadata& hymn);
    bool isDownloading(const QString& hymnId) const { return downloading_.contains(hymnId); }
    /// The "Import .hymn File(s)" button: importCustomHymnFiles over this pane.
    void importCustomHymns();

private:
    void rebuild();

    design::PaneShell* shell_ = nullptr;
    QList<design::FilterChipPill*> chips_;
    HymnCatalogModel* model_ = nullptr;
    QListView* list_ = nullptr;
    QString query_;
    QSet<QString> downloading_;
    DownloadsFilter filter_ = DownloadsFilter::all;
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

} // namespace vsp::accounts_ui
