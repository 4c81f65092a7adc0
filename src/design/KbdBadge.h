#pragma once

// A keyboard-shortcut hint such as "⌘K" or "ESC to close".

#include <QWidget>

namespace vsp::design {

class KbdBadge : public QWidget {
    Q_OBJECT
public:
    /// `monospace`: the keyboard-shortcut sheet's look (11 px monospace), else 10 px default face.
    explicit KbdBadge(const QString& label, bool monospace = false, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return label_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    bool monospace_;
};

} // namespace vsp::design
