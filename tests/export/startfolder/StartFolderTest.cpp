// The real studio started in a folder where someone planted a library named like the document
// library (in every place a search relative to the working folder could look), exporting a
// PowerPoint presentation: the planted library is never loaded, the export uses the library the
// build made.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

// This must equal the name that the planted library's constructor opens; with any other name the
// search below would find nothing, whatever was loaded.
const char* const marker = "planted-library-constructor-ran";

// A file that cannot be opened reads as empty, so a process that has already gone gives
// mappedTamarind no lines.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QFile::copy does not overwrite, so a second call for the same folder returns false.
bool plant(const QString& folder)
{
    return QDir().mkpath(folder) &&
           QFile::copy(QStringLiteral(VSP_PLANTED_LIBRARY), folder + QStringLiteral("/libtamarind.so"));
}

QStringList markersUnder(const QString& root)
{
    QStringList found;
    // The constructor writes to the process's working folder, so the whole tree is searched.
    // Hidden also takes the walk into folders such as home/.local.
    QDirIterator it(root, {QString::fromLatin1(marker)}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    return found;
}

/// The text of one part of a ZIP package; empty when it is missing.
QByteArray zipPart(const QString& path, const char* name)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        return {};
    }
    QByteArray out;
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) == 0) {
        out.resize(static_cast<qsizetype>(stat.size));
        zip_file_t* file = zip_fopen(archive, name, 0);
        // A failed read returns -1 and a short one a smaller count; both empty the result, so half
        // a part is never compared.
        if (file == nullptr ||
            zip_fread(file, out.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) {
            out.clear();
        }
        if (file != nullptr) {
            zip_fclose(file);
        }
    }
    zip_discard(archive);
    return out;
}

/// The files of the libraries named libtamarind.so that a running process has mapped.
QStringList mappedTamarind(qint64 pid)
{
    QStringList out;
    // The kernel lists one line per mapped segment, so the same library turns up several times and
    // is kept once.
    for (const QByteArray& line : readAll(QStringLiteral("/proc/%1/maps").arg(pid)).split('\n')) {
        // The address, rights, offset, device and inode before the path hold no slash, so the
        // first slash starts the path.
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.endsWith("/libtamarind.so")) {
            const QString file = QString::fromLocal8Bit(line.mid(slash));
            if (!out.contains(file)) {
                out << file;
            }
        }
    }
    return out;
}

TEST(StartFolder, APlantedLibraryIsNeverLoadedAndTheExportUsesOurs)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.filePath(QStringLiteral("home"));
    // Three levels deep, so that a/build/lib lies two folders up and build/lib three, all still
    // inside the temporary root.
    const QString start = root.filePath(QStringLiteral("a/b/c"));
    ASSERT_TRUE(QDir().mkpath(start));
    // The folder the studio starts in, its build/lib and those two and three folders up.
    for (const QString& folder :
         {start, start + QStringLiteral("/build/lib"), root.filePath(QStringLiteral("a/build/lib")),
          root.filePath(QStringLiteral("build/lib"))}) {
        ASSERT_TRUE(plant(folder)) << folder.toStdString();
    }
    const QString support = home + QStringLiteral("/.local/share/Vesperline/Vesperline");
    ASSERT_TRUE(QDir().mkpath(support));
    {
        QFile autosave(support + QStringLiteral("/autosave_service.json"));
        ASSERT_TRUE(autosave.open(QIODevice::WriteOnly));
        autosave.write(R"({"version":1,"title":"Evening","items":[{"type":"text","uniqueId":"t1",)"
                       R"("content":"Be still my soul"}]})");
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited XDG folders would override those under HOME, and the library variables could
    // choose another library. keys() returns its own list, so removing entries does not disturb
    // the loop.
    for (const QString& key : env.keys()) {
        if (key.startsWith(QLatin1String("XDG_")) || key.startsWith(QLatin1String("TAMARIND_LIB")) ||
            key == QLatin1String("LD_LIBRARY_PATH")) {
            env.remove(key);
        }
    }
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VSP_EXPORT_DRIVER));
    QProcess studio;
    studio.setProcessEnvironment(env);
    studio.setWorkingDirectory(start);
    studio.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    studio.start(QStringLiteral(VSP_STUDIO_EXECUTABLE), {});
    ASSERT_TRUE(studio.waitForStarted(30'000));

    const QString downloads = home + QStringLiteral("/Downloads"); // where exports go
    QStringList written;
    // The wait also ends when the studio exits early, so a true result alone does not prove an
    // export; the later assertion checks the list too.
    const bool exported = QTest::qWaitFor(
        [&] {
            written = QDir(downloads).entryList({QStringLiteral("*.pptx")}, QDir::Files);
            return !written.isEmpty() || studio.state() == QProcess::NotRunning;
        },
        120'000);
    // Read before terminate(), because the process's maps disappear with it.
    const QStringList mapped = mappedTamarind(studio.processId());
    studio.terminate();
    if (!studio.waitForFinished(10'000)) {
        studio.kill();
        studio.waitForFinished(10'000);
    }

    // Checked once the studio has been stopped; on failure the joined text names each folder where
    // the marker was left.
    EXPECT_EQ(markersUnder(root.path()).join(u' ').toStdString(), "")
        << "the planted library's constructor ran";
    ASSERT_TRUE(exported && !written.isEmpty()) << "no presentation was exported";
    // Equality asks for exactly one mapped file. The expected path is canonical because the kernel
    // reports paths with links resolved.
    EXPECT_EQ(mapped.join(u' ').toStdString(),
              QFileInfo(QStringLiteral(VSP_TAMARIND_LIBRARY)).canonicalFilePath().toStdString());
    const QString pptx = downloads + u'/' + written.first();
    // The autosaved text has to come back on the first slide, which shows that the export held the
    // planted service.
    EXPECT_TRUE(zipPart(pptx, "ppt/slides/slide1.xml").contains("Be still my soul"));
}

} // namespace
