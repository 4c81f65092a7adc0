#pragma once

// The hymn picker: a modal dialog that searches the catalogue with the header's hymn search,
// narrows it to purchased hymns, moves a highlight with the arrow keys and, on Enter or a click,
// fetches the chosen hymn's parts and hands a new hymn item to its caller. With an existing item
// (a hymn or a hymn slot) the new item keeps that item's id and its own settings, so the caller
// can put it in the old item's place.
//
// The dialog changes no service data itself. UI thread only.

#include "editing/AddHymnDialogMachine.h"
#include "editing/ServiceEditingServices.h"
#include "model/Reactive.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace vsp::design {
class AppDialog;
class FilterChipPill;
class InlineBanner;
} // namespace vsp::design

namespace vsp::editing {

class HymnResultsModel;

/// Receives the item a dialog built; true when the service took it (an addition the service
/// refuses is told by the studio, and the dialog then claims nothing of it).
using ItemSink = std::function<bool(const ServiceItem& item)>;

/// The hymn item the picker builds from a fetched hymn: a fresh id and the studio's defaults, or,
/// replacing `existingItem`, that item's id, view mode (a slot's default view mode), transition
/// and advance settings, custom style and notes. Footers and expansion take the item defaults.
ServiceHymnItem buildPickedHymnItem(const HymnMetadata& hymn, const HymnPortionData& parts,
                                    const std::optional<ServiceItem>& existingItem,
                                    const StudioState& studio);

class AddHymnModal : public QWidget {
    Q_OBJECT
public:
    /// Row pitch of the result list.
    static constexpr int kRowPitch = 52;

    struct Options {
        ServiceEditingServices services{};
        ItemSink onSelected{};
        std::optional<QString> dialogTitle{};
        std::optional<ServiceItem> existingItem{};
    };

    explicit AddHymnModal(Options options, QWidget* parent = nullptr);
    ~AddHymnModal() override;

    QString title() const;
    /// "<n> hymns available" for the results listed now.
    QString subtitle() const;

    // Parts and state, for tests.
    QLineEdit* queryField() const { return query_; }
    QListView* resultsView() const { return list_; }
    const AddHymnDialogState& state() const { return machine_.state(); }
    const QList<HymnMetadata>& results() const { return results_; }
    /// The highlighted result (clamped), 0 without results.
    int highlightedIndex() const;
    QList<design::FilterChipPill*> filterChips() const;
    /// The error banner, shown while browsing after a failed fetch.
    design::InlineBanner* errorBanner() const { return banner_; }

    /// Chooses `hymn` as a click on its row does (a copy: choosing rebuilds the results).
    void selectHymn(HymnMetadata hymn);

signals:
    /// The dialog asks to be closed (after a choice was handed on).
    void closeRequested();
    void subtitleChanged(const QString& subtitle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void dispatch(const AddHymnDialogEvent& event);
    void scrollToIndex(int index, int count);

    Options options_;
    AddHymnDialogMachine machine_;
    QLineEdit* query_;
    QWidget* chipRow_;
    design::InlineBanner* banner_;
    QStackedWidget* area_;
    QListView* list_;
    HymnResultsModel* model_;
    QLabel* empty_;
    QList<HymnMetadata> results_;
    QString subtitle_;
    bool closed_ = false;
    reactive::Effect rebuildEffect_;
};

/// Opens the picker modally over the window of `context`; `onSelected` receives the built hymn
/// item at most once, just before the dialog closes. Returns the dialog (null without context).
design::AppDialog* showAddHymnDialog(QWidget* context, const ServiceEditingServices& services,
                                     ItemSink onSelected,
                                     const std::optional<QString>& dialogTitle = std::nullopt,
                                     const std::optional<ServiceItem>& existingItem = std::nullopt);

} // namespace vsp::editing
