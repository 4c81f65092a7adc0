/*
 * Picks the database path by calling up to three folder resolvers in turn, each later one only
 * after the one before it has thrown. The standard resolvers ask Qt when they are called and turn
 * an unusable path into a DatabaseError, so an exception is what moves the search on. The database
 * file itself is neither opened nor created here.
 */
#include "database/DatabaseFolders.h"

#include "database/DatabaseError.h"
#include "model/Logger.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vsp {

namespace {

QString existingFolder(const QString& path, const char* what)
{
    // Qt reports a location it cannot determine as an empty string, so this case gets its own
    // message instead of one ending in a blank path.
    if (path.isEmpty()) {
        throw DatabaseError(std::string(what) + " folder could not be resolved");
    }
    if (!QFileInfo(path).isDir()) {
        throw DatabaseError(std::string(what) + " folder does not exist: " + path.toStdString());
    }
    return path;
}

// The program's own data folder is ours to make: without it a home with no Documents folder
// would put the database in the shared temporary folder, where it is lost on the next reboot.
QString madeFolder(const QString& path, const char* what)
{
    if (!path.isEmpty()) {
        // The result is not read: existingFolder tests the folder next, so a failed creation
        // surfaces as the same exception as a missing folder.
        QDir().mkpath(path);
    }
    return existingFolder(path, what);
}

} // namespace

DatabaseFolders DatabaseFolders::standard()
{
    return DatabaseFolders{
        .documents =
            [] {
                return existingFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                      "documents");
            },
        .applicationSupport =
            [] {
                return madeFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                  "application-support");
            },
        .temporary = [] { return existingFolder(QDir::tempPath(), "temporary"); },
    };
}

DatabaseFolders DatabaseFolders::fixed(const QString& folder)
{
    // Captured by value, so the resolvers stay valid after the argument is gone. The folder is not
    // tested for existence.
    auto same = [folder] { return folder; };
    return DatabaseFolders{.documents = same, .applicationSupport = same, .temporary = same};
}

QString locateDatabaseFile(const DatabaseFolders& folders)
{
    const log::Logger logger = log::Logger::get(QStringLiteral("vsp.db"));
    QString folder;
    try {
        folder = folders.documents();
    } catch (const std::exception& e) {
        logger.log(log::Level::Fine,
                   QStringLiteral("Documents directory unavailable for DB; trying support dir"),
                   log::ErrorInfo::from(e));
        try {
            folder = folders.applicationSupport();
        } catch (const std::exception& e2) {
            logger.warning(QStringLiteral("Support directory unavailable for DB; using systemTemp"),
                           log::ErrorInfo::from(e2));
            // No handler surrounds this last resort, so its exception reaches the caller.
            folder = folders.temporary();
        }
    }
    return folder + QDir::separator() + QString::fromLatin1(databaseFileName);
}

} // namespace vsp
