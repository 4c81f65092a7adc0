/*
 * Exercises picture loading from address text to decoded image. One group of tests checks how
 * addresses are classified, refused, shortened for the log and turned into cache keys, with no
 * traffic at all; the other loads real bytes. The fixture serves canned answers from an HTTP
 * server inside the test process and files from a temporary folder, and request counts tell a
 * cache hit from a new fetch. The server answers on the test thread's event loop, so that thread
 * must keep handling events during a web load. Tests about retry times replace the process-wide
 * clock, and the fixture resets it afterwards.
 */
#include "render/PictureProvider.h"

#include "Await.h"
#include "LogCapture.h"
#include "SlideTestSupport.h"
#include "TinyHttpServer.h"
#include "model/Clock.h"
#include "render/PictureAddress.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <cstdint>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using test::await;

// Computes the CRC-32 that PNG wants after each chunk, bit by bit from the low end. It starts with
// all bits set and inverts the result, as the standard asks. pngClaiming needs the right value so
// that a decoder gets as far as judging the claimed size.
std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        // The cast keeps a byte such as 0x89 from being sign-extended to 0xFFFFFF89 where char is
        // signed, which would disturb the upper 24 bits.
        crc ^= std::uint8_t(ch);
        for (int k = 0; k < 8; ++k) {
            // The subtraction gives all ones when the low bit is set and zero otherwise, so the
            // polynomial is mixed in or left out without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// PNG stores integers highest byte first, whatever the machine's own order: 400 is 0x00000190 and
// becomes the bytes 00 00 01 90.
QByteArray bigEndian(std::uint32_t v)
{
    QByteArray out;
    for (const int shift : {24, 16, 8, 0}) {
        out.append(char((v >> shift) & 0xFF));
    }
    return out;
}

/// A PNG whose header claims `w` x `h` pixels, followed by a little compressed data.
QByteArray pngClaiming(std::uint32_t w, std::uint32_t h)
{
    // The length in front counts the data alone, while the checksum covers type and data. An empty
    // IEND thus has length 0 and still a checksum over its four letters.
    auto chunk = [](const QByteArray& type, const QByteArray& data) {
        return bigEndian(std::uint32_t(data.size())) + type + data + bigEndian(crc32(type + data));
    };
    // The five bytes mean 8 bits per channel, RGBA, standard compression and filtering, no
    // interlacing. Their length is passed explicitly because a plain C string would end at the
    // first zero byte.
    const QByteArray header = bigEndian(w) + bigEndian(h) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // qCompress puts a four-byte length before the zlib stream, which PNG does not have there, so
    // mid(4) drops it. The 4096 bytes inside are far fewer than a large header promises: 65535 x
    // 65535 pixels of four bytes need about 17 GB.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", qCompress(QByteArray(4096, '\0')).mid(4)) + chunk("IEND", {});
}

// RGB32 carries no transparency, so a decoded pixel can be compared with a qRgb value directly.
QByteArray solidPng(int w, int h, QRgb rgb)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(rgb);
    return test::pngBytes(image);
}

// Pins the kind given to each spelling of an address. Near misses matter most here: three slashes
// after "file:" name a local path while four name a share, "C:/" is absolute while "C:a.png"
// depends on the drive's current folder, and "https:/" has no host.
TEST(PictureAddress, LoadsWebDataAndLocalAddressesOnly)
{
    using Kind = PictureAddress::Kind;
    struct Case {
        const char* address;
        Kind kind;
    };
    const Case cases[] = {
        {"https://pictures.example/a.png", Kind::Web},
        {"HTTP://pictures.example/a.png?size=2", Kind::Web},
        {"data:image/png;base64,iVBORw0KGgo=", Kind::Data},
        {"/home/user/slides/a.png", Kind::LocalFile},
        {"C:\\Users\\me\\slides\\a.png", Kind::LocalFile},
        {"C:/Users/me/slides/a.png", Kind::LocalFile},
        {"file:///home/user/a.png", Kind::LocalFile},
        {"file://localhost/home/user/a.png", Kind::LocalFile},
        {"file:///C:/Users/me/a.png", Kind::LocalFile},
        // Network shares and device paths in every spelling.
        {"\\\\fileserver\\share\\a.png", Kind::Refused},
        {"//fileserver/share/a.png", Kind::Refused},
        {"\\\\?\\C:\\a.png", Kind::Refused},
        {"\\\\.\\pipe\\x", Kind::Refused},
        {"file://fileserver/share/a.png", Kind::Refused},
        {"file:////fileserver/share/a.png", Kind::Refused},
        // Other schemes, relative and malformed addresses.
        {"smb://fileserver/share/a.png", Kind::Refused},
        {"ftp://pictures.example/a.png", Kind::Refused},
        {"javascript:alert(1)", Kind::Refused},
        {"qrc:/a.png", Kind::Refused},
        {"slides/a.png", Kind::Refused},
        {"C:a.png", Kind::Refused},
        {"https:/pictures.example/a.png", Kind::Refused},
        {"https://", Kind::Refused},
        {"", Kind::Refused},
        {"   ", Kind::Refused},
    };
    for (const Case& c : cases) {
        const PictureAddress a = classifyPictureAddress(QString::fromLatin1(c.address));
        EXPECT_EQ(a.kind, c.kind) << c.address << " (" << a.reason.toStdString() << ")";
        // A refusal has to explain itself, because the reason is what a log reader gets to see.
        if (a.kind == Kind::Refused) {
            EXPECT_FALSE(a.reason.isEmpty()) << c.address;
        }
    }
    // Percent escapes in a file address are decoded before the path is used, so %20 has to arrive
    // as a space.
    EXPECT_EQ(classifyPictureAddress(QStringLiteral("file:///home/user/my%20slides/a.png")).localPath,
              QStringLiteral("/home/user/my slides/a.png"));
}

// Loopback and private networks are allowed, while link-local, multicast, "this network" and
// broadcast addresses are not. The range ends are probed: febf::1 lies in the last block of
// fe80::/10. IPv4 addresses wrapped as ::ffff:a.b.c.d must get the same answer as the plain form.
TEST(PictureAddress, HostsThatPicturesAreNeverFetchedFrom)
{
    struct Case {
        const char* host;
        bool allowed;
    };
    // Checked by the address alone: nothing here is ever connected to.
    const Case cases[] = {
        {"127.0.0.1", true},
        {"::1", true},
        {"192.168.1.20", true},
        {"10.0.0.5", true},
        {"172.16.4.2", true},
        {"8.8.8.8", true},
        {"2001:db8::5", true},
        {"fd12:3456::1", true},
        {"169.254.169.254", false},
        {"169.254.0.1", false},
        {"fe80::1", false},
        {"febf::1", false},
        {"::ffff:169.254.169.254", false},
        {"224.0.0.1", false},
        {"239.255.255.250", false},
        {"ff02::1", false},
        {"0.0.0.0", false},
        {"0.1.2.3", false},
        {"::", false},
        {"::ffff:0.0.0.0", false},
        {"255.255.255.255", false},
    };
    for (const Case& c : cases) {
        const QString reason = pictureHostRefusal(QHostAddress(QString::fromLatin1(c.host)));
        EXPECT_EQ(reason.isEmpty(), c.allowed) << c.host << " (" << reason.toStdString() << ")";
    }
    // A literal address in a picture address is refused before any request.
    for (const char* address : {"http://169.254.169.254/latest/meta-data/", "https://[fe80::1]/a.png",
                                "http://0.0.0.0:8080/a.png", "http://224.0.0.251/a.png"}) {
        const PictureAddress a = classifyPictureAddress(QString::fromLatin1(address));
        EXPECT_EQ(a.kind, PictureAddress::Kind::Refused) << address;
    }
    EXPECT_EQ(classifyPictureAddress(QStringLiteral("http://192.168.1.20/slides/a.png")).kind,
              PictureAddress::Kind::Web);
}

// The query and fragment go, and a data address keeps only its header and total length: the header
// is 22 characters, so with 5000 of payload the log says 5022. Other long addresses are cut to 120
// characters at most.
TEST(PictureAddress, LogFormHidesQueriesAndDataPayloads)
{
    EXPECT_EQ(addressForLog(QStringLiteral("https://cdn.example/a.png?token=secret#x")),
              QStringLiteral("https://cdn.example/a.png"));
    const QString data = QStringLiteral("data:image/png;base64,") + QString(5000, u'A');
    EXPECT_EQ(addressForLog(data), QStringLiteral("data:image/png;base64,... (5022 characters)"));
    EXPECT_LE(addressForLog(QStringLiteral("/") + QString(500, u'a')).size(), 120);
}

// Short addresses are their own key; long ones get a key of at most 100 characters that still
// depends on the whole text. Equal text must give equal keys whatever buffer holds it, and a
// change in the middle must show.
TEST(PictureAddress, LongAddressesAreKeyedByAShortStandInOfTheirWholeText)
{
    const QString shortAddress = QStringLiteral("https://cdn.example/a.png");
    EXPECT_EQ(pictureAddressKey(shortAddress), shortAddress);

    const QString a = QStringLiteral("data:image/png;base64,") + QString(100'000, u'A');
    QString b = a;
    b[50'000] = u'B'; // differs only in the middle
    // Built from pointer and length so that the characters are copied; a plain assignment would
    // share the buffer and test nothing new.
    const QString aCopy = QString(a.constData(), a.size()); // same text, another buffer
    EXPECT_LE(pictureAddressKey(a).size(), 100);
    EXPECT_EQ(pictureAddressKey(a), pictureAddressKey(a)); // the remembered key
    EXPECT_EQ(pictureAddressKey(a), pictureAddressKey(aCopy));
    EXPECT_NE(pictureAddressKey(a), pictureAddressKey(b));
    // No short address takes the key of a long one.
    EXPECT_NE(pictureAddressKey(pictureAddressKey(a)), pictureAddressKey(a));

    // A text let go and another of the same length, likely given the freed buffer, get
    // different keys.
    QString key;
    const QString pattern = QStringLiteral("data:image/png;base64,") + QString(200'000, u'C');
    {
        QString first = pattern;
        // Detaching gives this text a buffer of its own, which is freed at the end of the block
        // while the pattern lives on. The strings below then ask for the same amount of memory, so
        // a key remembered by buffer position and length alone would be mistaken for theirs.
        first.detach();
        key = pictureAddressKey(first);
    }
    for (char16_t c : {u'D', u'E'}) {
        QString other = pattern;
        other[100'000] = c;
        EXPECT_NE(pictureAddressKey(other), key);
    }
}

// Each test gets a new fixture, and with it new request counts and an empty folder, so exact
// counts can be expected without regard to other tests.
class PictureProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.answer("/red.png", {.body = solidPng(8, 4, qRgb(255, 0, 0)), .contentType = "image/png"});
        server.answer("/missing.png", {.status = 404, .body = "gone"});
        server.answer("/text", {.body = "hello, not a picture", .contentType = "text/plain"});
        server.answer("/moved", {.status = 302, .extraHeaders = "Location: /red.png\r\n"});
        // A real picture padded with 4000 zero bytes: it starts with the same bytes as /red.png,
        // so the length of the body is what sets the two apart.
        server.answer("/big.png", {.body = solidPng(8, 4, qRgb(255, 0, 0)) + QByteArray(4000, '\0')});
        server.answer(
            "/to-metadata",
            {.status = 302, .extraHeaders = "Location: http://169.254.169.254/latest/meta-data/\r\n"});
        server.answer("/to-file", {.status = 301, .extraHeaders = "Location: file:///etc/passwd\r\n"});
        server.answer("/loop", {.status = 302, .extraHeaders = "Location: /loop\r\n"});
        server.answer("/bomb.png", {.body = pngClaiming(65535, 65535)});
        ASSERT_TRUE(dir.isValid());
    }
    // Tests install a clock that refers to a local variable of theirs, so it must not stay in
    // place for the next test. TearDown also runs when an ASSERT ends a test early.
    void TearDown() override { clock::setNowForTesting({}); }

    // Returns the full path of the new file. The QFile closes on return, so the bytes are on disk
    // before a caller loads them. Opening is checked with EXPECT because ASSERT can only be used
    // in functions returning void.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    test::TinyHttpServer server;
    QTemporaryDir dir;
};

TEST_F(PictureProviderTest, LoadsFromTheWebOnceAndCaches)
{
    PictureProvider provider;
    const QString url = server.url(QStringLiteral("/red.png"));
    EXPECT_TRUE(provider.cached(url).isNull());
    // Two requests before the first answer share one fetch.
    QFuture<QImage> first = provider.load(url);
    QFuture<QImage> second = provider.load(url);
    const QImage image = await(first);
    ASSERT_EQ(image.size(), QSize(8, 4));
    EXPECT_EQ(image.pixel(3, 2), qRgb(255, 0, 0));
    EXPECT_EQ(await(second).size(), QSize(8, 4));
    EXPECT_EQ(provider.cached(url).size(), QSize(8, 4));
    EXPECT_EQ(await(provider.load(url)).size(), QSize(8, 4));
    // Two shared loads, a cache lookup and a later load add up to one request. The count is read
    // before /moved is loaded, since that redirect leads to /red.png as well.
    EXPECT_EQ(server.requests("/red.png"), 1);
    // Redirects are followed.
    EXPECT_EQ(await(provider.load(server.url(QStringLiteral("/moved")))).size(), QSize(8, 4));
}

// A failed fetch is remembered for a while: the second load neither asks the server nor logs
// again. The clock counts microseconds, so adding 31'000'000 moves it 31 seconds on, and the
// address is tried once more.
TEST_F(PictureProviderTest, FailedAddressesGiveNoPictureAndAreRetriedLater)
{
    std::int64_t now = 1'000'000'000'000'000;
    clock::setNowForTesting([&now] { return now; });
    test::LogCapture capture(QStringLiteral("vsp.render"));
    PictureProvider provider;
    const QString url = server.url(QStringLiteral("/missing.png"));
    EXPECT_TRUE(await(provider.load(url)).isNull());
    EXPECT_TRUE(await(provider.load(url)).isNull());
    EXPECT_EQ(server.requests("/missing.png"), 1);
    EXPECT_EQ(capture.count(log::Level::Fine), 1);

    now += 31'000'000; // past the retry interval
    EXPECT_TRUE(await(provider.load(url)).isNull());
    EXPECT_EQ(server.requests("/missing.png"), 2);

    // The server answers this one successfully, but the body cannot be decoded, which must also
    // end in a null image.
    EXPECT_TRUE(await(provider.load(server.url(QStringLiteral("/text")))).isNull());
}

TEST_F(PictureProviderTest, LoadsDataUrlsAndLocalFiles)
{
    PictureProvider provider;
    const QByteArray bytes = solidPng(5, 3, qRgb(0, 0, 255));
    const QString base64 = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
    EXPECT_EQ(await(provider.load(base64)).size(), QSize(5, 3));
    // The same bytes without ";base64" are plain percent-encoded data, a separate decoding path.
    const QString percent =
        QStringLiteral("data:image/png,") + QString::fromLatin1(bytes.toPercentEncoding());
    EXPECT_EQ(await(provider.load(percent)).size(), QSize(5, 3));
    EXPECT_TRUE(await(provider.load(QStringLiteral("data:image/png;base64,!!!not-base64!!!"))).isNull());

    const QString path = writeFile(QStringLiteral("slide one.png"), bytes);
    EXPECT_EQ(await(provider.load(path)).pixel(1, 1), qRgb(0, 0, 255));
    EXPECT_EQ(await(provider.load(QUrl::fromLocalFile(path).toString())).size(), QSize(5, 3));
    EXPECT_TRUE(await(provider.load(dir.filePath(QStringLiteral("absent.png")))).isNull());
    EXPECT_TRUE(await(provider.load(dir.path())).isNull()); // a folder is no picture
}

TEST_F(PictureProviderTest, ALongDataAddressLoadsAndIsCachedUnderItsKey)
{
    PictureProvider provider;
    // A pattern that compresses badly, because a plain colour would give an address too short for
    // this test. Uncompressed it holds 64 x 64 x 3 = 12,288 bytes, and quality 100 asks PNG for
    // the least compression.
    QImage noise(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + y * 53) % 256));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG", 100);
    const QString address = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
    // Stops here if the address ever turns out short, since a short one would be its own key and
    // the rest would prove nothing about long ones.
    ASSERT_GT(address.size(), 4096);
    EXPECT_EQ(await(provider.load(address)).size(), QSize(64, 64));
    // Looks the picture up with a copy in another buffer, so the hit must come from the text and
    // not from where it is stored.
    EXPECT_EQ(provider.cached(QString(address.constData(), address.size())).size(), QSize(64, 64));
}

TEST_F(PictureProviderTest, RefusedAddressesGiveNoPictureAndLogAtFine)
{
    test::LogCapture capture(QStringLiteral("vsp.render"));
    PictureProvider provider;
    const QString share = QStringLiteral("\\\\fileserver\\share\\a.png");
    EXPECT_TRUE(await(provider.load(share)).isNull());
    EXPECT_TRUE(loadPictureNow(QStringLiteral("file://fileserver/share/a.png")).isNull());
    EXPECT_TRUE(loadPictureNow(QStringLiteral("ftp://127.0.0.1/a.png")).isNull());
    const QStringList messages = capture.messages();
    // One message for each of the three loads, from the asynchronous and the immediate function
    // alike.
    ASSERT_EQ(messages.size(), 3);
    for (const QString& m : messages) {
        EXPECT_TRUE(m.startsWith(QStringLiteral("Refused picture address"))) << m.toStdString();
    }
    for (const auto& r : capture.records()) {
        EXPECT_EQ(r.level, log::Level::Fine);
    }
}

TEST_F(PictureProviderTest, EnforcesSizeLimits)
{
    PictureLimits limits;
    limits.maxEncodedBytes = 1000;
    EXPECT_TRUE(loadPictureNow(server.url(QStringLiteral("/big.png")), limits).isNull());
    EXPECT_TRUE(loadPictureNow(writeFile(QStringLiteral("big.png"), QByteArray(2000, 'x')), limits).isNull());
    // The same limit lets a small picture through, so the null results above do not come from a
    // limit that blocks everything.
    EXPECT_FALSE(loadPictureNow(server.url(QStringLiteral("/red.png")), limits).isNull());

    // A picture over the pixel budget is decoded scaled down, aspect kept.
    PictureLimits small;
    // 400 x 100 is 40,000 pixels, four times the budget. Halving both sides gives 200 x 50,
    // exactly 10,000, and keeps the width at four times the height.
    small.decode.maxPixels = 10'000;
    const QImage scaled =
        loadPictureNow(writeFile(QStringLiteral("wide.png"), solidPng(400, 100, qRgb(1, 2, 3))), small);
    ASSERT_FALSE(scaled.isNull());
    EXPECT_LE(qint64(scaled.width()) * scaled.height(), 10'000);
    EXPECT_EQ(scaled.width(), 4 * scaled.height());
}

TEST_F(PictureProviderTest, RedirectsAreCheckedLikeTheFirstAddress)
{
    test::LogCapture capture(QStringLiteral("vsp.render"));
    // Loads run one after another, so the messages below come in the order of these paths. The one
    // for /to-file is counted, but its wording is left open.
    for (const char* path : {"/to-metadata", "/to-file", "/loop"}) {
        EXPECT_TRUE(loadPictureNow(server.url(QString::fromLatin1(path))).isNull()) << path;
    }
    EXPECT_EQ(server.requests("/to-metadata"), 1);
    EXPECT_EQ(server.requests("/loop"), 6); // the first request and five redirects
    const QStringList messages = capture.messages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("link-local address"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[2].contains(QStringLiteral("more than 5 redirects"))) << messages[2].toStdString();
}

// An oversized picture is treated differently from a failed fetch: the verdict outlasts the retry
// interval and only clear() makes the provider ask again. Its checksums are valid, so the claimed
// size is what the decoder has to object to.
TEST_F(PictureProviderTest, APictureBombIsRefusedByItsHeaderAndNeverDecodedAgain)
{
    std::int64_t now = 1'000'000'000'000'000;
    clock::setNowForTesting([&now] { return now; });
    EXPECT_TRUE(decodePicture(pngClaiming(65535, 65535)).isNull());
    EXPECT_TRUE(decodePicture(pngClaiming(20000, 20000)).isNull()); // over the allocation limit

    PictureProvider provider;
    const QString url = server.url(QStringLiteral("/bomb.png"));
    EXPECT_TRUE(await(provider.load(url)).isNull());
    // The LL suffix matters: 3,600,000,000 does not fit in a 32-bit int.
    now += 3600LL * 1'000'000; // an hour later, far past the retry interval of a failed fetch
    EXPECT_TRUE(await(provider.load(url)).isNull());
    EXPECT_EQ(server.requests("/bomb.png"), 1);
    provider.clear();
    EXPECT_TRUE(await(provider.load(url)).isNull());
    EXPECT_EQ(server.requests("/bomb.png"), 2);
}

TEST_F(PictureProviderTest, EveryDecodedPictureFitsTheCache)
{
    PictureProvider::Settings settings;
    settings.cacheBytes = 64 * 1024; // a 400 x 400 picture takes 625 KiB decoded
    PictureProvider provider(settings);
    const QString path = writeFile(QStringLiteral("large.png"), solidPng(400, 400, qRgb(9, 9, 9)));
    const QImage image = await(provider.load(path));
    ASSERT_FALSE(image.isNull());
    // Half the cache is 32,768 bytes, or 8192 pixels of four bytes, so the 400 x 400 source has to
    // come out no larger than about 90 x 90.
    EXPECT_LE(image.sizeInBytes(), settings.cacheBytes / 2);
    EXPECT_EQ(provider.cached(path).size(), image.size());
}

TEST_F(PictureProviderTest, GivesUpOnAStalledServer)
{
    PictureLimits limits;
    limits.timeout = std::chrono::milliseconds(200);
    EXPECT_TRUE(loadPictureNow(server.url(QStringLiteral("/never-answered.png")), limits).isNull());
    // SetUp registers no answer for this path. The count shows that the request did arrive and was
    // not repeated, so the load gave up while waiting.
    EXPECT_EQ(server.requests("/never-answered.png"), 1);
}

TEST_F(PictureProviderTest, SynchronousLoadWorksFromAWorkerThread)
{
    QImage result;
    const QString url = server.url(QStringLiteral("/red.png"));
    std::unique_ptr<QThread> worker(QThread::create([&result, url] { result = loadPictureNow(url); }));
    worker->start();
    // The worker blocks until its picture is there, and the answer comes from this thread. Calling
    // wait() straight away would stop the server from answering.
    while (!worker->isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10); // the server runs here
    }
    // After wait() the worker's write to the result is visible here, so it can be read without a
    // lock.
    worker->wait();
    EXPECT_EQ(result.size(), QSize(8, 4));
}

TEST_F(PictureProviderTest, CacheIsBoundedByBytes)
{
    PictureProvider::Settings settings;
    // Half of these 307,200 bytes is 153,600, slightly less than the 160,000 of a 200 x 200
    // picture. With the half-cache bound checked in EveryDecodedPictureFitsTheCache each is shrunk
    // a little and two fill the cache, so four loads push the first one out.
    settings.cacheBytes = 300 * 1024; // room for about two 200 x 200 pictures of 160 KiB
    PictureProvider provider(settings);
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        paths.append(writeFile(QStringLiteral("p%1.png").arg(i), solidPng(200, 200, qRgb(i, i, i))));
        ASSERT_FALSE(await(provider.load(paths.last())).isNull());
    }
    EXPECT_TRUE(provider.cached(paths[0]).isNull());
    EXPECT_FALSE(provider.cached(paths[3]).isNull());
}

// This provider outlives the fixture and keeps its state between tests, so no request count is
// expected of it.
TEST_F(PictureProviderTest, ProcessWideProviderIsOneObject)
{
    EXPECT_EQ(&pictureProvider(), &pictureProvider());
    EXPECT_FALSE(await(pictureProvider().load(server.url(QStringLiteral("/red.png")))).isNull());
}

} // namespace
} // namespace vsp
