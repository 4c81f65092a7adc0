#include "presentation/PresenterConsoleWindowView.h"

#include "studio/PresentationSnapshot.h"

#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace vsp {

PresenterConsoleWindowView::PresenterConsoleWindowView(StudioState& state, LivePresentationActions live,
                                                       QWidget* parent, PresenterConsoleOptions options)
    : QWidget(parent)
    , state_(state)
    , live_(std::move(live))
    , options_(std::move(options))
{
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    rebuild_ = reactive::effect([this, column] {
        RemotePresentationState snapshot = buildDesktopPresentationState(state_);
        reactive::untracked([&] {
            snapshot_ = std::move(snapshot);
            // A new controller per rebuild, as the console expects; it holds nothing of its own.
            auto controller = std::make_shared<DesktopPresentationControllerDelegate>(state_, live_);
            std::function<void()> onExit = live_.endPresentation;
            if (console_ == nullptr) {
                console_ = new SharedPresenterConsole(snapshot_, std::move(controller), std::move(onExit), this, options_);
                column->addWidget(console_);
                setFocusProxy(console_);
            } else {
                console_->setPresentation(snapshot_, std::move(controller), std::move(onExit));
            }
        });
    });
}

PresenterConsoleWindowView::~PresenterConsoleWindowView()
{
    // The console saves notes still waiting when it goes; that change must not rebuild a view
    // that is half gone.
    rebuild_.dispose();
}

void PresenterConsoleWindowView::keyPressEvent(QKeyEvent* event)
{
    if (console_ == nullptr || !console_->handleKeyEvent(*event)) {
        QWidget::keyPressEvent(event);
    }
}

void PresenterConsoleWindowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The presenter's keys go to this window from the moment it opens.
    QTimer::singleShot(0, this, [this] {
        activateWindow();
        if (console_ != nullptr) {
            console_->setFocus(Qt::OtherFocusReason);
        }
    });
}

} // namespace vsp
