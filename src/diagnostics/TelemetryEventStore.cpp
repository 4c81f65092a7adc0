/*
 * Collects telemetry lines in one active buffer per stream, packs full buffers into gzip archives
 * and lists those for upload. An appended line is turned into text in the caller, then goes
 * through queueWrite, which decides where the rest runs: at once for the memory store, on a single
 * pool thread for the file store. The shared rules in the base class reach storage through virtual
 * functions that report trouble by throwing, and their callers log it or pass it on. rotate() and
 * the queries that wait call drainWrites first, so they see the queued lines and do not touch the
 * buffers beside the writer.
 */
#include "diagnostics/TelemetryEventStore.h"

#include "diagnostics/Gzip.h"
#include "model/Clock.h"
#include "model/Logger.h"
#include "model/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace vsp {

namespace {

const log::Logger& storeLog()
{
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.shared.telemetry"));
    return logger;
}

const QString kArchiveSuffix = QStringLiteral(".jsonl.gz");

void fine(const QString& message, const std::exception& e)
{
    storeLog().log(log::Level::Fine, message, log::ErrorInfo::from(e));
}

// Orders archives for the quota: diagnostics before copyright, oldest first within each.
// The copyright counter is what licensing reports rest on and is kept whatever the opt-in, so
// it is the last to go; the time and sequence are compared as numbers, not as text.
struct QuotaKey {
    int stream = 0;
    std::int64_t epochMs = 0;
    std::int64_t sequence = 0;
    QString name = {};
    bool operator<(const QuotaKey& other) const
    {
        return std::tie(stream, epochMs, sequence, name) <
               std::tie(other.stream, other.epochMs, other.sequence, other.name);
    }
};

QuotaKey quotaKeyOf(const QString& name)
{
    const QString copyright = telemetryArchivePrefix(TelemetryStream::Copyright);
    QuotaKey key{.stream = name.startsWith(copyright) ? 1 : 0, .epochMs = 0, .sequence = 0, .name = name};
    QString rest = name;
    rest.chop(kArchiveSuffix.size());
    const QStringList parts = rest.split(QLatin1Char('_'));
    if (parts.size() >= 2) {
        key.epochMs = parts[parts.size() - 2].toLongLong();
        key.sequence = parts.last().toLongLong();
    }
    return key;
}

} // namespace

QString telemetryBufferName(TelemetryStream stream)
{
    return stream == TelemetryStream::Copyright ? QStringLiteral("copyright_buffer_active.jsonl")
                                                : QStringLiteral("otlp_buffer_active.jsonl");
}

QString telemetryArchivePrefix(TelemetryStream stream)
{
    return stream == TelemetryStream::Copyright ? QStringLiteral("copyright_events_")
                                                : QStringLiteral("otlp_events_");
}

// ---- shared buffer and archive rules -------------------------------------------------------

void TelemetryEventStore::append(TelemetryStream stream, const Json& line)
{
    QByteArray text;
    try {
        text = QByteArray::fromStdString(line.dump()) + '\n';
    } catch (const std::exception& e) {
        fine(QStringLiteral("Failed writing telemetry event to ") + telemetryBufferName(stream), e);
        return;
    }
    queueWrite([this, stream, line, text] { appendNow(stream, line, text); });
}

void TelemetryEventStore::appendNow(TelemetryStream stream, const Json& line, const QByteArray& text)
{
    try {
        appendText(stream, line, text);
        // The size is checked after the append, so a line is never split between archives: a
        // buffer of 511,900 bytes that takes a 300-byte line reaches 512,200 and is archived
        // whole.
        if (bufferSize(stream) >= rotateAtBytes) {
            rotateNow(stream);
        }
    } catch (const std::exception& e) {
        fine(QStringLiteral("Failed writing telemetry event to ") + telemetryBufferName(stream), e);
    }
}

void TelemetryEventStore::waitForWrites() const { drainWrites(); }

bool TelemetryEventStore::waitForWrites(std::chrono::milliseconds limit) const { return drainWrites(limit); }

void TelemetryEventStore::prepareUpload(bool includeDiagnostics, std::function<void(UploadList)> done)
{
    queueWrite([this, includeDiagnostics, done = std::move(done)] {
        UploadList list;
        try {
            // rotateNow keeps its own failures to itself, so a buffer that cannot be archived
            // stays in place and the archives already there are still listed. Only what the size
            // checks and the listing throw ends up in list.error.
            if (bufferSize(TelemetryStream::Copyright) > 0) {
                rotateNow(TelemetryStream::Copyright);
            }
            if (includeDiagnostics && bufferSize(TelemetryStream::Diagnostics) > 0) {
                rotateNow(TelemetryStream::Diagnostics);
            }
            const QString copyright = telemetryArchivePrefix(TelemetryStream::Copyright);
            for (const Archive& a : listArchives()) {
                if (includeDiagnostics || a.name.startsWith(copyright)) {
                    list.archives << a.name;
                }
            }
            std::sort(list.archives.begin(), list.archives.end());
        } catch (const std::exception& e) {
            list.archives.clear();
            list.error = QString::fromUtf8(e.what());
        }
        done(std::move(list));
    });
}

void TelemetryEventStore::removeArchiveLater(const QString& name)
{
    queueWrite([this, name] {
        try {
            removeArchive(name);
        } catch (const std::exception& e) {
            fine(QStringLiteral("Failed deleting telemetry archive ") + name, e);
        }
    });
}

bool TelemetryEventStore::bufferHasData(TelemetryStream stream) const
{
    drainWrites();
    return bufferSize(stream) > 0;
}

void TelemetryEventStore::rotate(TelemetryStream stream)
{
    drainWrites();
    rotateNow(stream);
}

void TelemetryEventStore::rotateNow(TelemetryStream stream)
{
    try {
        if (bufferSize(stream) <= 0) {
            return;
        }
        const std::int64_t epochMs = clock::nowMicros() / 1000;
        // The number is used up even when a later step fails, and it keeps two rotations in the
        // same millisecond apart. It starts at 0 with each store, so the time is what separates
        // the archives of different runs.
        const std::uint64_t sequence = sequence_++;
        const QString name = telemetryArchivePrefix(stream) + QString::number(epochMs) + QLatin1Char('_') +
                             QString::number(sequence) + kArchiveSuffix;
        // The buffer is removed only after its archive has been written; the other way round, a
        // failed write would lose the lines.
        writeArchive(name, gzipCompress(readBuffer(stream)));
        removeBuffer(stream);
    } catch (const std::exception& e) {
        fine(QStringLiteral("Failed rotating telemetry buffer ") + telemetryBufferName(stream), e);
        return;
    }
    enforceQuota();
}

void TelemetryEventStore::enforceQuota()
{
    try {
        std::vector<Archive> all = listArchives();
        std::int64_t total = 0;
        for (const Archive& a : all) {
            total += a.size;
        }
        std::sort(all.begin(), all.end(),
                  [](const Archive& a, const Archive& b) { return quotaKeyOf(a.name) < quotaKeyOf(b.name); });
        for (const Archive& a : all) {
            if (total <= archiveQuotaBytes) {
                break;
            }
            removeArchive(a.name);
            total -= a.size;
        }
    } catch (const std::exception& e) {
        fine(QStringLiteral("Failed enforcing telemetry disk quota"), e);
    }
}

void TelemetryEventStore::purgeDiagnostics()
{
    // Queued behind the lines already appended, which are purged with the rest.
    queueWrite([this] {
        try {
            removeBuffer(TelemetryStream::Diagnostics);
            const QString prefix = telemetryArchivePrefix(TelemetryStream::Diagnostics);
            for (const Archive& a : listArchives()) {
                if (a.name.startsWith(prefix)) {
                    removeArchive(a.name);
                }
            }
        } catch (const std::exception& e) {
            fine(QStringLiteral("Failed purging diagnostics telemetry buffers"), e);
        }
    });
}

bool TelemetryEventStore::hasPending(TelemetryStream stream) const
{
    drainWrites();
    if (bufferSize(stream) > 0) {
        return true;
    }
    const QString prefix = telemetryArchivePrefix(stream);
    const std::vector<Archive> all = listArchives();
    return std::any_of(all.begin(), all.end(), [&](const Archive& a) { return a.name.startsWith(prefix); });
}

QStringList TelemetryEventStore::archives(bool includeDiagnostics) const
{
    drainWrites();
    const QString copyright = telemetryArchivePrefix(TelemetryStream::Copyright);
    QStringList names;
    for (const Archive& a : listArchives()) {
        if (includeDiagnostics || a.name.startsWith(copyright)) {
            names << a.name;
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---- memory --------------------------------------------------------------------------------

std::function<QByteArray()> MemoryTelemetryEventStore::archiveReader(const QString& name) const
{
    // An unknown name is reported when the returned function is called, not here. The function
    // carries its own QByteArray, so it still works after the archive has been removed, and on
    // another thread.
    const auto it = archives_.find(name);
    if (it == archives_.end()) {
        return []() -> QByteArray { throw std::runtime_error("no such telemetry archive"); };
    }
    return [bytes = it->second] { return bytes; };
}

void MemoryTelemetryEventStore::removeArchive(const QString& name) { archives_.erase(name); }

const std::deque<Json>& MemoryTelemetryEventStore::lines(TelemetryStream stream) const
{
    return buffer(stream).lines;
}

QByteArray MemoryTelemetryEventStore::text(TelemetryStream stream) const { return buffer(stream).text; }

void MemoryTelemetryEventStore::appendText(TelemetryStream stream, const Json& line, const QByteArray& text)
{
    Buffer& b = buffer(stream);
    // The two forms must stay in step: text gives the size and is what gets archived, while lines
    // serves lines() only. removeBuffer replaces the whole Buffer and so clears both.
    b.lines.push_back(line);
    b.text += text;
}

std::int64_t MemoryTelemetryEventStore::bufferSize(TelemetryStream stream) const
{
    return buffer(stream).text.size();
}

void MemoryTelemetryEventStore::removeBuffer(TelemetryStream stream) { buffer(stream) = Buffer{}; }

void MemoryTelemetryEventStore::writeArchive(const QString& name, const QByteArray& gzip)
{
    archives_[name] = gzip;
}

std::vector<TelemetryEventStore::Archive> MemoryTelemetryEventStore::listArchives() const
{
    std::vector<Archive> out;
    for (const auto& [name, bytes] : archives_) {
        out.push_back(Archive{.name = name, .size = bytes.size()});
    }
    return out;
}

// ---- files ---------------------------------------------------------------------------------

namespace {

// Set while a store's writer runs a queued write: a call from there (the quota's removals)
// must not wait for the writer, which is itself.
thread_local bool onTelemetryWriter = false;

} // namespace

FileTelemetryEventStore::FileTelemetryEventStore(QString folder, std::shared_ptr<QThreadPool> writer)
    : folder_(std::move(folder))
    , writer_(writer ? std::move(writer) : std::make_shared<QThreadPool>())
{
    // One thread: the pool runs its queue in order, so the lines land as they were appended.
    writer_->setMaxThreadCount(1);
}

// The queued functions hold a plain pointer to this store and call the overrides of this class, so
// the wait has to happen here; in the base destructor those overrides and folder_ would already be
// gone.
FileTelemetryEventStore::~FileTelemetryEventStore() { drainWrites(); }

void FileTelemetryEventStore::queueWrite(std::function<void()> write)
{
    // Functions queued here must deal with their own exceptions: one that escaped would skip the
    // line that clears the flag.
    writer_->start([write = std::move(write)] {
        onTelemetryWriter = true;
        write();
        onTelemetryWriter = false;
    });
}

void FileTelemetryEventStore::drainWrites() const
{
    // waitForDone also counts the task that is running, so a wait from inside that task would
    // never end.
    if (!onTelemetryWriter) {
        writer_->waitForDone();
    }
}

bool FileTelemetryEventStore::drainWrites(std::chrono::milliseconds limit) const
{
    // On the writer thread this reports true without waiting, as the earlier writes have already
    // run there. Elsewhere waitForDone gives false when the time runs out; Qt takes -1 as no
    // limit.
    return onTelemetryWriter || writer_->waitForDone(static_cast<int>(limit.count()));
}

QString FileTelemetryEventStore::path(const QString& name) const { return folder_ + QLatin1Char('/') + name; }

QString FileTelemetryEventStore::bufferPath(TelemetryStream stream) const
{
    return path(telemetryBufferName(stream));
}

bool FileTelemetryEventStore::exists() const
{
    // The first queued line creates the folder.
    drainWrites();
    return QFileInfo(folder_).isDir();
}

// Only the path is captured, not the store, so the function may run on another thread and outlive
// the store. The file is opened when the function is called, so an archive removed in between
// surfaces then, as an exception.
std::function<QByteArray()> FileTelemetryEventStore::archiveReader(const QString& name) const
{
    // The names come from prepareUpload, on the writer, after the archives were written.
    return [archivePath = path(name)] {
        // The quota holds all archives together: one beyond it was not written by this store.
        std::optional<QByteArray> bytes;
        try {
            bytes = readRegularFile(archivePath, archiveQuotaBytes);
        } catch (const FileOpenError& e) {
            throw std::runtime_error(std::string("cannot read the archive: ") + e.what());
        }
        if (!bytes) {
            throw std::runtime_error("the archive is gone");
        }
        return *std::move(bytes);
    };
}

void FileTelemetryEventStore::removeArchive(const QString& name)
{
    QFile file(path(name));
    if (file.exists() && !file.remove()) {
        throw std::runtime_error(file.errorString().toStdString());
    }
}

void FileTelemetryEventStore::appendText(TelemetryStream stream, const Json&, const QByteArray& text)
{
    if (!QDir().mkpath(folder_)) {
        throw std::runtime_error("cannot create the telemetry folder");
    }
    QFile file(bufferPath(stream));
    // ReadWrite rather than write-only, because the last byte is read back before the new line
    // goes in.
    openRegularFileForWriting(file, QIODevice::ReadWrite);
    QByteArray out;
    const qint64 size = file.size();
    if (size > 0) {
        // A process that ended in the middle of a line leaves it without its "\n"; ending it
        // here keeps the cut line apart, so it is the only line skipped when the buffer is read.
        char last = '\n';
        if (!file.seek(size - 1) || !file.getChar(&last)) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        if (last != '\n') {
            out += '\n';
        }
    }
    out += text;
    // A pending "\n" and the new line go out in one write at the old end. flush() hands Qt's
    // buffer to the system, so a full disk can show up here, and the bufferSize() call that
    // follows in appendNow already counts this line.
    if (!file.seek(size) || file.write(out) != out.size() || !file.flush()) {
        throw std::runtime_error(file.errorString().toStdString());
    }
}

std::int64_t FileTelemetryEventStore::bufferSize(TelemetryStream stream) const
{
    const QFileInfo info(bufferPath(stream));
    // Something other than a file under that name, or nothing at all, counts as an empty buffer,
    // so it is neither rotated nor reported as pending.
    return info.isFile() ? info.size() : 0;
}

QByteArray FileTelemetryEventStore::readBuffer(TelemetryStream stream) const
{
    // A buffer rotates at rotateAtBytes; one far longer was not written here.
    std::optional<QByteArray> bytes;
    try {
        bytes = readRegularFile(bufferPath(stream), maxArchiveTextBytes);
    } catch (const FileOpenError& e) {
        throw std::runtime_error(std::string("cannot read the buffer: ") + e.what());
    }
    if (!bytes) {
        throw std::runtime_error("the buffer is gone");
    }
    return *std::move(bytes);
}

void FileTelemetryEventStore::removeBuffer(TelemetryStream stream)
{
    QFile file(bufferPath(stream));
    if (file.exists() && !file.remove()) {
        throw std::runtime_error(file.errorString().toStdString());
    }
}

void FileTelemetryEventStore::writeArchive(const QString& name, const QByteArray& gzip)
{
    // Written under a temporary name and renamed when complete, so no half archive is listed.
    writeFileAtomically(path(name), gzip);
}

std::vector<TelemetryEventStore::Archive> FileTelemetryEventStore::listArchives() const
{
    std::vector<Archive> out;
    const QDir dir(folder_);
    // A missing folder, as before the first line, gives an empty list, not an error.
    if (!dir.exists()) {
        return out;
    }
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // The active buffers end in ".jsonl" without ".gz", so the suffix alone keeps them out of
        // uploads and the quota.
        if (info.fileName().endsWith(kArchiveSuffix)) {
            out.push_back(Archive{.name = info.fileName(), .size = info.size()});
        }
    }
    return out;
}

} // namespace vsp
