#include "shell/ExpertEntryField.h"

#include "studio/ExpertEntryParser.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTextCharFormat>

namespace vsp::shell {

ExpertEntryField::ExpertEntryField(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] { refreshHighlight(); });
}

void ExpertEntryField::setHighlightingEnabled(bool enabled)
{
    if (highlightingEnabled_ == enabled) {
        return;
    }
    highlightingEnabled_ = enabled;
    refreshHighlight();
}

void ExpertEntryField::refreshHighlight()
{
    std::optional<qsizetype> from;
    if (highlightingEnabled_ && !text().isEmpty()) {
        if (const auto failure = ExpertEntryParser::failure(text())) {
            from = failure->position;
        }
    }
    rejectedFrom_ = from;

    // QLineEdit takes character formats only through an input-method event: an event without
    // commit or pre-edit text changes nothing but the formats, whose starts count from the
    // cursor. An event without attributes clears them again.
    QList<QInputMethodEvent::Attribute> attributes;
    if (from) {
        QTextCharFormat rejected;
        const QColor red(kRejectedColor);
        rejected.setForeground(red);
        rejected.setFontUnderline(true);
        rejected.setUnderlineColor(red);
        attributes.append(QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat,
                                                       int(*from - cursorPosition()),
                                                       int(text().size() - *from), rejected));
    }
    QInputMethodEvent event(QString(), attributes);
    QCoreApplication::sendEvent(this, &event);
}

} // namespace vsp::shell
