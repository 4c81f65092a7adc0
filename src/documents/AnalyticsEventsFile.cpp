#include "documents/AnalyticsEventsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace vsp::analytics_file {

void appendEvent(const QString& path, const HymnUsageEvent& event)
{
    const QString folder = QFileInfo(path).path();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        throw std::runtime_error("cannot create the folder " + folder.toStdString());
    }
    // One write per line, so that appends of two recordings never interleave inside a line.
    const std::string line = toJson(event).dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw std::runtime_error("cannot open " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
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
    QFile file(path);
    if (!file.exists()) {
        return out;
    }
    out.fileExists = true;
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot open " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    int lineNumber = 0;
    for (const QByteArray& piece : content.split('\n')) {
        ++lineNumber;
        const QByteArray trimmed = piece.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        try {
            out.events.push_back(hymnUsageEventFromJson(Json::parse(trimmed.begin(), trimmed.end())));
        } catch (const std::exception& e) {
            out.skipped.push_back(SkippedLine{.line = lineNumber, .error = log::ErrorInfo::from(e)});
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
