#include "documents/ServiceFileReader.h"

#include "model/JsonParse.h"
#include "model/Logger.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace vsp {

namespace {

const log::Logger& logger()
{
    static const log::Logger instance = log::Logger::get(QStringLiteral("vsp.db"));
    return instance;
}

QString count(std::size_t n)
{
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::DefaultNumberOptions); // "10,001"
    return locale.toString(qulonglong(n));
}

QString tooLarge(std::int64_t bytes)
{
    return QStringLiteral("The service file is too large (%1 MiB; at most %2 MiB)")
        .arg((bytes + 1024 * 1024 - 1) / (1024 * 1024))
        .arg(kMaxServiceFileBytes / (1024 * 1024));
}

} // namespace

std::size_t slidesOfItemJson(const Json& item)
{
    if (const Json* portions = json::find(item, "portions"); portions != nullptr && portions->is_array()) {
        return std::max<std::size_t>(1, portions->size());
    }
    return 1;
}

void checkServiceSize(std::size_t items, std::size_t slides)
{
    if (items > kMaxServiceItems) {
        throw ServiceFileRefused(QStringLiteral("The service has too many items (%1; at most %2)")
                                     .arg(count(items), count(kMaxServiceItems))
                                     .toStdString());
    }
    if (slides > kMaxServiceSlides) {
        throw ServiceFileRefused(QStringLiteral("The service has too many slides (%1; at most %2)")
                                     .arg(count(slides), count(kMaxServiceSlides))
                                     .toStdString());
    }
}

QByteArray readServiceFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            QStringLiteral("Could not read %1: %2").arg(path, file.errorString()).toStdString());
    }
    if (file.size() > kMaxServiceFileBytes) {
        throw ServiceFileRefused(tooLarge(file.size()).toStdString());
    }
    // A file that grows while it is read is cut at the bound and then refused as too large.
    QByteArray bytes = file.read(kMaxServiceFileBytes + 1);
    if (bytes.size() > kMaxServiceFileBytes) {
        throw ServiceFileRefused(tooLarge(bytes.size()).toStdString());
    }
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error(
            QStringLiteral("Could not read %1: %2").arg(path, file.errorString()).toStdString());
    }
    return bytes;
}

ServiceOrderDocument readServiceFileText(const QByteArray& bytes)
{
    if (bytes.size() > kMaxServiceFileBytes) {
        throw ServiceFileRefused(tooLarge(bytes.size()).toStdString());
    }
    // nlohmann checks the UTF-8 of every string, so malformed text is refused here too.
    const Json json = json::parse(bytes);
    json::requireObject(json, "service order document");
    if (const Json* items = json::array(json, "items")) {
        std::size_t slides = 0;
        for (const Json& item : *items) {
            slides += slidesOfItemJson(item);
        }
        checkServiceSize(items->size(), slides);
    }
    return serviceOrderDocumentFromJson(json);
}

std::optional<QString> keepRefusedFileCopy(const QString& path)
{
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&file)) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        file.close();
        const QString copy =
            path + QStringLiteral(".refused-") + QString::fromLatin1(hash.result().toHex().left(12));
        if (QFileInfo::exists(copy)) {
            return copy;
        }
        if (!QFile::copy(path, copy)) {
            throw std::runtime_error(QStringLiteral("could not copy %1 to %2").arg(path, copy).toStdString());
        }
        logger().warning(QStringLiteral("Kept a copy of the unreadable file %1 as %2").arg(path, copy));
        return copy;
    } catch (const std::exception& e) {
        logger().warning(QStringLiteral("Could not keep a copy of the unreadable file %1").arg(path),
                         log::ErrorInfo::from(e));
        return std::nullopt;
    }
}

} // namespace vsp
