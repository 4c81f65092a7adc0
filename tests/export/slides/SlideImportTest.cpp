#include "export/SlideImport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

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

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

TEST(SlideImport, ZipPicturesAreUnpackedInNaturalOrderWithoutOverwritingEachOther)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("imported");
    const QString zip = writeZip(dir.filePath("Slides.ZIP"), {{"10.png", "ten"},
                                                              {"deck/", QByteArray()},
                                                              {"deck/2.png", "two"},
                                                              {"1.png", "one"},
                                                              {"other/1.png", "another one"},
                                                              {"__MACOSX/deck/._1.png", "junk"},
                                                              {".hidden.png", "hidden"},
                                                              {"readme.txt", "text"},
                                                              {"Slide_01-final.PNG", "final"}});
    const auto items = importSlidePictures({zip}, target);
    EXPECT_EQ(labels(items), QStringList({"1", "1", "2", "10", "Slide 01 final"}));
    QStringList contents;
    for (const auto& item : items) {
        EXPECT_TRUE(item.imageUrl.startsWith(target + "/"));
        contents << QString::fromUtf8(contentOf(item.imageUrl));
    }
    EXPECT_EQ(contents, QStringList({"one", "another one", "two", "ten", "final"}));
    EXPECT_NE(items[0].uniqueId, items[1].uniqueId);

    // A second import of the same archive keeps the pictures of the first.
    const auto again = importSlidePictures({zip}, target);
    EXPECT_EQ(contentOf(items[3].imageUrl), "ten");
    EXPECT_NE(again[3].imageUrl, items[3].imageUrl);
    EXPECT_EQ(contentOf(again[3].imageUrl), "ten");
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
        const QString zip = writeZip(dir.filePath("hostile.zip"), {{"1.png", "one"}, {c.entry, "evil"}});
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
    const QString many = writeZip(dir.filePath("many.zip"), {{"1.png", "a"}, {"2.png", "b"}, {"3.png", "c"}});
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

TEST(SlideImport, PickedPicturesStayWhereTheyAre)
{
    const auto items = importSlidePictures(
        {"/p/10.png", "/p/deck.zip", "/p/2.JPG", "/p/notes.txt", "/p/Welcome.final.jpg"}, "/nonexistent");
    EXPECT_EQ(labels(items), QStringList({"2", "10", "Welcome.final"}));
    EXPECT_EQ(items[0].imageUrl, "/p/2.JPG");
}
