#include "model/RegularFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vsp {
namespace {

const char* const kNotRegular = "not a regular file";

FileOpenError notRegular() { return FileOpenError(kNotRegular); }

FileOpenError tooLarge(qint64 maxBytes)
{
    return FileOpenError(QStringLiteral("larger than %1 bytes").arg(maxBytes).toStdString());
}

constexpr qint64 emptyLockPatienceSeconds = 10;

// One lock file as QLockFile makes it: a plain file of this user's, small, a process id first.
void judgeLockFile(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat status {};
    // lstat: QLockFile never makes a link, and it cannot take over or remove one that leads
    // nowhere, so a link is refused before anything follows it.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        if (errno == ENOENT) {
            return;
        }
        throw FileOpenError(qt_error_string(errno).toStdString());
    }
    if (S_ISLNK(status.st_mode)) {
        throw FileOpenError("a link, which a lock file never is");
    }
    if (!S_ISREG(status.st_mode)) {
        throw notRegular();
    }
    // A stale lock is replaced by opening it for writing; one that cannot be would be waited
    // for as long as the locker waits.
    if (status.st_uid != ::geteuid() || (status.st_mode & S_IWUSR) == 0) {
        throw FileOpenError("not this user's to replace");
    }
    const qint64 ageSeconds = static_cast<qint64>(::time(nullptr)) - static_cast<qint64>(status.st_mtime);
#else
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return;
    }
    if (info.isSymLink()) {
        throw FileOpenError("a link, which a lock file never is");
    }
    if (!info.isFile()) {
        throw notRegular();
    }
    if (!info.isWritable()) {
        throw FileOpenError("not this user's to replace");
    }
    const qint64 ageSeconds = info.lastModified().secsTo(QDateTime::currentDateTime());
#endif
    const std::optional<QByteArray> bytes = readRegularFile(path, maxLockFileBytes);
    if (!bytes) {
        return; // gone since
    }
    // A locker writes its process id as soon as it has made the file: an empty one is being
    // written, unless it was left empty long ago by a process that ended at that moment.
    if (bytes->isEmpty()) {
        if (ageSeconds > emptyLockPatienceSeconds) {
            throw FileOpenError("not a lock file");
        }
        return;
    }
    bool isNumber = false;
    const qint64 pid = bytes->left(bytes->indexOf('\n')).trimmed().toLongLong(&isNumber);
    if (!isNumber || pid <= 0) {
        // Nobody can be found to hold it, so it never goes stale.
        throw FileOpenError("not a lock file");
    }
}

FileWriteError writeError(const QString& path, const QString& reason)
{
    return FileWriteError(QStringLiteral("Could not write %1: %2").arg(path, reason).toStdString());
}

FileWriteError notRegularTarget(const QString& path)
{
    return writeError(path, QString::fromLatin1(kNotRegular));
}

} // namespace

void openRegularFile(QFile& file)
{
    const QFileInfo info(file.fileName());
    if (info.exists() && !info.isFile()) {
        throw notRegular();
    }
#ifdef Q_OS_UNIX
    // Without O_NONBLOCK a FIFO swapped in after the check above would block this open.
    const int fd =
        ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw FileOpenError(qt_error_string(errno).toStdString());
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw notRegular();
    }
    // A regular file reads alike either way; the descriptor goes on as an ordinary one.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileOpenError(file.errorString().toStdString());
    }
#else
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileOpenError(file.errorString().toStdString());
    }
    if (!QFileInfo(file.fileName()).isFile()) {
        file.close();
        throw notRegular();
    }
#endif
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    // Nothing there, or a link to nothing (which QFile counts as there).
#ifdef Q_OS_UNIX
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT) {
        return std::nullopt;
    }
#else
    if (!file.exists()) {
        return std::nullopt;
    }
#endif
    openRegularFile(file);
    if (file.size() > maxBytes) {
        throw tooLarge(maxBytes);
    }
    // Read a piece at a time, so a small file costs what it holds; one byte past the bound tells
    // a file that grew since it was opened from one that did not.
    QByteArray bytes;
    while (bytes.size() <= maxBytes) {
        const QByteArray piece = file.read(std::min<qint64>(maxBytes + 1 - bytes.size(), 65536));
        if (piece.isEmpty()) {
            break;
        }
        bytes += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        throw FileOpenError(file.errorString().toStdString());
    }
    if (bytes.size() > maxBytes) {
        throw tooLarge(maxBytes);
    }
    return bytes;
}

void checkLockFile(const QString& path)
{
    judgeLockFile(path);
    judgeLockFile(path + QStringLiteral(".rmlock"));
}

void checkWritableFile(const QString& path)
{
#ifdef Q_OS_UNIX
    // stat() follows links. A path it cannot resolve (missing, a link to nothing, a folder that
    // cannot be searched) is left to the writer, which makes a regular file or fails on its own.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        throw notRegularTarget(path);
    }
#else
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        throw notRegularTarget(path);
    }
#endif
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    checkWritableFile(path);
    // QSaveFile writes a temporary file beside the target (beside a link's target) and renames it
    // over the target on commit, after flushing it to disk; until then the old file stays whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw writeError(path, file.errorString());
    }
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw writeError(path, reason);
    }
    // A FIFO or a device swapped in while the bytes were written is not renamed over either.
    try {
        checkWritableFile(path);
    } catch (const FileWriteError&) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit()) {
        throw writeError(path, file.errorString());
    }
}

void openRegularFileForWriting(QFile& file, QIODevice::OpenMode mode)
{
    const QString path = file.fileName();
    checkWritableFile(path);
#ifdef Q_OS_UNIX
    // O_NONBLOCK: a FIFO swapped in after the check above fails the open at once (no reader) or
    // is opened and refused below (a reader), instead of blocking this thread.
    int flags = O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    flags |= mode.testFlag(QIODevice::ReadOnly) ? O_RDWR : O_WRONLY;
    if (mode.testFlag(QIODevice::Append)) {
        flags |= O_APPEND;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (fd < 0) {
        throw writeError(path, qt_error_string(errno));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw notRegularTarget(path);
    }
    const int fdFlags = ::fcntl(fd, F_GETFL);
    if (fdFlags >= 0) {
        ::fcntl(fd, F_SETFL, fdFlags & ~O_NONBLOCK);
    }
    if (!file.open(fd, mode & ~QIODevice::Truncate, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw writeError(path, file.errorString());
    }
#else
    if (!file.open(mode & ~QIODevice::Truncate)) {
        throw writeError(path, file.errorString());
    }
    if (!QFileInfo(path).isFile()) {
        file.close();
        throw notRegularTarget(path);
    }
#endif
}

} // namespace vsp
