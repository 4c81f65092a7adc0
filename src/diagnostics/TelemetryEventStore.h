#pragma once

// Where telemetry lines go. Each line is one complete buffer line (event type, time, resource,
// then the record's keys). Two streams: diagnostics (only while the user has opted in) and the
// copyright counter (always). Each stream appends to its active buffer; a buffer of 512,000
// bytes or more is rotated into a gzip archive "<prefix><epoch ms>_<sequence>.jsonl.gz", and the
// archives together are held at 10 MiB. The service builds the lines and uploads the archives;
// a store only keeps them.
//
// Two stores: MemoryTelemetryEventStore before the telemetry folder is known (lost at exit) and
// FileTelemetryEventStore in "<application support>/telemetry". The file store appends (and
// rotates a full buffer) on a writer thread of its own, one line after the other in the order
// they came. The calls of the UI thread that change files (purge, upload preparation, removal)
// are queued behind those lines too, so they see them without waiting; the few reads that do
// wait (hasPending, archives, bufferHasData) are for start-up and tests. UI thread only, but
// for the functions archiveReader() gives.

#include "model/Json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace vsp {

enum class TelemetryStream { Diagnostics, Copyright };

/// "otlp_buffer_active.jsonl" or "copyright_buffer_active.jsonl".
QString telemetryBufferName(TelemetryStream stream);
/// "otlp_events_" or "copyright_events_".
QString telemetryArchivePrefix(TelemetryStream stream);

class TelemetryEventStore {
public:
    /// A buffer this long or longer is rotated into an archive.
    static constexpr std::int64_t rotateAtBytes = 512'000;
    /// The archives together; the active buffers do not count.
    static constexpr std::int64_t archiveQuotaBytes = 10'485'760;
    /// The most text an archive may hold when it is read back. A buffer becomes an archive at
    /// rotateAtBytes, so anything far beyond that was not written here.
    static constexpr std::int64_t maxArchiveTextBytes = 16 * 1024 * 1024;

    struct Archive {
        QString name = {};
        std::int64_t size = 0;
    };

    virtual ~TelemetryEventStore() = default;

    /// Appends one line to the stream's buffer and rotates the buffer once it is full; the file
    /// store does it on its writer thread and returns at once. Never throws: a line that cannot
    /// be written is lost (logged FINE).
    void append(TelemetryStream stream, const Json& line);
    /// Returns once every line appended before is written (tests).
    void waitForWrites() const;
    /// Waits at most `limit` for the lines appended before; false when some were still queued.
    bool waitForWrites(std::chrono::milliseconds limit) const;

    struct UploadList {
        /// The archive names in upload order, as archives() gives them.
        QStringList archives = {};
        /// Why the folder could not be listed, when it could not.
        std::optional<QString> error = std::nullopt;
    };
    /// After the lines queued before: rotates the copyright buffer and, when `includeDiagnostics`,
    /// the diagnostics buffer (non-empty ones only), then lists the archives to send. `done` runs
    /// on the writer thread (file store) or at once (memory store): post from it to your own.
    void prepareUpload(bool includeDiagnostics, std::function<void(UploadList)> done);
    /// Deletes the archive after the writes queued before; a failure is logged FINE. Never throws.
    void removeArchiveLater(const QString& name);
    /// Compresses the stream's buffer into a new archive and starts an empty buffer, then holds
    /// the archives at the quota. Nothing happens for an empty buffer. Never throws: a failed
    /// rotation leaves the buffer for the next attempt (logged FINE).
    void rotate(TelemetryStream stream);
    /// Forgets the diagnostics buffer and every diagnostics archive (opt-out), after the lines
    /// queued before and without waiting for them; the copyright buffer and archives stay.
    /// Never throws.
    void purgeDiagnostics();
    /// Whether the stream's buffer or one of its archives holds data. Throws when the folder
    /// cannot be read.
    bool hasPending(TelemetryStream stream) const;
    /// Whether the stream's buffer holds data. Throws when it cannot be probed.
    bool bufferHasData(TelemetryStream stream) const;
    /// The archive names in upload order (ascending text order, so copyright archives first),
    /// the diagnostics ones only when `includeDiagnostics`. Throws when the folder cannot be listed.
    QStringList archives(bool includeDiagnostics) const;
    /// Rotations so far; part of every archive name.
    std::uint64_t rotationSequence() const { return sequence_; }

    /// Whether the store's folder exists (the memory store always has one).
    virtual bool exists() const = 0;
    /// A function giving the gzip bytes of an archive, which may run on any thread (the upload
    /// reads archives off the UI thread). It throws when the archive cannot be read or is larger
    /// than the quota of all archives.
    virtual std::function<QByteArray()> archiveReader(const QString& name) const = 0;
    /// Throws when it cannot be deleted.
    virtual void removeArchive(const QString& name) = 0;

protected:
    /// Runs `write` after the writes queued before it; at once in the caller by default.
    virtual void queueWrite(std::function<void()> write) { write(); }
    /// Returns once the queued writes have run; nothing to wait for by default.
    virtual void drainWrites() const {}
    /// Like drainWrites() for at most `limit`; false when writes were still queued.
    virtual bool drainWrites(std::chrono::milliseconds) const { return true; }
    /// Appends `text` (one line with its "\n") to the buffer. Throws on failure.
    virtual void appendText(TelemetryStream stream, const Json& line, const QByteArray& text) = 0;
    /// The buffer's length in bytes, 0 when it does not exist.
    virtual std::int64_t bufferSize(TelemetryStream stream) const = 0;
    virtual QByteArray readBuffer(TelemetryStream stream) const = 0;
    virtual void removeBuffer(TelemetryStream stream) = 0;
    /// Writes a complete archive, flushed to disk.
    virtual void writeArchive(const QString& name, const QByteArray& gzip) = 0;
    /// Every archive ("*.jsonl.gz" file), in any order.
    virtual std::vector<Archive> listArchives() const = 0;

private:
    void appendNow(TelemetryStream stream, const Json& line, const QByteArray& text);
    void rotateNow(TelemetryStream stream);
    void enforceQuota();
    /// Touched by the writer, and by the caller only after the writes it queued have run.
    std::uint64_t sequence_ = 0;
};

/// Lines and archives in memory. `lines()` keeps the lines of the active buffers as JSON, so
/// that tests and callers before start-up can look at them.
class MemoryTelemetryEventStore final : public TelemetryEventStore {
public:
    bool exists() const override { return true; }
    std::function<QByteArray()> archiveReader(const QString& name) const override;
    void removeArchive(const QString& name) override;

    /// The lines of the active buffer, oldest first.
    const std::deque<Json>& lines(TelemetryStream stream) const;
    /// The active buffer as JSON-lines text.
    QByteArray text(TelemetryStream stream) const;

protected:
    void appendText(TelemetryStream stream, const Json& line, const QByteArray& text) override;
    std::int64_t bufferSize(TelemetryStream stream) const override;
    QByteArray readBuffer(TelemetryStream stream) const override { return text(stream); }
    void removeBuffer(TelemetryStream stream) override;
    void writeArchive(const QString& name, const QByteArray& gzip) override;
    std::vector<Archive> listArchives() const override;

private:
    struct Buffer {
        std::deque<Json> lines;
        QByteArray text;
    };
    Buffer& buffer(TelemetryStream stream)
    {
        return stream == TelemetryStream::Copyright ? copyright_ : diagnostics_;
    }
    const Buffer& buffer(TelemetryStream stream) const
    {
        return stream == TelemetryStream::Copyright ? copyright_ : diagnostics_;
    }
    Buffer diagnostics_;
    Buffer copyright_;
    std::map<QString, QByteArray> archives_;
};

/// The buffers and archives as files in one folder, created with its parents at the first line.
class FileTelemetryEventStore final : public TelemetryEventStore {
public:
    /// `writer` is where the lines are written (tests hold it to see the order); a pool of this
    /// store's own when null. Either way one thread writes at a time, in the order appended.
    explicit FileTelemetryEventStore(QString folder, std::shared_ptr<QThreadPool> writer = nullptr);
    /// Waits for the queued lines: none is lost when the store goes.
    ~FileTelemetryEventStore() override;

    const QString& folder() const { return folder_; }
    QString bufferPath(TelemetryStream stream) const;

    bool exists() const override;
    std::function<QByteArray()> archiveReader(const QString& name) const override;
    void removeArchive(const QString& name) override;

protected:
    void queueWrite(std::function<void()> write) override;
    void drainWrites() const override;
    bool drainWrites(std::chrono::milliseconds limit) const override;
    void appendText(TelemetryStream stream, const Json& line, const QByteArray& text) override;
    std::int64_t bufferSize(TelemetryStream stream) const override;
    QByteArray readBuffer(TelemetryStream stream) const override;
    void removeBuffer(TelemetryStream stream) override;
    void writeArchive(const QString& name, const QByteArray& gzip) override;
    std::vector<Archive> listArchives() const override;

private:
    QString path(const QString& name) const;
    QString folder_;
    std::shared_ptr<QThreadPool> writer_;
};

} // namespace vsp
