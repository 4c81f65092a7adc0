#pragma once

// The presenter console's elapsed-time badge: the time since the badge was made (when the
// widescreen header first shows it), not a time of day; redrawn by a periodic 1 s timer, in
// fixed-width figures next to a small clock. UI thread only.

#include "model/Scheduler.h"

#include <QWidget>
#include <cstdint>
#include <functional>

namespace vsp {

class ElapsedTimeBadge : public QWidget {
    Q_OBJECT
public:
    /// `scheduler` must outlive the badge; `nowMicros` is the clock (clock::nowMicros when empty).
    ElapsedTimeBadge(Scheduler& scheduler, std::function<std::int64_t()> nowMicros, QWidget* parent = nullptr);

    /// The text shown now ("00:00" until a second has passed).
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<std::int64_t()> now_;
    std::int64_t start_ = 0;
    TimerHandle tick_;
};

} // namespace vsp
