/*
 * Leads two kinds of failure, Qt messages and exceptions that escape event handling, into the log
 * and then to a telemetry flush. installErrorHooks switches both on, with catching_ as the shared
 * switch.
 */
#include "app/ErrorHooks.h"

#include "diagnostics/TelemetryService.h"
#include "model/Logger.h"

#include <QMetaObject>
#include <QThread>

namespace vsp::app {

namespace {

QtMessageHandler previousHandler = nullptr;
// Logging may itself raise a critical Qt message on the same thread; the flag stops that from
// re-entering the hook without end. Other threads have their own flag.
thread_local bool inToolkitHook = false;

void flushSoon()
{
    // Telemetry lives on the UI thread; a message may come from any thread.
    if (qApp == nullptr) {
        return;
    }
    // Queued, so the flush runs later from the UI thread's event loop and not inside the message
    // handler.
    QMetaObject::invokeMethod(
        qApp, [] { telemetryService().flushBestEffort(); }, Qt::QueuedConnection);
}

void toolkitMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Runs before the filter below, so messages of every type still reach the earlier handler.
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
    if ((type != QtCriticalMsg && type != QtFatalMsg) || inToolkitHook) {
        return;
    }
    inToolkitHook = true;
    try {
        // The headline takes the first line alone; the full text goes into the ErrorInfo.
        const QString line = message.section(QLatin1Char('\n'), 0, 0);
        log::Logger::get(QStringLiteral("vsp.app"))
            .shout(QStringLiteral("Unhandled toolkit error: ") + line,
                   log::ErrorInfo{message, QStringLiteral("QtMessage")});
        flushSoon();
    } catch (...) {
    }
    inToolkitHook = false;
}

} // namespace

void reportDispatcherError(std::exception_ptr error)
{
    try {
        log::Logger::get(QStringLiteral("vsp.app"))
            .shout(QStringLiteral("Unhandled error in the event dispatcher"), log::ErrorInfo::from(error));
        flushSoon();
    } catch (...) {
    }
}

VesperlineApplication::VesperlineApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

void VesperlineApplication::installErrorHooks()
{
    // A second installation would return toolkitMessageHandler as the previous handler, which
    // would then call itself forever.
    if (!catching_) {
        previousHandler = qInstallMessageHandler(toolkitMessageHandler);
        catching_ = true;
    }
}

bool VesperlineApplication::notify(QObject* receiver, QEvent* event)
{
    if (!catching_) {
        return QApplication::notify(receiver, event);
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportDispatcherError(std::current_exception());
    }
    // Tells Qt the event was handled, although its handler was cut short by the exception.
    return true;
}

} // namespace vsp::app
