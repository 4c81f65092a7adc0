// Loaded into the real studio (LD_PRELOAD) by the start-folder test: once the main window is up,
// it chooses File > Export > PowerPoint the way a person would, through the menu's own action,
// until a presentation lies in the downloads folder. Uses Qt only, nothing of the studio.

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace {

bool presentationWritten()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !QDir(downloads).entryList({QStringLiteral("*.pptx")}, QDir::Files).isEmpty();
}

QAction* exportAction()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) {
            continue;
        }
        for (QAction* action : window->findChildren<QAction*>()) {
            if (action->text().startsWith(QLatin1String("PowerPoint Presentation (.pptx)")) &&
                action->isEnabled()) {
                return action;
            }
        }
    }
    return nullptr;
}

void startDriving()
{
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(1500);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        if (presentationWritten()) {
            timer->stop();
            return;
        }
        if (QAction* action = exportAction()) {
            action->trigger(); // ignored while an export runs
        }
    });
    QTimer::singleShot(0, timer, [timer] { timer->start(); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriving)
