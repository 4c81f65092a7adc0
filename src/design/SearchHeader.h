#pragma once

// The search box over the hymn lists: a search glyph, a one-line field with a placeholder and,
// while the field holds text, a clear button. Every change the user makes reports
// "search_header.text_field.change" and calls `onChanged` at once (no debounce); the clear
// button reports "search_header.clear.click", empties the field and calls `onChanged` with "".

#include <QWidget>

#include <functional>

class QLineEdit;

namespace vsp::design {

class AppIconButton;

struct SearchHeaderOptions {
    QString hintText{};
    std::function<void(const QString&)> onChanged{};
    QString text{};
};

class SearchHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;

    explicit SearchHeader(SearchHeaderOptions options, QWidget* parent = nullptr);

    /// The field that holds the text (the caller's controller): focus it, read or set its text.
    QLineEdit* lineEdit() const { return field_; }
    QString text() const;
    /// Sets the text as the program (reports nothing, calls no callback).
    void setText(const QString& text);
    /// Null while the field is empty.
    AppIconButton* clearButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clear();

    std::function<void(const QString&)> onChanged_{};
    QLineEdit* field_;
    AppIconButton* clear_;
};

} // namespace vsp::design
