#pragma once

// The activity rails on either side of the main window: a 48 px column of 38 px square buttons,
// one per pane tab. A button is active while its side's pane is shown on its tab; an active
// button carries a tinted square and draws its glyph in the primary colour. A button may carry a
// small coloured dot (a connected account, a running server). The label is the tooltip.
//
// Tapping a button reports "main.gesture_detector.click", then the button's own interaction id,
// then calls the rail's tap callback with the button's tab id. UI thread only.

#include "design/Icon.h"

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vsp::shell {

struct RailEntry {
    /// The tooltip.
    QString label{};
    /// The tab the button selects ("service", "properties", ...).
    QString tabId{};
    QString interactionId{};
    design::Icon icon{};
    std::optional<QColor> indicator{};
    friend bool operator==(const RailEntry&, const RailEntry&) = default;
};

class RailButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSquare = 38;
    static constexpr int kIconPx = 18;
    static constexpr int kDot = 6;

    explicit RailButton(RailEntry entry, QWidget* parent = nullptr);

    const RailEntry& entry() const { return entry_; }
    void setEntry(const RailEntry& entry);
    void setActive(bool active);
    bool isActive() const { return active_; }

    QSize sizeHint() const override { return {kSquare, kSquare}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    RailEntry entry_;
    bool active_ = false;
    bool hovered_ = false;
};

class ActivityRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 48;

    /// `onTap` receives the tab id of a tapped button.
    explicit ActivityRail(std::function<void(const QString& tabId)> onTap, QWidget* parent = nullptr);

    /// Sets the buttons: `top` from the top down with an 8 px gap before each, then, when
    /// given, `foot` at the bottom after a flexible space (8 px above the rail's end). Buttons of
    /// tabs that stay keep their widget (and so their focus).
    void setEntries(const std::vector<RailEntry>& top, const std::optional<RailEntry>& foot = std::nullopt);
    /// Marks the button of `tabId` active and the others idle; none leaves every button idle.
    void setActiveTab(const std::optional<QString>& tabId);

    /// The button of a tab, or null when the rail has none (tests).
    RailButton* button(const QString& tabId) const { return buttons_.value(tabId); }
    /// The tab ids from the top down, the foot last.
    QStringList tabIds() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(const QString&)> onTap_;
    QVBoxLayout* column_;
    QHash<QString, RailButton*> buttons_;
    QStringList order_;
    std::optional<QString> activeTab_;
};

} // namespace vsp::shell
