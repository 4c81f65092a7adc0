#pragma once

// The circular progress indicator of loading buttons and running exports: a turning arc over a
// faint track, animated only while shown.

#include "design/Theme.h"

#include <QWidget>

class QVariantAnimation;

namespace vsp::design {

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int px, ThemeColor color = ColorRole::Foreground, qreal strokeWidth = 2.0,
                     QWidget* parent = nullptr);

    void setColor(ThemeColor color);
    void setPixelSize(int px);
    QSize sizeHint() const override { return {px_, px_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int px_;
    ThemeColor color_;
    qreal stroke_;
    qreal angle_ = 0;
    QVariantAnimation* turn_;
};

} // namespace vsp::design
