#include "app/PresentationWindowPlaceholder.h"

#include "design/EmptyStateView.h"
#include "design/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vsp::app {

namespace {

class PlaceholderWindow : public QWidget {
public:
    explicit PlaceholderWindow(QWidget* content)
    {
        auto* column = new QVBoxLayout(this);
        // Adding the view to the window's layout makes the window its parent, so both are
        // destroyed together.
        column->addWidget(content);
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Reads the current theme at every paint, so the update() requested in the constructor's
        // theme callback is enough to change the colour.
        QPainter(this).fillRect(rect(), design::currentTheme().background);
    }
};

} // namespace

QWidget* buildPresentationWindowPlaceholder(const QString& role, const QString& viewTitle)
{
    // Any role other than "presenter" gets the audience icon and title.
    const bool presenter = role == QLatin1String("presenter");
    auto* view = new design::EmptyStateView({
        .icon = presenter ? design::icons::Easel : design::icons::Projector,
        .accentColor = design::ColorRole::MutedForeground,
        .title = presenter ? QStringLiteral("The presenter console comes in a later version")
                           : QStringLiteral("The audience display comes in a later version"),
        .message = viewTitle + QStringLiteral(": close this window to end the presentation."),
    });
    return new PlaceholderWindow(view);
}

} // namespace vsp::app
