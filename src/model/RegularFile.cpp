#include "model/RegularFile.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vsp {
namespace {

FileOpenError notRegular() { return FileOpenError("not a regular file"); }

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

} // namespace vsp
