#pragma once

// "Add Custom Text Slide": a title and a content field; "Add to Service" builds a text item laid
// out as centred text elements and hands it to the caller. UI thread only.

#include "model/ServiceItem.h"

#include <QWidget>
#include <functional>

class QLineEdit;
class QPlainTextEdit;

namespace vsp {
class StudioState;
}
namespace vsp::design {
class AppDialog;
}

namespace vsp::editing {

/// The text item of a title and a content (both trimmed): the title fills the slide alone at 96,
/// or sits above the content at 48; the content fills the slide, or the part under the title.
ServiceTextItem buildCustomTextItem(const QString& title, const QString& content,
                                    const ServiceItemTransition& transition);

class AddCustomTextDialog : public QWidget {
    Q_OBJECT
public:
    explicit AddCustomTextDialog(QWidget* parent = nullptr);
    QLineEdit* titleField() const { return title_; }
    QPlainTextEdit* contentField() const { return content_; }

private:
    QLineEdit* title_;
    QPlainTextEdit* content_;
};

/// Opens the dialog over the window of `context`; `onAdd` receives the item on "Add to Service".
design::AppDialog* showAddCustomTextDialog(QWidget* context, StudioState& studio,
                                           std::function<void(const ServiceItem&)> onAdd);

} // namespace vsp::editing
