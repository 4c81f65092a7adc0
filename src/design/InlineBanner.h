#pragma once

// A message strip inside a pane or above the stage: tinted by variant, with an optional glyph,
// a message, content under it and a trailing widget (usually a button).

#include "design/Icon.h"

#include <QMargins>
#include <QWidget>
#include <optional>

class QLabel;

namespace vsp::design {

/// Declaration order matters: the colours are chosen by position.
enum class InlineBannerVariant { Info, Warning, Destructive, Success, Pro };

struct InlineBannerColors {
    QColor fill{};
    QColor border{};
    QColor glyph{};
    QColor text{};
};

/// The colours of `variant` in `theme`.
InlineBannerColors inlineBannerColors(InlineBannerVariant variant, const Theme& theme);

struct InlineBannerOptions {
    InlineBannerVariant variant = InlineBannerVariant::Info;
    Icon icon{};
    QString message{};
    /// Under the message, or the whole content when there is no message, icon or trailing part.
    /// Owned by the banner.
    QWidget* child = nullptr;
    /// How `child` sits under the message: across its width when not given, or e.g. a button
    /// of its own size at the left (Qt::AlignLeft).
    Qt::Alignment childAlignment{};
    /// At the end of the row. Owned by the banner.
    QWidget* trailing = nullptr;
    /// Spans its parent's width without border or corner radius, with larger spacing.
    bool fullWidth = false;
    /// 16 x 8 with `fullWidth`, else 10 on every side, when not given.
    std::optional<QMargins> padding{};
};

class InlineBanner : public QWidget {
    Q_OBJECT
public:
    explicit InlineBanner(InlineBannerOptions options, QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const { return message_; }
    InlineBannerVariant variant() const { return variant_; }
    /// The message label, or null when the banner was built without a message.
    QLabel* messageLabel() const { return messageLabel_; }
    /// The glyph, or null.
    IconView* glyph() const { return glyph_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InlineBannerVariant variant_;
    bool fullWidth_;
    QString message_;
    QLabel* messageLabel_ = nullptr;
    IconView* glyph_ = nullptr;
};

} // namespace vsp::design
