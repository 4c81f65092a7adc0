#pragma once

// The one-line field of the quick-add dialog and the header search: a QLineEdit that marks the
// part of its text that the expert-entry shorthand rejects, from the failure position to the end,
// in red (#EF4444) with a red underline. The text is parsed again on every change; nothing of the
// parse is kept.
//
// While highlighting is off (the header's "Expert Entry" option), the text shows plainly.
// UI thread only.

#include <QLineEdit>
#include <optional>

namespace vsp::shell {

class ExpertEntryField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr const char* kRejectedColor = "#EF4444";

    explicit ExpertEntryField(QWidget* parent = nullptr);

    void setHighlightingEnabled(bool enabled);
    bool highlightingEnabled() const { return highlightingEnabled_; }
    /// Where the red part begins (a UTF-16 index); none while the text is empty, parses, or
    /// highlighting is off.
    std::optional<qsizetype> rejectedFrom() const { return rejectedFrom_; }

private:
    void refreshHighlight();

    bool highlightingEnabled_ = true;
    std::optional<qsizetype> rejectedFrom_;
};

} // namespace vsp::shell
