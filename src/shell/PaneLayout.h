#pragma once

// A resizable row (or column) of panes: one pane takes the rest of the space, the others have a
// size in logical pixels between a minimum and a maximum. Between a sized pane and its neighbour
// towards the filling pane runs a divider: a 1 px line in the theme's border colour over an 8 px
// grab area, blue while hovered, dragged or focused from the keyboard. Dragging it or pressing
// the arrow keys on it resizes the pane within its limits; Home and End go to the limits.
//
// Showing and hiding a pane animates over 250 ms; the pane's content keeps its full size and
// slides out under the pane's edge instead of being squeezed. Sizes are not stored anywhere:
// every layout starts with the sizes it was built with.
//
// UI thread only. The layout owns the panes' content widgets.

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace vsp::shell {

struct PaneSpec {
    QString name{};
    /// The pane's content; owned by the layout from then on.
    QWidget* content = nullptr;
    /// Logical pixels; none makes the pane take the rest (exactly one pane per layout).
    std::optional<int> size{};
    int minimum = 0;
    int maximum = QWIDGETSIZE_MAX;
    bool shown = true;
    /// What the divider is called for screen readers ("Resize Service Order").
    QString dividerName{};
};

class PaneDivider;

class PaneLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 250;
    static constexpr int kGrabArea = 8;
    static constexpr int kKeyboardStep = 16;
    static constexpr int kKeyboardLargeStep = 64;
    /// The filling pane keeps at least this much while the window allows it.
    static constexpr int kFillMinimum = 240;

    PaneLayout(Qt::Orientation orientation, std::vector<PaneSpec> panes, QWidget* parent = nullptr);
    ~PaneLayout() override;

    Qt::Orientation orientation() const { return orientation_; }

    /// Shows or hides a pane; animated unless `animate` is false or the layout is not visible.
    /// Unknown names and the filling pane are ignored.
    void setPaneShown(const QString& name, bool shown, bool animate = true);
    /// Where the pane is going (true while it opens).
    bool isPaneShown(const QString& name) const;
    /// The size the pane has when fully shown (its own size, not reduced for a narrow window).
    int paneSize(const QString& name) const;
    /// Sets that size, kept within the pane's minimum and maximum.
    void setPaneSize(const QString& name, int size);
    /// The space the pane takes now along the layout's direction (0 while hidden).
    int paneExtent(const QString& name) const;
    QWidget* paneContent(const QString& name) const;
    /// Replaces the content (the old content is deleted).
    void setPaneContent(const QString& name, QWidget* content);
    /// The divider of a sized pane; null for the filling pane and unknown names.
    QWidget* divider(const QString& name) const;
    /// Ends running show and hide animations at once (tests, screenshots).
    void finishAnimations();

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    /// The user changed a pane's size by dragging or from the keyboard.
    void paneResized(const QString& name, int size);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class PaneDivider;
    struct Pane;
    Pane* find(const QString& name) const;
    int fillIndex() const;
    /// +1 when a larger size moves the divider right or down, -1 otherwise.
    int growDirection(const Pane& pane) const;
    void relayout();
    void resizeFromDivider(Pane& pane, int size);

    Qt::Orientation orientation_;
    std::vector<std::unique_ptr<Pane>> panes_;
};

} // namespace vsp::shell
