#pragma once

// A segmented control over any value type: equal segments in a muted track, the selected one
// lifted on a card-coloured thumb that slides to the new selection. It keeps no state: it shows
// `value` until the caller sets another (usually from `onChanged`). A tap always reports
// "segmented_toggle.changed.click" and calls `onChanged`, also on the selected segment.

#include "design/Icon.h"

#include <QWidget>

#include <functional>
#include <vector>

class QVariantAnimation;

namespace vsp::design {

class AnimatedColor;

class SegmentButton;

/// The untyped part of SegmentedToggle, working on segment positions.
class SegmentedToggleBase : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QString label{};
        Icon icon{};
        QString tooltip{};
        /// Glyph colour when selected; the theme's primary colour when not given.
        ThemeColor accentColor{};
    };

    /// The selected position, -1 when the value matches no segment.
    int selectedIndex() const { return selected_; }
    int count() const { return int(segments_.size()); }
    /// The widget of segment `index` (tests and the gallery).
    SegmentButton* segmentAt(int index) const;
    /// Does what a tap on segment `index` does.
    void tapSegment(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    SegmentedToggleBase(const std::vector<Segment>& segments, int height, QWidget* parent);
    void setSelectedIndex(int index);
    /// Called after the tap was reported.
    virtual void activated(int index) = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF segmentRect(int index) const;

    std::vector<SegmentButton*> segments_;
    int height_;
    int selected_ = -1;
    QRectF thumb_;
    QVariantAnimation* slide_;
};

template <class T>
struct SegmentedToggleItem {
    T value{};
    QString label{};
    Icon icon{};
    QString tooltip{};
    ThemeColor accentColor{};
};

template <class T>
class SegmentedToggle : public SegmentedToggleBase {
public:
    /// `height` is the control's height in px (28, 32 or 36 in the studio).
    SegmentedToggle(T value, std::vector<SegmentedToggleItem<T>> items, std::function<void(const T&)> onChanged,
                    int height, QWidget* parent = nullptr)
        : SegmentedToggleBase(segmentsOf(items), height, parent),
          items_(std::move(items)),
          onChanged_(std::move(onChanged)),
          value_(std::move(value))
    {
        setSelectedIndex(indexOf(value_));
    }

    const T& value() const { return value_; }
    /// Shows `value` as selected (no segment when none equals it). Reports nothing.
    void setValue(T value)
    {
        value_ = std::move(value);
        setSelectedIndex(indexOf(value_));
    }
    const std::vector<SegmentedToggleItem<T>>& items() const { return items_; }

protected:
    void activated(int index) override
    {
        if (onChanged_) {
            // Copied: the callback may rebuild or destroy this toggle.
            auto callback = onChanged_;
            const T picked = items_.at(std::size_t(index)).value;
            callback(picked);
        }
    }

private:
    static std::vector<Segment> segmentsOf(const std::vector<SegmentedToggleItem<T>>& items)
    {
        std::vector<Segment> segments;
        segments.reserve(items.size());
        for (const auto& item : items) {
            segments.push_back(Segment{item.label, item.icon, item.tooltip, item.accentColor});
        }
        return segments;
    }

    int indexOf(const T& value) const
    {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].value == value) {
                return int(i);
            }
        }
        return -1;
    }

    std::vector<SegmentedToggleItem<T>> items_;
    std::function<void(const T&)> onChanged_{};
    T value_;
};

/// One segment: its glyph and label, centred, cut with an ellipsis when it does not fit.
class SegmentButton : public QWidget {
    Q_OBJECT
public:
    SegmentButton(const SegmentedToggleBase::Segment& segment, QWidget* parent);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QString label() const { return segment_.label; }
    /// The label as drawn now, with the ellipsis when it is cut.
    QString displayedLabel() const;
    QColor glyphColor() const;

    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void retarget();
    QRect contentRect() const;

    SegmentedToggleBase::Segment segment_;
    bool selected_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
    AnimatedColor* text_;
    AnimatedColor* glyph_;
};

} // namespace vsp::design
