// Service files from outside: every malformed file is refused with its reason, or loaded and
// written back unchanged; a refused autosave is kept beside the file before anything replaces it.

#include "DocumentsTestSupport.h"
#include "documents/ServiceFileReader.h"
#include "documents/ServiceOrderPersistence.h"
#include "model/JsonParse.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace vsp::test;

QByteArray nested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

QByteArray itemsOf(int count, const QByteArray& item)
{
    QByteArray out = R"({"version":1,"title":"Big","items":[)";
    for (int i = 0; i < count; ++i) {
        out += (i == 0 ? "" : ",") + item;
    }
    return out + "]}";
}

QByteArray hymnWithParts(int parts)
{
    QByteArray portions;
    for (int i = 0; i < parts; ++i) {
        portions += (i == 0 ? "" : ",") + QByteArray("{}");
    }
    return R"({"type":"hymn","uniqueId":"h","portions":[)" + portions + "]}";
}

/// What reading the bytes gives: the error text, or empty when a document came out.
std::string errorOf(const QByteArray& bytes)
{
    try {
        readServiceFileText(bytes);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(HostileServiceFile, MalformedFilesAreRefusedWithTheirReason)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* error; // a part of the message
    };
    const QByteArray blank = R"({"type":"blank","uniqueId":"b"})";
    const Case cases[] = {
        {"30,000 levels deep", R"({"version":1,"items":)" + nested(30'000) + "}", "too deeply nested"},
        {"30,000 levels as a slide's text", R"({"items":[{"type":"text","content":)" + nested(30'000) + "}]}",
         "too deeply nested"},
        {"deep inside a slide style",
         R"({"items":[{"type":"text","customSlideStyle":{"x":)" + nested(100) + "}}]}", "too deeply nested"},
        {"10,001 items", itemsOf(10'001, blank), "too many items (10,001; at most 10,000)"},
        {"100,001 slides", itemsOf(2, hymnWithParts(50'001)), "too many slides (100,002; at most 100,000)"},
        {"not JSON", "service, but not JSON", "parse error"},
        {"cut short", R"({"version":1,"items":[{"type":"text")", "parse error"},
        {"not UTF-8", "{\"title\":\"\xC3\x28\"}", "parse error"},
        {"a list, not an object", "[1,2]", "\"service order document\" must be an object"},
        {"items of the wrong type", R"({"items":5})", "\"items\" must be a list"},
        {"an item that is not an object", R"({"items":[7]})", "\"items\" must be an object"},
    };
    for (const Case& c : cases) {
        const std::string error = errorOf(c.bytes);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
    EXPECT_THROW(readServiceFileText(R"({"items":)" + nested(30'000) + "}"), JsonTooDeepError);
    EXPECT_THROW(readServiceFileText(itemsOf(10'001, blank)), ServiceFileRefused);
}

TEST(HostileServiceFile, OddButSoundFilesLoadAndRoundTrip)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::size_t items;
    };
    const Case cases[] = {
        {"one word of 1 MB",
         R"({"items":[{"type":"text","uniqueId":"t","content":")" + QByteArray(1 << 20, 'W') + "\"}]}", 1},
        {"exactly 10,000 items", itemsOf(10'000, R"({"type":"blank","uniqueId":"b"})"), 10'000},
        {"64 levels in a key no reader takes", R"({"extra":)" + nested(63) + R"(,"items":[]})", 0},
        {"control characters in text",
         R"({"items":[{"type":"text","uniqueId":"a\nb","content":"\u001b[2J"}]})", 1},
        {"empty object", "{}", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceOrderDocument document;
        ASSERT_NO_THROW(document = readServiceFileText(c.bytes));
        EXPECT_EQ(document.items.size(), c.items);
        EXPECT_EQ(readServiceFileText(serviceFileText(document)), document);
        EXPECT_EQ(documentFromAutosaveRows(autosaveRowsFromDocument(document)).items, document.items);
    }
}

TEST(HostileServiceFile, AutosaveRowsHaveTheSameBounds)
{
    AutosaveRows rows{.title = QStringLiteral("rows"),
                      .settingsJson = QStringLiteral("{}"),
                      .lastModifiedAt = DateTime::now(),
                      .items = {}};
    for (int i = 0; i < 10'001; ++i) {
        rows.items.push_back({.id = QString::number(i),
                              .itemType = QStringLiteral("blank"),
                              .sortOrder = i,
                              .metadataJson = QStringLiteral(R"({"type":"blank"})")});
    }
    EXPECT_THROW(documentFromAutosaveRows(rows), ServiceFileRefused);
    rows.items.resize(2);
    rows.items[1].metadataJson = QString::fromLatin1(R"({"type":"text","x":)" + nested(30'000) + "}");
    EXPECT_THROW(documentFromAutosaveRows(rows), JsonTooDeepError);
    rows.items[1].metadataJson = QString::fromLatin1(hymnWithParts(100'001));
    EXPECT_THROW(documentFromAutosaveRows(rows), ServiceFileRefused);
    rows.settingsJson = QString::fromLatin1(nested(30'000));
    EXPECT_THROW(documentFromAutosaveRows(rows), JsonTooDeepError);
}

TEST(HostileServiceFile, AFileOverTheSizeLimitIsRefusedBeforeItIsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.vsp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(kMaxServiceFileBytes + 1)); // sparse: no disk space taken
    file.close();
    try {
        readServiceFileBytes(path);
        FAIL() << "read a file over the limit";
    } catch (const ServiceFileRefused& e) {
        EXPECT_STREQ(e.what(), "The service file is too large (257 MiB; at most 256 MiB)");
    }
    EXPECT_THROW(readServiceFileBytes(dir.filePath(QStringLiteral("absent.vsp"))), std::runtime_error);
}

TEST(HostileServiceFile, ARefusedAutosaveIsKeptBesideItOnceAndTheStudioStartsEmpty)
{
    QTemporaryDir dir;
    ServiceOrderPersistence persistence(
        ServiceOrderPersistence::Options{.autosaveFolders = AutosaveFolders::fixed(dir.path())});
    const QString autosave = QDir(dir.path()).filePath(autosaveFileName);
    const QByteArray bad = R"({"version":1,"items":)" + nested(30'000) + "}";
    {
        QFile file(autosave);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bad);
    }
    LogLines lines(QStringLiteral("vsp.db"));
    EXPECT_FALSE(resultOf(persistence.loadFromAutosave()).has_value());
    EXPECT_FALSE(resultOf(persistence.loadFromAutosave()).has_value()); // a second start: no second copy
    const QStringList copies =
        QDir(dir.path()).entryList({autosaveFileName + QStringLiteral(".refused-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    QFile copy(QDir(dir.path()).filePath(copies.first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bad);
    EXPECT_EQ(lines.count(log::Level::Warning, QStringLiteral("Failed to load service order from autosave")),
              2);

    // The next autosave replaces the file; the copy stays.
    persistence.saveToAutosaveNow(ServiceOrderDocument{});
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(copies.first())));
    EXPECT_TRUE(resultOf(persistence.loadFromAutosave()).has_value());
}

} // namespace
} // namespace vsp
