#pragma once

// "Templates": starts a service order from one of the built-in layouts, saves the structure of
// the current service as a custom template (kept in memory for this run) and applies or deletes
// custom templates. The only state of its own is the text of the name field. UI thread only.

#include "model/Reactive.h"
#include "model/ServiceItem.h"
#include "model/ServiceOrderDocument.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vsp {
class StudioState;
}

namespace vsp::design {
class AppButton;
class AppDialog;
class PaneShell;
class StatusBadge;
} // namespace vsp::design

namespace vsp::editing {

struct BuiltinTemplate {
    QString key{};
    QString title{};
    QString subtitle{};
};

/// The built-in layouts in the order shown: "morning", "evening", "midweek", "praise".
const std::vector<BuiltinTemplate>& builtinTemplates();

/// The items of a built-in layout; every id is its prefix followed by `stamp` (microseconds since
/// the epoch, read once per application). Empty for an unknown key.
std::vector<ServiceItem> builtinTemplateItems(const QString& key, qint64 stamp);

struct TemplatesPaneOptions {
    /// Microseconds since the epoch; the system clock when not given.
    std::function<qint64()> nowMicros{};
};

class TemplatesPane : public QWidget {
    Q_OBJECT
public:
    explicit TemplatesPane(StudioState& state, TemplatesPaneOptions options = {}, QWidget* parent = nullptr);
    ~TemplatesPane() override;

    /// Applies a built-in layout: an undo step, then the whole service order is replaced.
    void applyBuiltinTemplate(const QString& key);
    /// Opens the name dialog; "Save Template" with a name that is not blank saves the template.
    void openSaveDialog();

    // The parts as shown now (tests and the gallery).
    design::PaneShell* shell() const { return shell_; }
    design::AppButton* saveButton() const { return save_; }
    design::StatusBadge* countBadge() const { return count_; }
    /// The rows of the custom templates, in list order.
    const std::vector<QWidget*>& customRows() const { return rows_; }
    design::AppButton* applyButton(int row) const;
    QWidget* deleteButton(int row) const;
    QLabel* emptyLine() const { return empty_; }
    design::AppButton* presetButton(const QString& key) const;
    /// The open name dialog and its field (null when none is open).
    design::AppDialog* saveDialog() const;
    QLineEdit* nameField() const { return nameField_; }

private:
    void rebuildCustom(const std::vector<ServiceOrderDocument>& templates);
    void toast(const QString& title, const QString& subtitle);

    StudioState& state_;
    TemplatesPaneOptions options_;
    design::PaneShell* shell_ = nullptr;
    design::AppButton* save_ = nullptr;
    design::StatusBadge* count_ = nullptr;
    QWidget* customBody_ = nullptr;
    QWidget* customList_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<QWidget*> rows_;
    std::vector<design::AppButton*> applyButtons_;
    std::vector<QWidget*> deleteButtons_;
    std::vector<std::pair<QString, design::AppButton*>> presets_;
    QString name_{};
    QLineEdit* nameField_ = nullptr;
    QPointer<design::AppDialog> dialog_;
    reactive::Effect effect_;
};

} // namespace vsp::editing
