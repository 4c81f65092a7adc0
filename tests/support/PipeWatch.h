#pragma once

// A FIFO for tests of code that must refuse one, and a watch on it. Opening the pipe's writing
// end succeeds only while something holds the reading end, which is what a reader blocked on
// the pipe does; the watch then lets that reader go on with an empty file, so a fault shows as a
// failed check instead of a test (or a pool thread the test program waits for) that never ends.

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vsp::test {

class PipeWatch {
public:
    /// Makes the FIFO at `path` (which must not exist) and watches it until destroyed.
    explicit PipeWatch(QString path)
        : path_(std::move(path))
        , made_(::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0)
        , thread_([this] {
            while (!stop_) {
                release();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;
    ~PipeWatch()
    {
        stop_ = true;
        thread_.join();
        release();
    }
    /// Whether the FIFO was made.
    bool made() const { return made_; }
    /// Whether something opened the pipe's reading end while it was watched.
    bool openedByAReader() const { return opened_; }
    const QString& path() const { return path_; }

private:
    void release()
    {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            opened_ = true;
            ::close(fd);
        }
    }

    QString path_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

} // namespace vsp::test
