/*
 * Holds the helpers that write, read and judge files by path to their refusals of anything but a
 * plain file. The write tests run a table of writers over a set of hostile targets and compare
 * both the error text and the state of the target afterwards. The read and lock tests pass their
 * calls through openFailure, which turns the outcome into a string to compare. The files live in a
 * QTemporaryDir, which removes them as it goes out of scope.
 */
#include "model/RegularFile.h"

#include "support/PipeWatch.h"
#include "support/WriteTargets.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vsp {
namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look
// alike here; compare the result with non-empty text.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pairs one way of touching a path with the name shown in a failure trace, so that a single loop
// can demand the same refusal from each.
struct Writer {
    const char* name;
    std::function<void(const QString& path)> write;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The check entry passes no bytes, yet is held to the same error text as the others.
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
            // The listing that follows asks for QDir::System, without which FIFOs and broken links
            // would not be counted. A folder or a FIFO is itself the only entry, so 1 is expected;
            // the other kinds account for 2, and one more would be a leftover.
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

    // A rename onto the link's own path would replace the link and leave the old text in
    // real.json, so both the real file and the link are checked.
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
        // Reading to the end leaves the file position after the 5 bytes of "first", so this write
        // lands behind them and overwrites nothing.
        file.write(" second");
    }
    EXPECT_EQ(readAll(path), "first second");

    const QString missingFolder = dir.filePath(QStringLiteral("no/such/folder/file.txt"));
    EXPECT_THROW(writeFileAtomically(missingFolder, "x"), FileWriteError);
    QFile file(missingFolder);
    EXPECT_THROW(openRegularFileForWriting(file, QIODevice::WriteOnly | QIODevice::Append), FileWriteError);
}

// False when the open fails or fewer bytes are taken than were given, so a test does not go on
// with a half-made file. WriteOnly alone empties an existing file first.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Returns the text of a FileOpenError, copied before the exception goes away, or "passed" when the
// call returns. An exception of another kind is not caught here and fails the test itself.
std::string openFailure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const FileOpenError& e) {
        return e.what();
    }
    return "passed";
}

// A whole-file read is bounded before anything is read: a sparse file of a gigabyte costs no
// memory, and a FIFO is refused before it is opened.
TEST(RegularFileReading, ReadsASmallRegularFileWholeAndRefusesTheRestBeforeReadingIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exact = dir.filePath(QStringLiteral("exact"));
    ASSERT_TRUE(writeBytes(exact, QByteArray(4096, 'x')));
    // The limit is inclusive: 4096 bytes fit a limit of 4096 and are refused at 4095.
    EXPECT_EQ(readRegularFile(exact, 4096), QByteArray(4096, 'x'));
    EXPECT_EQ(openFailure([&] { readRegularFile(exact, 4095); }), "larger than 4095 bytes");

    const QString sparse = dir.filePath(QStringLiteral("sparse"));
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1) << 30));
    }
    EXPECT_EQ(openFailure([&] { readRegularFile(sparse, 64 * 1024); }), "larger than 65536 bytes");

    EXPECT_EQ(readRegularFile(dir.filePath(QStringLiteral("missing")), 10), std::nullopt);
    // A link to nothing counts as a missing file and gives nullopt, whereas a folder raises an
    // error.
    const QString dangling = dir.filePath(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dangling));
    EXPECT_EQ(readRegularFile(dangling, 10), std::nullopt);
    EXPECT_EQ(openFailure([&] { readRegularFile(dir.path(), 10); }), "not a regular file");

    const test::PipeWatch pipe(dir.filePath(QStringLiteral("fifo")));
    ASSERT_TRUE(pipe.made());
    EXPECT_EQ(openFailure([&] { readRegularFile(pipe.path(), 10); }), "not a regular file");
    EXPECT_FALSE(pipe.openedByAReader());
}

// A lock is judged before it is locked: only what a locker makes (nothing, an empty file being
// written, a small file of this user's naming a process) is left to the lock.
TEST(RegularFileLocks, OnlyALockFileAsALockerMakesItIsLeftToTheLock)
{
    // The process number stands on the first line; the "hello" case below has none and is refused.
    const QByteArray lockText = "4242\nVesperline\nhost\n";
    struct Case {
        const char* name;
        std::function<bool(const QString& lock, const QString& folder)> make;
        const char* expected;
    };
    const Case cases[] = {
        {"nothing", [](const QString&, const QString&) { return true; }, "passed"},
        {"an empty file", [](const QString& lock, const QString&) { return writeBytes(lock, {}); }, "passed"},
        {"a lock file", [&](const QString& lock, const QString&) { return writeBytes(lock, lockText); },
         "passed"},
        {"an empty file left long ago",
         [](const QString& lock, const QString&) {
             // As empty as the file that passes above; only its age of 3600 seconds differs, which
             // tells a lock still being written from a leftover.
             QFile file(lock);
             return file.open(QIODevice::WriteOnly) &&
                    file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime);
         },
         "not a lock file"},
        {"text that names no process",
         [](const QString& lock, const QString&) { return writeBytes(lock, "hello\n"); }, "not a lock file"},
        {"a long file",
         [&](const QString& lock, const QString&) {
             // 21 + 5000 = 5021 bytes, over the limit of 4096 although the beginning is a
             // well-formed lock.
             return writeBytes(lock, lockText + QByteArray(5000, 'x'));
         },
         "larger than 4096 bytes"},
        {"a link to a lock file",
         [&](const QString& lock, const QString& folder) {
             return writeBytes(folder + QStringLiteral("/real"), lockText) &&
                    QFile::link(folder + QStringLiteral("/real"), lock);
         },
         "a link, which a lock file never is"},
        {"a link to nothing",
         [](const QString& lock, const QString& folder) {
             return QFile::link(folder + QStringLiteral("/nowhere"), lock);
         },
         "a link, which a lock file never is"},
        {"a folder", [](const QString& lock, const QString&) { return QDir().mkpath(lock); },
         "not a regular file"},
        {"a FIFO",
         [](const QString& lock, const QString&) {
             return ::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0;
         },
         "not a regular file"},
        {"a read-only lock file",
         [&](const QString& lock, const QString&) {
             return writeBytes(lock, lockText) && ::chmod(QFile::encodeName(lock).constData(), 0444) == 0;
         },
         "not this user's to replace"},
        {"a FIFO where a stale lock is replaced",
         [&](const QString& lock, const QString&) {
             // The lock itself is well formed, so the refusal comes from the FIFO beside it: the
             // path with .rmlock added is judged too.
             return writeBytes(lock, lockText) &&
                    ::mkfifo(QFile::encodeName(lock + QStringLiteral(".rmlock")).constData(), 0600) == 0;
         },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the lock path, and the names some cases make beside it,
        // free of what an earlier case left.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString lock = dir.filePath(QStringLiteral("studio.lock"));
        ASSERT_TRUE(c.make(lock, dir.path()));
        EXPECT_EQ(openFailure([&] { checkLockFile(lock); }), c.expected);
    }
}

} // namespace
} // namespace vsp
