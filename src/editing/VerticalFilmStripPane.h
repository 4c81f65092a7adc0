#pragma once

// The "Slides" tab of the left sidebar: every compiled slide of the service as a numbered row
// with its thumbnail, label and kind badge ("Custom", "Score", "Lyrics"). A click makes the slide
// the active one; when the active slide changes the strip scrolls (200 ms, easing out) just far
// enough to show it. Showing the strip does not scroll it.
//
// The rows are a model/view list: only the rows in view are painted, every row has the same
// height, and thumbnails are drawn by the one slide painter through the thumbnail cache, so a
// slide is rendered once however often the strip repaints or scrolls. UI thread only.

#include "editing/ServiceEditingServices.h"
#include "model/Reactive.h"
#include "render/SlideComposition.h"

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QPropertyAnimation;
class QStackedWidget;

namespace vsp::editing {

/// The badge of a compiled slide: "Custom" (custom slides and the closing slide), "Score" (sheet
/// music) or "Lyrics".
QString filmStripBadge(const CompiledSlide& slide);

/// The slides of the strip and which one is active.
class FilmStripModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    struct Row {
        CompiledSlide slide{};
        SlideComposition composition{};
        QString badge{};
    };

    void setSlides(const CompiledSlideList& slides, const SlideStyle& style,
                   const SheetMusicStyle& sheetMusicStyle, bool isWidescreen);
    void setActiveIndex(int index);
    int activeIndex() const { return active_; }
    bool isWidescreen() const { return wide_; }
    const Row& rowAt(int row) const { return rows_[std::size_t(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Row> rows_;
    /// The runs and the look the rows were built from: an edit rebuilds only the rows of runs
    /// it did not share.
    std::vector<CompiledSlideList::Run> runs_;
    SlideStyle style_;
    SheetMusicStyle sheet_;
    int active_ = -1;
    bool wide_ = true;
};

class VerticalFilmStripPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 48;
    static constexpr int kThumbWidth = 120;

    explicit VerticalFilmStripPane(ServiceEditingServices services, QWidget* parent = nullptr);
    ~VerticalFilmStripPane() override;

    /// Thumbnail height: 67.5 at 16:9, 90 at 4:3.
    static double thumbHeight(bool isWidescreen);
    /// Height of every row: the thumbnail, 16 px of padding, a 12 px gap and two 1 px borders
    /// (97.5 at 16:9, 120 at 4:3).
    static double rowHeight(bool isWidescreen);
    /// Where row `index` starts in the list's content: the first after 10 px of padding.
    static double rowTop(int index, bool isWidescreen);

    QListView* listView() const { return list_; }
    FilmStripModel* model() const { return model_; }
    QLabel* countPill() const { return pill_; }
    QLabel* emptyLabel() const { return empty_; }
    /// The scroll offset the running scroll animation goes to, or none.
    std::optional<int> scrollTarget() const;

private:
    void showSlides();
    void showActiveSlide();
    void scrollToActiveIndex(int index);

    ServiceEditingServices services_;
    QLabel* pill_;
    QStackedWidget* stack_;
    QListView* list_;
    QLabel* empty_;
    FilmStripModel* model_;
    QPropertyAnimation* scroll_;
    std::optional<int> shownActive_;
    // The rows follow the service; the highlight follows the slide, so a change of slide
    // touches two rows, whatever the length of the service.
    reactive::Effect slidesEffect_;
    reactive::Effect activeEffect_;
};

} // namespace vsp::editing
