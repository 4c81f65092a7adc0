#pragma once

// Paths that a writer must refuse, for the tests of every file the studio writes: a FIFO, a link
// to a FIFO, a link to a device, a link to a folder and a folder. The FIFO's reading end is held
// open and drained while the target lives, so a writer that opens it does not block the test but
// shows as bytes that arrived, and a reader blocked in opening it is let go with an empty file.
// The device is a node of the test's own (the null device's numbers)
// when the test may make one, else a link to /dev/null: a writer that renames over it then
// replaces only the test's node, and one without that right cannot replace the system's.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vsp::test {

enum class WriteTargetKind { fifo, linkToFifo, linkToDevice, linkToFolder, folder };

inline const char* writeTargetName(WriteTargetKind kind)
{
    switch (kind) {
    case WriteTargetKind::fifo:
        return "a FIFO";
    case WriteTargetKind::linkToFifo:
        return "a link to a FIFO";
    case WriteTargetKind::linkToDevice:
        return "a link to a device";
    case WriteTargetKind::linkToFolder:
        return "a link to a folder";
    case WriteTargetKind::folder:
        return "a folder";
    }
    return "?";
}

inline const std::vector<WriteTargetKind>& allWriteTargets()
{
    static const std::vector<WriteTargetKind> kinds{WriteTargetKind::fifo, WriteTargetKind::linkToFifo,
                                                    WriteTargetKind::linkToDevice,
                                                    WriteTargetKind::linkToFolder, WriteTargetKind::folder};
    return kinds;
}

class HostileWriteTarget {
public:
    /// Makes `kind` at `path` (which must not exist); its FIFO, device or folder lies in
    /// `spareFolder` (which must exist) when `path` is a link.
    HostileWriteTarget(WriteTargetKind kind, QString path, const QString& spareFolder)
        : kind_(kind)
        , path_(std::move(path))
    {
        const QString fifo =
            kind == WriteTargetKind::fifo ? path_ : QDir(spareFolder).filePath(QStringLiteral("fifo"));
        switch (kind) {
        case WriteTargetKind::fifo:
        case WriteTargetKind::linkToFifo:
            made_ = ::mkfifo(encoded(fifo), 0600) == 0;
            fifo_ = QFile::encodeName(fifo);
            if (made_) {
                reader_ = ::open(encoded(fifo), O_RDONLY | O_NONBLOCK);
                made_ = reader_ >= 0;
                drain_ = std::thread([this] { drain(); });
            }
            if (kind == WriteTargetKind::linkToFifo) {
                made_ = made_ && link(fifo);
            }
            break;
        case WriteTargetKind::linkToDevice: {
            const QString node = QDir(spareFolder).filePath(QStringLiteral("device"));
            const bool ownNode = ::mknod(encoded(node), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
            made_ = link(ownNode ? node : QStringLiteral("/dev/null"));
            break;
        }
        case WriteTargetKind::linkToFolder: {
            const QString folder = QDir(spareFolder).filePath(QStringLiteral("folder"));
            made_ = QDir().mkpath(folder) && link(folder);
            break;
        }
        case WriteTargetKind::folder:
            made_ = QDir().mkpath(path_);
            break;
        }
        before_ = state();
    }
    HostileWriteTarget(const HostileWriteTarget&) = delete;
    HostileWriteTarget& operator=(const HostileWriteTarget&) = delete;
    ~HostileWriteTarget()
    {
        stop_ = true;
        if (drain_.joinable()) {
            drain_.join();
        }
        if (reader_ >= 0) {
            ::close(reader_);
        }
    }

    bool made() const { return made_; }
    const QString& path() const { return path_; }
    const char* name() const { return writeTargetName(kind_); }

    /// Whether the path and what it leads to are as they were made, and no byte reached a FIFO.
    bool untouched()
    {
        // Bytes still in the pipe count too: the drain may not have read them yet.
        readPending();
        return state() == before_ && received_ == 0;
    }

private:
    struct State {
        mode_t linkMode = 0;
        QByteArray linkTarget;
        mode_t targetMode = 0;
        dev_t targetDevice = 0;
        ino_t targetInode = 0;
        bool operator==(const State&) const = default;
    };

    static const char* encoded(const QString& path)
    {
        static thread_local QByteArray bytes;
        bytes = QFile::encodeName(path);
        return bytes.constData();
    }

    bool link(const QString& target)
    {
        return ::symlink(QFile::encodeName(target).constData(), encoded(path_)) == 0;
    }

    State state() const
    {
        State s;
        struct stat status {};
        const QByteArray path = QFile::encodeName(path_);
        if (::lstat(path.constData(), &status) == 0) {
            s.linkMode = status.st_mode;
        }
        char target[4096];
        const ssize_t n = ::readlink(path.constData(), target, sizeof target);
        if (n > 0) {
            s.linkTarget = QByteArray(target, int(n));
        }
        if (::stat(path.constData(), &status) == 0) {
            s.targetMode = status.st_mode;
            s.targetDevice = status.st_rdev;
            s.targetInode = status.st_ino;
        }
        return s;
    }

    void readPending()
    {
        char buffer[4096];
        ssize_t n = 0;
        while (reader_ >= 0 && (n = ::read(reader_, buffer, sizeof buffer)) > 0) {
            received_ += n;
        }
    }

    void drain()
    {
        while (!stop_) {
            readPending();
            // A reader blocked in opening the pipe goes on (and reads an empty file).
            const int writer = ::open(fifo_.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    WriteTargetKind kind_;
    QString path_;
    bool made_ = false;
    QByteArray fifo_;
    int reader_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<long long> received_{0};
    std::thread drain_;
    State before_;
};

} // namespace vsp::test
