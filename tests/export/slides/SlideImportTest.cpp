#include "export/SlideImport.h"

#include "support/ImageBytes.h"
#include "support/PipeWatch.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

using namespace vsp;

namespace {

/// Writes an archive of (name, bytes) members; a null byte array makes a folder entry.
QString writeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& members)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : members) {
        const QByteArray utf8 = name.toUtf8();
        if (bytes.isNull()) {
            zip_dir_add(archive, utf8.constData(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        void* copy = malloc(static_cast<std::size_t>(std::max<qsizetype>(bytes.size(), 1)));
        memcpy(copy, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        zip_source_t* source = zip_source_buffer(archive, copy, static_cast<zip_uint64_t>(bytes.size()), 1);
        zip_file_add(archive, utf8.constData(), source, ZIP_FL_ENC_UTF_8);
    }
    zip_close(archive);
    return path;
}

QStringList labels(const std::vector<ServiceImageItem>& items)
{
    QStringList out;
    for (const auto& item : items) {
        out << item.label;
    }
    return out;
}

/// A small picture whose colour tells which one it is.
QByteArray picture(int n, const char* format = "PNG")
{
    QImage image(8 + n, 5, QImage::Format_RGB32);
    image.fill(qRgb(n * 20 % 256, 80, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

QStringList filesUnder(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out << it.next();
    }
    return out;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

/// `size` bytes of `fill`, or of noise when `fill` is negative.
QByteArray padding(qsizetype size, int fill)
{
    if (fill >= 0) {
        return QByteArray(size, char(fill));
    }
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : bytes) {
        byte = char(generator.generate());
    }
    return bytes;
}

/// The PNG with one private ancillary chunk of `data` before its end, its CRC right: a decoder
/// skips it and the picture stays whole.
QByteArray withAncillaryChunk(const QByteArray& png, const QByteArray& data)
{
    const QByteArray typeAndData = QByteArray("vsPd") + data;
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += typeAndData;
    QByteArray crc(4, '\0');
    qToBigEndian(quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(typeAndData.constData()),
                               uInt(typeAndData.size()))),
                 crc.data());
    chunk += crc;
    return QByteArray(png).insert(png.size() - 12, chunk); // before IEND
}

/// The JPEG with comment segments of `total` bytes of `fill` after its start marker.
QByteArray withComments(const QByteArray& jpeg, qsizetype total, char fill)
{
    QByteArray segments;
    for (qsizetype left = total; left > 0; left -= 65533) {
        const qsizetype size = std::min<qsizetype>(left, 65533);
        segments += QByteArray("\xFF\xFE", 2);
        segments += char((size + 2) >> 8);
        segments += char((size + 2) & 0xFF);
        segments += QByteArray(size, fill);
    }
    return QByteArray(jpeg).insert(2, segments);
}

/// A stored (uncompressed) archive whose `count` entries all name the one copy of `bytes` it
/// holds: it unpacks to `count` times its size.
QByteArray overlappingZip(const QByteArray& bytes, int count)
{
    const auto le = [](QByteArray& out, quint32 value, int size) {
        for (int i = 0; i < size; ++i) {
            out += char((value >> (8 * i)) & 0xFF);
        }
    };
    const quint32 crc = quint32(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
    // Version 20, no flags, stored, 1980-01-01, CRC, both sizes, the name's length, no extra.
    const auto common = [&](QByteArray& out, const QByteArray& name) {
        for (const auto& [value, size] : {std::pair{20u, 2}, {0u, 2}, {0u, 2}, {0u, 2}, {0x21u, 2}}) {
            le(out, value, size);
        }
        le(out, crc, 4);
        le(out, quint32(bytes.size()), 4);
        le(out, quint32(bytes.size()), 4);
        le(out, quint32(name.size()), 2);
        le(out, 0, 2);
    };
    QByteArray zip;
    le(zip, 0x04034b50, 4);
    common(zip, "0.jpg");
    zip += "0.jpg";
    zip += bytes;
    QByteArray directory;
    for (int i = 1; i <= count; ++i) {
        const QByteArray name = QByteArray::number(i) + ".jpg";
        le(directory, 0x02014b50, 4);
        le(directory, 20, 2); // made by
        common(directory, name);
        for (const auto& [value, size] : {std::pair{0u, 2}, {0u, 2}, {0u, 2}, {0u, 4}, {0u, 4}}) {
            le(directory, value, size); // comment, disk, attributes, the local header at 0
        }
        directory += name;
    }
    const quint32 directoryAt = quint32(zip.size());
    zip += directory;
    le(zip, 0x06054b50, 4);
    le(zip, 0, 2);
    le(zip, 0, 2);
    le(zip, quint32(count), 2);
    le(zip, quint32(count), 2);
    le(zip, quint32(directory.size()), 4);
    le(zip, directoryAt, 4);
    le(zip, 0, 2);
    return zip;
}

qint64 bytesUnder(const QString& folder)
{
    qint64 total = 0;
    for (const QString& file : filesUnder(folder)) {
        total += QFileInfo(file).size();
    }
    return total;
}

} // namespace

TEST(SlideImport, ZipPicturesAreUnpackedInNaturalOrderWithoutOverwritingEachOther)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("imported");
    const QString zip = writeZip(dir.filePath("Slides.ZIP"), {{"10.png", picture(10)},
                                                              {"deck/", QByteArray()},
                                                              {"deck/2.png", picture(2)},
                                                              {"1.png", picture(1)},
                                                              {"other/1.png", picture(11)},
                                                              {"__MACOSX/deck/._1.png", "junk"},
                                                              {".hidden.png", "hidden"},
                                                              {"readme.txt", "text"},
                                                              {"Slide_01-final.PNG", picture(5, "JPG")}});
    const auto items = importSlidePictures({zip}, target);
    EXPECT_EQ(labels(items), QStringList({"1", "1", "2", "10", "Slide 01 final"}));
    QList<QByteArray> contents;
    for (const auto& item : items) {
        EXPECT_TRUE(item.imageUrl.startsWith(target + "/"));
        contents << contentOf(item.imageUrl);
    }
    EXPECT_EQ(contents,
              QList<QByteArray>({picture(1), picture(11), picture(2), picture(10), picture(5, "JPG")}));
    EXPECT_NE(items[0].uniqueId, items[1].uniqueId);

    // A second import of the same archive keeps the pictures of the first.
    const auto again = importSlidePictures({zip}, target);
    EXPECT_EQ(contentOf(items[3].imageUrl), picture(10));
    EXPECT_NE(again[3].imageUrl, items[3].imageUrl);
    EXPECT_EQ(contentOf(again[3].imageUrl), picture(10));
}

TEST(SlideImport, HostileArchivesAreRefusedAndWriteNothing)
{
    struct Case {
        const char* entry;
        const char* error;
    };
    const Case cases[] = {
        {"../escape.png", "The ZIP archive holds an entry whose name leaves its folder: ../escape.png"},
        {"deck/../../escape.png",
         "The ZIP archive holds an entry whose name leaves its folder: deck/../../escape.png"},
        {"/etc/escape.png", "The ZIP archive holds an entry whose name leaves its folder: /etc/escape.png"},
        {"..\\escape.png", "The ZIP archive holds an entry whose name leaves its folder: ..\\escape.png"},
        {"C:/escape.png", "The ZIP archive holds an entry whose name leaves its folder: C:/escape.png"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString zip =
            writeZip(dir.filePath("hostile.zip"), {{"1.png", picture(1)}, {c.entry, picture(2)}});
        try {
            importSlidePictures({zip}, dir.filePath("in/out"));
            ADD_FAILURE() << "accepted " << c.entry;
        } catch (const SlideImportError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_FALSE(QDir(dir.filePath("in")).exists()) << c.entry;
        EXPECT_FALSE(QFile::exists(dir.filePath("escape.png")));
    }

    QTemporaryDir dir;
    const QString many = writeZip(dir.filePath("many.zip"),
                                  {{"1.png", picture(1)}, {"2.png", picture(2)}, {"3.png", picture(3)}});
    const QString big = writeZip(dir.filePath("big.zip"), {{"1.png", QByteArray(2000, 'x')}});
    const QString bigTogether = writeZip(dir.filePath("together.zip"),
                                         {{"1.png", QByteArray(600, 'x')}, {"2.png", QByteArray(600, 'x')}});
    const SlideImportLimits limits{.maxEntries = 2, .maxEntryBytes = 1000, .maxTotalBytes = 1000};
    const std::pair<QString, const char*> capped[] = {
        {many, "The ZIP archive holds more than 2 entries"},
        {big, "The picture 1.png in the ZIP archive is larger than 0 MB"},
        {bigTogether, "The pictures in the ZIP archive are larger than 0 MB together"},
    };
    for (const auto& [zip, error] : capped) {
        try {
            importSlidePictures({zip}, dir.filePath("out"), limits);
            ADD_FAILURE() << "accepted " << zip.toStdString();
        } catch (const SlideImportError& e) {
            EXPECT_STREQ(e.what(), error);
        }
    }
    const QString empty = writeZip(dir.filePath("empty.zip"), {{"notes.txt", "x"}});
    EXPECT_THROW(importSlidePictures({empty}, dir.filePath("out")), NoSlideImagesFound);
    EXPECT_FALSE(QDir(dir.filePath("out")).exists());
}

// Archives of files named like pictures that are none, or not whole: the first one refused is
// named, and nothing of the archive stays in the folder.
TEST(SlideImport, EveryEntryMustDecodeAsAPictureBeforeItBecomesASlide)
{
    const QByteArray png = picture(1);
    const QByteArray jpeg = picture(2, "JPG");
    QByteArray badCrc = png;
    const qsizetype data = badCrc.indexOf("IDAT") + 6;
    badCrc[data] = char(badCrc[data] ^ 0x01);
    const QByteArray zeros(60 << 20, '\0');
    const QByteArray elf = QByteArray("\x7F"
                                      "ELF\x02\x01\x01",
                                      7) +
                           QByteArray(4000, '\x90');
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QByteArray>> members;
        QString error;
    };
    const Case cases[] = {
        {"60 MiB of zeros, three times",
         {{"zeros01.png", zeros}, {"zeros02.png", zeros}, {"zeros03.png", zeros}},
         "zeros01.png is not a picture (PNG, JPEG, WebP, BMP, GIF or TIFF)"},
        {"a shell script",
         {{"1.png", png}, {"slides/run.png", "#!/bin/sh\\necho planted\\n"}},
         "slides/run.png is not a picture (PNG, JPEG, WebP, BMP, GIF or TIFF)"},
        {"a program",
         {{"1.png", png}, {"2.jpg", elf}},
         "2.jpg is not a picture (PNG, JPEG, WebP, BMP, GIF or TIFF)"},
        {"an empty file",
         {{"1.png", png}, {"2.png", ""}},
         "2.png is not a picture (PNG, JPEG, WebP, BMP, GIF or TIFF)"},
        {"a PNG cut before its end",
         {{"1.png", png}, {"2.png", png.left(png.size() - 12)}},
         "The picture 2.png cannot be read: it is damaged, cut short or too large"},
        {"a PNG cut in its data",
         {{"1.png", png}, {"2.png", png.left(png.size() / 2)}},
         "The picture 2.png cannot be read: it is damaged, cut short or too large"},
        {"a PNG with a bad CRC",
         {{"1.png", png}, {"2.png", badCrc}},
         "The picture 2.png cannot be read: it is damaged, cut short or too large"},
        {"a JPEG cut in its scan",
         {{"1.png", png}, {"2.jpg", jpeg.left(jpeg.size() - 40)}},
         "The picture 2.jpg cannot be read: it is damaged, cut short or too large"},
        {"a JPEG named .png after a good one",
         {{"1.png", png}, {"2.png", jpeg}, {"3.png", "plain text"}},
         "3.png is not a picture (PNG, JPEG, WebP, BMP, GIF or TIFF)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString zip = writeZip(dir.filePath("hostile.zip"), c.members);
        const QString target = dir.filePath("Documents/vesperline/imported_slides");
        try {
            importSlidePictures({zip}, target);
            ADD_FAILURE() << "accepted";
        } catch (const SlideImportError& e) {
            EXPECT_STREQ(e.what(), qPrintable(c.error));
        }
        EXPECT_FALSE(QDir(dir.filePath("Documents")).exists())
            << filesUnder(dir.path()).join(u' ').toStdString();
    }

    // A folder that was there before keeps what it held.
    QTemporaryDir dir;
    const QString target = dir.filePath("imported");
    QDir().mkpath(target);
    writeFile(target + "/earlier.png", png);
    const QString zip = writeZip(dir.filePath("late.zip"), {{"1.png", png}, {"2.png", "not a picture"}});
    EXPECT_THROW(importSlidePictures({zip}, target), SlideImportError);
    EXPECT_EQ(filesUnder(target), QStringList{target + "/earlier.png"});
}

// The sizes an archive declares are checked before anything is unpacked, but an entry may
// unpack to more than it declares: what really comes out is counted, and the import stops as
// soon as it passes the limit.
TEST(SlideImport, UnpackingStopsAsSoonAsTheBytesPassTheLimit)
{
    QTemporaryDir dir;
    const QByteArray png = picture(1);
    // Eight pictures, each well under the limit of one entry, together over the total.
    std::vector<std::pair<QString, QByteArray>> members;
    for (int i = 1; i <= 8; ++i) {
        members.push_back({QStringLiteral("%1.png").arg(i), png});
    }
    const QString zip = writeZip(dir.filePath("lying.zip"), members);
    // Make every entry declare a single byte, in the local headers and the central directory.
    QByteArray bytes = contentOf(zip);
    for (const QByteArray& signature : {QByteArray("PK\x03\x04", 4), QByteArray("PK\x01\x02", 4)}) {
        const int sizeAt = signature[2] == '\x03' ? 22 : 24;
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            bytes.replace(at + sizeAt, 4, QByteArray("\x01\x00\x00\x00", 4));
        }
    }
    writeFile(zip, bytes);
    const SlideImportLimits limits{
        .maxEntries = 100, .maxEntryBytes = 1 << 20, .maxTotalBytes = png.size() * 3};
    try {
        importSlidePictures({zip}, dir.filePath("out"), limits);
        ADD_FAILURE() << "accepted";
    } catch (const SlideImportError& e) {
        // The archive library unpacks past the declared size; the count stops it at the fourth
        // picture, and what the first three left is removed.
        EXPECT_STREQ(e.what(), "The pictures in the ZIP archive are larger than 0 MB together");
    }
    EXPECT_FALSE(QDir(dir.filePath("out")).exists());
}

TEST(SlideImport, PickedPicturesStayWhereTheyAreAndMustBePictures)
{
    QTemporaryDir dir;
    const QString ten = writeFile(dir.filePath("10.png"), picture(10));
    const QString two = writeFile(dir.filePath("2.JPG"), picture(2, "JPG"));
    const QString welcome = writeFile(dir.filePath("Welcome.final.jpg"), picture(3, "JPG"));
    const QString deck = writeFile(dir.filePath("deck.zip"), "PK");
    const QString notes = writeFile(dir.filePath("notes.txt"), "text");
    const auto items = importSlidePictures({ten, deck, two, notes, welcome}, "/nonexistent");
    EXPECT_EQ(labels(items), QStringList({"2", "10", "Welcome.final"}));
    EXPECT_EQ(items[0].imageUrl, two);
    EXPECT_FALSE(QFileInfo::exists("/nonexistent"));

    const QString script = writeFile(dir.filePath("script.png"), "#!/bin/sh\necho planted\n");
    const QString cut = writeFile(dir.filePath("cut.png"), picture(4).chopped(12));
    const std::pair<QStringList, QString> refused[] = {
        {{ten, script}, "script.png is not a picture (PNG, JPEG, WebP, BMP, GIF or TIFF)"},
        {{cut, two}, "The picture cut.png cannot be read: it is damaged, cut short or too large"},
        {{ten, dir.filePath("gone.png")},
         "gone.png cannot be read as a picture (a regular file of at most 64 MB)"},
    };
    for (const auto& [files, error] : refused) {
        try {
            importSlidePictures(files, "/nonexistent");
            ADD_FAILURE() << error.toStdString();
        } catch (const SlideImportError& e) {
            EXPECT_STREQ(e.what(), qPrintable(error));
        }
    }
}

// Pictures whose bytes carry far more than their pixels (a padding chunk, comments) are written
// as what they show: the folder holds PNGs of their pixels, within a bound per pixel, and an
// archive never unpacks to more than a few times its own size.
TEST(SlideImport, UnpackedPicturesCostTheDiskWhatTheyShow)
{
    QImage small(64, 36, QImage::Format_RGB32);
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            small.setPixel(x, y, qRgb(x * 4, y * 7, 120));
        }
    }
    QImage wide(2048, 2048, QImage::Format_RGB32);
    wide.fill(qRgb(30, 60, 90));
    const QByteArray smallPng = vsp::testing::encodedImage(small, "PNG");
    const QByteArray widePng = vsp::testing::encodedImage(wide, "PNG");
    const QByteArray smallJpeg = vsp::testing::encodedImage(small, "JPG");
    constexpr qsizetype mib = 1024 * 1024;
    struct Case {
        const char* what;
        QByteArray original; // the picture the entries show
        QByteArray entry;
        int count;
        const char* extension;
    };
    const Case cases[] = {
        {"small pictures padded with zeros", smallPng, withAncillaryChunk(smallPng, padding(4 * mib, 0)), 8,
         "png"},
        {"a small picture padded with noise", smallPng, withAncillaryChunk(smallPng, padding(2 * mib, -1)), 1,
         "png"},
        // Within 8 bytes a pixel, but the padding packs down to nothing in the archive.
        {"large pictures of one colour padded with zeros", widePng,
         withAncillaryChunk(widePng, padding(4 * mib, 0)), 4, "png"},
        {"a JPEG padded with comments", smallJpeg, withComments(smallJpeg, 4 * mib, 'x'), 2, "jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        std::vector<std::pair<QString, QByteArray>> members;
        for (int i = 1; i <= c.count; ++i) {
            members.push_back({QStringLiteral("slide%1.%2").arg(i).arg(QLatin1String(c.extension)), c.entry});
        }
        const QString zip = writeZip(dir.filePath("padded.zip"), members);
        const qint64 zipBytes = QFileInfo(zip).size();
        const QString target = dir.filePath("imported");
        const auto items = importSlidePictures({zip}, target);
        ASSERT_EQ(items.size(), std::size_t(c.count));
        EXPECT_EQ(items[0].label, QStringLiteral("slide1"));

        EXPECT_LE(bytesUnder(target), 4 * zipBytes + mib) << "from an archive of " << zipBytes << " bytes";
        const QImage shown = QImage::fromData(c.original).convertToFormat(QImage::Format_RGB32);
        for (const auto& item : items) {
            EXPECT_TRUE(item.imageUrl.endsWith(QLatin1String(".png"))) << item.imageUrl.toStdString();
            EXPECT_LE(QFileInfo(item.imageUrl).size(),
                      8 * qint64(shown.width()) * shown.height() + 64 * 1024);
            EXPECT_EQ(QImage(item.imageUrl).convertToFormat(QImage::Format_RGB32), shown)
                << item.imageUrl.toStdString();
        }
    }
}

// Entries that share their bytes make a small archive unpack to a lot even where each picture
// is as small as its pixels allow (a PNG of this noise would be larger than the JPEG): such an
// archive is refused, and what it wrote is removed.
TEST(SlideImport, AnArchiveWhosePicturesTakeFarMoreThanItselfIsRefused)
{
    QImage noise(256, 256, QImage::Format_RGB32);
    QRandomGenerator generator(3);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            noise.setPixel(x, y, generator.generate() | 0xFF000000u);
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "JPG", 100);
    QTemporaryDir dir;
    const QString zip = writeFile(dir.filePath("shared.zip"), overlappingZip(jpeg, 64));
    const QString target = dir.filePath("imported");
    try {
        importSlidePictures({zip}, target);
        ADD_FAILURE() << "accepted; it wrote " << bytesUnder(target) << " bytes from an archive of "
                      << QFileInfo(zip).size();
    } catch (const SlideImportError& e) {
        EXPECT_STREQ(e.what(), "The pictures in the ZIP archive take more than 4 times the archive's size");
    }
    EXPECT_FALSE(QDir(target).exists());

    // The same picture in an archive of its own is imported as it is.
    const QString one = writeFile(dir.filePath("one.zip"), overlappingZip(jpeg, 1));
    const auto items = importSlidePictures({one}, target);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(contentOf(items[0].imageUrl), jpeg);
}

// A pipe among the chosen files is refused before it is opened: the import runs on a pool thread
// that a read blocked on the pipe would hold forever.
TEST(SlideImport, PipesAreRefusedBeforeTheyAreOpened)
{
    QTemporaryDir dir;
    const QString one = writeFile(dir.filePath("1.png"), picture(1));
    const std::pair<const char*, const char*> cases[] = {
        {"deck.zip", "deck.zip cannot be read: not a regular file"},
        {"slide.png", "slide.png cannot be read as a picture (a regular file of at most 64 MB)"},
    };
    for (const auto& [name, error] : cases) {
        SCOPED_TRACE(name);
        const vsp::test::PipeWatch pipe(dir.filePath(name));
        ASSERT_TRUE(pipe.made());
        const QStringList files =
            pipe.path().endsWith(".zip") ? QStringList{pipe.path()} : QStringList{one, pipe.path()};
        try {
            importSlidePictures(files, dir.filePath("out"));
            ADD_FAILURE() << "accepted";
        } catch (const SlideImportError& e) {
            EXPECT_STREQ(e.what(), error);
        }
        EXPECT_FALSE(pipe.openedByAReader()) << "the pipe was opened for reading";
        EXPECT_FALSE(QDir(dir.filePath("out")).exists());
    }
}
