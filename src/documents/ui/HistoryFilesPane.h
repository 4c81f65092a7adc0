#pragma once

// The History tab of the right inspector: the service-file commands, undo and redo, and the list
// of checkpoints with a snapshot button. It keeps no data of its own: it reads the studio state's
// reactive values and calls its operations. UI thread only.

#include <QPointer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace vsp {
class StudioState;
struct ServiceOrderDocument;
} // namespace vsp

namespace vsp::design {
class AppButton;
}

namespace vsp::documents_ui {

/// The service-file commands the pane starts; each shows its own result toast over `context`
/// (and an error toast when it fails). The program passes the studio's commands.
struct HistoryFileActions {
    std::function<void(QWidget* context)> save{};
    std::function<void(QWidget* context)> saveAs{};
    std::function<void(QWidget* context)> open{};
    std::function<void(QWidget* context)> newService{};
};

class HistoryFilesPane : public QWidget {
    Q_OBJECT
public:
    /// `studio` must outlive the pane.
    HistoryFilesPane(StudioState& studio, HistoryFileActions actions, QWidget* parent = nullptr);
    ~HistoryFilesPane() override;

    design::AppButton* undoButton() const { return undo_; }
    design::AppButton* redoButton() const { return redo_; }
    /// The checkpoint rows as shown (for tests): title and detail line of each.
    QStringList checkpointTexts() const;

    /// "Manual Snapshot at HH:MM:SS" of the current local time, with its toast.
    void takeSnapshot();
    /// Restores `checkpoint`, with its toast, when the list still holds it (a checkpoint is a
    /// value: the one equal to it is the same checkpoint); nothing when it has left the list.
    void restoreCheckpoint(const ServiceOrderDocument& checkpoint);
    void duplicateService();

private:
    void rebuildCheckpoints();

    StudioState& studio_;
    HistoryFileActions actions_;
    design::AppButton* undo_ = nullptr;
    design::AppButton* redo_ = nullptr;
    QWidget* checkpointList_ = nullptr;
    QVBoxLayout* checkpointLayout_ = nullptr;
    struct Subscriptions;
    std::unique_ptr<Subscriptions> subscriptions_;
};

} // namespace vsp::documents_ui
