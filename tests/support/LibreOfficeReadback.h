#pragma once

// A presentation written by the studio, opened by LibreOffice: converted to PDF (with a profile
// of its own, so no other LibreOffice run is disturbed), then its page count and text read back
// with poppler-utils.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

/// In a test: fails under CI and skips elsewhere when LibreOffice or poppler-utils is missing.
#define VSP_REQUIRE_LIBREOFFICE()                                                                            \
    do {                                                                                                     \
        if (!vsp::testing::libreOfficeInstalled()) {                                                         \
            if (qEnvironmentVariable("CI") == u"true") {                                                     \
                FAIL() << "LibreOffice or poppler-utils is missing (scripts/setup installs them)";           \
            }                                                                                                \
            GTEST_SKIP() << "LibreOffice or poppler-utils is missing; the file was not read back";           \
        }                                                                                                    \
    } while (false)

namespace vsp::testing {

/// Runs a program to its end (at most `ms`); its standard output, or nothing when it failed.
inline std::optional<QString> runToEnd(const QString& program, const QStringList& arguments, int ms = 180'000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(ms) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(5000);
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// Whether LibreOffice and poppler-utils are installed (scripts/setup installs both).
inline bool libreOfficeInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

struct LibreOfficeReading {
    /// The PDF LibreOffice made of the presentation.
    QString pdf;
    int pages = 0;
    /// The PDF's text, laid out as on the page.
    QString text;
};

/// The presentation as LibreOffice reads it, its PDF written into `folder`; nothing when
/// LibreOffice could not open it (or a tool is missing).
inline std::optional<LibreOfficeReading> readWithLibreOffice(const QString& presentation,
                                                             const QString& folder)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QTemporaryDir profile;
    if (soffice.isEmpty() || !profile.isValid() ||
        !runToEnd(soffice, {QStringLiteral("-env:UserInstallation=file://") + profile.path(),
                            QStringLiteral("--headless"), QStringLiteral("--norestore"),
                            QStringLiteral("--nologo"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                            QStringLiteral("--outdir"), folder, presentation})) {
        return std::nullopt;
    }
    LibreOfficeReading reading;
    reading.pdf = QDir(folder).filePath(QFileInfo(presentation).completeBaseName() + QStringLiteral(".pdf"));
    const std::optional<QString> info = runToEnd(QStringLiteral("pdfinfo"), {reading.pdf});
    const std::optional<QString> text =
        runToEnd(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), reading.pdf, QStringLiteral("-")});
    if (!info || !text) {
        return std::nullopt;
    }
    reading.pages =
        info->section(QStringLiteral("Pages:"), 1).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    reading.text = *text;
    return reading;
}

} // namespace vsp::testing
