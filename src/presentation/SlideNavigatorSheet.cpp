/*
 * A panel slides up over a darkened host widget, lists the slides of a state snapshot and reports
 * the chosen one by its zero-based index. The constructor builds the list once, shows the sheet
 * and starts the rise animation; its progress value drives both the panel position and the
 * darkness of the backdrop through relayout and paintEvent. A click on an entry, the close button,
 * a press beside the panel and Escape all end in finish, which runs once, closes the sheet and
 * calls the choice callback only when a slide was picked. The sheet deletes itself on close, so a
 * plain pointer to it goes stale then.
 */
#include "presentation/SlideNavigatorSheet.h"

#include "design/AppIconButton.h"
#include "design/ElidedLabel.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace vsp {

namespace {

constexpr int kHeaderHeight = 52;
constexpr int kRadius = 14;
constexpr double kMaxHeightShare = 0.75;

// One slide of the list: its number in a small square, its label and, when there is one, its
// text on one line; the active slide's entry is marked selected.
class NavigatorEntry final : public QWidget {
public:
    NavigatorEntry(int position, const RemoteSlideSummary& slide, bool isActive, std::function<void()> onClick,
                   QWidget* parent)
        : QWidget(parent)
        , position_(position)
        , isActive_(isActive)
        , onClick_(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        // Hover tracking repaints the entry when the pointer enters or leaves, which paintEvent
        // needs because it reads underMouse().
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(slide.label);
        auto* row = new QHBoxLayout(this);
        // The left margin keeps the texts clear of the painted number square: 16 before it, 28 for
        // its width and 12 of gap, so the texts start at 56.
        row->setContentsMargins(16 + 28 + 12, 8, 16, 8);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* title = new design::ElidedLabel(slide.label, design::uiFont(13, isActive ? 700 : 400),
                                              design::ColorRole::Foreground, this);
        texts->addWidget(title);
        QString preview = slide.previewText;
        // Line breaks become separators to keep the preview on one line: "Holy\nHoly" reads "Holy
        // / Holy". An empty preview gets no label and the lower row of 48.
        preview.replace(QLatin1Char('\n'), QStringLiteral(" / "));
        if (!preview.isEmpty()) {
            auto* subtitle = new design::ElidedLabel(preview, design::uiFont(12), design::ColorRole::MutedForeground,
                                                     this);
            texts->addWidget(subtitle);
        }
        row->addLayout(texts, 1);
        setMinimumHeight(preview.isEmpty() ? 48 : 58);
    }

    bool isSelected() const { return isActive_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const design::Theme& t = design::currentTheme();
        if (isActive_) {
            painter.fillRect(rect(), design::withOpacity(t.foreground, 0.08));
            painter.fillRect(QRect(0, 0, 3, height()), t.primary);
        } else if (underMouse()) {
            painter.fillRect(rect(), design::withOpacity(t.foreground, 0.04));
        }
        // The thin rule between entries.
        painter.fillRect(QRect(16, height() - 1, width() - 32, 1), t.border);

        // Centred vertically at the x position the layout margin leaves free: in a row 58 high the
        // square starts at y = 15.
        const QRectF square(16, (height() - 28) / 2.0, 28, 28);
        design::paintSurface(painter, square, 6, isActive_ ? t.primary : t.muted, Qt::transparent);
        painter.setFont(design::uiFont(12, 700));
        painter.setPen(isActive_ ? t.primaryForeground : t.mutedForeground);
        painter.drawText(square, Qt::AlignCenter, QString::number(position_ + 1));
    }

    // Accepting the left press makes this entry receive the matching release; other buttons are
    // ignored and pass on to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) {
            // The click counts only if the release is still inside the entry, so dragging off
            // cancels it. The callback closes the sheet that owns this entry, hence the local copy
            // and the return without touching a member afterwards.
            auto callback = onClick_;
            callback();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    // Zero-based, as handed to the choice callback; only the painted number adds one.
    int position_;
    bool isActive_;
    std::function<void()> onClick_;
};

// The sheet's panel: rounded top corners over the card colour.
class SheetPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const design::Theme& t = design::currentTheme();
        QPainterPath path;
        // The rectangle reaches one radius below the widget, so the lower rounded corners are
        // clipped away and the sides run straight to the bottom edge. The half-pixel inset keeps
        // the 1-pixel outline sharp.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, kRadius);
        path.addRoundedRect(r, kRadius, kRadius);
        painter.fillPath(path, t.isDark() ? QColor(0x18, 0x18, 0x1B) : t.card);
        painter.setPen(QPen(t.border, 1));
        painter.drawPath(path);
        // The grab handle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(design::withOpacity(t.mutedForeground, 0.5));
        painter.drawRoundedRect(QRectF(width() / 2.0 - 18, 6, 36, 4), 2, 2);
    }
};

} // namespace

// The host must not be null, since its size is followed through an event filter. The entries are
// built from the given state and do not follow later changes to it.
SlideNavigatorSheet::SlideNavigatorSheet(const RemotePresentationState& state, std::function<void(int)> onChoose,
                                         QWidget* host)
    : QWidget(host)
    , onChoose_(std::move(onChoose))
    , title_(QStringLiteral("Slide Navigator (%1 slides)").arg(state.slides.size()))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new SheetPanel(this);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(panel_);
    // With the column's top margin of 12 this adds up to kHeaderHeight, the amount relayout counts
    // for the header; change them together.
    header->setFixedHeight(kHeaderHeight - 12);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 8, 4);
    auto* title = new QLabel(title_, header);
    title->setFont(design::uiFont(15, 600));
    design::bindTheme(title, [title](const design::Theme& t) { design::setTextColor(title, t.foreground); });
    headerRow->addWidget(title, 1);
    auto* close = new design::AppIconButton({.icon = design::icons::Close,
                                             .onPressed = [this] { dismiss(); },
                                             .variant = design::AppButtonVariant::Ghost,
                                             .size = design::AppButtonSize::Sm},
                                            header);
    close->setAccessibleName(QStringLiteral("Close"));
    headerRow->addWidget(close);
    column->addWidget(header);
    column->addWidget(new design::Divider(Qt::Horizontal, design::ColorRole::Border, panel_));

    scroll_ = new QScrollArea(panel_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the scroll area nor the entries take focus, so a click in the list leaves the
    // keyboard with the sheet.
    scroll_->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget(scroll_);
    list->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 4, 0, 12);
    listColumn->setSpacing(0);
    QWidget* activeEntry = nullptr;
    for (std::size_t i = 0; i < state.slides.size(); ++i) {
        const int position = int(i);
        // If the active index matches no slide, no entry is marked and the list stays at its top.
        const bool isActive = position == state.activeSlideIndex;
        auto* entry = new NavigatorEntry(position, state.slides[i], isActive, [this, position] { choose(position); },
                                         list);
        entries_.push_back(entry);
        listColumn->addWidget(entry);
        if (isActive) {
            activeEntry = entry;
        }
    }
    // Takes up spare height so that a short list keeps its entries together at the top.
    listColumn->addStretch(1);
    scroll_->setWidget(list);
    column->addWidget(scroll_, 1);

    host->installEventFilter(this);
    rise_ = new QVariantAnimation(this);
    rise_->setStartValue(0.0);
    rise_->setEndValue(1.0);
    rise_->setDuration(220);
    rise_->setEasingCurve(QEasingCurve::OutCubic);
    connect(rise_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        relayout();
    });
    // The first layout places the panel just below the visible area, so showing the sheet before
    // the animation starts causes no flash of the full panel.
    progress_ = 0.0;
    relayout();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    rise_->start();
    if (activeEntry != nullptr) {
        QPointer<QScrollArea> scroll(scroll_);
        QPointer<QWidget> target(activeEntry);
        // After the list has its size, bring the active slide into view.
        QMetaObject::invokeMethod(
            this,
            [scroll, target] {
                if (scroll && target) {
                    scroll->ensureWidgetVisible(target, 0, 48);
                }
            },
            Qt::QueuedConnection);
    }
}

QString SlideNavigatorSheet::title() const
{
    return title_;
}

// Null for a position outside the list, negative ones included.
QWidget* SlideNavigatorSheet::entry(int position) const
{
    return position >= 0 && position < int(entries_.size()) ? entries_[std::size_t(position)] : nullptr;
}

void SlideNavigatorSheet::choose(int position)
{
    finish(position);
}

void SlideNavigatorSheet::dismiss()
{
    finish(std::nullopt);
}

void SlideNavigatorSheet::finish(std::optional<int> position)
{
    if (finished_) {
        return;
    }
    // Set before hiding and signalling, because either can run code that asks the sheet to close
    // again; that second call then returns at once and the choice is reported at most once.
    finished_ = true;
    if (parentWidget() != nullptr) {
        parentWidget()->removeEventFilter(this);
    }
    // The sheet is gone before the jump, so the console is what the jump redraws.
    hide();
    emit closed();
    // Copied before closing so that the call below does not depend on the sheet's own member.
    auto callback = onChoose_;
    close();
    if (position.has_value() && callback) {
        callback(*position);
    }
}

// Runs on every animation step and host resize. The sheet covers the whole host, while the panel
// takes its natural height up to three quarters of that.
void SlideNavigatorSheet::relayout()
{
    QWidget* host = parentWidget();
    if (host == nullptr) {
        return;
    }
    setGeometry(host->rect());
    const int maxHeight = int(std::floor(height() * kMaxHeightShare));
    int natural = kHeaderHeight + 1 + 16;
    if (scroll_->widget() != nullptr) {
        natural += scroll_->widget()->sizeHint().height();
    }
    // In a host 800 high the limit is 600. A list hint of 256 gives 52 + 1 + 16 + 256 = 325, which
    // fits; a hint of 1936 is cut to 600 and the list scrolls.
    const int panelHeight = std::min(natural, maxHeight);
    // Progress 0 puts the top at the host's bottom edge and 1 shows the whole panel: with heights
    // 800 and 325, the top moves from 800 to 475.
    const int top = height() - int(std::lround(panelHeight * progress_));
    panel_->setGeometry(0, top, width(), panelHeight);
    // The backdrop's darkness changes with progress even when the sheet's own geometry does not,
    // so it needs an explicit repaint.
    update();
}

bool SlideNavigatorSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void SlideNavigatorSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The black fades in with the rise, from alpha 0 through 70 at half way to 140, leaving the
    // host visible behind it.
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(140 * progress_))));
}

void SlideNavigatorSheet::mousePressEvent(QMouseEvent* event)
{
    // Tested against the panel's current place, so during the rise the area it has not reached yet
    // still counts as outside.
    if (!panel_->geometry().contains(event->position().toPoint())) {
        dismiss();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SlideNavigatorSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    // The console behind stays still while the sheet is up.
    event->accept();
}

} // namespace vsp
