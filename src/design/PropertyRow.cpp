/*
 * Builds an inspector row once, in the constructor: the caption is always made, the control may be
 * null, and `stacked` picks the column or the row layout for the widget's whole life.
 */
#include "design/PropertyRow.h"

#include "design/ElidedLabel.h"
#include "design/Typography.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vsp::design {

PropertyRow::PropertyRow(PropertyRowOptions o, QWidget* parent) : QWidget(parent), child_(o.child)
{
    caption_ = new ElidedLabel(o.label, uiFont(12, 600), ColorRole::Foreground, this);
    if (child_) {
        child_->setParent(this);
    }
    if (o.stacked) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(o.padding);
        column->setSpacing(6);
        column->addWidget(caption_);
        if (child_) {
            column->addWidget(child_);
        }
    } else {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(o.padding);
        row->setSpacing(8);
        // Expanding and the stretch of 1 hand spare width to the caption; the control is added
        // with stretch 0.
        caption_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(caption_, 1);
        if (child_) {
            row->addWidget(child_, 0, Qt::AlignVCenter);
        }
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

} // namespace vsp::design
