#pragma once

// A home folder of the run's own for programs that build the studio's views outside the test
// runners (galleries, benchmarks): HOME and TMPDIR point into a fresh temporary folder and the
// XDG folder settings are cleared, so the database, the hymn cache and the settings live there
// and go with the run. Make it before the application object.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace vsp::testing {

class TemporaryHome {
public:
    TemporaryHome()
    {
        qputenv("HOME", QFile::encodeName(dir_.path()));
        QDir(dir_.path()).mkpath(QStringLiteral("tmp"));
        qputenv("TMPDIR", QFile::encodeName(dir_.filePath(QStringLiteral("tmp"))));
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            qunsetenv(name);
        }
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

} // namespace vsp::testing
