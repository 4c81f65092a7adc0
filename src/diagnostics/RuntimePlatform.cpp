/*
 * Fixes the name at compile time on Windows, macOS and Linux, and asks Qt for the kernel's name at
 * run time elsewhere.
 */
#include "diagnostics/RuntimePlatform.h"

#include <QSysInfo>

namespace vsp {

QString runtimePlatformName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    const QString kernel = QSysInfo::kernelType().trimmed().toLower();
    return kernel.isEmpty() ? QStringLiteral("unknown") : kernel;
#endif
}

} // namespace vsp
