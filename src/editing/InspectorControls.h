#pragma once

// Small controls the inspector sections share: a wrapping row, a slider over real values that
// reports only the user's moves, a column whose rows are reordered by dragging their handle, and
// label helpers. UI thread only.

#include "design/AppButton.h"
#include "design/FlowLayout.h"
#include "design/Theme.h"

#include <QLayout>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QSlider;

namespace vsp {
class StudioState;
}

namespace vsp::editing {

/// The design system's wrapping row, under the name the sections use.
using FlowLayout = design::FlowLayout;

/// A horizontal slider over `minimum`..`maximum` in steps of `step`. A value outside the range is
/// shown at the nearest end (NaN as 0 would be) and is never written back: only the user's moves
/// report `edited`.
class InspectorSlider : public QWidget {
    Q_OBJECT
public:
    InspectorSlider(double minimum, double maximum, double step, QWidget* parent = nullptr);

    /// Shows `value` without reporting it.
    void setDisplayedValue(double value);
    double displayedValue() const { return value_; }
    bool isDragging() const { return dragging_; }
    QSlider* slider() const { return slider_; }

signals:
    /// A value the user chose (a drag step, a key, the wheel while the slider has the keyboard
    /// focus: see design/WheelFocusRule.h).
    void edited(double value);
    void dragStarted();
    void dragFinished();

private:
    QSlider* slider_;
    double minimum_;
    double maximum_;
    double step_;
    double value_ = 0;
    bool updating_ = false;
    bool dragging_ = false;
};

/// Each drag of `slider`, from press to release, is one undo step of `state`, however long it
/// lasts; a slider that goes away in the middle of a drag ends it too.
void holdUndoStepWhileDragged(InspectorSlider& slider, StudioState& state);

/// A column of rows that the user reorders by dragging a row's handle; `onReorder(from, to)` gets
/// the source row and the drop position counted before the move (the row count: below the last).
///
/// The rows are added one by one (addRow), or given as a count and a builder (setRows), for a
/// column that may hold more rows than a screen shows: then only the first few rows are built at
/// once and the others when they come into view.
class ReorderColumn : public QWidget {
    Q_OBJECT
public:
    /// A row made by a builder: the row and its handle (a child of the row).
    struct BuiltRow {
        QWidget* row = nullptr;
        QWidget* handle = nullptr;
    };
    /// Rows setRows builds at once, before the column is shown: as many as any real list holds,
    /// so such lists are built and ordered for Tab as added rows are.
    static constexpr int kRowsBuiltAtOnce = 32;

    explicit ReorderColumn(std::function<void(int from, int to)> onReorder, QWidget* parent = nullptr);

    /// Adds a row; a press on `handle` (a child of `row`) and a move start its drag.
    void addRow(QWidget* row, QWidget* handle);
    /// Makes the column `count` rows that `build(index)` makes (each a new widget; the column
    /// becomes its parent): the first kRowsBuiltAtOnce at once, each other row once it comes into
    /// view or is asked for (ensureRow). Every row takes the height of the tallest of the rows
    /// built at once. Only for a column without added rows.
    void setRows(int count, std::function<BuiltRow(int index)> build);
    int rowCount() const { return int(rows_.size()); }
    /// The row at `index`; none for a row of setRows not built yet.
    QWidget* rowAt(int index) const { return rows_.at(std::size_t(index)); }
    /// The row at `index`, built now if it was not yet.
    QWidget* ensureRow(int index);
    /// The drop position for a point in this widget's coordinates.
    int dropIndexAt(int y) const;
    /// What a drop of row `from` at `y` does (tests and the drop handler).
    void dropAt(int from, int y);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// Where row `index` is (or will be, once built).
    QRect rowRect(int index) const;
    void adoptHandle(QWidget* handle);
    /// Builds the rows in view, now or (from a paint) on the next turn of the event loop.
    void buildRowsInView();
    void buildRowsInViewLater();

    std::function<void(int, int)> onReorder_;
    /// Empty for added rows.
    std::function<BuiltRow(int)> build_;
    int rowHeight_ = 0;
    bool buildQueued_ = false;
    bool scrollWatched_ = false;
    std::vector<QWidget*> rows_;
    std::vector<QWidget*> handles_;
    QPoint pressPos_;
    int pressedRow_ = -1;
    int indicator_ = -1;
    /// A drop (row, y) waiting for the drag that carried it to end.
    std::optional<std::pair<int, int>> pendingDrop_;
};

/// A small caption ("Font Size") in the muted colour.
QLabel* makeCaption(const QString& text, QWidget* parent = nullptr);
/// A muted, word-wrapped note.
QLabel* makeNote(const QString& text, QWidget* parent = nullptr);
/// A small value badge ("28 pt").
QLabel* makeValueBadge(const QString& text, QWidget* parent = nullptr);
/// An extra-small button.
design::AppButton* makeXsButton(const QString& label, design::AppButtonVariant variant,
                                const QString& interactionId, std::function<void()> onPressed,
                                QWidget* parent = nullptr);
/// An extra-small outline button of a choice; the chosen one's label is bold in the primary
/// colour. `leading` (optional) goes before the label.
design::AppButton* makeChoiceButton(const QString& label, bool chosen, const QString& interactionId,
                                    std::function<void()> onPressed, QWidget* leading = nullptr,
                                    QWidget* parent = nullptr);
/// A square swatch of a fixed colour with a rounded border.
QWidget* makeSwatch(const QColor& color, int size, int radius, QWidget* parent = nullptr);
/// A swatch of several colours side by side.
QWidget* makeStripeSwatch(const std::vector<QColor>& colors, int size, int radius, QWidget* parent = nullptr);

} // namespace vsp::editing
