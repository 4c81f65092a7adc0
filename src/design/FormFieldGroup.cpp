/*
 * Stacks a caption, an optional description, the caller's input widget and an optional error row
 * in one column. The text parts are built once in the constructor even when empty;
 * setDescription() and setErrorText() then change the text and show or hide the box around it. The
 * constructor calls these setters too, so the first state follows the same rule as later ones.
 */
#include "design/FormFieldGroup.h"

#include "design/Icon.h"
#include "design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vsp::design {

namespace {
const QColor kErrorRed = hexColor("EF4444");

QLabel* makeText(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps Qt from reading markup in a caption or error message.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

} // namespace

FormFieldGroup::FormFieldGroup(FormFieldGroupOptions o, QWidget* parent) : QWidget(parent), child_(o.child)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    caption_ = makeText(o.label, uiFont(12, 600), this);
    column->addWidget(caption_);

    // Each optional line carries its own gap above it, so hiding the line hides the gap.
    descriptionBox_ = new QWidget(this);
    auto* descriptionLayout = new QVBoxLayout(descriptionBox_);
    descriptionLayout->setContentsMargins(0, 3, 0, 0);
    description_ = makeText(o.description, uiFont(11), descriptionBox_);
    descriptionLayout->addWidget(description_);
    column->addWidget(descriptionBox_);

    column->addSpacing(6);
    // The child may be null, and the group then holds only its texts. Otherwise the group becomes
    // its parent and deletes it.
    if (child_) {
        child_->setParent(this);
        column->addWidget(child_);
    }

    errorBox_ = new QWidget(this);
    auto* errorRow = new QHBoxLayout(errorBox_);
    errorRow->setContentsMargins(0, 4, 0, 0);
    errorRow->setSpacing(4);
    auto* errorGlyph = new IconView(icons::ErrorCircle, 12, kErrorRed, errorBox_);
    errorRow->addWidget(errorGlyph, 0, Qt::AlignTop);
    error_ = makeText(o.errorText, uiFont(11), errorBox_);
    // The error colour does not depend on the theme, so it is set once and not in the bindTheme()
    // callback.
    setTextColor(error_, kErrorRed);
    errorRow->addWidget(error_, 1);
    column->addWidget(errorBox_);

    setDescription(o.description);
    setErrorText(o.errorText);
    // Maximum height keeps the group from growing past its size hint when its layout has room to
    // spare.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    bindTheme(this, [this](const Theme& t) {
        setTextColor(caption_, t.foreground);
        setTextColor(description_, t.mutedForeground);
    });
}

void FormFieldGroup::setDescription(const QString& description)
{
    description_->setText(description);
    descriptionBox_->setVisible(!description.isEmpty());
}

void FormFieldGroup::setErrorText(const QString& errorText)
{
    error_->setText(errorText);
    errorBox_->setVisible(!errorText.isEmpty());
}

QString FormFieldGroup::errorText() const
{
    return error_->text();
}

QList<QWidget*> FormFieldGroup::visibleParts() const
{
    QList<QWidget*> parts;
    for (QWidget* w : {static_cast<QWidget*>(caption_), static_cast<QWidget*>(description_), child_,
                       static_cast<QWidget*>(error_)}) {
        // isVisibleTo() ignores whether the group itself is on screen, but does notice a label
        // hidden through its box.
        if (w && w->isVisibleTo(this)) {
            parts.append(w);
        }
    }
    return parts;
}

} // namespace vsp::design
