#pragma once

// Small pieces the presenter console's two layouts share: the speaker-notes field, the live
// status badge, the blackout and whiteout swatches, a rounded text pill and the slide strip's
// thumbnail. UI thread only.

#include "model/RemotePresentationState.h"
#include "presentation/LiveSlideIdentity.h"
#include "presentation/PresenterSlideView.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace vsp {

/// The editable notes of one slide. It remembers the slide index it was filled for, reports the
/// user's edits (not its own refills) with that index, and hands the keyboard back to the console
/// on Escape, so that the presenter's keys work again. Notes longer than kMaxSlideTextChars show
/// only their first part, read-only, and are never reported as edited.
class PresenterNotesField : public QPlainTextEdit {
    Q_OBJECT
public:
    PresenterNotesField(const QString& placeholder, QWidget* focusReturn, QWidget* parent = nullptr);

    /// The slide the text belongs to; -1 before the first fill.
    int slideIndex() const { return slideIndex_; }
    /// Which slide that is, wherever the list puts it; none when the snapshot did not say.
    const std::optional<LiveSlideIdentity>& slideIdentity() const { return slideIdentity_; }
    /// A fresh field for another slide: new text, cursor at the end, no undo history.
    void showSlide(int slideIndex, const QString& text,
                   std::optional<LiveSlideIdentity> identity = std::nullopt);
    /// The same slide now at another index (an edit of the service before it): text, cursor and
    /// undo history stay; later edits are reported with the new index.
    void renumber(int slideIndex) { slideIndex_ = slideIndex; }
    /// Takes up notes changed elsewhere for the same slide, keeping the cursor where it was.
    void takeUp(const QString& text);

signals:
    void edited(int slideIndex, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void replaceText(const QString& text, bool keepCursor);

    QPointer<QWidget> focusReturn_;
    int slideIndex_ = -1;
    std::optional<LiveSlideIdentity> slideIdentity_;
    bool filling_ = false;
    /// The field shows only the first part of longer notes, read-only; `whole_` holds them.
    bool cut_ = false;
    QString whole_;
};

/// "LIVE" on green, "BLACKOUT" / "WHITEOUT" on red, with a white dot.
class LiveStatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit LiveStatusBadge(QWidget* parent = nullptr);
    void setStatus(bool isLiveBlackout, bool isLiveWhiteout);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_ = QStringLiteral("LIVE");
    QColor fill_;
};

/// The small black or white square of the blackout and whiteout buttons; ringed while active.
class ScreenSwatch : public QWidget {
    Q_OBJECT
public:
    ScreenSwatch(bool white, int px, QWidget* parent = nullptr);
    void setActive(bool active);
    QSize sizeHint() const override { return {px_, px_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool white_;
    int px_;
    bool active_ = false;
};

/// A small round status dot.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    explicit StatusDot(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    QSize sizeHint() const override { return {8, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

/// A rounded pill of text on the muted colour ("Slide 3 of 12").
class TextPill : public QWidget {
    Q_OBJECT
public:
    explicit TextPill(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

/// The widescreen slide strip: one thumbnail per slide, side by side, each with its number in
/// the top-left corner and "<n>. <label>" across its bottom edge; the active one outlined twice
/// as thick in the primary colour. A click on a thumbnail calls `onClick` with its position. One
/// widget paints only the thumbnails in view, so a service of thousands of slides costs no more
/// than a short one (a widget per slide took a minute to lay out at 30,000 slides).
class SlideStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 100;
    static constexpr int kSpacing = 8;
    static constexpr int kMargin = 1;

    explicit SlideStrip(QWidget* parent = nullptr);
    /// Shows `slides` (kept, not copied); pictures' addresses go through `resolve`.
    void setSlides(const RemoteSlideList& slides, bool isWidescreen, ResolveImageUrl resolve);
    void setActive(int position);
    void setOnClick(std::function<void(int position)> onClick) { onClick_ = std::move(onClick); }

    int count() const { return int(slides_.size()); }
    int activePosition() const { return active_; }
    /// "<n>. <label>" of the thumbnail at `position`.
    QString caption(int position) const;
    /// Where the thumbnail at `position` is, in this widget's coordinates.
    QRect thumbnailRect(int position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int thumbnailHeight() const;
    /// The position of the thumbnail under `point`, or -1.
    int positionAt(QPoint point) const;

    RemoteSlideList slides_;
    bool wide_ = true;
    ResolveImageUrl resolve_;
    int active_ = -1;
    std::function<void(int)> onClick_;
};

/// A slide box with a line under it, both at the top of the space they are given: the box as large
/// as the space allows at the slide's proportions, the line right under it (hidden lines take no
/// room). Keeps the current and the next slide level with each other whatever their columns' sizes.
class SlideWithCaption : public QWidget {
    Q_OBJECT
public:
    SlideWithCaption(PresenterSlideView* slide, QWidget* caption, QWidget* parent = nullptr);
    /// Lays the two out again (after the slide's proportions or the caption's visibility changed).
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PresenterSlideView* slide_;
    QWidget* caption_;
};

/// A section heading of the console ("Next Slide", "Speaker Notes").
QLabel* makeSectionHeading(const QString& text, QWidget* parent);

} // namespace vsp
