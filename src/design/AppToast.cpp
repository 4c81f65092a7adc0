/*
 * Shows toasts in a per-window overlay widget and animates them in, around and out. showAppToast
 * finds or creates the host, and showToast builds a card with its timer and records both in
 * entries_. Closing by button, action, timer or overflow goes through dismiss, which moves the
 * card from entries_ to closing_ until its exit animation ends. relayout computes the place of
 * each open card from entries_ and expanded_, and updateMask then limits the host to the areas the
 * cards use. The event filter repeats the layout when the window is resized and refreshes mask and
 * shadows while cards move.
 */
#include "design/AppToast.h"

#include "design/Motion.h"
#include "design/Surface.h"
#include "model/Logger.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace vsp::design {

namespace {
// Space kept around the cards inside the host, for their shadows.
constexpr int kShadowPad = 16;
// Distance of the cards from the window's edges.
constexpr int kWindowMargin = 16;
constexpr int kGap = 8;
// How far each card behind the front one peeks out of a collapsed stack.
constexpr int kPeek = 10;
constexpr int kEnterSlide = 16;

// Takes the larger of the height the wrapped texts need at the fixed width and the card's minimum.
// Both the starting position and the layout use it, so they agree on the card's size.
int cardHeight(const AppToastCard* card)
{
    return qMax(card->heightForWidth(AppToastCard::kWidth), card->minimumSizeHint().height());
}
} // namespace

void showAppToast(QWidget* context, const QString& title, const AppToastOptions& options)
{
    ToastHost* host = ToastHost::of(context);
    if (!host) {
        log::Logger::get(QStringLiteral("vsp.app"))
            .log(log::Level::Fine, QStringLiteral("Unable to show toast without mounted ToastLayer"),
                 log::ErrorInfo{QStringLiteral("No window to show the toast \"%1\" in").arg(title),
                                QStringLiteral("ToastLayerMissing")});
        return;
    }
    host->showToast(title, options);
}

ToastHost* ToastHost::find(const QWidget* window)
{
    // Only direct children count: a dialog parented to this window is also its child object, and a
    // deeper search could return the dialog's host instead.
    return window ? window->findChild<ToastHost*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

ToastHost* ToastHost::of(QWidget* context)
{
    if (!context) {
        return nullptr;
    }
    QWidget* window = context->window();
    if (ToastHost* host = find(window)) {
        return host;
    }
    // The window becomes the parent and so owns the host; later calls find it again through
    // find().
    return new ToastHost(window);
}

ToastHost::ToastHost(QWidget* window) : QWidget(window)
{
    // Without this, mouse events that a card does not handle would travel on to the window beneath
    // the toast.
    setAttribute(Qt::WA_NoMousePropagation);
    // The host is not in a layout, so it has to watch the window to learn of a new size.
    window->installEventFilter(this);
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, [this] { update(); });
    hide();
}

QList<AppToastCard*> ToastHost::toasts() const
{
    QList<AppToastCard*> open;
    for (const Entry& e : entries_) {
        if (e.card) {
            open.append(e.card);
        }
    }
    return open;
}

QTimer* ToastHost::autoCloseTimer(AppToastCard* card) const
{
    for (const Entry& e : entries_) {
        if (e.card == card) {
            return e.timer;
        }
    }
    return nullptr;
}

AppToastCard* ToastHost::showToast(const QString& title, const AppToastOptions& o)
{
    // The card's callbacks are built here, where the toast entry lives: close closes this entry;
    // the action closes it first and then runs the caller's action.
    auto self = std::make_shared<QPointer<AppToastCard>>();
    // The callbacks need the card, which does not exist yet. They share the pointer slot in self,
    // which is filled right after construction; it turns null if the card is destroyed, and
    // dismiss ignores null.
    AppToastCardOptions wired{.title = title,
                              .subtitle = o.subtitle,
                              .variant = o.variant,
                              .icon = o.icon,
                              .onClose = [this, self] { dismiss(*self); },
                              .interactionId = o.interactionId,
                              .actionLabel = o.actionLabel,
                              .actionInteractionId = o.actionInteractionId};
    if (o.onAction) {
        // dismiss only starts the exit animation and leaves deletion for later, so the button
        // whose click runs this still exists when the action is called.
        wired.onAction = [this, self, action = o.onAction] {
            dismiss(*self);
            action();
        };
    }
    auto* card = new AppToastCard(std::move(wired), this);
    *self = card;
    QPointer<AppToastCard> guard(card);
    card->installEventFilter(this);

    // The card owns the timer. If it fires while the card is already leaving, dismiss finds no
    // entry and does nothing.
    auto* timer = new QTimer(card);
    timer->setSingleShot(true);
    timer->setInterval(int(o.showDuration.count()));
    connect(timer, &QTimer::timeout, this, [this, guard] { dismiss(guard); });
    entries_.push_back(Entry{.card = card, .timer = timer});

    // dismiss removes the entry at once, before its animation, so the count falls on each pass: a
    // fourth toast makes 4 > 3, the oldest goes, and the loop ends at 3.
    while (int(toasts().size()) > kMaxVisible) {
        dismiss(toasts().first());
    }

    // Enter: rise a little from below while fading in; relayout moves the card to its place.
    QWidget* window = parentWidget();
    // Starts kEnterSlide below the resting place. In a window 800 high, a card of height 60 starts
    // at 800 - 16 - 60 + 16 = 740 and rises to 724.
    card->setGeometry(QRect(kShadowPad, window->height() - kWindowMargin - cardHeight(card) + kEnterSlide,
                            AppToastCard::kWidth, cardHeight(card)));
    auto* fade = new QGraphicsOpacityEffect(card);
    fade->setOpacity(0.0);
    card->setGraphicsEffect(fade);
    // Position and zero opacity are set before anything is shown, so the card does not flash. Host
    // and card must both be visible before relayout, which animates visible cards only and places
    // others directly.
    show();
    raise();
    card->show();
    relayout(true);
    auto* opacity = new QPropertyAnimation(fade, "opacity", card);
    opacity->setDuration(motion::kToastEnterMs);
    opacity->setEasingCurve(QEasingCurve::OutCubic);
    opacity->setEndValue(1.0);
    // Removing the effect, which also deletes it, lets paintEvent draw this card's shadow again.
    connect(opacity, &QAbstractAnimation::finished, card, [card] { card->setGraphicsEffect(nullptr); });
    opacity->start(QAbstractAnimation::DeleteWhenStopped);
    timer->start();
    return card;
}

void ToastHost::dismiss(AppToastCard* card)
{
    auto it = std::find_if(entries_.begin(), entries_.end(), [card](const Entry& e) { return e.card == card; });
    // The null test matters: an entry whose card was destroyed holds a null pointer and would
    // match a null argument.
    if (!card || it == entries_.end()) {
        return;
    }
    // The entry goes before the signal is sent, so a slot that calls toasts() no longer sees this
    // card. The signal marks the start of the exit, not its end.
    entries_.erase(it);
    closing_.append(card);
    emit toastClosed(card);

    // Leave: slide towards the window's edge while fading out, then go.
    auto* fade = new QGraphicsOpacityEffect(card);
    card->setGraphicsEffect(fade);
    auto* group = new QParallelAnimationGroup(card);
    auto* move = new QPropertyAnimation(card, "pos", group);
    move->setDuration(motion::kToastExitMs);
    move->setEasingCurve(QEasingCurve::InCubic);
    move->setEndValue(card->pos() + QPoint(kShadowPad, 0));
    auto* opacity = new QPropertyAnimation(fade, "opacity", group);
    opacity->setDuration(motion::kToastExitMs);
    opacity->setEndValue(0.0);
    group->addAnimation(move);
    group->addAnimation(opacity);
    QPointer<AppToastCard> guard(card);
    connect(group, &QAbstractAnimation::finished, this, [this, guard] {
        closing_.removeAll(guard);
        if (guard) {
            guard->deleteLater();
        }
        // The host hides only when nothing is open or still leaving. Resetting expanded_ makes the
        // next toast start collapsed even if no leave event arrived.
        if (entries_.empty() && closing_.isEmpty()) {
            expanded_ = false;
            hide();
        }
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
    // The leaving card is no longer in entries_, so this moves only the remaining ones into the
    // freed place.
    relayout(true);
}

void ToastHost::relayout(bool animate)
{
    QWidget* window = parentWidget();
    const QList<AppToastCard*> open = toasts();
    std::vector<int> heights;
    for (AppToastCard* card : open) {
        heights.push_back(cardHeight(card));
    }
    // The host spans the window's right-hand column whatever the toasts need, so cards never
    // move when it would grow or shrink; its mask lets the pointer through everywhere else.
    const int hostWidth = AppToastCard::kWidth + 2 * kShadowPad;
    const int hostHeight = window->height() - kWindowMargin + kShadowPad;
    // In a window 1200 wide the host is 356 + 32 = 388 wide and starts at 812. Cards start 16
    // further in, at 828, and end at 1184, 16 from the window's edge.
    setGeometry(window->width() - kWindowMargin + kShadowPad - hostWidth, 0, hostWidth, hostHeight);

    const int bottom = hostHeight - kShadowPad;
    const int count = int(open.size());
    int y = bottom;
    // Runs from the newest card, depth 0 at the bottom, to the oldest. The order matters: y climbs
    // from card to card, and each card is stacked under the newer one placed just before it.
    for (int i = count - 1; i >= 0; --i) {
        AppToastCard* card = open.at(i);
        Entry& entry = *std::find_if(entries_.begin(), entries_.end(), [card](const Entry& e) { return e.card == card; });
        const int depth = count - 1 - i;
        QRect target;
        if (expanded_) {
            // With bottom at 784, a front card of height 60 gets y = 724; the next, of height 80,
            // gets 724 - 8 - 80 = 636.
            y -= heights.at(std::size_t(i));
            target = QRect(kShadowPad, y, AppToastCard::kWidth, heights.at(std::size_t(i)));
            y -= kGap;
        } else {
            const int front = heights.back();
            // Each step back narrows the card by about 5% of its width, half on each side: depth 1
            // gives int(8.9) = 8 and width 340, depth 2 gives int(17.8) = 17 and width 322. Cards
            // behind take the front card's height, so taller ones do not stick out.
            const int inset = int(AppToastCard::kWidth * 0.05 * depth / 2);
            target = QRect(kShadowPad + inset, bottom - front - depth * kPeek, AppToastCard::kWidth - 2 * inset, front);
        }
        entry.target = target;
        card->setContentHidden(!expanded_ && depth > 0);
        if (depth == 0) {
            card->raise();
        } else {
            card->stackUnder(open.at(i + 1));
        }
        // An older move left running would keep writing the geometry and fight the new one.
        if (entry.move) {
            entry.move->stop();
        }
        const bool entering = entry.entering;
        entry.entering = false;
        if (animate && card->isVisible() && card->geometry() != target) {
            auto* move = new QPropertyAnimation(card, "geometry", card);
            move->setDuration(entering ? motion::kToastEnterMs : motion::kToastLayoutMs);
            move->setEasingCurve(QEasingCurve::OutCubic);
            move->setEndValue(target);
            entry.move = move;
            move->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            card->setGeometry(target);
        }
    }
    updateMask();
    update();
}

void ToastHost::updateMask()
{
    // Only the cards (with room for their shadows) take the pointer; the rest of the corner stays
    // clickable.
    QRegion region;
    // Searching the children also finds cards that are leaving, which entries_ no longer holds.
    // The mask clips painting as well as the pointer, so they would vanish without this.
    for (AppToastCard* card : findChildren<AppToastCard*>(QString(), Qt::FindDirectChildrenOnly)) {
        region += card->geometry().adjusted(-kShadowPad, -kShadowPad, kShadowPad, kShadowPad);
    }
    // Adding the targets covers the places cards are still moving to. The padding of 16 also
    // bridges the gaps of 8 between spread cards, so crossing a gap does not count as leaving.
    for (const Entry& e : entries_) {
        region += e.target.adjusted(-kShadowPad, -kShadowPad, kShadowPad, kShadowPad);
    }
    if (region.isEmpty()) {
        clearMask();
    } else {
        setMask(region);
    }
}

void ToastHost::paintEvent(QPaintEvent*)
{
    const Theme& t = currentTheme();
    QPainter painter(this);
    const QColor shadow = t.isDark() ? QColor(0, 0, 0, 140) : QColor(0, 0, 0, 36);
    const QList<AppToastCard*> open = toasts();
    for (AppToastCard* card : open) {
        // A card with an effect is still fading in; its shadow, painted here by the host, would
        // not fade with it.
        if (card->graphicsEffect()) {
            continue;
        }
        paintSoftShadow(painter, QRectF(card->geometry()), AppToastCard::kRadius, shadow, 16, QPointF(0, 4));
    }
}

void ToastHost::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // A single card has the same place collapsed or spread, so only the flag changes; toasts that
    // arrive while the pointer stays are then laid out spread.
    if (!expanded_ && toasts().size() > 1) {
        expanded_ = true;
        relayout(true);
    } else {
        expanded_ = true;
    }
}

void ToastHost::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (expanded_) {
        expanded_ = false;
        relayout(true);
    }
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event)
{
    // A resize places the cards at once, without animation, so they stay with the window's corner.
    // The second branch runs for each step of a card's animation. Returning false lets the events
    // reach their targets.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !entries_.empty()) {
        relayout(false);
    } else if (watched != parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        updateMask();
        update();
    }
    return false;
}

} // namespace vsp::design
