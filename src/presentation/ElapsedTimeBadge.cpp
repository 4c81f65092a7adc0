/*
 * Paints a pill with a clock icon and the time passed since the widget was made. The constructor
 * reads the clock once as the zero point and starts a one-second tick that only asks for a
 * repaint; each paint works the text out afresh from the clock. Ticks are not counted, so a late
 * one delays the display but adds no lasting error.
 */
#include "presentation/ElapsedTimeBadge.h"

#include "design/Icon.h"
#include "design/Surface.h"
#include "design/Typography.h"
#include "model/Clock.h"
#include "presentation/PresenterConsoleControls.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointer>

namespace vsp {

namespace {
constexpr int kIconPx = 12;
constexpr int kPadX = 9;
constexpr int kGap = 6;
constexpr int kHeight = 26;

QFont figuresFont()
{
    // The figures must not shift as the seconds change: a monospaced face gives tabular digits.
    return design::monoFont(12, 600);
}
} // namespace

// now_ is declared before start_ in the class, so the clock is set by the time start_ calls it;
// keep that order.
ElapsedTimeBadge::ElapsedTimeBadge(Scheduler& scheduler, std::function<std::int64_t()> nowMicros, QWidget* parent)
    : QWidget(parent)
    , now_(nowMicros ? std::move(nowMicros) : std::function<std::int64_t()>(&clock::nowMicros))
    , start_(now_())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A tick that arrives after the badge is gone finds this pointer null and does nothing.
    QPointer<ElapsedTimeBadge> self(this);
    tick_ = scheduler.periodic(std::chrono::seconds(1), [self] {
        if (self) {
            self->update();
        }
    });
}

QString ElapsedTimeBadge::text() const
{
    return formatPresenterElapsed(now_() - start_);
}

QSize ElapsedTimeBadge::sizeHint() const
{
    const QFontMetrics metrics(figuresFont());
    // Room for "h:mm:ss" so the badge does not grow after the first hour.
    const int textWidth = metrics.horizontalAdvance(QStringLiteral("0:00:00"));
    return {kPadX * 2 + kIconPx + kGap + textWidth, kHeight};
}

void ElapsedTimeBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const design::Theme& theme = design::currentTheme();
    // Half a pixel in on each side: at a height of 26 the box is 25 high and the radius 12.5,
    // which rounds the ends fully.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    design::paintSurface(painter, box, box.height() / 2, theme.muted, theme.border);
    const QPixmap icon = design::renderIcon(design::icons::Clock, kIconPx, theme.mutedForeground, devicePixelRatioF());
    const int iconY = (height() - kIconPx) / 2;
    painter.drawPixmap(kPadX, iconY, icon);
    painter.setFont(figuresFont());
    painter.setPen(theme.foreground);
    const QRect textRect(kPadX + kIconPx + kGap, 0, width() - (kPadX * 2 + kIconPx + kGap), height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace vsp
