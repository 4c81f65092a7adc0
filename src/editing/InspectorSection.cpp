#include "editing/InspectorSection.h"

#include "design/AppButton.h"
#include "design/FocusRing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace vsp::editing {

namespace {

// What names a control across a rebuild: its class and its object name, label or text.
QString focusKey(const QWidget* w)
{
    QString name = w->objectName();
    if (name.isEmpty()) {
        if (const auto* button = qobject_cast<const design::AppButton*>(w)) {
            name = button->label();
        }
    }
    if (name.isEmpty()) {
        if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            name = button->text();
        }
    }
    if (name.isEmpty()) {
        name = w->toolTip();
    }
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('|') + name;
}

} // namespace

InspectorSection::InspectorSection(InspectorContext context, QWidget* parent)
    : QWidget(parent)
    , context_(std::move(context))
    , column_(new QVBoxLayout(this))
{
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

QWidget* InspectorSection::freshContent()
{
    QWidget* focus = QApplication::focusWidget();
    if (content_ != nullptr && focus != nullptr && content_->isAncestorOf(focus)) {
        const QString key = focusKey(focus);
        int ordinal = 0;
        for (const QWidget* w : content_->findChildren<QWidget*>()) {
            if (w == focus) {
                break;
            }
            ordinal += focusKey(w) == key ? 1 : 0;
        }
        pendingFocus_ =
            FocusPlace{.key = key, .ordinal = ordinal, .ringShown = design::focusRingVisible(focus)};
        // Parked here while the old controls go: hiding the focused one passes the focus along
        // the chain, to whatever comes next (once another section's "Apply to All", which the
        // next Space then pressed).
        setFocus(Qt::OtherFocusReason);
    }
    if (content_ != nullptr) {
        column_->removeWidget(content_);
        content_->hide();
        retired_.push_back(content_);
        dropRetiredLater();
    }
    content_ = new QWidget(this);
    auto* layout = new QVBoxLayout(content_);
    // Room for the keyboard's focus ring, drawn 3 px outside a control in the control's parent:
    // the inspector's padding leaves it out (see PropertiesPane).
    layout->setContentsMargins(kFocusRingRoom, kFocusRingRoom, kFocusRingRoom, kFocusRingRoom);
    layout->setSpacing(8);
    column_->addWidget(content_);
    return content_;
}

void InspectorSection::dropRetiredLater(std::chrono::milliseconds delay)
{
    if (dropQueued_) {
        return;
    }
    dropQueued_ = true;
    QTimer::singleShot(delay, this, [this] {
        dropQueued_ = false;
        // A handler that runs an event loop of its own (a drag, a menu, a modal dialog) may have
        // started the rebuild from inside that loop, and deleteLater would run there, under the
        // handler still on the stack. The old controls go once the program is back in its main
        // loop; meanwhile they wait, hidden.
        if (QThread::currentThread()->loopLevel() > 1) {
            dropRetiredLater(std::chrono::milliseconds(100));
            return;
        }
        for (QWidget* old : std::exchange(retired_, {})) {
            delete old;
        }
    });
}

void InspectorSection::restoreFocus()
{
    const std::optional<FocusPlace> place = std::exchange(pendingFocus_, std::nullopt);
    if (!place || !hasFocus() || content_ == nullptr) {
        return;
    }
    QWidget* twin = nullptr;
    int seen = 0;
    for (QWidget* w : content_->findChildren<QWidget*>()) {
        if (focusKey(w) != place->key) {
            continue;
        }
        // The one at the same place, else the last of that name (a list that got shorter).
        twin = w;
        if (seen++ == place->ordinal) {
            break;
        }
    }
    if (twin != nullptr && twin->isEnabled() && twin->focusPolicy() != Qt::NoFocus) {
        content_->show();
        // A control reached by the keyboard keeps its ring on its twin: the user pressed Space on
        // it and goes on with Tab from there.
        twin->setFocus(place->ringShown ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
}

QString InspectorSection::fieldKey(const QString& field) const
{
    return model_.itemId().value_or(QStringLiteral("service")) + QLatin1Char(':') + field;
}

void InspectorSection::sinkStyle(const SlideStyle& style, const EditStep& step)
{
    editor().applyEffectiveStyle(model_.itemId(), style, step);
}

} // namespace vsp::editing
