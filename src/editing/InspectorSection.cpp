#include "editing/InspectorSection.h"

#include <QVBoxLayout>

namespace vsp::editing {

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
    if (content_ != nullptr) {
        column_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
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

QString InspectorSection::fieldKey(const QString& field) const
{
    return model_.itemId().value_or(QStringLiteral("service")) + QLatin1Char(':') + field;
}

void InspectorSection::sinkStyle(const SlideStyle& style, const EditStep& step)
{
    editor().applyEffectiveStyle(model_.itemId(), style, step);
}

} // namespace vsp::editing
