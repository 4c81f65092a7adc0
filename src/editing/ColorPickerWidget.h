#pragma once

// The colour field of the editing panes: an optional label and a chip with a swatch and the hex
// code. A click opens the colour dialog; a chosen colour goes to `onChanged`. The field holds no
// state of its own: the pane stores the value and shows the new one with setValue. UI thread only.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace vsp::editing {

struct ColorPickerWidgetOptions {
    QString label{};
    QString value{};
    std::function<void(const QString& hex)> onChanged{};
    /// The colours the open service uses, gathered when the dialog opens.
    std::function<QStringList()> serviceColors{};
};

class ColorPickerWidget : public QWidget {
    Q_OBJECT
public:
    explicit ColorPickerWidget(ColorPickerWidgetOptions options, QWidget* parent = nullptr);

    QString value() const { return options_.value; }
    void setValue(const QString& value);
    void setOnChanged(std::function<void(const QString&)> onChanged)
    {
        options_.onChanged = std::move(onChanged);
    }
    /// Opens the dialog, as a click does.
    void openDialog();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ColorPickerWidgetOptions options_;
    QWidget* chip_;
};

} // namespace vsp::editing
