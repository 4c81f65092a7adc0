/*
 * Checks how the hymn catalogue is read from JSON text, from local assets and from a remote host.
 * Each source ends in a list of hymns, which most tests reduce to its numbers so that content and
 * order are compared at once. Local loading gets a table of fake files or a real folder, and
 * remote loading talks to a small HTTP server on the loopback address. Where a failure shows only
 * in the log, a capture object collects the messages and must exist before the call under test.
 */
#include "hymns/HymnCatalog.h"

#include "HymnsTestSupport.h"
#include "model/Logger.h"
#include "net/HttpClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace vsp {
namespace {

using test::await;

// Keeps the order of the list, so one comparison covers both which hymns were read and how they
// were sorted.
QStringList numbersOf(const QList<HymnMetadata>& hymns)
{
    QStringList numbers;
    for (const HymnMetadata& h : hymns) {
        numbers.append(h.number);
    }
    return numbers;
}

/// Collects the log records of "vsp.hymns" while it lives.
class HymnsLogCapture {
public:
    // Missing files are logged at Fine, so the level is lowered before the listener starts to
    // collect.
    HymnsLogCapture()
    {
        log::setRootLevel(log::Level::Fine);
        remove_ = log::addRecordListener([this](const log::LogRecord& r) {
            if (r.loggerName == QLatin1String("vsp.hymns")) {
                messages.append(r.message);
            }
        });
    }
    // The listener writes to this object and must be removed before the object goes. The level is
    // set to Info, not to its earlier value, so the end of one capture would also raise the level
    // for another still alive.
    ~HymnsLogCapture()
    {
        remove_();
        log::setRootLevel(log::Level::Info);
    }
    QStringList messages;

private:
    std::function<void()> remove_;
};

TEST(CatalogJson, ParsesArraysAndObjectsAndSortsByNaturalNumberOrder)
{
    struct Case {
        const char* name;
        const char* text;
        QStringList numbers;
    };
    // Runs of digits compare by value: 9 comes before 9a, then 10 and 100, where plain text order
    // would put 10 before 9. A JSON number such as 100 is read like the text "100". The two long
    // numbers do not fit in 64 bits, so converting them to an integer would lose their order.
    const Case cases[] = {
        {"array, natural order",
         R"([{"number":"10"},{"number":"9"},{"number":"9a"},{"number":100}])",
         {"9", "9a", "10", "100"}},
        {"object of entries",
         R"({"x":{"number":"2","title":"B"},"y":{"number":"1","title":"A"}})",
         {"1", "2"}},
        {"non-objects skipped", R"([1,"two",null,{"number":"3"},[4]])", {"3"}},
        {"other top level", "42", {}},
        {"empty array", "[]", {}},
        {"long digit runs order by value",
         R"([{"number":"100000000000000000000000"},{"number":"99999999999999999999999"}])",
         {"99999999999999999999999", "100000000000000000000000"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numbersOf(parseAndSortCatalogJson(QString::fromUtf8(c.text))), c.numbers) << c.name;
    }
    const QList<HymnMetadata> read =
        parseAndSortCatalogJson(R"([{"id":"a","number":"1","hymnalId":"cnmr","title":"T","isCustom":true}])");
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0],
              (HymnMetadata{.id = "a", .number = "1", .hymnalId = "cnmr", .title = "T", .isCustom = true}));
}

TEST(CatalogJson, OneMalformedEntryDiscardsTheWholeText)
{
    // An entry that is no object is merely skipped, but an object with a field of the wrong type
    // rejects the whole text. Here "yes" stands where a boolean belongs, and the valid hymn 1 is
    // lost with it.
    HymnsLogCapture log;
    EXPECT_TRUE(parseAndSortCatalogJson(R"([{"number":"1"},{"number":"2","is_custom":"yes"}])").isEmpty());
    EXPECT_TRUE(parseAndSortCatalogJson("[{").isEmpty());
    EXPECT_EQ(log.messages, (QStringList{"Failed to parse catalog JSON", "Failed to parse catalog JSON"}));
}

/// Serves the assets of a table; a missing key fails like a missing file.
AssetLoader assets(QMap<QString, QString> files)
{
    // The table is captured by value, so the loader can outlive the argument. A file with empty
    // text is returned as such and does not throw, which keeps "empty" apart from "missing".
    return [files](const QString& key) {
        if (!files.contains(key)) {
            throw std::runtime_error("no such asset");
        }
        return files.value(key);
    };
}

TEST(LocalCatalog, FallsBackFromMetadataToHymnsJsonToTheCompiledInList)
{
    struct Case {
        const char* name;
        QMap<QString, QString> files;
        QStringList numbers;
    };
    const QString two = R"([{"number":"7"},{"number":"3"}])";
    // Only a missing metadata.json leads on to hymns.json. A file that is present but yields no
    // hymns goes straight to the compiled-in list, even when hymns.json would have been usable.
    // That list keeps its own order, 205, 2, 342, while lists read from files come back sorted, as
    // 7 and 3 show.
    const Case cases[] = {
        {"metadata.json",
         {{"assets/metadata.json", two}, {"assets/hymns.json", R"([{"number":"1"}])"}},
         {"3", "7"}},
        {"hymns.json when metadata.json is missing", {{"assets/hymns.json", two}}, {"3", "7"}},
        {"no files", {}, {"205", "2", "342", "4", "18"}},
        {"empty array", {{"assets/metadata.json", "[]"}}, {"205", "2", "342", "4", "18"}},
        {"empty metadata.json does not lead to hymns.json",
         {{"assets/metadata.json", ""}, {"assets/hymns.json", two}},
         {"205", "2", "342", "4", "18"}},
        {"unusable text", {{"assets/metadata.json", "not json"}}, {"205", "2", "342", "4", "18"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numbersOf(await(loadLocalCatalog(assets(c.files)))), c.numbers) << c.name;
    }
}

TEST(LocalCatalog, LogsEachMissingFileAtFineLevel)
{
    HymnsLogCapture log;
    await(loadLocalCatalog(assets({})));
    EXPECT_EQ(log.messages, (QStringList{"assets/metadata.json unavailable; trying assets/hymns.json",
                                         "assets/hymns.json also unavailable"}));
}

TEST(LocalCatalog, ShippedMetadataListsHymnsFourAndTwoHundredFive)
{
    const QList<HymnMetadata> catalog = await(loadLocalCatalog(fileAssetLoader()));
    // Asserted rather than expected, so a failed load stops the test here instead of reporting
    // each later check.
    ASSERT_GE(catalog.size(), 2);
    QStringList numbers = numbersOf(catalog);
    EXPECT_TRUE(numbers.contains("4"));
    EXPECT_TRUE(numbers.contains("205"));
    EXPECT_NE(catalog, fallbackCatalog()) << "the shipped file, not the compiled-in list";
    for (const HymnMetadata& h : catalog) {
        EXPECT_FALSE(h.title.isEmpty()) << h.id.toStdString();
        EXPECT_FALSE(h.isCustom);
    }
}

TEST(LocalCatalog, FileLoaderReadsUnderItsRoot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("assets"));
    QFile file(dir.filePath("assets/hymns.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"number":"12","title":"Caf\u00e9"}])");
    // Closing flushes the text to disk before the loader opens the same file.
    file.close();
    const QList<HymnMetadata> catalog = await(loadLocalCatalog(fileAssetLoader(dir.path())));
    ASSERT_EQ(catalog.size(), 1);
    EXPECT_EQ(catalog[0].title, QString::fromUtf8("Café"));
}

/// A catalogue host on 127.0.0.1: answers every request with one status, content type and body.
class LoopbackCatalogHost {
public:
    LoopbackCatalogHost(int status, QByteArray contentType, QByteArray body)
    {
        // Port 0 lets the system pick a free port, which baseUrl() reads back, so tests running
        // side by side do not collide. The server answers only while this thread's event loop
        // runs.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this, status, contentType, body] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket, status, contentType, body] {
                                     const QByteArray request = socket->readAll();
                                     // The second word of a request line such as "GET /path
                                     // HTTP/1.1" is the target, query included.
                                     targets.append(request.split(' ').value(1));
                                     socket->write("HTTP/1.1 " + QByteArray::number(status) +
                                                   " X\r\nContent-Type: " + contentType +
                                                   "\r\nContent-Length: " + QByteArray::number(body.size()) +
                                                   "\r\nConnection: close\r\n\r\n" + body);
                                     // Closes only after the pending bytes are written, so the
                                     // answer is not cut short.
                                     socket->disconnectFromHost();
                                 });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    QList<QByteArray> targets;

private:
    QTcpServer server_;
};

// Uses a new client for each call and sets only the catalogue host. An absent result stays
// distinct from a list, which the cases below rely on.
std::optional<QStringList> syncNumbers(const QString& baseUrl)
{
    net::HttpClient client(net::BaseUrls{});
    client.setBaseUrl(net::Host::CatalogDownload, baseUrl);
    const std::optional<QList<HymnMetadata>> result = await(syncRemoteCatalog(&client));
    return result ? std::optional(numbersOf(*result)) : std::nullopt;
}

TEST(RemoteCatalog, AnswersOfTheCatalogueHost)
{
    struct Case {
        const char* name;
        int status;
        QByteArray contentType;
        QByteArray body;
        std::optional<QStringList> numbers;
    };
    // The status counts before the body: the 404 carries a valid list and still gives nothing. An
    // empty list is treated like a failure.
    const Case cases[] = {
        {"sorted list", 200, "application/json", R"([{"number":"10"},{"number":"2"}])",
         QStringList{"2", "10"}},
        {"empty list is absent", 200, "application/json", "[]", std::nullopt},
        {"not found", 404, "application/json", R"([{"number":"1"}])", std::nullopt},
        {"server error", 500, "text/plain", "", std::nullopt},
        {"unusable body", 200, "application/json", "<html>", std::nullopt},
    };
    for (const Case& c : cases) {
        LoopbackCatalogHost host(c.status, c.contentType, c.body);
        EXPECT_EQ(syncNumbers(host.baseUrl()), c.numbers) << c.name;
        // The list holds exactly one target, so a failed answer is not followed by a second
        // request.
        EXPECT_EQ(host.targets, (QList<QByteArray>{"/api/hymns?provider=tlm"})) << c.name;
    }
}

TEST(RemoteCatalog, DecodesByTheAnswersCharset)
{
    const QByteArray utf8 = QString::fromUtf8(R"([{"number":"1","title":"Café"}])").toUtf8();
    // The text is decoded from UTF-8 first, so that "é" becomes one byte here and two bytes in the
    // other version. Reading either with the wrong charset would change the title.
    const QByteArray latin1 = QString::fromUtf8(R"([{"number":"1","title":"Café"}])").toLatin1();
    struct Case {
        QByteArray contentType;
        QByteArray body;
    };
    // Without a charset, JSON is read as UTF-8 and plain text as Latin-1. A charset that is given
    // decides, also when it stands in quotes.
    const Case cases[] = {
        {"application/json", utf8},
        {"application/json; charset=utf-8", utf8},
        {"text/plain; charset=\"ISO-8859-1\"", latin1},
        {"text/plain", latin1},
    };
    for (const Case& c : cases) {
        LoopbackCatalogHost host(200, c.contentType, c.body);
        net::HttpClient client(net::BaseUrls{});
        client.setBaseUrl(net::Host::CatalogDownload, host.baseUrl());
        const auto result = await(syncRemoteCatalog(&client));
        ASSERT_TRUE(result.has_value()) << c.contentType.toStdString();
        EXPECT_EQ(result->at(0).title, QString::fromUtf8("Café")) << c.contentType.toStdString();
    }
}

TEST(RemoteCatalog, UnreachableOrUnconfiguredHostGivesNothingAndLogsFine)
{
    HymnsLogCapture log;
    quint16 closedPort = 0;
    {
        // The probe takes a free port and releases it at the end of the block. A connection to
        // that port is then refused, as long as no other program takes it in between.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    EXPECT_EQ(syncNumbers(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)), std::nullopt);
    EXPECT_EQ(syncNumbers(QString()), std::nullopt) << "not configured in this build";
    // Both causes log the same message, so the count of two shows that each call reported its
    // failure.
    EXPECT_EQ(log.messages,
              (QStringList{"Remote hymn catalog sync failed", "Remote hymn catalog sync failed"}));
}

} // namespace
} // namespace vsp
