#pragma once

// A telemetry store on a disk that stopped answering, for the quit tests and the quit benchmark:
// buffers live in memory, every archive read hangs for good, and (when asked) queued writes never
// end. `reading` turns true once an archive read has started to hang.

#include "diagnostics/TelemetryEventStore.h"

#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <map>

namespace vsp::testing {

class StalledTelemetryDisk final : public TelemetryEventStore {
public:
    enum class Writes { answer, stall };

    explicit StalledTelemetryDisk(Writes writes = Writes::answer, std::atomic<bool>* reading = nullptr)
        : writes_(writes)
        , reading_(reading)
    {
    }
    void putArchive(const QString& name, const QByteArray& gzip) { archives_[name] = gzip; }

    bool exists() const override { return true; }
    std::function<QByteArray()> archiveReader(const QString&) const override
    {
        return [reading = reading_] {
            if (reading != nullptr) {
                *reading = true;
            }
            static QSemaphore never;
            never.acquire();
            return QByteArray();
        };
    }
    void removeArchive(const QString& name) override { archives_.erase(name); }

protected:
    bool drainWrites(std::chrono::milliseconds limit) const override
    {
        if (writes_ == Writes::answer) {
            return true;
        }
        QThread::msleep(static_cast<unsigned long>(limit.count()));
        return false;
    }
    void appendText(TelemetryStream stream, const Json&, const QByteArray& text) override
    {
        buffers_[stream] += text;
    }
    std::int64_t bufferSize(TelemetryStream stream) const override
    {
        const auto it = buffers_.find(stream);
        return it == buffers_.end() ? 0 : it->second.size();
    }
    QByteArray readBuffer(TelemetryStream stream) const override
    {
        const auto it = buffers_.find(stream);
        return it == buffers_.end() ? QByteArray() : it->second;
    }
    void removeBuffer(TelemetryStream stream) override { buffers_.erase(stream); }
    void writeArchive(const QString& name, const QByteArray& gzip) override { archives_[name] = gzip; }
    std::vector<Archive> listArchives() const override
    {
        std::vector<Archive> out;
        for (const auto& [name, bytes] : archives_) {
            out.push_back(Archive{.name = name, .size = bytes.size()});
        }
        return out;
    }

private:
    Writes writes_;
    std::atomic<bool>* reading_;
    std::map<TelemetryStream, QByteArray> buffers_;
    std::map<QString, QByteArray> archives_;
};

} // namespace vsp::testing
