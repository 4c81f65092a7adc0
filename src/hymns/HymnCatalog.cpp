/*
 * Fills the hymn list from a local or a remote source and hands it back through a future. Both
 * paths end in parseAndSortCatalogJson, which orders the entries by number and answers a failed
 * parse with an empty list; each caller then applies its own remedy to that empty list. The local
 * path tries asset texts in turn and ends at the compiled-in entries, so it needs neither files
 * nor network. The remote path sends on the calling thread, decodes and parses on a worker, and
 * reports a failure as no catalogue.
 */
#include "hymns/HymnCatalog.h"

#include "model/Json.h"
#include "model/JsonParse.h"
#include "model/Logger.h"
#include "model/NaturalCompare.h"
#include "model/PoolWork.h"
#include "net/HttpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPromise>
#include <QStringDecoder>
#include <QThreadPool>
#include <algorithm>
#include <memory>
#include <stdexcept>

#ifndef VSP_SOURCE_ASSET_ROOT
#define VSP_SOURCE_ASSET_ROOT ""
#endif

namespace vsp {
namespace {

const log::Logger& hymnsLog()
{
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.hymns"));
    return logger;
}

QString decodeCatalogBody(const net::HttpResponse& response)
{
    // UTF-8 for JSON without a charset, else the charset the answer names, else ISO-8859-1.
    const QByteArray contentType = response.header("content-type").value_or(QByteArray()).toLower();
    // Element 0 is the media type, the rest are parameters. The header was lowercased as a whole,
    // so "Charset=UTF-8" matches below too. An absent header has neither a charset nor a JSON type
    // and ends at ISO-8859-1.
    const QList<QByteArray> params = contentType.split(';');
    const QByteArray mime = params.value(0).trimmed();
    for (qsizetype i = 1; i < params.size(); ++i) {
        const QByteArray param = params[i].trimmed();
        if (param.startsWith("charset=")) {
            QByteArray charset = param.mid(8).trimmed();
            // The value may be quoted: "utf-8" with its quotes is 7 bytes, and mid(1, 5) leaves
            // the name. The size test keeps a lone quote from counting as both ends.
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
                charset = charset.mid(1, charset.size() - 2);
            }
            // A charset that is named but unknown throws instead of being guessed at; the worker
            // in syncRemoteCatalog turns that into no catalogue.
            QStringDecoder decoder(charset.constData());
            if (decoder.isValid()) {
                return decoder.decode(response.body);
            }
            throw std::runtime_error("Unsupported charset " + charset.toStdString());
        }
    }
    if (mime == "application/json") {
        return QString::fromUtf8(response.body);
    }
    return QString::fromLatin1(response.body);
}

} // namespace

QString applicationAssetRoot()
{
    if (QCoreApplication::instance() != nullptr) {
        const QString beside = QCoreApplication::applicationDirPath();
        if (QFileInfo(beside + QStringLiteral("/assets")).isDir()) {
            return beside;
        }
    }
    return QStringLiteral(VSP_SOURCE_ASSET_ROOT);
}

AssetLoader fileAssetLoader(const QString& root)
{
    // An empty root is resolved at each read, not when the loader is made, so a loader built
    // before the application object can still find the folder beside the executable.
    return [root](const QString& key) {
        const QString base = root.isEmpty() ? applicationAssetRoot() : root;
        QFile file(QDir(base).filePath(key));
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(
                QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()).toStdString());
        }
        return QString::fromUtf8(file.readAll());
    };
}

QList<HymnMetadata> fallbackCatalog()
{
    const auto entry = [](const char* id, const char* number, const char* title) {
        return HymnMetadata{.id = QString::fromLatin1(id),
                            .number = QString::fromLatin1(number),
                            .hymnalId = QStringLiteral("tlm"),
                            .title = QString::fromLatin1(title)};
    };
    return {
        entry("amazing_grace", "205", "Amazing Grace"),
        entry("holy_holy_holy", "2", "Holy, Holy, Holy"),
        entry("rock_of_ages", "342", "Rock of Ages"),
        entry("great_is_thy_faithfulness", "4", "Great Is Thy Faithfulness"),
        entry("be_thou_my_vision", "18", "Be Thou My Vision"),
    };
}

QList<HymnMetadata> parseAndSortCatalogJson(const QString& text)
{
    // One try spans the parsing and all entries, so a single rejected entry also drops those
    // already read. A top level that is neither array nor object throws nothing here and gives an
    // empty list without a warning.
    try {
        const Json root = json::parse(text.toUtf8());
        QList<HymnMetadata> entries;
        const auto add = [&](const Json& value) {
            if (value.is_object()) {
                entries.append(hymnMetadataFromJson(value));
            }
        };
        if (root.is_array()) {
            for (const Json& value : root) {
                add(value);
            }
        } else if (root.is_object()) {
            for (auto it = root.begin(); it != root.end(); ++it) {
                add(it.value());
            }
        }
        // Natural order compares runs of digits as numbers: 4 comes before 18, where plain text
        // order would put "18" first. Entries with equal numbers keep the order they were read in,
        // which std::sort would not promise.
        std::stable_sort(entries.begin(), entries.end(), [](const HymnMetadata& a, const HymnMetadata& b) {
            return naturalCompare(a.number, b.number) < 0;
        });
        return entries;
    } catch (const std::exception& e) {
        hymnsLog().warning(QStringLiteral("Failed to parse catalog JSON"), log::ErrorInfo::from(e));
        return {};
    }
}

QFuture<QList<HymnMetadata>> loadLocalCatalog(AssetLoader loader)
{
    return runOneOff([loader = std::move(loader)]() -> QList<HymnMetadata> {
        try {
            std::optional<QString> text;
            try {
                // Only a failed read moves on to the second file. If metadata.json can be read but
                // is empty or gives no entries, hymns.json is not tried and the compiled-in hymns
                // are returned.
                text = loader(QStringLiteral("assets/metadata.json"));
            } catch (const std::exception& e) {
                hymnsLog().log(log::Level::Fine,
                               QStringLiteral("assets/metadata.json unavailable; trying assets/hymns.json"),
                               log::ErrorInfo::from(e));
                try {
                    text = loader(QStringLiteral("assets/hymns.json"));
                } catch (const std::exception& second) {
                    hymnsLog().log(log::Level::Fine, QStringLiteral("assets/hymns.json also unavailable"),
                                   log::ErrorInfo::from(second));
                }
            }
            if (text && !text->isEmpty()) {
                QList<HymnMetadata> parsed = parseAndSortCatalogJson(*text);
                if (!parsed.isEmpty()) {
                    return parsed;
                }
            }
            return fallbackCatalog();
        } catch (const std::exception& e) {
            hymnsLog().warning(QStringLiteral("Failed to load local hymn catalog; using fallback"),
                               log::ErrorInfo::from(e));
            return fallbackCatalog();
        }
    });
}

QFuture<std::optional<QList<HymnMetadata>>> syncRemoteCatalog(net::HttpClient* http)
{
    using Result = std::optional<QList<HymnMetadata>>;
    // QPromise can only be moved, while finish is copied into callbacks; the shared pointer lets
    // the copies refer to one promise. Each path below must reach finish once, or the caller's
    // future never ends.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    const auto finish = [promise](Result result) {
        promise->addResult(std::move(result));
        promise->finish();
    };
    // The call's results arrive on this thread; the context lives until they have.
    auto* context = new QObject();
    net::HttpClient& client = http != nullptr ? *http : net::httpClient();
    client.send(net::HttpRequest{.method = QByteArrayLiteral("GET"),
                                 .host = net::Host::CatalogDownload,
                                 .path = QStringLiteral("/api/hymns?provider=tlm"),
                                 .timeout = remoteCatalogTimeout},
                context, [context, finish](const net::HttpResult& result) {
                    context->deleteLater();
                    if (!result.hasResponse()) {
                        hymnsLog().log(log::Level::Fine, QStringLiteral("Remote hymn catalog sync failed"),
                                       log::ErrorInfo{.text = result.error().message,
                                                      .type = QStringLiteral("HttpError")});
                        // The early exits finish the promise on this callback's thread, the parsed
                        // result normally on a worker, so a caller that needs a certain thread
                        // must continue with a context.
                        finish(std::nullopt);
                        return;
                    }
                    if (result.response().status != 200) {
                        finish(std::nullopt);
                        return;
                    }
                    // Copied because result is only a reference for the length of this call, while
                    // the worker reads the response later.
                    const net::HttpResponse response = result.response();
                    runOneOff([response]() -> Result {
                        QString text;
                        try {
                            text = decodeCatalogBody(response);
                        } catch (const std::exception& e) {
                            hymnsLog().log(log::Level::Fine,
                                           QStringLiteral("Remote hymn catalog sync failed"),
                                           log::ErrorInfo::from(e));
                            return std::nullopt;
                        }
                        QList<HymnMetadata> entries = parseAndSortCatalogJson(text);
                        // An empty list stands for a failed parse as well as a catalogue without
                        // entries; either way the caller gets no catalogue rather than one with
                        // nothing in it.
                        return entries.isEmpty() ? std::nullopt : Result(std::move(entries));
                    }).then([finish](Result parsed) { finish(std::move(parsed)); });
                });
    return future;
}

} // namespace vsp
