/*
 * Supplies the console's painted indicators, its notes editor, its thumbnail strip and the box
 * that fits a slide above its caption. The indicators' setters compare the new value with the
 * stored one and ask for a repaint only on a change, so they can be called for every snapshot; the
 * paint handlers then read that stored state. Where the size depends on text or on the number of
 * slides, updateGeometry makes the layout ask for the size hint again. Input leaves as a signal
 * carrying slide index and text from the editor, or as a callback with a position from the strip.
 */
#include "presentation/PresenterConsoleParts.h"

#include "design/ElidedLabel.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "render/SlidePainter.h"
#include "render/SlideResources.h"
#include "render/TextBlock.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <cmath>
#include <utility>

namespace vsp {

namespace {
const QColor kLiveGreen(0xFF10B981);
const QColor kOverrideRed(0xFFEF4444);
} // namespace

PresenterNotesField::PresenterNotesField(const QString& placeholder, QWidget* focusReturn, QWidget* parent)
    : QPlainTextEdit(parent)
    , focusReturn_(focusReturn)
{
    setPlaceholderText(placeholder);
    setFont(design::uiFont(15, 400));
    setFocusPolicy(Qt::StrongFocus);
    setTabChangesFocus(true);
    document()->setDocumentMargin(10);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Three cases must not count as typing: text put in by replaceText, a shortened text whose
        // report would replace the full notes, and a field that has no slide yet (negative index).
        if (!filling_ && !cut_ && slideIndex_ >= 0) {
            emit edited(slideIndex_, toPlainText());
        }
    });
}

void PresenterNotesField::showSlide(int slideIndex, const QString& text,
                                    std::optional<LiveSlideIdentity> identity)
{
    slideIndex_ = slideIndex;
    slideIdentity_ = std::move(identity);
    // The cursor goes to the end of the text rather than to its old place, which belonged to
    // another slide.
    replaceText(text, false);
    // Undo must not bring the former slide's notes back into this one.
    document()->clearUndoRedoStacks();
    // Placing the cursor at the end can scroll long notes down, so the view is returned to the
    // first line.
    verticalScrollBar()->setValue(0);
}

void PresenterNotesField::takeUp(const QString& text)
{
    // A shortened field is compared through whole_, because its visible text never equals the full
    // notes and would be refilled at every snapshot. When nothing differs, the cursor, the scroll
    // position and the undo history are left alone.
    if (cut_ ? text != whole_ : text != toPlainText()) {
        replaceText(text, true);
    }
}

void PresenterNotesField::replaceText(const QString& text, bool keepCursor)
{
    // Both are read before setPlainText, which resets them.
    const int position = textCursor().position();
    const int scroll = verticalScrollBar()->value();
    // Notes longer than a slide's text (a service file may carry megabytes) would keep the console
    // laying out for minutes: the field shows their first part read-only, with a line saying so,
    // and never reports it as an edit, so the notes stay whole.
    cut_ = text.size() > kMaxSlideTextChars;
    // The full text is kept only while the field is shortened, for takeUp to compare against.
    // Otherwise the document itself holds it.
    whole_ = cut_ ? text : QString();
    const QString shown = boundedViewText(text);
    // setPlainText emits textChanged before it returns, so the flag has to surround the call or
    // the fill would be reported as an edit.
    filling_ = true;
    setPlainText(shown);
    filling_ = false;
    setReadOnly(cut_);
    QTextCursor cursor = textCursor();
    // A position past the end is not valid for a cursor: one at 120 moves to 80 when the new text
    // has 80 characters.
    cursor.setPosition(keepCursor ? std::min<int>(position, int(shown.size())) : int(shown.size()));
    setTextCursor(cursor);
    if (keepCursor) {
        // Comes after setTextCursor, which may scroll to make the cursor visible.
        verticalScrollBar()->setValue(scroll);
    }
}

void PresenterNotesField::keyPressEvent(QKeyEvent* event)
{
    // Gives the keyboard back to the console without touching the text. With no widget to return
    // to, Escape is handled by the editor as usual.
    if (event->key() == Qt::Key_Escape && focusReturn_) {
        focusReturn_->setFocus(Qt::OtherFocusReason);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

LiveStatusBadge::LiveStatusBadge(QWidget* parent)
    : QWidget(parent)
    , fill_(kLiveGreen)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LiveStatusBadge::setStatus(bool isLiveBlackout, bool isLiveWhiteout)
{
    // Blackout wins if both flags are set.
    const QString text = isLiveBlackout   ? QStringLiteral("BLACKOUT")
                         : isLiveWhiteout ? QStringLiteral("WHITEOUT")
                                          : QStringLiteral("LIVE");
    const QColor fill = isLiveBlackout || isLiveWhiteout ? kOverrideRed : kLiveGreen;
    if (text != text_ || fill != fill_) {
        text_ = text;
        fill_ = fill;
        // The label sets the width, so the layout has to ask again: "BLACKOUT" needs more room
        // than "LIVE".
        updateGeometry();
        update();
    }
}

QSize LiveStatusBadge::sizeHint() const
{
    const QFontMetrics metrics(design::uiFont(10, 700, 0.6));
    // From the left: 8 margin, 6 dot, 5 gap, the text, then 9 margin. paintEvent repeats these
    // offsets and the font, so a change here has to be made there too or the text is clipped or
    // off balance.
    return {8 + 6 + 5 + metrics.horizontalAdvance(text_) + 9, 20};
}

void LiveStatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(8, height() / 2.0 - 3, 6, 6));
    painter.setPen(Qt::white);
    painter.setFont(design::uiFont(10, 700, 0.6));
    painter.drawText(QRect(8 + 6 + 5, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

ScreenSwatch::ScreenSwatch(bool white, int px, QWidget* parent)
    : QWidget(parent)
    , white_(white)
    , px_(px)
{
    setFixedSize(px, px);
    // The swatch lies on a button, and clicks have to pass through it to reach that button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScreenSwatch::setActive(bool active)
{
    if (active != active_) {
        active_ = active;
        update();
    }
}

void ScreenSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const design::Theme& t = design::currentTheme();
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor ring = white_ ? QColor(0, 0, 0, 90) : QColor(255, 255, 255, 110);
    qreal width = 1.0;
    if (active_) {
        // Blackout rings in red; whiteout in the foreground of the primary button it sits on.
        ring = white_ ? t.primaryForeground : kOverrideRed;
        width = 2.0;
    }
    painter.setPen(QPen(ring, width));
    painter.setBrush(white_ ? Qt::white : Qt::black);
    // A pen is centred on its path, so half its width is taken off each side to keep the ring
    // inside the box. At 16 px the box runs from 1 to 15; an active ring 2 wide follows 2 to 14
    // and covers 1 to 15.
    painter.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), 3, 3);
}

StatusDot::StatusDot(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(8, 8);
}

void StatusDot::setColor(const QColor& color)
{
    if (color != color_) {
        color_ = color;
        update();
    }
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
}

TextPill::TextPill(const QString& text, QWidget* parent)
    : QWidget(parent)
    , text_(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextPill::setText(const QString& text)
{
    if (text != text_) {
        text_ = text;
        updateGeometry();
        update();
    }
}

QSize TextPill::sizeHint() const
{
    const QFontMetrics metrics(design::uiFont(12, 600));
    // The 24 is split evenly, 12 on each side, because the text is drawn centred. The font must
    // match the one in paintEvent.
    return {metrics.horizontalAdvance(text_) + 24, 26};
}

void TextPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const design::Theme& t = design::currentTheme();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius makes the ends semicircles: a 26 px pill has a box 25 high and a
    // radius of 12.5.
    design::paintSurface(painter, box, box.height() / 2, t.muted, t.border);
    painter.setFont(design::uiFont(12, 600));
    painter.setPen(t.foreground);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

SlideStrip::SlideStrip(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Slide resources can change after the strip was painted, and the thumbnails drawn from them
    // then need a repaint.
    connect(&slideViewResources(), &SlideResources::changed, this, [this] { update(); });
}

void SlideStrip::setSlides(const RemoteSlideList& slides, bool isWidescreen, ResolveImageUrl resolve)
{
    // Stored before the early return, so later paints use the newest resolver even when the slides
    // are the same.
    resolve_ = std::move(resolve);
    // The same shared list at every change of slide: nothing to repaint.
    if (slides == slides_ && isWidescreen == wide_) {
        return;
    }
    // The strip's size depends only on the slide count and the canvas shape. Edited slides in a
    // list of equal length just need the repaint.
    const bool resized = slides.size() != slides_.size() || isWidescreen != wide_;
    slides_ = slides;
    wide_ = isWidescreen;
    if (resized) {
        setMinimumWidth(sizeHint().width());
        updateGeometry();
    }
    update();
}

void SlideStrip::setActive(int position)
{
    if (position == active_) {
        return;
    }
    // Only the old and the new thumbnail are repainted, each with 2 px around it. The bounds are
    // checked for both because setSlides leaves active_ as it is, so it may lie past the end of a
    // shorter list.
    const int old = std::exchange(active_, position);
    if (old >= 0 && old < count()) {
        update(thumbnailRect(old).adjusted(-2, -2, 2, 2));
    }
    if (position >= 0 && position < count()) {
        update(thumbnailRect(position).adjusted(-2, -2, 2, 2));
    }
}

int SlideStrip::thumbnailHeight() const
{
    const QSizeF canvas = slideCanvasSize(wide_);
    // Derived from the canvas's own proportions, so a thumbnail keeps the slide's shape at the
    // fixed width.
    return int(std::lround(kWidth * canvas.height() / canvas.width()));
}

QSize SlideStrip::sizeHint() const
{
    const int n = count();
    // Three slides take three widths and two gaps between the margins. The max keeps an empty list
    // from subtracting a gap.
    const int width = 2 * kMargin + n * kWidth + std::max(0, n - 1) * kSpacing;
    return {width, thumbnailHeight() + 2 * kMargin};
}

QRect SlideStrip::thumbnailRect(int position) const
{
    const int h = thumbnailHeight();
    // Centred vertically, but never nearer to the top than the margin. In a strip that is too low
    // the thumbnails run over at the bottom.
    const int top = std::max(kMargin, (height() - h) / 2);
    return {kMargin + position * (kWidth + kSpacing), top, kWidth, h};
}

int SlideStrip::positionAt(QPoint point) const
{
    const int x = point.x() - kMargin;
    if (x < 0) {
        return -1;
    }
    const int position = x / (kWidth + kSpacing);
    // The division finds a slot that includes the gap after its thumbnail. The contains test then
    // turns down clicks in that gap and above or below the picture.
    return position < count() && thumbnailRect(position).contains(point) ? position : -1;
}

QString SlideStrip::caption(int position) const
{
    // Works on a copy, so the slide's own label keeps its line breaks. At position 2, "Verse" and
    // "one" on two lines become "3. Verse one". The position must be within the list.
    QString label = slides_[std::size_t(position)].label;
    label.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("%1. %2").arg(position + 1).arg(label);
}

void SlideStrip::paintEvent(QPaintEvent* event)
{
    if (slides_.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const design::Theme& t = design::currentTheme();
    const int pitch = kWidth + kSpacing;
    const QRect area = event->rect();
    // Only slots touched by the area to repaint are drawn, which keeps a long list cheap. The
    // clamp needs count() of at least 1, which the early return for an empty list ensures.
    const int first = std::clamp((area.left() - kMargin) / pitch, 0, count() - 1);
    const int last = std::clamp((area.right() - kMargin) / pitch, 0, count() - 1);
    for (int position = first; position <= last; ++position) {
        const bool active = position == active_;
        const QRectF box = thumbnailRect(position);
        // No override is passed, so thumbnails keep showing their slides while the audience sees a
        // blackout or whiteout.
        const PresenterSlideFrame frame =
            presenterSlideFrame(std::nullopt, slides_[std::size_t(position)], wide_, false, false, resolve_);
        const qreal radius = 6;
        QPainterPath clip;
        clip.addRoundedRect(box, radius, radius);
        // The rounded clip holds for the picture, caption and badge. It is undone by restore
        // before the outline, whose edge would otherwise be cut by it.
        painter.save();
        painter.setClipPath(clip);
        paintPresenterSlideFrame(painter, box, frame, slideViewResources(), true, QString());

        // The caption strip across the bottom edge.
        const QFont captionFont = design::uiFont(9.5, active ? 700 : 500);
        const QFontMetrics metrics(captionFont);
        const qreal stripHeight = metrics.height() + 4;
        const QRectF strip(box.left(), box.bottom() - stripHeight, box.width(), stripHeight);
        painter.fillRect(strip, active ? t.primary : QColor(0, 0, 0, 170));
        painter.setFont(captionFont);
        painter.setPen(active ? t.primaryForeground : QColor(255, 255, 255, 230));
        painter.drawText(strip.adjusted(5, 0, -5, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         design::elidedLine(metrics, caption(position), int(strip.width()) - 10));

        // The number badge in the top-left corner.
        const QFont badgeFont = design::uiFont(9, 700);
        const QString number = QString::number(position + 1);
        // One digit still gets a badge 16 wide; longer numbers widen it, with 4 px on each side of
        // the text.
        const qreal badgeWidth = std::max<qreal>(16, QFontMetrics(badgeFont).horizontalAdvance(number) + 8);
        const QRectF badge(box.left() + 4, box.top() + 4, badgeWidth, 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(active ? t.primary : QColor(0, 0, 0, 175));
        painter.drawRoundedRect(badge, 3, 3);
        painter.setFont(badgeFont);
        painter.setPen(active ? t.primaryForeground : Qt::white);
        painter.drawText(badge, Qt::AlignCenter, number);
        painter.restore();

        // The outline: two units in the primary colour for the active slide, one in the border colour.
        const qreal width = active ? 2.0 : 1.0;
        painter.setPen(QPen(active ? t.primary : design::withOpacity(t.foreground, 0.16), width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
    }
}

// A press in a gap or with another button is left unaccepted, so Qt offers it to the parent
// widget.
void SlideStrip::mousePressEvent(QMouseEvent* event)
{
    // Taken, so that the release comes here and the click is this strip's.
    event->setAccepted(event->button() == Qt::LeftButton && positionAt(event->position().toPoint()) >= 0);
}

void SlideStrip::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int position = positionAt(at);
    if (event->button() == Qt::LeftButton && position >= 0 && onClick_) {
        // Called through a copy, so the handler may replace onClick_ or delete the strip while it
        // runs. For the same reason no member is used afterwards.
        auto callback = onClick_;
        callback(position);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

SlideWithCaption::SlideWithCaption(PresenterSlideView* slide, QWidget* caption, QWidget* parent)
    : QWidget(parent)
    , slide_(slide)
    , caption_(caption)
{
    // Reparenting makes this widget the owner of both, and their geometry is relative to it from
    // here on.
    slide_->setParent(this);
    caption_->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(120, 90);
}

// Resizing calls this by itself. A change of the slide's aspect ratio or of the caption's
// visibility does not resize the widget, so it needs a call of its own.
void SlideWithCaption::relayout()
{
    constexpr int kGap = 10;
    // isHidden tells whether the caption itself was hidden. isVisible would also be false while
    // the window is not yet shown, and the caption would lose its room.
    const bool withCaption = !caption_->isHidden();
    const int captionHeight = withCaption ? caption_->sizeHint().height() : 0;
    const QRectF room(0, 0, width(), std::max(0, height() - (withCaption ? captionHeight + kGap : 0)));
    const QRectF fitted = presenterSlideBox(room, slide_->frame().isWidescreen);
    // The fitted box keeps its horizontal centring, but its top is replaced by 0, so spare height
    // collects below the caption.
    const QRect box(int(std::lround(fitted.left())), 0, int(std::lround(fitted.width())),
                    int(std::lround(fitted.height())));
    slide_->setGeometry(box);
    if (withCaption) {
        // QRect::bottom() is the last row inside the box, hence the + 1: a slide 90 high ends at
        // row 89 and its caption starts at 100.
        caption_->setGeometry(0, box.bottom() + 1 + kGap, width(), captionHeight);
    }
}

void SlideWithCaption::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

QLabel* makeSectionHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(design::uiFont(12, 600, 0.2));
    // Keeps Qt from reading markup in the text as rich text.
    label->setTextFormat(Qt::PlainText);
    design::bindTheme(label, [label](const design::Theme& t) { design::setTextColor(label, t.mutedForeground); });
    return label;
}

} // namespace vsp
