/*
 * Hooks the main window's first-frame signal when the environment asks for a picture, a timing or
 * both. The picture is written before the exit is scheduled, so both can be used in one run.
 */
#include "app/FirstFrameProbe.h"

#include "model/RegularFile.h"
#include "shell/VesperlineHome.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

namespace vsp::app {

void FirstFrameProbe::attach(shell::VesperlineHome* home, std::chrono::steady_clock::time_point processStart)
{
    const QString png = qEnvironmentVariable("VSP_FIRST_FRAME_PNG");
    const bool exitAfter = qEnvironmentVariableIntValue("VSP_EXIT_AFTER_FIRST_FRAME") == 1;
    if (png.isEmpty() && !exitAfter) {
        return;
    }
    // With home as context object, the connection ends when the window is destroyed.
    QObject::connect(
        home, &shell::VesperlineHome::firstFrameDrawn, home, [home, png, exitAfter, processStart] {
            // Measured before the picture is grabbed and written, so that work does not count.
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - processStart);
            if (!png.isEmpty()) {
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                home->grab().save(&buffer, "PNG");
                try {
                    writeFileAtomically(png, bytes);
                } catch (const FileWriteError& e) {
                    std::fprintf(stderr, "%s\n", e.what());
                }
            }
            if (exitAfter) {
                // Microseconds become milliseconds with one decimal: 1234567 prints as 1234.6.
                std::printf("first-frame-ms %.1f\n", static_cast<double>(elapsed.count()) / 1000.0);
                std::fflush(stdout);
                // The zero timer lets this signal handler return before the event loop is told to
                // quit.
                QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            }
        });
}

} // namespace vsp::app
