#include "model/VspLogging.h"

#include "model/LogRedactor.h"
#include "model/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vsp {

namespace {

constexpr auto kConsoleThreshold = log::Level::Info;
constexpr auto kFileThreshold = log::Level::Info;

struct State {
    // Guards everything below; never held while calling out to telemetry or the logger (a record
    // is posted to forwardContext under it, which calls out to neither).
    std::mutex mutex;
    std::function<void()> unsubscribe;
    std::optional<QString> folder;
    TelemetrySink* telemetry = nullptr;
    // Lives in the thread that called init(); records from other threads are forwarded there.
    // Replaced or let go only under the mutex: workers post to it under the mutex too.
    std::unique_ptr<QObject> forwardContext;

    ~State()
    {
        std::lock_guard lock(mutex);
        telemetry = nullptr;
        forwardContext.reset();
    }
};

State& state()
{
    static State s;
    return s;
}

QString stripTrailingSpace(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) {
        --end;
    }
    text.truncate(end);
    return text;
}

// Text from outside (ids, file names, addresses) reaches log messages: a line break in it must
// not start a forged entry, nor an escape sequence rewrite the console.
QString escapeControls(const QString& text, bool keepLineBreaks)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (keepLineBreaks && u == u'\n') {
            out += c;
        } else if (u == u'\n') {
            out += QLatin1String("\\n");
        } else if (u == u'\r') {
            out += QLatin1String("\\r");
        } else if (u == u'\t') {
            out += QLatin1String("\\t");
        } else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) {
            out += QLatin1String("\\x") + QString::number(unsigned(u), 16).rightJustified(2, u'0').toUpper();
        } else if (u == 0x2028 || u == 0x2029) {
            out += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

// Redacting runs a few patterns over the whole text: a huge message is cut long before that,
// far enough past the entry's cap that nothing cut here could have reached the file.
constexpr qsizetype kRedactedChars = 8 * VspLogging::maxRecordBytes;

QString redactedPart(const QString& text, bool keepLineBreaks)
{
    return escapeControls(LogRedactor::redact(text.left(kRedactedChars)), keepLineBreaks);
}

QString capped(const QString& line)
{
    const qsizetype maxBytes = VspLogging::maxRecordBytes;
    if (line.size() * 3 <= maxBytes || line.toUtf8().size() <= maxBytes) {
        return line;
    }
    const QString mark = QString::fromUtf8(VspLogging::truncationMark);
    qsizetype budget = maxBytes - mark.toUtf8().size();
    qsizetype end = 0;
    while (end < line.size()) {
        const char32_t u = line.at(end).unicode();
        const bool pair =
            QChar::isHighSurrogate(u) && end + 1 < line.size() && line.at(end + 1).isLowSurrogate();
        const qsizetype bytes = pair ? 4 : (u < 0x80 ? 1 : (u < 0x800 ? 2 : 3));
        if (bytes > budget) {
            break;
        }
        budget -= bytes;
        end += pair ? 2 : 1;
    }
    return line.left(end) + mark;
}

QString filePath(const QString& folder, int generation)
{
    QString name = QString::fromLatin1(VspLogging::logFileName);
    if (generation > 0) {
        name += QLatin1Char('.') + QString::number(generation);
    }
    return QDir(folder).filePath(name);
}

bool isTelemetryInternalLogger(const QString& name)
{
    return name == QLatin1String("vsp.shared.telemetry") ||
           name.startsWith(QLatin1String("vsp.shared.telemetry."));
}

void require(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(what);
    }
}

void rotateFiles(const QString& folder)
{
    const QString oldest = filePath(folder, VspLogging::maxGenerations - 1);
    if (QFileInfo::exists(oldest)) {
        require(QFile::remove(oldest), "delete");
    }
    for (int i = VspLogging::maxGenerations - 2; i >= 1; --i) {
        const QString from = filePath(folder, i);
        if (QFileInfo::exists(from)) {
            require(QFile::rename(from, filePath(folder, i + 1)), "rename");
        }
    }
    const QString current = filePath(folder, 0);
    if (QFileInfo::exists(current)) {
        require(QFile::rename(current, filePath(folder, 1)), "rename");
    }
}

// Caller holds the state lock.
void writeToRotatingFile(const std::optional<QString>& folder, const QString& line)
{
    if (!folder) {
        return;
    }
    try {
        if (!QFileInfo(*folder).isDir()) {
            require(QDir().mkdir(*folder), "mkdir");
        }
        const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
        const QString current = filePath(*folder, 0);
        const QFileInfo info(current);
        if (info.exists() && info.size() + bytes.size() > VspLogging::maxFileBytes) {
            rotateFiles(*folder);
        }
        QFile file(current);
        openRegularFileForWriting(file, QIODevice::WriteOnly | QIODevice::Append);
        require(file.write(bytes) == bytes.size(), "write");
        require(file.flush(), "flush");
    } catch (...) {
        // A failed write or rotation drops this line; the next record tries again. Logging about
        // it here would only recurse.
    }
}

void emitConsole(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fputc('\n', stderr);
}

void forwardToTelemetry(TelemetrySink* telemetry, const log::LogRecord& record)
{
    if (telemetry == nullptr) {
        return;
    }
    const int level = static_cast<int>(record.level);
    if (level < static_cast<int>(log::Level::Warning)) {
        return;
    }
    const QString message = LogRedactor::redact(record.message);
    const QString logger = record.loggerName.isEmpty() ? QStringLiteral("root") : record.loggerName;
    try {
        if (level >= static_cast<int>(log::Level::Severe)) {
            const bool fatal = level >= static_cast<int>(log::Level::Shout);
            const log::ErrorInfo error =
                record.error ? log::ErrorInfo{*record.error, record.errorType.value_or(QString())}
                             : log::ErrorInfo{message, QStringLiteral("QString")};
            telemetry->recordError(error, record.stackTrace, logger + QStringLiteral(": ") + message, fatal,
                                   record.loggerName.isEmpty() ? std::nullopt
                                                               : std::optional<QString>(record.loggerName),
                                   fatal ? QStringLiteral("FATAL") : QStringLiteral("ERROR"));
        } else {
            Json data = Json::object();
            data["logger"] = logger;
            telemetry->addBreadcrumb(QStringLiteral("log.warning"), message, data);
        }
    } catch (...) {
        // Telemetry never makes logging fail.
    }
}

void handleRecord(const log::LogRecord& record)
{
    const QString line = VspLogging::formatRecord(record);
    TelemetrySink* telemetry = nullptr;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (static_cast<int>(record.level) >= static_cast<int>(kConsoleThreshold)) {
            emitConsole(line);
        }
        if (static_cast<int>(record.level) >= static_cast<int>(kFileThreshold)) {
            writeToRotatingFile(s.folder, line);
        }
        if (s.telemetry == nullptr || isTelemetryInternalLogger(record.loggerName)) {
            return;
        }
        QObject* context = s.forwardContext.get();
        if (context == nullptr || context->thread() == QThread::currentThread()) {
            telemetry = s.telemetry;
        } else {
            // Posted while the lock is held: the context goes only under it (with the process's
            // statics, after the application), so a worker that logs as the program ends never
            // posts to an object already destroyed.
            QMetaObject::invokeMethod(
                context,
                [record] {
                    TelemetrySink* current = nullptr;
                    {
                        std::lock_guard relock(state().mutex);
                        current = state().telemetry;
                    }
                    forwardToTelemetry(current, record);
                },
                Qt::QueuedConnection);
        }
    }
    if (telemetry != nullptr) {
        forwardToTelemetry(telemetry, record);
    }
}

} // namespace

void VspLogging::init(const std::optional<QString>& logFolder, TelemetrySink* telemetry)
{
    State& s = state();
    std::function<void()> previous;
    {
        std::lock_guard lock(s.mutex);
        previous = std::move(s.unsubscribe);
        s.unsubscribe = nullptr;
    }
    if (previous) {
        previous();
    }
    log::setRootLevel(log::Level::Info);

    std::optional<QString> folder;
    if (logFolder && !logFolder->isEmpty()) {
        const QFileInfo info(*logFolder);
        if (info.isDir() || (!info.exists() && QDir().mkdir(*logFolder))) {
            folder = QDir::cleanPath(info.absoluteFilePath());
        }
    }
    {
        std::lock_guard lock(s.mutex);
        s.folder = folder;
        s.telemetry = telemetry;
        s.forwardContext = std::make_unique<QObject>();
    }
    auto unsubscribe = log::addRecordListener(handleRecord);
    std::lock_guard lock(s.mutex);
    s.unsubscribe = std::move(unsubscribe);
}

void VspLogging::shutdownForTesting()
{
    State& s = state();
    std::function<void()> previous;
    {
        std::lock_guard lock(s.mutex);
        previous = std::move(s.unsubscribe);
        s.unsubscribe = nullptr;
        s.folder.reset();
        s.telemetry = nullptr;
        s.forwardContext.reset();
    }
    if (previous) {
        previous();
    }
}

QString VspLogging::formatRecord(const log::LogRecord& record)
{
    QString line = record.time.toUtc().toIso8601() + QStringLiteral(" [") + log::levelName(record.level) +
                   QStringLiteral("] [") +
                   (record.loggerName.isEmpty() ? QStringLiteral("root") : record.loggerName) +
                   QStringLiteral("] ") + redactedPart(record.message, false);
    if (record.error) {
        line += QStringLiteral(" | error=") + redactedPart(*record.error, false);
    }
    if (record.stackTrace) {
        line += QLatin1Char('\n') + stripTrailingSpace(redactedPart(*record.stackTrace, true));
    }
    return capped(line);
}

std::optional<QString> VspLogging::logFolder()
{
    std::lock_guard lock(state().mutex);
    return state().folder;
}

QStringList VspLogging::getLogFiles()
{
    const std::optional<QString> folder = logFolder();
    QStringList files;
    if (!folder || !QFileInfo(*folder).isDir()) {
        return files;
    }
    for (int generation = maxGenerations - 1; generation >= 0; --generation) {
        const QString path = filePath(*folder, generation);
        if (QFileInfo(path).isFile()) {
            files << path;
        }
    }
    return files;
}

QString VspLogging::exportSanitizedLogs(std::int64_t maxBytes)
{
    const QStringList files = getLogFiles();
    if (files.isEmpty()) {
        return QString();
    }
    QString text;
    for (const QString& path : files) {
        // A log file rotates before it passes maxFileBytes: one far longer (or a FIFO or folder
        // put in its place since it was listed) was not written here and is not read.
        std::optional<QByteArray> bytes;
        try {
            bytes = readRegularFile(path, maxFileBytes + maxRecordBytes);
        } catch (const FileOpenError& e) {
            text += QStringLiteral("[WARNING] [vsp.logging] Could not read ") + QFileInfo(path).fileName() +
                    QStringLiteral(": ") + LogRedactor::redact(QString::fromUtf8(e.what())) +
                    QLatin1Char('\n');
            continue;
        }
        if (!bytes) {
            continue; // rotated away since it was listed
        }
        const QString content = QString::fromUtf8(*bytes);
        if (content.isEmpty()) {
            continue;
        }
        text += LogRedactor::redact(content);
        if (!content.endsWith(QLatin1Char('\n'))) {
            text += QLatin1Char('\n');
        }
    }
    const QByteArray bytes = text.toUtf8();
    if (maxBytes < 0 || bytes.size() <= maxBytes) {
        return text;
    }
    // Keep the newest text; a character cut at the start becomes one replacement character.
    qsizetype start = bytes.size() - maxBytes;
    qsizetype skipped = 0;
    while (start + skipped < bytes.size() &&
           (static_cast<unsigned char>(bytes.at(start + skipped)) & 0xC0) == 0x80) {
        ++skipped;
    }
    QString tail = QString::fromUtf8(bytes.constData() + start + skipped, bytes.size() - start - skipped);
    if (skipped > 0) {
        tail.prepend(QChar(QChar::ReplacementCharacter));
    }
    return tail;
}

} // namespace vsp
