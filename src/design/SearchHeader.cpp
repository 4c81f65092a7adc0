/*
 * Wraps a frameless line edit in a box that this widget paints itself, with a clear button beside
 * it. Typing goes through textEdited to the report and the callback, while textChanged, which also
 * fires for changes made by code, keeps the button's visibility in step with the text. The clear
 * button takes its own path through clear(), which empties the field and then calls the callback
 * directly.
 */
#include "design/SearchHeader.h"

#include "design/AppIconButton.h"
#include "design/DesignTelemetry.h"
#include "design/Surface.h"
#include "design/Typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>

namespace vsp::design {

SearchHeader::SearchHeader(SearchHeaderOptions o, QWidget* parent) : QWidget(parent), onChanged_(std::move(o.onChanged))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 6, 0);
    row->setSpacing(0);
    row->addWidget(new IconView(icons::Search, 14, ColorRole::MutedForeground, this), 0, Qt::AlignVCenter);
    row->addSpacing(6);

    field_ = new QLineEdit(o.text, this);
    field_->setProperty("vspBare", true);
    field_->setFrame(false);
    field_->setFont(uiFont(12));
    field_->setPlaceholderText(o.hintText);
    field_->setClearButtonEnabled(false);
    // Focus belongs to the field but the ring is drawn by the header, so the header has to hear of
    // the field's focus changes.
    field_->installEventFilter(this);
    row->addWidget(field_, 1, Qt::AlignVCenter);

    clear_ = new AppIconButton({.icon = icons::Close,
                                .iconPx = 12,
                                .onPressed = [this] { clear(); },
                                .variant = AppButtonVariant::Ghost,
                                .size = AppButtonSize::Xs,
                                .tooltip = tr("Clear search"),
                                .interactionId = QStringLiteral("search_header.clear.click")},
                               this);
    clear_->setCursor(Qt::PointingHandCursor);
    row->addSpacing(4);
    row->addWidget(clear_, 0, Qt::AlignVCenter);
    // The initial text was set before textChanged is connected below, so the first visibility is
    // worked out by hand.
    clear_->setVisible(!o.text.isEmpty());

    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        reportInteraction(QStringLiteral("search_header.text_field.change"));
        if (onChanged_) {
            // Calling a copy keeps the function object alive even if the callback destroys this
            // header, and with it onChanged_.
            auto callback = onChanged_;
            callback(text);
        }
    });
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) { clear_->setVisible(!text.isEmpty()); });
    bindTheme(this, [this](const Theme&) { update(); });
}

QString SearchHeader::text() const
{
    return field_->text();
}

void SearchHeader::setText(const QString& text)
{
    field_->setText(text);
}

AppIconButton* SearchHeader::clearButton() const
{
    // Judged by the text and not by isVisible(), which is false for a child as long as its window
    // is not shown.
    return field_->text().isEmpty() ? nullptr : clear_;
}

void SearchHeader::clear()
{
    // setText does not emit textEdited, so the field reports no change of its own here.
    field_->clear();
    // Returns focus to the field so that the user can type a new search straight away.
    field_->setFocus(Qt::OtherFocusReason);
    if (onChanged_) {
        auto callback = onChanged_;
        callback(QString());
    }
}

void SearchHeader::paintEvent(QPaintEvent*)
{
    const Theme& t = currentTheme();
    QPainter painter(this);
    const bool focused = field_->hasFocus();
    paintSurface(painter, QRectF(rect()), t.radiusMd, t.card, focused ? t.ring : t.border);
}

void SearchHeader::mousePressEvent(QMouseEvent* event)
{
    // The whole box is the field: a click on the glyph or the padding starts typing too.
    field_->setFocus(Qt::MouseFocusReason);
    event->accept();
}

bool SearchHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    // The event is only observed: the base result lets it go on to the field, which needs it for
    // its cursor.
    return QWidget::eventFilter(watched, event);
}

} // namespace vsp::design
