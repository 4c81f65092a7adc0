#pragma once

// A labelled form field: the caption, an optional muted description, the field, and an optional
// red error line under it.

#include <QWidget>

class QLabel;

namespace vsp::design {

struct FormFieldGroupOptions {
    QString label{};
    QString description{};
    QString errorText{};
    /// The input field; owned by the group.
    QWidget* child = nullptr;
};

class FormFieldGroup : public QWidget {
    Q_OBJECT
public:
    explicit FormFieldGroup(FormFieldGroupOptions options, QWidget* parent = nullptr);

    /// An empty text removes the line.
    void setDescription(const QString& description);
    void setErrorText(const QString& errorText);
    QString errorText() const;
    QWidget* field() const { return child_; }

    /// The parts top to bottom as shown now (tests): caption, description, field, error.
    QList<QWidget*> visibleParts() const;

private:
    QLabel* caption_;
    QWidget* descriptionBox_;
    QLabel* description_;
    QWidget* child_;
    QWidget* errorBox_;
    QLabel* error_;
};

} // namespace vsp::design
