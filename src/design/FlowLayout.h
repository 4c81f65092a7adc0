#pragma once

// A layout that places its items left to right and wraps them onto further lines (filter chips,
// preset buttons, action rows in the narrow side panes). Hidden widgets take no place. UI thread.

#include <QLayout>
#include <vector>

namespace vsp::design {

/// Lays its items out left to right and wraps them onto further lines.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 6);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int doLayout(const QRect& rect, bool apply) const;

    std::vector<QLayoutItem*> items_;
    int spacing_;
};

} // namespace vsp::design
