#pragma once

// The colour dialog: a picker (saturation and value plane, hue and alpha strips, red, green, blue
// and alpha fields), the colours the open service already uses, the preset palette, and a hex
// field with a before/after comparison. "Apply Color" gives six upper-case hex digits; every other
// way of closing gives nothing. UI thread only.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QSpinBox;

namespace vsp::design {
class AppDialog;
}

namespace vsp::editing {

class ColorPlane;

/// The dialog's body and its state while it is open.
class ColorPickerPanel : public QWidget {
    Q_OBJECT
public:
    ColorPickerPanel(const QString& initialHex, QStringList serviceColors, QWidget* parent = nullptr);

    QColor initialColor() const { return initial_; }
    QColor currentColor() const { return current_; }
    /// Six upper-case hex digits of the current colour.
    QString currentHex() const;
    QLineEdit* hexField() const { return hexField_; }
    const QStringList& serviceColors() const { return serviceColors_; }
    /// The swatches as shown, with their selection marks (tests).
    QList<QWidget*> swatches() const;

    /// Sets the picked colour and rewrites the hex field.
    void setColor(const QColor& color);
    /// What submitting the hex field does.
    void submitHex();

private:
    void refresh();
    QWidget* makeSwatchRow(const QStringList& colors);

    QColor initial_;
    QColor current_;
    QStringList serviceColors_;
    ColorPlane* plane_;
    QSpinBox* red_;
    QSpinBox* green_;
    QSpinBox* blue_;
    QSpinBox* alpha_;
    QLineEdit* hexField_;
    QWidget* comparison_;
    QList<QWidget*> swatches_;
    bool syncing_ = false;
};

/// Opens the dialog over the window of `context`; `done` gets the chosen hex or none (Cancel,
/// Escape, the close button). Returns the dialog (null without a context, `done` not called).
design::AppDialog* showColorPickerDialog(QWidget* context, const QString& initialHex, const QString& title,
                                         QStringList serviceColors,
                                         std::function<void(std::optional<QString>)> done);

} // namespace vsp::editing
