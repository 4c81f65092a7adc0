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

// The brackets balance around an empty list, so nested(2) is "[[]]". The text is valid JSON at any
// depth, and a refusal must therefore come from the depth and not from bad syntax.
QByteArray nested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

// Repeats one item text, so the items share a uniqueId; the file of exactly 10,000 items loads
// only because such duplicates are accepted. itemsOf(2, x) ends in "items":[x,x]}.
QByteArray itemsOf(int count, const QByteArray& item)
{
    QByteArray out = R"({"version":1,"title":"Big","items":[)";
    for (int i = 0; i < count; ++i) {
        out += (i == 0 ? "" : ",") + item;
    }
    return out + "]}";
}

// A part is an empty object and still counts as one slide, so two hymns of 50,001 parts make
// 100,002 slides in a file of just two items.
QByteArray hymnWithParts(int parts)
{
    QByteArray portions;
    for (int i = 0; i < parts; ++i) {
        portions += (i == 0 ? "" : ",") + QByteArray("{}");
    }
    return R"({"type":"hymn","uniqueId":"h","portions":[)" + portions + "]}";
}

/// `count` lines of text, each `line`, joined by `separator`.
QByteArray linesOf(int count, const QByteArray& line, const QByteArray& separator = "\\n")
{
    // The default separator is a backslash and an "n", the escape that JSON turns into a line
    // break. A raw line break inside a JSON string would give a parse error instead of a long
    // text.
    QByteArray out;
    out.reserve(count * (line.size() + separator.size()));
    for (int i = 0; i < count; ++i) {
        out += (i == 0 ? QByteArray() : separator) + line;
    }
    return out;
}

// Both arguments are pasted in unescaped: `content` must already be valid inside a JSON string,
// and a non-empty `extra` must end with its own comma, because the content key follows directly.
QByteArray textItem(const QByteArray& content, const QByteArray& extra = {})
{
    return R"({"type":"text","uniqueId":"t",)" + extra + R"("content":")" + content + "\"}";
}

/// What reading the bytes gives: the error text, or empty when a document came out.
std::string errorOf(const QByteArray& bytes)
{
    // The document is dropped, since just the outcome matters. Empty text stands for success, so a
    // file that loads by mistake matches none of the expected messages and fails its case.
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
    // The texts are sized to pass the limit by one slide. 400,001 lines at four a slide fill
    // 100,000 slides and leave one line for another. 200,001 long lines wrap in two, giving
    // 400,002 lines and again 100,001 slides. With linesPerSlide 1, 100,001 lines are enough, and
    // so are 100,001 stanzas separated by blank lines. In the second case a list stands where text
    // belongs, yet the depth is what must be reported.
    const Case cases[] = {
        {"30,000 levels deep", R"({"version":1,"items":)" + nested(30'000) + "}", "too deeply nested"},
        {"30,000 levels as a slide's text", R"({"items":[{"type":"text","content":)" + nested(30'000) + "}]}",
         "too deeply nested"},
        {"deep inside a slide style",
         R"({"items":[{"type":"text","customSlideStyle":{"x":)" + nested(100) + "}}]}", "too deeply nested"},
        {"10,001 items", itemsOf(10'001, blank), "too many items (10,001; at most 10,000)"},
        {"100,001 slides", itemsOf(2, hymnWithParts(50'001)), "too many slides (100,002; at most 100,000)"},
        // Text is cut into slides by the style's lines per slide (4 unless the item or the
        // service says otherwise); long lines wrap, and text without line breaks is cut into
        // sentences.
        {"a text of 400,001 lines", itemsOf(1, textItem(linesOf(400'001, "Amen"))),
         "too many slides (100,001; at most 100,000)"},
        {"a text in sentences", itemsOf(1, textItem(linesOf(400'001, "Amen.", " "))),
         "too many slides (100,001; at most 100,000)"},
        {"long lines that wrap", itemsOf(1, textItem(linesOf(200'001, QByteArray(50, 'w') + " " + QByteArray(50, 'w')))),
         "too many slides (100,001; at most 100,000)"},
        {"one line a slide by the item's style",
         itemsOf(1, textItem(linesOf(100'001, "Amen"), R"("customSlideStyle":{"linesPerSlide":1},)")),
         "too many slides (100,001; at most 100,000)"},
        {"one line a slide by the service's style",
         R"({"slideStyle":{"linesPerSlide":1},"items":[)" + textItem(linesOf(100'001, "Amen")) + "]}",
         "too many slides (100,001; at most 100,000)"},
        {"a hymn part of many stanzas",
         itemsOf(1, R"({"type":"hymn","uniqueId":"h","portions":[{"content":")" +
                        linesOf(100'001, "Amen", "\\n\\n") + R"("}]})"),
         "too many slides (100,001; at most 100,000)"},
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
    // The type matters as well as the text: excess depth has its own exception, while too many
    // items or slides give ServiceFileRefused.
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
    // These sit at or inside the limits. The outer object is itself one level, so nested(63) under
    // a key makes 64. The long word is 1,048,576 letters without a break, large in bytes but not
    // in slides. The empty object shows that version, title and items may be absent.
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
        // The document is declared outside the macro so that the checks below can use it. A throw
        // here ends the whole test, because comparing a default document would say nothing about
        // the file.
        ASSERT_NO_THROW(document = readServiceFileText(c.bytes));
        EXPECT_EQ(document.items.size(), c.items);
        // Compares documents and not bytes, so a key that no reader takes, such as "extra" above,
        // need not come back.
        EXPECT_EQ(readServiceFileText(serviceFileText(document)), document);
        EXPECT_EQ(documentFromAutosaveRows(autosaveRowsFromDocument(document)).items, document.items);
    }
    // A picture given as a long data address reads and saves back whole.
    const QByteArray address = "data:image/png;base64," + QByteArray(300'000, 'Q') + "+/==";
    const ServiceOrderDocument withPicture = readServiceFileText(
        R"({"items":[{"type":"image","uniqueId":"p","imageUrl":")" + address + R"(","caption":"Our church"}]})");
    ASSERT_EQ(withPicture.items.size(), 1U);
    const auto* picture = std::get_if<ServiceImageItem>(&withPicture.items.front());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->imageUrl, QString::fromLatin1(address));
    // The quotes on both sides demand the complete string value: a shortened address, or slashes
    // written as "\/", would not be found.
    EXPECT_TRUE(serviceFileText(withPicture).contains('"' + address + '"'));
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
    // With two rows left, the item count can no longer be the cause. Row 0 stays a valid blank and
    // row 1 takes the bad content. Its itemType still says "blank", so the refusals depend on
    // metadataJson being examined.
    rows.items.resize(2);
    rows.items[1].metadataJson = QString::fromLatin1(R"({"type":"text","x":)" + nested(30'000) + "}");
    EXPECT_THROW(documentFromAutosaveRows(rows), JsonTooDeepError);
    rows.items[1].metadataJson = QString::fromLatin1(hymnWithParts(100'001));
    EXPECT_THROW(documentFromAutosaveRows(rows), ServiceFileRefused);
    rows.items[1].metadataJson = QString::fromLatin1(textItem(linesOf(400'001, "Amen")));
    EXPECT_THROW(documentFromAutosaveRows(rows), ServiceFileRefused);
    // The rows' settings hold the service's style, whose lines per slide count as well.
    rows.settingsJson = QStringLiteral(R"({"slideStyle":{"linesPerSlide":1}})");
    // At the default of four lines a slide this text makes 25,000 slides and would pass. At one
    // line a slide it makes 100,000, exactly the limit, and the blank in row 0 is the slide too
    // many.
    rows.items[1].metadataJson = QString::fromLatin1(textItem(linesOf(100'000, "Amen")));
    EXPECT_THROW(documentFromAutosaveRows(rows), ServiceFileRefused);
    // The settings text is held to the depth limit too, not just the metadata of the items.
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
        // The file is one byte over 128 MiB, so the size shown is rounded up; rounding down would
        // print "128 MiB; at most 128 MiB".
        EXPECT_STREQ(e.what(), "The service file is too large (129 MiB; at most 128 MiB)");
    }
    EXPECT_THROW(readServiceFileBytes(dir.filePath(QStringLiteral("absent.vsp"))), std::runtime_error);
}

TEST(HostileServiceFile, ARefusedAutosaveIsKeptBesideItOnceAndTheStudioStartsEmpty)
{
    QTemporaryDir dir;
    // Shared with the persistence object, so the test can put bad rows into the store directly.
    auto rows = std::make_shared<MemoryRowStore>();
    ServiceOrderPersistence persistence(ServiceOrderPersistence::Options{
        .autosaveFolders = AutosaveFolders::fixed(dir.path()), .autosaveRows = rows});
    const QString autosave = QDir(dir.path()).filePath(autosaveFileName);
    const QByteArray bad = R"({"version":1,"items":)" + nested(30'000) + "}";
    {
        // The inner block closes the file, which flushes the bytes to disk before the restore
        // reads them.
        QFile file(autosave);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bad);
    }
    // Rows that the database takes but no reader may: a text of more slides than allowed.
    const AutosaveRows badRows{
        .title = QStringLiteral("Too long"),
        .settingsJson = QStringLiteral("{}"),
        .lastModifiedAt = DateTime::fromFields(2025, 3, 9, 11, 0, 0, 0),
        .items = {{.id = QStringLiteral("t"),
                   .itemType = QStringLiteral("text"),
                   .sortOrder = 0,
                   .metadataJson = QString::fromLatin1(textItem(linesOf(400'001, "Amen")))}}};
    rows->replaceAutosaveRows(badRows);

    LogLines lines(QStringLiteral("vsp.db"));
    const AutosaveRestore first = resultOf(persistence.restoreAutosave());
    EXPECT_FALSE(first.document.has_value());
    const AutosaveRestore second = resultOf(persistence.restoreAutosave()); // a second start
    EXPECT_FALSE(second.document.has_value());
    // A second restore of unchanged bad data must name the copies already made and not add a new
    // set; the directory listings below confirm one copy of each kind.
    EXPECT_EQ(second.refusedCopies, first.refusedCopies) << "the same copies, kept once";

    const QStringList fileCopies =
        QDir(dir.path()).entryList({autosaveFileName + QStringLiteral(".refused-*")}, QDir::Files);
    ASSERT_EQ(fileCopies.size(), 1);
    const QStringList rowCopies =
        QDir(dir.path()).entryList({QStringLiteral("autosave_rows.refused-*.json")}, QDir::Files);
    ASSERT_EQ(rowCopies.size(), 1);
    // The order is part of the check: the file's copy comes first, then the rows' copy.
    EXPECT_EQ(first.refusedCopies, (QStringList{QDir(dir.path()).filePath(fileCopies.first()),
                                                QDir(dir.path()).filePath(rowCopies.first())}));
    QFile copy(QDir(dir.path()).filePath(fileCopies.first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bad);
    // The rows' copy holds their texts as stored.
    QFile rowsCopy(QDir(dir.path()).filePath(rowCopies.first()));
    ASSERT_TRUE(rowsCopy.open(QIODevice::ReadOnly));
    const Json kept = Json::parse(rowsCopy.readAll().toStdString());
    EXPECT_EQ(kept["title"], "Too long");
    EXPECT_EQ(QString::fromStdString(kept["items"][0]["metadataJson"].get<std::string>()),
              badRows.items[0].metadataJson);
    // Two sources, the file and the rows, are refused in each of the two restores: 2 x 2 = 4.
    EXPECT_EQ(lines.count(log::Level::Warning, QStringLiteral("Failed to load service order from autosave")),
              4);

    // The next autosave replaces the file and the rows; the copies stay.
    persistence.saveToAutosaveNow(ServiceOrderDocument{});
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(fileCopies.first())));
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(rowCopies.first())));
    // A saved empty service is still a document, so has_value is true here, unlike the first two
    // restores, where neither source could be read.
    const AutosaveRestore third = resultOf(persistence.restoreAutosave());
    EXPECT_TRUE(third.document.has_value());
    EXPECT_TRUE(third.refusedCopies.isEmpty());
}

} // namespace
} // namespace vsp
