#include "documents/AnalyticsEventsFile.h"

#include "model/JsonParse.h"
#include "model/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <stdexcept>

namespace vsp::analytics_file {

namespace {

/// True when the open file's last byte ends a line (or the file is empty): a crash in the middle
/// of an append leaves a cut line without its "\n".
bool endsWithNewLine(QFile& file)
{
    const qint64 size = file.size();
    if (size == 0) {
        return true;
    }
    char last = 0;
    if (!file.seek(size - 1) || !file.getChar(&last)) {
        throw std::runtime_error("cannot read " + file.fileName().toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    return last == '\n';
}

HymnUsageEvent eventFromLine(const QByteArray& line) { return hymnUsageEventFromJson(json::parse(line)); }

/// Where the JSON object that ends `line` begins: the "{" that matches its last "}", braces
/// inside strings not counted; none when the line does not end in a whole object. One pass from
/// the end. Within a whole object every quote that is not escaped opens or closes a string, and
/// a quote is escaped when an odd run of backslashes stands before it.
std::optional<qsizetype> startOfTrailingObject(const QByteArray& line)
{
    if (line.isEmpty() || line.back() != '}') {
        return std::nullopt;
    }
    int depth = 0;
    bool inString = false;
    for (qsizetype i = line.size() - 1; i >= 0; --i) {
        const char c = line[i];
        if (c == '"') {
            qsizetype backslashes = 0;
            while (i - backslashes - 1 >= 0 && line[i - backslashes - 1] == '\\') {
                ++backslashes;
            }
            if (backslashes % 2 == 0) {
                inString = !inString;
            }
            // The run before a quote is read once here and skipped, so each byte is seen once.
            i -= backslashes;
            continue;
        }
        if (inString) {
            continue;
        }
        if (c == '}') {
            ++depth;
        } else if (c == '{' && --depth == 0) {
            return i;
        }
    }
    return std::nullopt;
}

/// A line that is not one event may be a cut line with a whole record glued behind it (files
/// written before appends began on a fresh line): the record is the object that ends the line,
/// read once; a cut start keeps nothing. Linear in the line's length, however it was damaged.
std::optional<HymnUsageEvent> recordGluedBehind(const QByteArray& line)
{
    const std::optional<qsizetype> start = startOfTrailingObject(line);
    if (!start || *start == 0) {
        return std::nullopt;
    }
    try {
        return eventFromLine(line.mid(*start));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

void appendEvent(const QString& path, const HymnUsageEvent& event)
{
    const QString folder = QFileInfo(path).path();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        throw std::runtime_error("cannot create the folder " + folder.toStdString());
    }
    // One write per line, so that appends of two recordings never interleave inside a line.
    std::string line = toJson(event).dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
    QFile file(path);
    openRegularFileForWriting(file, QIODevice::ReadWrite | QIODevice::Append);
    // After a cut line the record starts on a line of its own, or both would be lost.
    if (!endsWithNewLine(file)) {
        line.insert(line.begin(), '\n');
    }
    const qint64 written = file.write(line.data(), static_cast<qint64>(line.size()));
    if (written != static_cast<qint64>(line.size()) || !file.flush()) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
}

ReadEvents readEvents(const QString& path)
{
    ReadEvents out;
    std::optional<QByteArray> read;
    try {
        read = readRegularFile(path, maxEventsFileBytes);
    } catch (const FileOpenError& e) {
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + e.what());
    }
    if (!read) {
        return out;
    }
    out.fileExists = true;
    const QByteArray content = *std::move(read);
    int lineNumber = 0;
    for (const QByteArray& piece : content.split('\n')) {
        ++lineNumber;
        const QByteArray trimmed = piece.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        try {
            out.events.push_back(eventFromLine(trimmed));
        } catch (const std::exception& e) {
            out.skipped.push_back(SkippedLine{.line = lineNumber, .error = log::ErrorInfo::from(e)});
            if (std::optional<HymnUsageEvent> glued = recordGluedBehind(trimmed)) {
                out.events.push_back(std::move(*glued));
            }
        }
    }
    return out;
}

void removeFile(const QString& path)
{
    QFile file(path);
    if (file.exists() && !file.remove()) {
        throw std::runtime_error("cannot delete " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
}

} // namespace vsp::analytics_file
