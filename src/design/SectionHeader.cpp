/*
 * Lays out an optional glyph, the caption and an optional trailing widget in one row, and
 * recolours the caption through the theme binding.
 */
#include "design/SectionHeader.h"

#include "design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vsp::design {

SectionHeader::SectionHeader(SectionHeaderOptions o, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(o.padding);
    row->setSpacing(6);
    if (!o.icon.isNull()) {
        row->addWidget(new IconView(o.icon, 13, o.iconColor.orElse(ColorRole::Primary), this));
    }
    // Just the upper-case form is kept, so displayedTitle() cannot give back the original
    // spelling.
    title_ = new QLabel(o.title.toUpper(), this);
    // Plain text shows a title with markup characters literally.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(uiFont(10, 700, 0.8));
    row->addWidget(title_);
    if (o.trailing) {
        // The stretch takes the spare width, which keeps the caption at its start.
        row->addStretch(1);
        o.trailing->setParent(this);
        row->addWidget(o.trailing);
    } else {
        row->addStretch(1);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bindTheme(this, [this](const Theme& t) {
        setTextColor(title_, t.mutedForeground);
    });
}

QString SectionHeader::displayedTitle() const
{
    return title_->text();
}

} // namespace vsp::design
