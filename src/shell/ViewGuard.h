#pragma once

// Views that fail to build. A pane, a stage or any other part of a window is built through
// buildGuarded (or held in a GuardedSlot that rebuilds it); when its builder throws, the error is
// logged at SHOUT on "vsp.app", a best-effort telemetry flush starts, and the part shows only
// "Something went wrong rendering this view. Please restart Vesperline." centred, 24 px from
// every edge. The rest of the window keeps working. No detail of the error is shown.
//
// UI thread only.

#include <QString>
#include <QWidget>
#include <exception>
#include <functional>

class QLabel;

namespace vsp::shell {

/// The text a failed view shows.
QString viewErrorMessage();

/// The stand-in of a view that failed to build.
class ViewErrorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 24;
    explicit ViewErrorView(QWidget* parent = nullptr);
    QLabel* label() const { return label_; }

private:
    QLabel* label_;
};

using ViewBuilder = std::function<QWidget*()>;

/// Logs a failure of the view `viewName` at SHOUT on "vsp.app" and starts a best-effort
/// telemetry flush. Never throws.
void reportViewFailure(const QString& viewName, std::exception_ptr error);

/// The view that `build` makes, or a ViewErrorView when it throws (or returns null). The result
/// has no parent. Never throws.
QWidget* buildGuarded(const QString& viewName, const ViewBuilder& build);

/// Holds one view and swaps it for a rebuilt one. A builder or update that throws leaves the
/// slot showing the error view; the next successful rebuild replaces it.
class GuardedSlot : public QWidget {
    Q_OBJECT
public:
    explicit GuardedSlot(QString viewName, QWidget* parent = nullptr);

    /// Builds the view anew (the old one is deleted).
    void rebuild(const ViewBuilder& build);
    /// Runs `update` on the current view; when it throws, the view gives way to the error view.
    /// Nothing runs while the slot shows the error view. Returns whether it ran and succeeded.
    bool updateView(const std::function<void(QWidget* view)>& update);
    /// Shows the error view for a failure reported already.
    void showErrorView();
    /// The view shown, or the error view.
    QWidget* view() const { return view_; }
    bool failed() const;

private:
    void setView(QWidget* view);

    QString viewName_;
    QWidget* view_ = nullptr;
};

} // namespace vsp::shell
