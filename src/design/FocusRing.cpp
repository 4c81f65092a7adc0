#include "design/FocusRing.h"

#include "design/Theme.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace vsp::design {

namespace {

constexpr int kGap = 1;
constexpr int kWidth = 2;
constexpr int kOutset = kGap + kWidth;

class RingWidget : public QWidget {
public:
    RingWidget(QWidget* parent, int radius)
        : QWidget(parent)
        , radius_(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(currentTheme().ring, kWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal half = kWidth / 2.0;
        const qreal r = radius_ + kGap + half;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), r, r);
    }

private:
    int radius_;
};

class FocusRingFilter : public QObject {
public:
    FocusRingFilter(QWidget* target, int radius)
        : QObject(target)
        , target_(target)
        , radius_(radius)
    {
        setObjectName(QStringLiteral("vspFocusRing"));
        target->installEventFilter(this);
    }

    ~FocusRingFilter() override { delete ring_.data(); }

    bool visible() const { return ring_ && ring_->isVisible(); }
    const QWidget* ring() const { return ring_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                reason == Qt::ShortcutFocusReason) {
                show();
            } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                hide();
            }
            break;
        }
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                hide();
            }
            break;
        }
        case QEvent::Move:
        case QEvent::Resize:
            place();
            break;
        case QEvent::Hide:
        case QEvent::EnabledChange:
            if (!target_->isVisible() || !target_->isEnabled()) {
                hide();
            }
            break;
        case QEvent::ParentChange:
            if (ring_) {
                ring_->deleteLater();
                ring_ = nullptr;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void show()
    {
        QWidget* parent = target_->parentWidget();
        if (!parent) {
            return;
        }
        if (!ring_) {
            ring_ = new RingWidget(parent, radius_);
            connect(&ThemeManager::instance(), &ThemeManager::themeChanged, ring_,
                    [ring = ring_] { ring->update(); });
        }
        place();
        ring_->show();
        ring_->raise();
    }

    void hide()
    {
        if (ring_) {
            ring_->hide();
        }
    }

    void place()
    {
        if (ring_) {
            ring_->setGeometry(target_->geometry().adjusted(-kOutset, -kOutset, kOutset, kOutset));
        }
    }

    QWidget* target_;
    int radius_;
    QPointer<RingWidget> ring_;
};

} // namespace

void attachFocusRing(QWidget* target, int radius)
{
    if (target &&
        !target->findChild<FocusRingFilter*>(QStringLiteral("vspFocusRing"), Qt::FindDirectChildrenOnly)) {
        new FocusRingFilter(target, radius);
    }
}

bool focusRingVisible(const QWidget* target)
{
    if (!target) {
        return false;
    }
    auto* filter =
        target->findChild<FocusRingFilter*>(QStringLiteral("vspFocusRing"), Qt::FindDirectChildrenOnly);
    return filter && filter->visible();
}

bool focusRingWhole(const QWidget* target)
{
    if (!focusRingVisible(target)) {
        return false;
    }
    const QWidget* ring =
        target->findChild<FocusRingFilter*>(QStringLiteral("vspFocusRing"), Qt::FindDirectChildrenOnly)
            ->ring();
    return ring->visibleRegion().boundingRect() == ring->rect();
}

} // namespace vsp::design
