#pragma once

// The field of a picture address (a background picture, a picture element). An address a person
// can read is edited in a line edit as usual. A data URL (a picture carried inside the service
// file, often megabytes long) or an address too long to read never enters the line edit: the
// field shows a short description of it ("Embedded PNG picture, 3.9 MB") with "Replace", which
// opens an empty line edit for a new address (the picture stays until one is typed), and
// "Clear", which removes the address. UI thread only.

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;

namespace vsp::design {
class AppButton;
}

namespace vsp::editing {

/// The longest address the line edit shows; a longer one is described instead.
inline constexpr qsizetype kMaxShownPictureAddressChars = 4'096;

/// A short description of a data URL or an overlong address ("Embedded PNG picture, 3.9 MB",
/// "Picture address of 3.9 MB"); none for an address the line edit may show. Reads only the
/// head of the address. Pure.
std::optional<QString> describedPictureAddress(const QString& address);

class PictureAddressField : public QWidget {
    Q_OBJECT
public:
    explicit PictureAddressField(QWidget* parent = nullptr);

    /// Shows `address` (described when it must be) without reporting it; the caret goes to the
    /// start. An address the field already shows is left alone.
    void setAddress(const QString& address);
    /// The address as it stands: the line edit's text, or the described address whole.
    QString address() const;
    /// The field shows a description instead of the address.
    bool isDescribed() const { return described_.has_value(); }

    QLineEdit* lineEdit() const { return edit_; }
    QLabel* description() const { return description_; }
    design::AppButton* replaceButton() const { return replace_; }
    design::AppButton* clearButton() const { return clear_; }

signals:
    /// The user typed an address or cleared it: the new address.
    void edited(const QString& address);
    /// The line edit lost the focus or Return was pressed.
    void editingFinished();

private:
    void showDescription(bool shown);

    QLineEdit* edit_;
    QWidget* describedRow_;
    QLabel* description_;
    design::AppButton* replace_;
    design::AppButton* clear_;
    /// The described address, whole.
    std::optional<QString> described_;
};

} // namespace vsp::editing
