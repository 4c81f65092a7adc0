/*
 * Finds the folder for the studio's own data, creating it on demand, and derives the log folder's
 * path from it without creating that one.
 */
#include "app/ApplicationFolders.h"

#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

namespace vsp::app {

QString resolveApplicationSupportFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) {
        throw std::runtime_error("the platform names no application-support folder");
    }
    // mkpath also creates missing parents and succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error(("cannot create the application-support folder " + folder).toStdString());
    }
    return folder;
}

QString logsFolderOf(const QString& applicationSupport)
{
    return applicationSupport + QStringLiteral("/logs");
}

} // namespace vsp::app
