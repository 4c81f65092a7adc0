#include "model/RegularFile.h"

#include "support/WriteTargets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace vsp {
namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Writer {
    const char* name;
    std::function<void(const QString& path)> write;
};

const std::vector<Writer>& writers()
{
    static const std::vector<Writer> all{
        {"atomic write", [](const QString& path) { writeFileAtomically(path, "written"); }},
        {"append",
         [](const QString& path) {
             QFile file(path);
             openRegularFileForWriting(file, QIODevice::WriteOnly | QIODevice::Append);
             file.write("written");
         }},
        {"read and write",
         [](const QString& path) {
             QFile file(path);
             openRegularFileForWriting(file, QIODevice::ReadWrite);
             file.write("written");
         }},
        {"check", [](const QString& path) { checkWritableFile(path); }},
    };
    return all;
}

TEST(RegularFileWriting, EveryHelperRefusesATargetThatIsNotARegularFileAndLeavesItAsItWas)
{
    for (const Writer& writer : writers()) {
        for (const test::WriteTargetKind kind : test::allWriteTargets()) {
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            test::HostileWriteTarget target(kind, dir.filePath(QStringLiteral("target")), dir.path());
            ASSERT_TRUE(target.made()) << target.name();
            SCOPED_TRACE(std::string(writer.name) + " onto " + target.name());
            try {
                writer.write(target.path());
                ADD_FAILURE() << "written";
            } catch (const FileWriteError& e) {
                EXPECT_EQ(QString::fromUtf8(e.what()),
                          QStringLiteral("Could not write %1: not a regular file").arg(target.path()));
            }
            EXPECT_TRUE(target.untouched());
            // No temporary file is left beside the target.
            EXPECT_EQ(
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(),
                kind == test::WriteTargetKind::folder || kind == test::WriteTargetKind::fifo ? 1 : 2);
        }
    }
}

TEST(RegularFileWriting, ALinkToARegularFileIsWrittenThroughAndStaysALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("real.json"));
    const QString link = dir.filePath(QStringLiteral("link.json"));
    {
        QFile file(real);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    ASSERT_TRUE(QFile::link(real, link));

    writeFileAtomically(link, "new");
    EXPECT_EQ(readAll(real), "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    {
        QFile file(link);
        openRegularFileForWriting(file, QIODevice::WriteOnly | QIODevice::Append);
        file.write(" line");
    }
    EXPECT_EQ(readAll(real), "new line");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_NO_THROW(checkWritableFile(link));
}

TEST(RegularFileWriting, AMissingFileIsMadeAndAnExistingOneIsNeverTruncatedByAnOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("new.txt"));
    EXPECT_NO_THROW(checkWritableFile(path));
    writeFileAtomically(path, "first");
    EXPECT_EQ(readAll(path), "first");
    {
        QFile file(path);
        openRegularFileForWriting(file, QIODevice::ReadWrite);
        EXPECT_EQ(file.readAll(), "first");
        file.write(" second");
    }
    EXPECT_EQ(readAll(path), "first second");

    const QString missingFolder = dir.filePath(QStringLiteral("no/such/folder/file.txt"));
    EXPECT_THROW(writeFileAtomically(missingFolder, "x"), FileWriteError);
    QFile file(missingFolder);
    EXPECT_THROW(openRegularFileForWriting(file, QIODevice::WriteOnly | QIODevice::Append), FileWriteError);
}

} // namespace
} // namespace vsp
