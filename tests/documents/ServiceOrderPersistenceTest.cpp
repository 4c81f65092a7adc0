/*
 * Exercises saving, opening and autosaving of service orders through ServiceOrderPersistence
 * against real files in a temporary folder. Dialog answers, portion loaders and the autosave row
 * store are scripted by the tests and handed to the persistence object, which the fixture shares
 * with each test body. The plain file tests check text format, error reporting, reattached hymn
 * pictures and the slide bound; the autosave tests check how the JSON file and the rows are
 * written together and which of them is restored. Results come back as futures, so a test waits
 * for one to finish before it looks at the value or the stored exception. The last test kills a
 * child process in the middle of saving to show that the autosave file stays complete.
 */
#include "documents/ServiceOrderPersistence.h"

#include "DocumentsTestSupport.h"
#include "documents/ServiceFileReader.h"
#include "documents/ServiceLimits.h"
#include "hymns/SlideCompiler.h"
#include "model/Clock.h"
#include "model/SampleService.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace vsp::test;

// A file that cannot be opened gives an empty array, the same as an empty file, so callers notice
// a missing file only through their checks on the content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so a loop can reuse one path for each case. The file is closed
// on return, which flushes the bytes before the code under test reads them. ASSERT_TRUE needs a
// void function and leaves only this helper on failure, not the calling test.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

/// Runs the body with the process's local zone set to `tz` (a POSIX zone text).
class LocalZone {
public:
    explicit LocalZone(const char* tz)
    {
        // The old text is copied into a string at once, because the pointer from getenv may no
        // longer be valid after setenv.
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        setenv("TZ", tz, 1);
        // The C library takes up a changed TZ reliably only after tzset, so both the constructor
        // and the destructor call it.
        tzset();
    }
    ~LocalZone()
    {
        // A variable that was unset before is removed again instead of being set to an empty text,
        // which would be a different state.
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    // Empty when TZ was not set at all; a TZ that was set to an empty text is kept as an empty
    // string.
    std::optional<std::string> previous_;
};

// Gives each test its own folder, dialogs and persistence object. The order of the members
// matters: persistence is initialised from dir and dialogs, so both must be declared before it.
// The dialogs are shared by pointer, which lets a test script its answers after persistence has
// been built.
class ServiceFilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    ServiceOrderPersistence persistence{{.dialogs = dialogs,
                                         .supportedPortions = {},
                                         .autosaveFolders = AutosaveFolders::fixed(dir.path()),
                                         .autosaveRows = {}}};
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(ServiceFilesTest, ASavedServiceReopensEqualAndIsIndentedByTwoSpaces)
{
    const ServiceOrderDocument document = sampleServiceDocument();
    dialogs->saveAnswer = path("evening.vsp");
    const std::optional<QString> written = resultOf(persistence.saveDocumentAs(document));
    ASSERT_EQ(written, path("evening.vsp"));
    // One file type group offers both extensions, so a service kept as .json can be picked as well
    // as a .vsp one.
    EXPECT_EQ(dialogs->groups.front(), (FileTypeGroup{QStringLiteral("Vesperline Service (*.vsp, *.json)"),
                                                      {QStringLiteral("vsp"), QStringLiteral("json")}}));

    const QByteArray text = readAll(*written);
    EXPECT_TRUE(
        text.startsWith("{\n  \"version\": 1,\n  \"title\": \"Evening Service \xe2\x80\x93 9 March\",\n"));
    EXPECT_TRUE(text.contains("\n    {\n      \"type\": \"hymn\",")) << "items nest by two more spaces";
    // Any JSON tool reads it: Qt's own parser agrees.
    QJsonParseError error{};
    QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);

    // Reopening the file just written closes the round trip: the document must compare equal as a
    // whole, not just in the fields seen in the text above.
    dialogs->openAnswer = *written;
    const std::optional<OpenedServiceDocument> opened = resultOf(persistence.openDocumentWithDialog());
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->file, *written);
    EXPECT_EQ(opened->document, document);
}

// No answer is scripted here, which stands for a user who cancels. Both calls must finish without
// an exception and with an empty optional, and the folder must stay empty.
TEST_F(ServiceFilesTest, CancelledDialogsGiveNothingAndWriteNothing)
{
    EXPECT_FALSE(resultOf(persistence.saveDocumentAs(sampleServiceDocument())).has_value());
    EXPECT_FALSE(resultOf(persistence.openDocumentWithDialog()).has_value());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ServiceFilesTest, TheSuggestedNameFollowsTheLocalDate)
{
    // POSIX zone texts count hours west of Greenwich as positive, so +05 means local time is UTC
    // minus five hours.
    LocalZone zone("XYZ+05"); // five hours behind UTC
    // 02:00 UTC on 9 March is 21:00 on 8 March in this zone. The suggested name must therefore
    // carry 2025-03-08; a name built from the UTC date would say 2025-03-09.
    clock::setNowForTesting(
        [] { return DateTime::fromFields(2025, 3, 9, 2, 0, 0, 0, true).microsecondsSinceEpoch(); });
    resultOf(persistence.saveDocumentAs(sampleServiceDocument()));
    // The test clock is cleared before the first assertion, since a failing ASSERT returns at once
    // and would leave the fixed time in place for later tests.
    clock::setNowForTesting({});
    ASSERT_EQ(dialogs->suggestedNames.size(), 1U);
    EXPECT_EQ(dialogs->suggestedNames[0], QStringLiteral("service_2025-03-08.vsp"));
}

// Loading by path reports trouble as an empty optional plus a log line, while the dialog route
// tested next throws. A file of white space gives nothing too, but counts as empty and not as
// damaged, so it logs no warning.
TEST_F(ServiceFilesTest, UnreadableFilesOpenAsNothing)
{
    struct Case {
        const char* name;
        QByteArray content;
        // How many warnings the load must log: 0 for blank content, 1 for content that is there
        // but cannot be used.
        int warnings;
    };
    const Case cases[] = {
        {"white space only", "  \n\t ", 0},
        {"a JSON array", "[1, 2]", 1},
        {"malformed JSON", "{\"title\": ", 1},
        {"malformed UTF-8", "{\"title\": \"\xff\xfe\"}", 1},
        {"an item list that is not a list", "{\"items\": 3}", 1},
    };
    for (const Case& c : cases) {
        // Created anew for each case, so the expected number is that of a single load and not a
        // running total.
        LogLines lines(QStringLiteral("vsp.db"));
        writeAll(path("bad.vsp"), c.content);
        EXPECT_FALSE(resultOf(persistence.loadDocumentFromFile(path("bad.vsp"))).has_value()) << c.name;
        EXPECT_EQ(lines.count(log::Level::Warning,
                              QStringLiteral("Failed to load service order document from file")),
                  c.warnings)
            << c.name;
    }
    EXPECT_FALSE(resultOf(persistence.loadDocumentFromFile(path("missing.vsp"))).has_value());
}

// The dialog route must let the caller tell a bad file from a cancelled dialog: cancelling gives
// an empty optional, a bad file throws ServiceFileError with the path and a reason in its message.
TEST_F(ServiceFilesTest, OpeningAnUnreadableFileFailsWithTheReadersReason)
{
    struct Case {
        const char* name;
        QByteArray content;
        // A part of the expected message, not the whole of it; blank files and malformed ones have
        // different wording.
        const char* reason;
    };
    const Case cases[] = {
        {"white space only", "  \n\t ", "is empty"},
        {"a JSON array", "[1, 2]", "not a readable service file"},
        {"malformed JSON", "{\"title\": ", "not a readable service file"},
        {"an item list that is not a list", "{\"items\": 3}", "not a readable service file"},
    };
    for (const Case& c : cases) {
        writeAll(path("bad.vsp"), c.content);
        dialogs->openAnswer = path("bad.vsp");
        QFuture<std::optional<OpenedServiceDocument>> opening = persistence.openDocumentWithDialog();
        ASSERT_TRUE(waitUntil([&] { return opening.isFinished(); })) << c.name;
        try {
            // The future is already finished here, so this call does not block; it is used to
            // rethrow the exception stored in the future.
            opening.waitForFinished();
            // ADD_FAILURE records the failure and goes on, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": an unreadable file opened as if cancelled";
        } catch (const ServiceFileError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(path("bad.vsp"))) << c.name << ": " << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << c.name << ": " << message.toStdString();
        }
    }
    dialogs->openAnswer = path("missing.vsp");
    QFuture<std::optional<OpenedServiceDocument>> missing = persistence.openDocumentWithDialog();
    ASSERT_TRUE(waitUntil([&] { return missing.isFinished(); }));
    EXPECT_THROW(missing.waitForFinished(), ServiceFileError);
}

/// Bytes this process has read through read() calls so far (Linux); none elsewhere.
std::optional<qint64> bytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:")) {
            // Skips the six characters of "rchar:" and trims the blank before the number.
            return line.mid(6).trimmed().toLongLong();
        }
    }
    return std::nullopt;
}

// One byte over the limit is the smallest size that must be refused. Besides the error, the test
// compares the process's read counter before and after, to show that the size is checked first and
// the content is not pulled into memory.
TEST_F(ServiceFilesTest, OpeningAFileOverTheSizeLimitRefusesItBeforeReadingIt)
{
    {
        QFile file(path("huge.vsp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(kMaxServiceFileBytes + 1)); // sparse: no disk space taken
    }
    dialogs->openAnswer = path("huge.vsp");
    // Taken after the file has been made and just before opening, so the difference covers little
    // more than the opening itself.
    const std::optional<qint64> readBefore = bytesReadByProcess();
    QFuture<std::optional<OpenedServiceDocument>> opening = persistence.openDocumentWithDialog();
    ASSERT_TRUE(waitUntil([&] { return opening.isFinished(); }));
    try {
        opening.waitForFinished();
        ADD_FAILURE() << "a file over the limit opened";
    } catch (const ServiceFileError& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(path("huge.vsp"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("too large"))) << message.toStdString();
    }
    // Where the counter is not available the optionals are empty and this check is skipped; the
    // error message is still checked above.
    if (const std::optional<qint64> readAfter = bytesReadByProcess(); readBefore && readAfter) {
        // The allowance of 1 MiB covers unrelated reads in the process, among them the reading of
        // /proc/self/io itself.
        EXPECT_LT(*readAfter - *readBefore, 1024 * 1024);
    }
}

// The parent folders do not exist and saving must not create them. The error has to travel through
// the future to the caller and name the target path.
TEST_F(ServiceFilesTest, AFailedWriteReachesTheCallerAndLeavesNoFile)
{
    const QString target = dir.filePath(QStringLiteral("no/such/folder/service.vsp"));
    QFuture<void> writing = persistence.saveDocumentToFile(target, sampleServiceDocument());
    ASSERT_TRUE(waitUntil([&] { return writing.isFinished(); }));
    try {
        writing.waitForFinished();
        FAIL() << "the write should fail";
    } catch (const ServiceFileError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(target));
    }
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ServiceFilesTest, HymnPicturesAreAttachedAgainByLabel)
{
    const QByteArray page1("png-1");
    const QByteArray page2("png-2");
    std::vector<HymnMetadata> asked;
    // The loader plays three outcomes: a failed future for the id "broken", two parts whose labels
    // differ only in case and a trailing blank, and a part without pictures. It captures locals by
    // reference, so it may run only while this test body is active.
    persistence.setSupportedPortionsLoader([&](const HymnMetadata& metadata)
                                               -> QFuture<std::vector<PortionItem>> {
        asked.push_back(metadata);
        if (metadata.id == QStringLiteral("broken")) {
            return QtFuture::makeExceptionalFuture<std::vector<PortionItem>>(
                std::make_exception_ptr(std::runtime_error("offline")));
        }
        return QtFuture::makeReadyFuture(std::vector<PortionItem>{
            PortionItem{
                .uniqueId = QStringLiteral("p0"), .label = QStringLiteral("verse 1 "), .assets = {page1}},
            PortionItem{.uniqueId = QStringLiteral("p1"), .label = QStringLiteral("Chorus"), .assets = {}},
            PortionItem{
                .uniqueId = QStringLiteral("p2"), .label = QStringLiteral("VERSE 1"), .assets = {page2}},
        });
    });

    ServiceHymnItem hymn = std::get<ServiceHymnItem>(sampleServiceItems()[0]);
    ServiceHymnItem broken = hymn;
    broken.uniqueId = QStringLiteral("other");
    broken.metadata.id = QStringLiteral("broken");
    // The hymn that fails to load comes first, so the test also shows that one failure does not
    // stop the items after it.
    const std::vector<ServiceItem> items{broken, sampleServiceItems()[2], hymn};

    LogLines lines(QStringLiteral("vsp.db"));
    const std::vector<ServiceItem> result = resultOf(persistence.rehydrateHymnAssets(items, 2));
    // Three items but two questions: the loader is not asked about the middle item, which must
    // come back unchanged.
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(lines.count(log::Level::Fine, QStringLiteral("Failed to rehydrate hymn assets for broken")), 1);
    EXPECT_EQ(result[0], items[0]);
    EXPECT_EQ(result[1], items[1]);

    const auto& attached = std::get<ServiceHymnItem>(result[2]);
    // "Verse 1" matches whatever its case and blanks; the later loaded part wins.
    EXPECT_EQ(attached.supportedPortions[1].assets, QList<QByteArray>{page2});
    EXPECT_EQ(attached.portions[1].assets, QList<QByteArray>{page2});
    // Portion 3 repeats verse 1 in the arrangement. It gets the same pictures but keeps its own id
    // and its disabled state, so attaching changes the assets and not the rest of the portion.
    EXPECT_EQ(attached.portions[3].assets, QList<QByteArray>{page2});
    EXPECT_EQ(attached.portions[3].uniqueId, hymn.portions[3].uniqueId);
    EXPECT_FALSE(attached.portions[3].isEnabled);
    // A match without pictures, and no match at all, leave the part as it was.
    EXPECT_TRUE(attached.portions[2].assets.isEmpty());
    EXPECT_TRUE(attached.portions[0].assets.isEmpty());
    // The list given in is not touched: the item was replaced by a changed copy.
    EXPECT_TRUE(std::get<ServiceHymnItem>(items[2]).portions[1].assets.isEmpty());
}

// Numbers the pages from 1, so the pages of one part differ from each other; a count of 0 gives an
// empty list.
QList<QByteArray> pagePictures(int count)
{
    QList<QByteArray> pages;
    for (int n = 0; n < count; ++n) {
        pages.append(QByteArray("\x89PNG page ") + QByteArray::number(n + 1));
    }
    return pages;
}

/// The items without their page pictures: what a service file holds of them.
std::vector<ServiceItem> withoutPictures(std::vector<ServiceItem> items)
{
    for (ServiceItem& item : items) {
        if (auto* hymn = std::get_if<ServiceHymnItem>(&item)) {
            for (std::vector<PortionItem>* parts : {&hymn->supportedPortions, &hymn->portions}) {
                for (PortionItem& part : *parts) {
                    part.assets.clear();
                }
            }
        }
    }
    return items;
}

// A service that an earlier version saved with a hymn shown as sheet music, within the bounds,
// opens as it was saved and gets its pages back: a slide for each.
TEST_F(ServiceFilesTest, ASheetMusicServiceOfAnEarlierVersionOpensUnchangedWithItsPages)
{
    // The map hands out its parts sorted by label, Chorus first, which is not the order of the
    // arrangement. Pages can therefore reach the right verse only by label and not by position.
    const QMap<QString, int> pagesOf{{"Verse 1", 2}, {"Chorus", 3}, {"Verse 2", 2}, {"Verse 3", 1}};
    persistence.setSupportedPortionsLoader([&](const HymnMetadata&) {
        std::vector<PortionItem> parts;
        for (auto it = pagesOf.cbegin(); it != pagesOf.cend(); ++it) {
            parts.push_back({.label = it.key(), .assets = pagePictures(it.value())});
        }
        return QtFuture::makeReadyFuture(parts);
    });
    const QString file = QStringLiteral(VSP_TEST_DATA_DIR "/service_sheet_music.vsp");
    const std::optional<ServiceOrderDocument> opened = resultOf(persistence.loadDocumentFromFile(file));
    ASSERT_TRUE(opened.has_value());

    // The same text parsed without any loader. Once the pictures are taken out again, the opened
    // document must equal it, so loading has added pictures and changed nothing else.
    const ServiceOrderDocument saved = serviceDocumentFromFileText(readAll(file));
    ServiceOrderDocument withoutPages = *opened;
    withoutPages.items = withoutPictures(withoutPages.items);
    EXPECT_EQ(withoutPages, saved);
    EXPECT_EQ(serviceLimitBreach(*opened), std::nullopt);

    // Title, Verse 1, Chorus, Verse 2, Chorus, Verse 3; a custom hymn is always shown as pages.
    const auto& hymn = std::get<ServiceHymnItem>(opened->items[0]);
    // One title slide and 2 + 3 + 2 + 3 + 1 pages make 12; the chorus counts twice because it is
    // sung twice.
    EXPECT_EQ(slidesOfItem(hymn, opened->slideStyle.linesPerSlide), 1u + 2 + 3 + 2 + 3 + 1);
    const std::vector<CompiledSlide> slides =
        compilePresentationSlides(opened->items, opened->slideStyle, {.purchasedIds = QSet<QString>{}});
    const auto pages = std::count_if(slides.begin(), slides.end(), [](const CompiledSlide& s) {
        return s.viewMode == QLatin1String("images");
    });
    // The compiled slides must agree with the count above: all 12 are in image mode, the title
    // slide among them.
    EXPECT_EQ(pages, 1 + 2 + 3 + 2 + 3 + 1);
}

// Pages attached after the read count in the service's slides as the read's own slides do: a
// service of sheet-music hymns keeps the slide bound. A hymn whose pages would pass it is shown
// from its lyrics, and the log names the bound.
TEST_F(ServiceFilesTest, PagesAttachedAgainKeepTheServiceWithinItsSlideBound)
{
    // At the page bounds of a record, repeated 999 times in each hymn's arrangement.
    persistence.setSupportedPortionsLoader([](const HymnMetadata&) {
        return QtFuture::makeReadyFuture(std::vector<PortionItem>{{.label = QStringLiteral("Verse 1"),
                                                                   .content = QStringLiteral("la la"),
                                                                   .assets = pagePictures(40)}});
    });
    ServiceOrderDocument document{.title = QStringLiteral("Three anthems")};
    for (const char* id : {"custom_a", "custom_b", "custom_c"}) {
        ServiceHymnItem hymn{{.uniqueId = QString::fromLatin1(id) + QStringLiteral("_item")}};
        hymn.metadata = {.id = QString::fromLatin1(id), .title = QStringLiteral("Anthem")};
        hymn.viewMode = QStringLiteral("images");
        const PortionItem verse{.uniqueId = QStringLiteral("v"),
                                .label = QStringLiteral("Verse 1"),
                                .content = QStringLiteral("la la")};
        hymn.supportedPortions = {verse};
        for (int n = 0; n < 999; ++n) {
            // The repeats share a label, by which each finds its pages, but need ids of their own:
            // v_0 to v_998.
            hymn.portions.push_back(verse.copyWith({.uniqueId = QStringLiteral("v_%1").arg(n)}));
        }
        document.items.push_back(hymn);
    }
    // Without pictures the service must pass the check, so that only the attaching of pages can
    // take it over the bound.
    ASSERT_EQ(serviceLimitBreach(document), std::nullopt) << "the file is within every bound as read";
    QFuture<void> saving = persistence.saveDocumentToFile(path("anthems.vsp"), document);
    ASSERT_TRUE(waitUntil([&] { return saving.isFinished(); }));
    saving.waitForFinished();

    LogLines lines(QStringLiteral("vsp.db"));
    const std::optional<ServiceOrderDocument> opened =
        resultOf(persistence.loadDocumentFromFile(path("anthems.vsp")));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(serviceLimitBreach(*opened), std::nullopt);
    const std::vector<CompiledSlide> slides =
        compilePresentationSlides(opened->items, opened->slideStyle, {.purchasedIds = QSet<QString>{}});
    // Two hymns as pages give 2 x 39,960 = 79,920 slides, the third gives 999 from its lyrics. The
    // last 1 is a slide outside the bounded count, which is why the next line allows one more than
    // the limit.
    EXPECT_EQ(slides.size(), 2u * 999 * 40 + 999 + 1);
    EXPECT_LE(slides.size(), kMaxServiceSlides + 1);

    // In the order of the service: the first two get their pages, the third would pass the bound.
    const auto pagesOfItem = [&](std::size_t i) {
        return std::get<ServiceHymnItem>(opened->items[i]).portions.back().assets.size();
    };
    EXPECT_EQ(pagesOfItem(0), 40);
    EXPECT_EQ(pagesOfItem(1), 40);
    // After two hymns 100,000 - 79,920 = 20,080 slides are left, room for about half of the third.
    // It still gets no pages: a hymn is shown with its pages or from its lyrics, not as a mixture.
    EXPECT_EQ(pagesOfItem(2), 0);
    EXPECT_EQ(lines.count(log::Level::Warning,
                          QStringLiteral("Showing hymn custom_c without its page pictures: the service would "
                                         "have too many slides (119,880; at most 100,000)")),
              1);
}

// Adds a row store in memory to the file fixture, so autosaving has both its targets. The store is
// shared with persistence, and tests use it to read what was saved, to plant rows or to make it
// fail.
class AutosaveTest : public ServiceFilesTest {
protected:
    std::shared_ptr<MemoryRowStore> rows = std::make_shared<MemoryRowStore>();
    void SetUp() override { persistence.setAutosaveRowStore(rows); }
    // Must match the name that persistence uses in its autosave folder, since tests also write
    // this file directly.
    QString autosavePath() const { return dir.filePath(QStringLiteral("autosave_service.json")); }
    // The time is 0.4 seconds past the given second of 10:00. Tests set the age of a document by
    // that number alone, and equal numbers give equal times.
    static ServiceOrderDocument documentAt(const char* title, int second, std::vector<ServiceItem> items)
    {
        return ServiceOrderDocument{.title = QString::fromLatin1(title),
                                    .items = std::move(items),
                                    .savedAt = DateTime::fromFields(2025, 3, 9, 10, 0, second, 400'000)};
    }
};

// Unlike a file saved by the user, the autosave text has no line breaks or indentation. One save
// must fill both the file and the rows.
TEST_F(AutosaveTest, WritesCompactJsonAndTheRows)
{
    const ServiceOrderDocument document = sampleServiceDocument();
    QFuture<void> saving = persistence.saveToAutosave(document);
    ASSERT_TRUE(waitUntil([&] { return saving.isFinished(); }));
    saving.waitForFinished();

    const QByteArray text = readAll(autosavePath());
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_TRUE(text.startsWith("{\"version\":1,\"title\":"));
    EXPECT_EQ(serviceDocumentFromFileText(text), document);

    const std::optional<AutosaveRows> stored = rows->stored();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->title, document.title);
    EXPECT_EQ(stored->items.size(), document.items.size());
    EXPECT_EQ(stored->lastModifiedAt, DateTime::fromFields(2025, 3, 9, 18, 30, 0));

    const std::optional<ServiceOrderDocument> restored = resultOf(persistence.loadFromAutosave());
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->items, document.items);
    EXPECT_EQ(restored->savedAt, DateTime::fromFields(2025, 3, 9, 18, 30, 0));
}

// The two autosave targets fail independently: the save reports the refused rows to its caller,
// yet the file already holds the newer state and must win at the next restore.
TEST_F(AutosaveTest, AFailedRowWriteFailsTheSaveAndTheNewerFileIsRestored)
{
    const ServiceOrderDocument first =
        documentAt("Vespra Service", 1, {ServiceTextItem{{.uniqueId = QStringLiteral("a")}}});
    persistence.saveToAutosave(first).waitForFinished();

    // Two items with one id: the database refuses the rows, the file is still written.
    const ServiceOrderDocument second = documentAt("Vespra Service", 3,
                                                   {ServiceTextItem{{.uniqueId = QStringLiteral("b")}},
                                                    ServiceTextItem{{.uniqueId = QStringLiteral("b")}}});
    LogLines lines(QStringLiteral("vsp.db"));
    QFuture<void> saving = persistence.saveToAutosave(second);
    ASSERT_TRUE(waitUntil([&] { return saving.isFinished(); }));
    EXPECT_THROW(saving.waitForFinished(), std::runtime_error);
    EXPECT_EQ(lines.count(log::Level::Warning, QStringLiteral("Autosave failed")), 1);
    // The rows still hold the one item of the first save, so a refused write leaves the earlier
    // rows whole.
    EXPECT_EQ(rows->stored()->items.size(), 1U);

    // The file is from second 3 and the rows from second 1, so the file is taken.
    const std::optional<ServiceOrderDocument> restored = resultOf(persistence.loadFromAutosave());
    ASSERT_TRUE(restored.has_value());
    ASSERT_EQ(restored->items.size(), 2U);
    EXPECT_EQ(restored->items[0], second.items[0]);
    // The restored twin has a fresh id, so the next save writes the rows too.
    const QString freshId = itemUniqueId(restored->items[1]);
    EXPECT_TRUE(freshId.startsWith(QStringLiteral("b_copy_"))) << freshId.toStdString();
    // Nothing but the id of the second twin may change; the first keeps its id "b".
    EXPECT_EQ(restored->items[1], withItemUniqueId(second.items[1], freshId));

    // A title the database refuses (over 255 characters) is handled the same way.
    ServiceOrderDocument third = documentAt("x", 5, {ServiceTextItem{{.uniqueId = QStringLiteral("c")}}});
    // One character over the limit of 255.
    third.title = QString(256, QLatin1Char('t'));
    saving = persistence.saveToAutosave(third);
    ASSERT_TRUE(waitUntil([&] { return saving.isFinished(); }));
    EXPECT_THROW(saving.waitForFinished(), std::runtime_error);
    // The rows are still those of second 1, so the file of second 5 wins and brings the long title
    // back uncut.
    EXPECT_EQ(resultOf(persistence.loadFromAutosave())->title, third.title);
}

// Rows and file are planted directly, without a save, so that each can have an age of its own. The
// title shows which of them was restored.
TEST_F(AutosaveTest, RestoreTakesTheNewerSourceAndTheRowsOnATie)
{
    struct Case {
        const char* name;
        int rowSecond;
        int fileSecond;
        const char* expected;
    };
    const Case cases[] = {
        {"rows newer", 9, 2, "rows"},
        {"file newer", 2, 9, "file"},
        {"same second", 4, 4, "rows"},
    };
    for (const Case& c : cases) {
        rows->set(autosaveRowsFromDocument(
            documentAt("rows", c.rowSecond, {ServiceTextItem{{.uniqueId = QStringLiteral("r")}}})));
        writeAll(autosavePath(),
                 serviceFileText(
                     documentAt("file", c.fileSecond, {ServiceTextItem{{.uniqueId = QStringLiteral("f")}}})));
        const std::optional<ServiceOrderDocument> restored = resultOf(persistence.loadFromAutosave());
        ASSERT_TRUE(restored.has_value()) << c.name;
        EXPECT_EQ(restored->title, QString::fromLatin1(c.expected)) << c.name;
    }

    // Rows without items that are newer win too: the user had emptied the service.
    rows->set(autosaveRowsFromDocument(documentAt("rows", 30, {})));
    EXPECT_TRUE(resultOf(persistence.loadFromAutosave())->items.empty());
}

// Walks through the states in turn: neither source, failing rows with a good file, good rows with
// a damaged file, and at last a blank file without rows. The log counts add up, as one LogLines
// lives through the whole test.
TEST_F(AutosaveTest, OneUnreadableSourceLeavesTheOther)
{
    LogLines lines(QStringLiteral("vsp.db"));
    EXPECT_FALSE(resultOf(persistence.loadFromAutosave()).has_value());
    EXPECT_EQ(lines.total(), 0) << "a first start logs nothing";

    writeAll(autosavePath(),
             serviceFileText(documentAt("file", 1, {ServiceTextItem{{.uniqueId = QStringLiteral("f")}}})));
    rows->setFailing(1);
    EXPECT_EQ(resultOf(persistence.loadFromAutosave())->title, QStringLiteral("file"));
    EXPECT_EQ(lines.count(log::Level::Warning, QStringLiteral("Failed to load service order from autosave")),
              1);

    rows->setFailing(0);
    rows->set(autosaveRowsFromDocument(documentAt("rows", 0, {})));
    // Valid JSON, but the items are an object and not a list, so the file counts as unreadable and
    // the rows are used.
    writeAll(autosavePath(), "{\"items\": {}}");
    EXPECT_EQ(resultOf(persistence.loadFromAutosave())->title, QStringLiteral("rows"));
    EXPECT_EQ(lines.count(log::Level::Warning, QStringLiteral("Failed to load service order from autosave")),
              2);

    writeAll(autosavePath(), "   ");
    rows->set(std::nullopt);
    EXPECT_FALSE(resultOf(persistence.loadFromAutosave()).has_value());
}

TEST_F(AutosaveTest, TheFolderFallsBackToDocumentsThenTemporary)
{
    QTemporaryDir documents;
    LogLines lines(QStringLiteral("vsp.db"));
    ServiceOrderPersistence fallback(
        {.dialogs = {},
         .supportedPortions = {},
         .autosaveFolders = {.applicationSupport = []() -> QString { throw std::runtime_error("no"); },
                             .documents = [&] { return documents.filePath(QStringLiteral("sub")); },
                             .temporary = [] { return QString(); }},
         .autosaveRows = {}});
    EXPECT_EQ(fallback.getAutosaveFile(), documents.filePath(QStringLiteral("sub/autosave_service.json")));
    EXPECT_TRUE(QDir(documents.filePath(QStringLiteral("sub"))).exists());
    EXPECT_EQ(lines.count(log::Level::Fine,
                          QStringLiteral("Support directory unavailable for autosave; trying documents")),
              1);
}

TEST_F(AutosaveTest, AKilledSaveLoopLeavesACompleteAutosaveFile)
{
    // The child process saves ever new documents in a loop and is killed with SIGKILL at a
    // random moment of it, many times over; every time the file must still hold a whole
    // document, the last one reported or a later one.
    for (int round = 0; round < 40; ++round) {
        QProcess child;
        // Starts this same test program again with a flag that its main function must handle by
        // saving in a loop instead of running tests. The child gets this test's folder, so it
        // writes the very file that is read below.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--autosave-loop"), dir.path()});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray out;
        // Waits for the first report, so that a complete autosave exists before the child can be
        // killed.
        while (!out.contains("saved ")) {
            ASSERT_TRUE(child.waitForReadyRead(30'000));
            out += child.readAllStandardOutput();
        }
        // Somewhere within the next save or two: the moment is random, not measured.
        QThread::usleep(QRandomGenerator::global()->bounded(25'000));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30'000));
        // Confirms that the child was killed while still running and had not ended by itself.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        out += child.readAllStandardOutput();
        // Takes the number from the last line: "saved 12" and then "saved 13" give 13. If the kill
        // cuts a line short, the number read is lower or 0, so the comparison below still holds.
        const int lastReported = out.trimmed().split('\n').back().mid(6).toInt();

        ServiceOrderDocument written;
        ASSERT_NO_THROW(written = serviceDocumentFromFileText(readAll(autosavePath()))) << "round " << round;
        EXPECT_EQ(written.items.size(), 400U);
        // The title carries the number after its first five characters. It may be higher than the
        // reported one, because the child can be killed after writing the file but before printing
        // its line.
        EXPECT_GE(written.title.mid(5).toInt(), lastReported);
    }
}

} // namespace
} // namespace vsp
