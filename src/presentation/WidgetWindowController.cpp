#include "presentation/WidgetWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <stdexcept>

namespace vsp {

namespace {

QSize logicalSize(const QSizeF& size)
{
    return QSize(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())));
}

} // namespace

std::shared_ptr<WidgetWindowController> WidgetWindowController::create(const StudioWindowSpec& spec,
                                                                       QWidget* window)
{
    if (window == nullptr) {
        throw std::invalid_argument("a studio window needs a widget");
    }
    window->setWindowTitle(spec.title);
    window->setMinimumSize(logicalSize(spec.minimumSize));
    window->resize(logicalSize(spec.size));
    if (spec.position) {
        QPoint origin;
        if (const QScreen* first = QGuiApplication::primaryScreen()) {
            origin = first->availableGeometry().topLeft();
        }
        window->move(origin + spec.position->toPoint());
    }
    // The user closing the window deletes it, which is how the orchestrator learns of it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    std::shared_ptr<WidgetWindowController> controller(new WidgetWindowController(spec.delegate, window));
    controller->attach();
    return controller;
}

WidgetWindowController::WidgetWindowController(StudioWindowDelegate delegate, QWidget* window)
    : delegate_(std::move(delegate))
    , window_(window)
{
}

void WidgetWindowController::attach()
{
    std::weak_ptr<WidgetWindowController> weak = weak_from_this();
    QObject::connect(window_, &QObject::destroyed, window_, [weak] {
        auto self = weak.lock();
        if (!self || self->notified_) {
            return;
        }
        self->destroyed_ = true;
        self->notified_ = true;
        // The callback may drop the orchestrator's hold on this controller; `self` keeps it
        // alive until the callback has returned.
        if (auto callback = self->delegate_.onWindowDestroyed) {
            callback();
        }
    });
}

WidgetWindowController::~WidgetWindowController()
{
    // A controller let go while its window is open takes the window with it; the destroyed
    // notification then finds no controller and reports nothing. Deleted later, because the
    // last hold may go inside one of the window's own event handlers (an Exit button).
    if (window_) {
        window_->hide();
        window_->deleteLater();
    }
}

void WidgetWindowController::present()
{
    if (presented_ || destroyed_ || !window_) {
        return;
    }
    presented_ = true;
    window_->show();
}

void WidgetWindowController::setFullScreenOn(int displayIndex)
{
    if (destroyed_ || !window_) {
        throw std::runtime_error("the window is gone");
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (displayIndex < 0 || displayIndex >= screens.size()) {
        throw std::runtime_error(QStringLiteral("there is no display %1 (%2 known)")
                                     .arg(displayIndex + 1)
                                     .arg(screens.size())
                                     .toStdString());
    }
    QScreen* screen = screens.at(displayIndex);
    // The native window must exist before it can be moved to another screen.
    window_->winId();
    if (QWindow* handle = window_->windowHandle()) {
        handle->setScreen(screen);
    }
    // A screen that is no virtual sibling of the old one (a separate X screen) gets a new native
    // window, and the widget is left hidden while Qt still counts it as shown, so that showing it
    // again would do nothing: it is hidden properly first.
    if (!window_->isVisible()) {
        window_->hide();
    }
    window_->setGeometry(screen->geometry());
    window_->showFullScreen();
}

void WidgetWindowController::destroy()
{
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    if (window_) {
        window_->hide();
        window_->deleteLater();
    }
}

StudioWindowFactory widgetWindowFactory(StudioWindowContentBuilder build)
{
    return
        [build = std::move(build)](const StudioWindowSpec& spec) -> std::shared_ptr<StudioWindowController> {
            return WidgetWindowController::create(spec, build(spec));
        };
}

std::vector<DisplayInfo> qtDisplays()
{
    std::vector<DisplayInfo> displays;
    for (QScreen* screen : QGuiApplication::screens()) {
        // QScreen::geometry() is in logical pixels already.
        const double ratio = screen->devicePixelRatio();
        const QRect geometry = screen->geometry();
        displays.push_back(DisplayInfo{
            .pixelSize = QSize(static_cast<int>(std::lround(geometry.width() * ratio)),
                               static_cast<int>(std::lround(geometry.height() * ratio))),
            .devicePixelRatio = ratio,
        });
    }
    return displays;
}

} // namespace vsp
