#pragma once

// "Add Blank / Fill Slide": black (chosen on opening) or white, and an optional caption; "Add to
// Service" builds a blank item in that solid colour. UI thread only.

#include "model/ServiceItem.h"

#include <QWidget>
#include <functional>

class QLineEdit;

namespace vsp {
class StudioState;
}
namespace vsp::design {
class AppDialog;
template <class T> class SegmentedToggle;
} // namespace vsp::design

namespace vsp::editing {

/// "Blackout Slide" or "Whiteout Slide", a solid black (white text) or white (black text) style and
/// the trimmed caption as content.
ServiceBlankItem buildColorBlankItem(SlideTone tone, const QString& caption,
                                     const ServiceItemTransition& transition);

class AddColorBlankDialog : public QWidget {
    Q_OBJECT
public:
    explicit AddColorBlankDialog(QWidget* parent = nullptr);
    SlideTone tone() const { return tone_; }
    design::SegmentedToggle<SlideTone>* toneToggle() const { return toggle_; }
    QLineEdit* captionField() const { return caption_; }

private:
    SlideTone tone_ = SlideTone::black;
    design::SegmentedToggle<SlideTone>* toggle_;
    QLineEdit* caption_;
};

design::AppDialog* showAddColorBlankDialog(QWidget* context, StudioState& studio,
                                           std::function<void(const ServiceItem&)> onAdd);

} // namespace vsp::editing
