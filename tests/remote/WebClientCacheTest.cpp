/*
 * Checks the web client cache in two ways: direct calls that unpack archives, stage and commit a
 * folder and pick a private one, and whole worker starts that download from a fake HTTP origin.
 * The archives in both are built in memory by `makeZip`, with entry names that try to leave the
 * target folder among them. In the download tests the origin's handler is set before the server is
 * constructed, because `RunningServer` waits in its constructor until the worker reports "started"
 * or "error". That wait spins the Qt loop on which the origin answers.
 */
#include "remote/WebClientCache.h"

#include "RemoteTestSupport.h"
#include "support/FakeHttpServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

namespace vsp::remote {
namespace {

using namespace testing;

/// A ZIP archive with the given entries (name -> bytes), built with libzip.
QByteArray makeZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path() + "/a.zip");
    int error = 0;
    zip_t* zip = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    std::vector<std::string> keep;
    // The zip sources only borrow these bytes (last argument 0) and libzip reads them in
    // `zip_close`, so the strings must outlive the loop. Without the reserve, a growing vector
    // would move them, and a short string, held inside the string object itself, would change its
    // address.
    keep.reserve(entries.size());
    for (const auto& [name, bytes] : entries) {
        keep.push_back(bytes);
        zip_source_t* source = zip_source_buffer(zip, keep.back().data(), keep.back().size(), 0);
        zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    // The archive is written to disk here, so the file can be read only after this call, and
    // before `dir` removes it on return.
    zip_close(zip);
    QFile file(QString::fromUtf8(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing file reads as empty, so comparing with a non-empty text also proves that the file
    // is there.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(WebClientCache, UnpacksOnlySafeEntriesWithinTheLimits)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/stage";
    QDir().mkpath(target);
    // Only the first two entries stay below `stage`. "a/../../up.txt" goes down one level and up
    // two, so it would land in `dir`, next to `stage`, just as "../evil.txt" would; that is where
    // the checks below look.
    const QByteArray zip = makeZip({{"index.html", "<html>"},
                                    {"js/app.js", "app"},
                                    {"../evil.txt", "x"},
                                    {"/abs.txt", "x"},
                                    {"a/../../up.txt", "x"},
                                    {"C:/drive.txt", "x"}});
    // Entries that point outside are skipped and not counted; they do not make the whole archive
    // fail.
    EXPECT_EQ(extractWebClientArchive(zip, target), 2);
    EXPECT_EQ(readFile(target + "/index.html"), "<html>");
    EXPECT_EQ(readFile(target + "/js/app.js"), "app");
    EXPECT_FALSE(QFile::exists(dir.path() + "/evil.txt"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/up.txt"));

    EXPECT_THROW(extractWebClientArchive("not a zip", target), WebClientError);
    EXPECT_THROW(extractWebClientArchive(makeZip({{"big.bin", std::string(2000, 'a')}}), target,
                                         ArchiveLimits{.maxEntryBytes = 1000}),
                 WebClientError);
    // Only two of the six entries can be unpacked, so a limit of 3 is exceeded only because
    // skipped entries count as well.
    EXPECT_THROW(extractWebClientArchive(zip, target, ArchiveLimits{.maxEntries = 3}), WebClientError);
}

TEST(WebClientCache, StagedCopyReplacesTheServedOneAndKeepsThePrevious)
{
    QTemporaryDir dir;
    const QString cache = dir.path() + "/web_cache";
    QDir().mkpath(cache);
    QFile old(cache + "/old.js");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    // Staging starts as a copy of the served folder, so a file that a download does not bring
    // survives the commit.
    const QString staging = prepareStaging(cache);
    EXPECT_EQ(readFile(staging + "/old.js"), "old") << "a download only adds or replaces files";
    QFile fresh(staging + "/index.html");
    ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
    fresh.write("new");
    fresh.close();
    commitStaging(staging, cache);
    EXPECT_EQ(readFile(cache + "/index.html"), "new");
    EXPECT_EQ(readFile(cache + "/old.js"), "old");
    EXPECT_FALSE(QFile::exists(cache + ".previous/index.html")) << "the previous copy is the one replaced";
    EXPECT_TRUE(QFile::exists(cache + ".previous/old.js"));
    EXPECT_FALSE(QDir(staging).exists());

    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(cache).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(WebClientCache, TemporaryFallbackIsPrivateAndRefusesALink)
{
    const QString folder = resolveWebCacheFolder(std::nullopt);
    struct stat info;
    // `lstat` looks at the entry itself: had the folder been replaced by a link, `S_ISDIR` would
    // fail instead of describing the link's target.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u);
    EXPECT_EQ(info.st_uid, ::getuid());

    QTemporaryDir dir;
    // The link leads to an existing folder of the same user, so being a link is the only ground
    // for refusing it.
    ASSERT_TRUE(QFile::link(dir.path(), dir.path() + "/link"));
    EXPECT_THROW(ensurePrivateFolder(dir.path() + "/link"), WebClientError);
    EXPECT_EQ(resolveWebCacheFolder(dir.path()), dir.path() + "/web_cache");
}

/// A request made on another thread while this one spins the Qt loop for the fake service.
HttpAnswer requestWhileSpinning(int port, const std::string& target)
{
    // `request` blocks its thread, and a server that waits for the origin needs this thread's Qt
    // loop to get an answer. The lambda may capture by reference because `get()` below waits for
    // the thread before the arguments go out of scope.
    auto answer = std::async(std::launch::async, [&] { return request(port, http::verb::get, target); });
    waitUntil([&] { return answer.wait_for(0s) == std::future_status::ready; });
    return answer.get();
}

TEST(WebClientDownload, ArchiveFillsTheCacheBeforeTheServerStarts)
{
    vsp::testing::FakeHttpServer origin;
    const QByteArray zip = makeZip({{"index.html", "<html>downloaded</html>"}, {"../evil.txt", "x"}});
    // The first archive name asked for gets a 404, so the download has to go on to another name to
    // find "web.zip".
    origin.setHandler([&](const vsp::testing::FakeRequest& r) {
        if (r.target == "/downloads/web.zip") {
            return vsp::testing::FakeResponse{.body = zip};
        }
        return vsp::testing::FakeResponse{.status = 404};
    });
    RunningServer server(Json{{"syncAssets", true}, {"prodWebOriginUrl", origin.baseUrl().toStdString()}});
    ASSERT_GT(server.port, 0);
    const auto types = server.inbox.types();
    // Both "assetSync" messages, for the beginning and the end of the download, come before
    // "started": the cache is filled by the time clients can connect.
    const std::vector<QString> expected = {"init", "assetSync", "assetSync", "started"};
    EXPECT_EQ(std::vector<QString>(types.begin(), types.begin() + 4), expected);
    // Takes the message for the beginning, so that the next call returns the one for the end.
    ASSERT_TRUE(server.inbox.next("assetSync"));
    const auto ended = server.inbox.next("assetSync");
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->body["error"].is_null());
    EXPECT_EQ(request(server.port, http::verb::get, "/").body, "<html>downloaded</html>");
    EXPECT_FALSE(QFile::exists(server.dir.path() + "/evil.txt"));
    ASSERT_GE(origin.requests().size(), 2u);
    EXPECT_EQ(origin.requests()[0].target, "/downloads/vsp-web-remote.zip");
}

TEST(WebClientDownload, WithoutArchivesTheCoreFilesAreFetchedAndTheDownloadIsNotRepeatedAtOnce)
{
    vsp::testing::FakeHttpServer origin;
    origin.setHandler([&](const vsp::testing::FakeRequest& r) {
        if (r.target == "/index.html") {
            return vsp::testing::FakeResponse{.body = "<html>core</html>"};
        }
        return vsp::testing::FakeResponse{.status = 404};
    });
    RunningServer server(Json{{"syncAssets", true}, {"prodWebOriginUrl", origin.baseUrl().toStdString()}});
    ASSERT_GT(server.port, 0);
    EXPECT_EQ(origin.requests().size(), 4u + 6u);
    ASSERT_TRUE(server.inbox.next("assetSync"));
    const auto ended = server.inbox.next("assetSync");
    ASSERT_TRUE(ended);
    // One core file out of those asked for is enough: the 404s for the others are not reported as
    // an error.
    EXPECT_TRUE(ended->body["error"].is_null());
    EXPECT_EQ(requestWhileSpinning(server.port, "/").body, "<html>core</html>");

    // A missing loader script asks for a download, but not again within the cool-down.
    const std::size_t before = origin.requests().size();
    // Even the first miss causes no new request, since the download made at the start already
    // counts for the cool-down.
    EXPECT_EQ(requestWhileSpinning(server.port, "/remote_loader.js").status, 404);
    EXPECT_EQ(requestWhileSpinning(server.port, "/remote_loader.js").status, 404);
    EXPECT_EQ(origin.requests().size(), before);
}

TEST(WebClientDownload, ASilentServiceCannotHoldUpTheStart)
{
    vsp::testing::FakeHttpServer origin;
    origin.setHandler(
        [](const vsp::testing::FakeRequest&) { return vsp::testing::FakeResponse{.silent = true}; });
    RemoteServerOptions options = RunningServer::defaultOptions();
    options.downloadBudget = 800ms;
    // The origin never answers: only the budget lets the start go on.
    RunningServer server(Json{{"syncAssets", true}, {"prodWebOriginUrl", origin.baseUrl().toStdString()}},
                         options);
    // The port is taken from the "started" message and stays 0 if that never comes.
    EXPECT_GT(server.port, 0);
}

TEST(WebClientDownload, AStopDuringTheDownloadNeverStartsTheServer)
{
    vsp::testing::FakeHttpServer origin;
    origin.setHandler(
        [](const vsp::testing::FakeRequest&) { return vsp::testing::FakeResponse{.silent = true}; });
    RemoteServerOptions options = RunningServer::defaultOptions();
    options.downloadBudget = 1500ms;
    // The worker is started by hand, as `RunningServer` would return only after the start was
    // over, too late to stop it. The inbox is declared before the thread and so outlives it, which
    // the channels need because they point to it.
    StudioInbox inbox;
    QTemporaryDir dir;
    WorkerMessage start{.body = {{"port", 0},
                                 {"webCachePath", (dir.path() + "/c").toStdString()},
                                 {"prodWebOriginUrl", origin.baseUrl().toStdString()}},
                        .sendPort = inbox.channel()};
    RemoteServerWorkerThread thread(std::move(start), inbox.errors(), options);
    // "init" brings the channel to the worker; until it is here, `send` drops messages silently.
    ASSERT_TRUE(inbox.next("init"));
    inbox.send(WorkerMessage::ofType("stop"));
    EXPECT_TRUE(inbox.next("stopped"));
    // The condition is never true, so this spins for the full two seconds. That is longer than the
    // budget of 1500 ms, so a start set off by the budget running out would still be seen.
    waitUntil([&] { return false; }, 2s);
    const auto types = inbox.types();
    EXPECT_EQ(std::count(types.begin(), types.end(), QStringLiteral("started")), 0);
}

} // namespace
} // namespace vsp::remote
