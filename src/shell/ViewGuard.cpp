#include "shell/ViewGuard.h"

#include "design/Theme.h"
#include "design/Typography.h"
#include "diagnostics/TelemetryService.h"
#include "model/Logger.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vsp::shell {

QString viewErrorMessage()
{
    return QStringLiteral("Something went wrong rendering this view. Please restart Vesperline.");
}

ViewErrorView::ViewErrorView(QWidget* parent)
    : QWidget(parent)
    , label_(new QLabel(viewErrorMessage(), this))
{
    setObjectName(QStringLiteral("viewError"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    label_->setFont(design::uiFont(13, 500));
    column->addWidget(label_);
    design::bindTheme(label_,
                      [this](const design::Theme& theme) { design::setTextColor(label_, theme.foreground); });
}

void reportViewFailure(const QString& viewName, std::exception_ptr error)
{
    try {
        log::Logger::get(QStringLiteral("vsp.app"))
            .shout(QStringLiteral("Unhandled view build error in %1").arg(viewName),
                   log::ErrorInfo::from(error));
        telemetryService().flushBestEffort();
    } catch (...) {
        // Reporting must never take the window down with it.
    }
}

QWidget* buildGuarded(const QString& viewName, const ViewBuilder& build)
{
    try {
        if (QWidget* view = build ? build() : nullptr) {
            return view;
        }
        // Thrown only to land in the catch below, so an empty builder, a null result and a
        // throwing builder share one reporting path.
        throw std::runtime_error("the view builder made no view");
    } catch (...) {
        reportViewFailure(viewName, std::current_exception());
    }
    return new ViewErrorView();
}

GuardedSlot::GuardedSlot(QString viewName, QWidget* parent)
    : QWidget(parent)
    , viewName_(std::move(viewName))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

bool GuardedSlot::failed() const { return qobject_cast<ViewErrorView*>(view_) != nullptr; }

void GuardedSlot::setView(QWidget* view)
{
    // A builder may hand back the widget already held; deleting it first would leave view_
    // dangling.
    if (view == view_) {
        return;
    }
    delete view_;
    view_ = view;
    layout()->addWidget(view_);
    // A child added to a parent that is already visible stays hidden until shown.
    view_->show();
}

void GuardedSlot::showErrorView()
{
    if (!failed()) {
        setView(new ViewErrorView());
    }
}

void GuardedSlot::rebuild(const ViewBuilder& build) { setView(buildGuarded(viewName_, build)); }

bool GuardedSlot::updateView(const std::function<void(QWidget*)>& update)
{
    // An error view is never passed to update, which may cast to the type its builder made.
    if (view_ == nullptr || failed()) {
        return false;
    }
    try {
        update(view_);
        return true;
    } catch (...) {
        reportViewFailure(viewName_, std::current_exception());
    }
    setView(new ViewErrorView());
    return false;
}

} // namespace vsp::shell
