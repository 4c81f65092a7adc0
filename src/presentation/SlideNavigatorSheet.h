#pragma once

// The presenter console's slide navigator (compact layout): a modal sheet that rises from the
// bottom of the console, at most 75 % of its height, listing the slides of the snapshot it was
// opened with (it does not follow later snapshots). Choosing an entry closes the sheet, then
// jumps. The close button, Escape and a click on the dimmed area above close it without a jump.
// UI thread only.

#include "model/RemotePresentationState.h"

#include <QWidget>
#include <functional>
#include <vector>

class QScrollArea;
class QVariantAnimation;

namespace vsp {

class SlideNavigatorSheet : public QWidget {
    Q_OBJECT
public:
    /// Covers `host` (the console) and takes the keyboard focus. `onChoose` gets the position of
    /// the chosen entry after the sheet has closed.
    SlideNavigatorSheet(const RemotePresentationState& state, std::function<void(int position)> onChoose,
                        QWidget* host);

    /// The sheet's header text.
    QString title() const;
    int entryCount() const { return int(entries_.size()); }
    /// The entry widget of `position` (tests).
    QWidget* entry(int position) const;
    /// Does what a click on the entry does.
    void choose(int position);
    /// Closes without a jump.
    void dismiss();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void relayout();
    void finish(std::optional<int> position);

    std::function<void(int)> onChoose_;
    QWidget* panel_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QString title_;
    std::vector<QWidget*> entries_;
    QVariantAnimation* rise_ = nullptr;
    double progress_ = 1.0;
    bool finished_ = false;
};

} // namespace vsp
