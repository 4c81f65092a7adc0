// The main of the test programs that start the program's own composition (the wiring and the
// browser tests), whose folders come from HOME: every process-wide object must see the
// temporary home before it is first used, so it is set here, before the application object exists.

#include "app/ErrorHooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    // The database takes the first of documents, application support and temporary folders
    // that exists: all three lie inside the home, as on a user's machine.
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QDir(home.path()).mkpath(QStringLiteral("tmp"));
    setenv("TMPDIR", (home.path() + QStringLiteral("/tmp")).toLocal8Bit().constData(), 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        unsetenv(name);
    }
    vsp::app::VesperlineApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vesperline"));
    QCoreApplication::setApplicationName(QStringLiteral("Vesperline"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
