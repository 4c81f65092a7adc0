/*
 * Types lines such as "205:1C2; W" into the script runner and checks what reaches the service, the
 * undo history and the result's problem lists. The fixture puts two hymns in the cache, serves a
 * third from a fake download server, and lists two more in the catalogue that cannot be had: one
 * that no source holds and one without an id. Most tests call runLine, which waits for the run to
 * end, and then compare the returned result with the studio's own item list.
 */
#include "studio/ExpertEntryScriptRunner.h"

#include "StudioTestSupport.h"
#include "database/AppDatabase.h"
#include "hymns/HymnObjectBuilder.h"
#include "net/HttpClient.h"
#include "studio/StudioState.h"
#include "support/FakeHttpServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace vsp {
namespace {

using namespace vsp::test;

HymnMetadata entry(const char* id, const char* number, const char* title)
{
    return HymnMetadata{.id = QString::fromUtf8(id),
                        .number = QString::fromUtf8(number),
                        .hymnalId = QStringLiteral("cnmr"),
                        .title = QString::fromUtf8(title)};
}

const HymnMetadata amazingGrace = entry("cnmr_205", "205", "Amazing Grace");
// The number is "4" while the id is padded to "cnmr_004". The line "004:12" below still finds this
// hymn, so leading zeros in what is typed do not matter.
const HymnMetadata holyHolyHoly = entry("cnmr_004", "4", "Holy, Holy, Holy");
// Never put in the cache, so a line that names 300 has to download it from the fake server.
const HymnMetadata onlyOnline = entry("cnmr_300", "300", "Be Thou My Vision");
// Listed in the catalogue, yet neither cached nor served: its number is known, but its words
// cannot be had.
const HymnMetadata nowhere = entry("cnmr_301", "301", "Nowhere to Be Found");
// The hymn service refuses an entry without an id: its load fails.
const HymnMetadata broken = entry("", "666", "Broken Entry");

// Builds the serialized hymn that serves both as a cache row and as a download body. Every part
// has the same text, so tests tell parts apart by their labels alone.
QByteArray record(const HymnMetadata& hymn, const QList<std::pair<HymnPartype, const char*>>& parts)
{
    QList<HymnPartObjectBuilder> builders;
    for (const auto& [type, label] : parts) {
        builders.append(
            {.type = type, .label = QString::fromUtf8(label), .content = QStringLiteral("words")});
        // A complete record carries its sheet-music pages; only complete records are cached.
        builders.last().assets.emplace().emplaceBack().data = QByteArray("\x89PNG page");
    }
    return HymnObjectBuilder{
        .id = hymn.id,
        .title = hymn.title,
        .number = hymn.number,
        .hymnal = HymnalObjectBuilder{.id = QStringLiteral("cnmr"), .title = QStringLiteral("Cantorium")},
        .parts = builders,
    }
        .toBytes();
}

QStringList labelsOf(const std::vector<PortionItem>& portions)
{
    QStringList labels;
    for (const PortionItem& p : portions) {
        labels << p.label;
    }
    return labels;
}

/// An item as the table compares it: kind, label, and its parts or its content.
struct ItemView {
    QString type;
    QString label;
    QStringList parts{};
    QString content{};
    // Compares all four fields, so a table row that leaves out parts or content demands that they
    // are empty.
    friend bool operator==(const ItemView&, const ItemView&) = default;
};

// GoogleTest finds this function through the namespace of ItemView, so it has to stay in the same
// one. Without it a failed comparison would print the raw bytes of the object instead of its
// fields.
void PrintTo(const ItemView& v, std::ostream* os)
{
    *os << "{" << v.type.toStdString() << " \"" << v.label.toStdString() << "\" ["
        << v.parts.join(QStringLiteral(", ")).toStdString() << "] \"" << v.content.toStdString() << "\"}";
}

ItemView viewOf(const ServiceItem& item)
{
    ItemView view{.type = serviceItemType(item), .label = itemLabel(item)};
    if (const auto* hymn = std::get_if<ServiceHymnItem>(&item)) {
        view.parts = labelsOf(hymn->portions);
    }
    if (const auto* blank = std::get_if<ServiceBlankItem>(&item)) {
        view.content = blank->content;
        // Adds the colour to the type, so "blank" becomes "blank:white" or "blank:black". Two
        // blank slides with the same text but different colours therefore do not compare equal.
        view.type += blank->isWhite() ? QStringLiteral(":white") : QStringLiteral(":black");
    }
    return view;
}

std::vector<ItemView> viewsOf(const std::vector<ServiceItem>& items)
{
    std::vector<ItemView> views;
    for (const ServiceItem& item : items) {
        views.push_back(viewOf(item));
    }
    return views;
}

// Members are built in the order of their declaration: the folder before the database inside it,
// both servers before the client that takes their addresses, and the studio last, because
// services() gives it pointers into members above it. Keep that order when adding a member.
class ExpertEntryScriptRunnerTest : public ::testing::Test {
protected:
    ExpertEntryScriptRunnerTest()
        : database(DatabaseFolders::fixed(dir.path()))
        , http(net::BaseUrls{.catalogApi = api.baseUrl(), .catalogDownload = cdn.baseUrl()})
        , studio(services())
    {
        // Waiting for the insert makes sure the hymn is in the cache before a test runs its first
        // line; otherwise the run could miss it and try a download.
        database.hymnsCache()
            .insert({.id = amazingGrace.id,
                     .flatbufferBytes = record(amazingGrace, {{HymnPartype::Verse1, "Verse 1"},
                                                              {HymnPartype::Verse2, "Verse 2"},
                                                              {HymnPartype::Chorus, "Chorus"},
                                                              {HymnPartype::LastChorus, "Last Chorus"}})})
            .waitForFinished();
        database.hymnsCache()
            .insert({.id = holyHolyHoly.id,
                     .flatbufferBytes = record(holyHolyHoly, {{HymnPartype::Verse1, "Verse 1"},
                                                              {HymnPartype::Verse2, "Verse 2"},
                                                              {HymnPartype::Verse3, "Verse 3"}})})
            .waitForFinished();
        downloadable =
            record(onlyOnline, {{HymnPartype::Verse1, "Verse 1"}, {HymnPartype::Refrain, "Refrain"}});
        // Only the record of cnmr_300 can be fetched. A request for cnmr_301 gets a 404, which
        // leaves that hymn without a source.
        cdn.setHandler([this](const testing::FakeRequest& r) {
            if (r.target == "/hymns/cnmr_300/hymn.fb") {
                return testing::FakeResponse{.status = 200, .body = downloadable};
            }
            return testing::FakeResponse{.status = 404};
        });
        api.setHandler([](const testing::FakeRequest&) { return testing::FakeResponse{.status = 404}; });
        // 999 is left out on purpose of this list: tests use it as the number that no catalogue
        // entry has.
        studio.hymnCatalog.set({amazingGrace, holyHolyHoly, onlyOnline, nowhere, broken});
    }

    // Called from the constructor's initializer list while the studio does not exist yet, so it
    // may use only members declared above the studio.
    StudioServices services()
    {
        StudioServices s;
        s.documents = documents.services();
        s.scheduler = &timers->scheduler;
        return s;
    }

    // With fetchPortions empty, the words come through the database and the HTTP client given
    // here, so the tests cover the cache and the download as well as the parsing.
    ExpertEntryScriptRunner::Options runnerOptions()
    {
        return {.fetchPortions = {},
                .authToken = [this](const HymnMetadata& hymn) -> std::optional<QString> {
                    // Notes each request, so that a test can check for which hymns a token was
                    // wanted.
                    tokenAskedFor.append(hymn.id);
                    return QStringLiteral("token-of-") + hymn.number;
                },
                .database = &database,
                .http = &http};
    }

    ScriptRunResult runLine(const QString& line)
    {
        ExpertEntryScriptRunner runner(studio, runnerOptions());
        QFuture<ScriptRunResult> future = runner.run(line);
        // An ASSERT macro returns without a value and so cannot stand in a function that returns a
        // result; EXPECT records the failure and goes on.
        EXPECT_TRUE(waitFor([&] { return future.isFinished(); })) << "the run hung";
        return future.result();
    }

    std::size_t undoSteps() const { return undoStackOf(studio.historyMachine.state()).size(); }

    std::shared_ptr<ManualTimers> timers =
        std::make_shared<ManualTimers>(DateTime::fromFields(2025, 3, 9, 9, 0, 0));
    FakeDocuments documents;
    QTemporaryDir dir;
    AppDatabase database;
    testing::FakeHttpServer cdn;
    testing::FakeHttpServer api;
    net::HttpClient http;
    QByteArray downloadable;
    QStringList tokenAskedFor;
    StudioState studio;
};

// Each row runs on an empty service, so the items the result reports and the items the service
// holds must both equal the row's list.
TEST_F(ExpertEntryScriptRunnerTest, LinesGiveTheirItems)
{
    struct Case {
        const char* line;
        std::vector<ItemView> items;
        QStringList unknown{};
    };
    const QString blackout = QStringLiteral("blank:black");
    const QString whiteout = QStringLiteral("blank:white");
    const QString hymn = QStringLiteral("hymn");
    const QString grace = QStringLiteral("205 • Amazing Grace");
    const QString holy = QStringLiteral("4 • Holy, Holy, Holy");
    // The default order of a hymn with two verses and both choruses: the last verse takes the last
    // chorus.
    const QStringList graceDefault{"Title Slide", "Verse 1", "Chorus", "Verse 2", "Last Chorus"};
    // After the colon each character is one part, in the order typed and in either case: a digit
    // is that verse, C the chorus, D the last chorus. "1c2d" gives Verse 1, Chorus, Verse 2, Last
    // Chorus. "205C" has no colon, so all of it is taken as a number and reported as unknown. For
    // B and W only the first colon separates, so "B: Time: 10:30" keeps "Time: 10:30" as its text,
    // trimmed at both ends.
    const Case cases[] = {
        {"205:1C2", {{hymn, grace, {"Verse 1", "Chorus", "Verse 2"}}}},
        {"205 : 1c2d", {{hymn, grace, {"Verse 1", "Chorus", "Verse 2", "Last Chorus"}}}},
        {"205:12", {{hymn, grace, {"Verse 1", "Verse 2"}}}},
        {"205:1C1C", {{hymn, grace, {"Verse 1", "Chorus", "Verse 1", "Chorus"}}}},
        {"004:12", {{hymn, holy, {"Verse 1", "Verse 2"}}}},
        {"205C", {}, {"205C"}},
        {"B", {{blackout, "Blackout Slide"}}},
        {"b", {{blackout, "Blackout Slide"}}},
        {"B:", {{blackout, "Blackout Slide"}}},
        {"W:  Welcome  ", {{whiteout, "White: Welcome", {}, "Welcome"}}},
        {"B: Time: 10:30", {{blackout, "Black: Time: 10:30", {}, "Time: 10:30"}}},
        {"205; 999; W", {{hymn, grace, graceDefault}, {whiteout, "Whiteout Slide"}}, {"999"}},
        {"205;205", {{hymn, grace, graceDefault}, {hymn, grace, graceDefault}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The studio is shared by all rows; without this reset the items of earlier lines would
        // show up in the comparison with the service.
        studio.serviceItems.set({});
        const ScriptRunResult result = runLine(QString::fromUtf8(c.line));
        EXPECT_TRUE(result.parsed);
        EXPECT_EQ(viewsOf(result.addedItems), c.items);
        EXPECT_EQ(viewsOf(studio.serviceItems.peek()), c.items);
        EXPECT_EQ(result.unknownNumbers, c.unknown);
        EXPECT_TRUE(result.failedHymns.empty());
    }
}

// Tells apart the two lists of a hymn item: portions is the order to be shown, with a chorus after
// each verse, while supportedPortions follows the order of the record behind the title slide.
TEST_F(ExpertEntryScriptRunnerTest, DefaultOrderWithoutPartCodes)
{
    // A colon with nothing after it means the same as no colon: the default order, not an empty
    // one.
    for (const char* line : {"205", "205:"}) {
        SCOPED_TRACE(line);
        studio.serviceItems.set({});
        const ScriptRunResult result = runLine(QString::fromUtf8(line));
        ASSERT_EQ(result.addedItems.size(), 1u);
        const auto& item = std::get<ServiceHymnItem>(result.addedItems.front());
        EXPECT_EQ(labelsOf(item.portions),
                  (QStringList{"Title Slide", "Verse 1", "Chorus", "Verse 2", "Last Chorus"}));
        EXPECT_EQ(labelsOf(item.supportedPortions),
                  (QStringList{"Title Slide", "Verse 1", "Verse 2", "Chorus", "Last Chorus"}));
    }
}

TEST_F(ExpertEntryScriptRunnerTest, AWholeLineIsOneUndoStepWithItsLastItemSelected)
{
    const ServiceTextItem end = textItem(QStringLiteral("end_service_1"), QStringLiteral("End of Service"));
    studio.serviceItems.set({textItem(QStringLiteral("welcome")), end});
    // Taken after the service is filled, so the comparison below measures the run alone.
    const std::size_t before = undoSteps();

    // The semicolon at the end opens no fifth section: four items are added to the two already
    // there, which makes six.
    const ScriptRunResult result = runLine(QStringLiteral("205:1C2; B:Welcome; 004:12; W;"));

    ASSERT_EQ(result.addedItems.size(), 4u);
    EXPECT_EQ(undoSteps(), before + 1);
    const std::vector<ServiceItem>& items = studio.serviceItems.peek();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(itemUniqueId(items[0]), QStringLiteral("welcome"));
    EXPECT_EQ(viewOf(items[1]).label, QStringLiteral("205 • Amazing Grace"));
    EXPECT_EQ(viewOf(items[2]), (ItemView{"blank:black", "Black: Welcome", {}, "Welcome"}));
    EXPECT_EQ(viewOf(items[3]).label, QStringLiteral("4 • Holy, Holy, Holy"));
    EXPECT_EQ(viewOf(items[4]), (ItemView{"blank:white", "Whiteout Slide"}));
    EXPECT_EQ(itemUniqueId(items[5]), end.uniqueId) << "the end of service stays last";
    // The selection goes to the last item the line added, at index 4, and not to the last item of
    // the list, which is the end of the service at index 5.
    EXPECT_EQ(studio.selectedServiceItemId.peek(), itemUniqueId(items[4]));

    studio.undo();
    // A single undo takes out all four items, which shows that they went in together and not one
    // by one.
    EXPECT_EQ(idsOf(studio.serviceItems.peek()), (std::vector<QString>{"welcome", end.uniqueId}));
}

TEST_F(ExpertEntryScriptRunnerTest, ItemsCarryTheirFields)
{
    studio.globalDefaultViewMode.set(QStringLiteral("lyrics"));
    // The service's transition defaults are for items picked in dialogs, not for typed lines.
    studio.transitionType.set(QStringLiteral("dissolve"));
    const ScriptRunResult result = runLine(QStringLiteral("205:1; W: Hi"));
    ASSERT_EQ(result.addedItems.size(), 2u);

    const auto& hymn = std::get<ServiceHymnItem>(result.addedItems[0]);
    // The catalogue id is only the front part of the item's id. What follows it keeps two items of
    // the same hymn apart.
    EXPECT_TRUE(hymn.uniqueId.startsWith(QStringLiteral("hymn_cnmr_205_")));
    EXPECT_EQ(hymn.metadata, amazingGrace);
    EXPECT_EQ(hymn.viewMode, QStringLiteral("lyrics"));
    EXPECT_EQ(hymn.transitionType, QStringLiteral("none"));
    EXPECT_TRUE(hymn.isExpanded);
    EXPECT_TRUE(hymn.showFooters);
    EXPECT_EQ(hymn.notes, QString());
    EXPECT_FALSE(hymn.customSlideStyle);
    EXPECT_FALSE(hymn.customFooters);

    const auto& blank = std::get<ServiceBlankItem>(result.addedItems[1]);
    EXPECT_TRUE(blank.uniqueId.startsWith(QStringLiteral("blank_")));
    EXPECT_EQ(blank.transitionType, QStringLiteral("fade"));
    // A white slide brings its own white background and black text. The check is an ASSERT because
    // the next lines dereference the style.
    ASSERT_TRUE(blank.customSlideStyle);
    EXPECT_EQ(blank.customSlideStyle->bgHex, QStringLiteral("FFFFFF"));
    EXPECT_EQ(blank.customSlideStyle->textColorHex, QStringLiteral("000000"));
}

TEST_F(ExpertEntryScriptRunnerTest, IdsOfOneLineAreUniqueEvenWhenTheClockStandsStill)
{
    // The manual timers hold the clock: every item of the line is made in the same microsecond.
    const ScriptRunResult result = runLine(QStringLiteral("B; W; B; 205; 205; W"));
    // The line repeats B, W and 205, so two items share the front part of their ids in each of the
    // three kinds. An id made from the clock alone would collide here.
    ASSERT_EQ(result.addedItems.size(), 6u);
    std::set<QString> ids;
    for (const ServiceItem& item : result.addedItems) {
        ids.insert(itemUniqueId(item));
    }
    EXPECT_EQ(ids.size(), 6u);
}

// One bad section rejects the whole line: "205:1X" has an unknown part code, and "205;;206" an
// empty section in the middle, although a single semicolon at the end is accepted elsewhere.
TEST_F(ExpertEntryScriptRunnerTest, RejectedAndEmptyLinesAddNothing)
{
    for (const char* line : {"", "205 206", "205;;206", ";205", "205:1X", "Bob", "12.:1", "   "}) {
        SCOPED_TRACE(line);
        const ScriptRunResult result = runLine(QString::fromUtf8(line));
        EXPECT_FALSE(result.parsed);
        EXPECT_FALSE(result.addedAnything());
        // A line that does not parse is reported through parsed alone; the problem lists are for
        // lines that were understood but could not be carried out in full.
        EXPECT_FALSE(result.hasProblems());
    }
    // The service is not emptied between the lines, so one check after the loop covers all of
    // them.
    EXPECT_TRUE(studio.serviceItems.peek().empty());
    EXPECT_EQ(undoSteps(), 0u);
}

TEST_F(ExpertEntryScriptRunnerTest, AHymnThatCannotBeLoadedCostsOnlyItsOwnSection)
{
    // 666 is in the catalogue, so it is a failed load and not an unknown number. The sections on
    // both sides of it still go in, as one undo step.
    const ScriptRunResult result = runLine(QStringLiteral("205:1; 666; W"));

    EXPECT_EQ(viewsOf(studio.serviceItems.peek()),
              (std::vector<ItemView>{{"hymn", "205 • Amazing Grace", {"Verse 1"}},
                                     {"blank:white", "Whiteout Slide"}}));
    ASSERT_EQ(result.failedHymns.size(), 1u);
    EXPECT_EQ(result.failedHymns[0].hymn, broken);
    EXPECT_FALSE(result.failedHymns[0].message.isEmpty());
    EXPECT_EQ(undoSteps(), 1u);
    ASSERT_EQ(result.problemDescriptions().size(), 1);
    // Only the start is compared, because the text after the colon is the loader's own message.
    EXPECT_TRUE(result.problemDescriptions()[0].startsWith(
        QStringLiteral("Hymn 666 • Broken Entry could not be loaded: ")));
}

TEST_F(ExpertEntryScriptRunnerTest, ALineOfUnloadableHymnsAddsNothingAndSaysWhy)
{
    const ScriptRunResult result = runLine(QStringLiteral("666; 999"));
    // The line is well formed, so parsed is true even though neither section gives an item.
    EXPECT_TRUE(result.parsed);
    EXPECT_FALSE(result.addedAnything());
    EXPECT_EQ(result.unknownNumbers, QStringList{"999"});
    EXPECT_EQ(result.failedHymns.size(), 1u);
    // Unknown numbers are described before failed loads, whatever the order in the line: 999 was
    // typed second and comes first.
    EXPECT_EQ(result.problemDescriptions().first(),
              QStringLiteral("No hymn numbered 999 is in the catalogue."));
    EXPECT_TRUE(studio.serviceItems.peek().empty());
    EXPECT_EQ(undoSteps(), 0u) << "nothing added, no undo step";
}

// What the result calls added is what the service took: a line the service refuses is no
// addition, whatever the line built.
TEST_F(ExpertEntryScriptRunnerTest, ALineTheServiceRefusesIsNotCalledAdded)
{
    // Fills the service with 10,000 items, each with its own id, so that it has no room for
    // another.
    ServiceOrderDocument full;
    for (int i = 0; i < 10'000; ++i) {
        full.items.push_back(ServiceBlankItem{{.uniqueId = QStringLiteral("b%1").arg(i)}});
    }
    // Loading without an undo step keeps the history empty, so the count of 0 below speaks for the
    // refused line alone.
    studio.loadFromDocument(full, {.file = std::nullopt, .recordUndo = false, .alreadyAutosaved = true});

    const ScriptRunResult refused = runLine(QStringLiteral("B:one more;"));
    EXPECT_TRUE(refused.parsed);
    EXPECT_TRUE(refused.refused);
    EXPECT_FALSE(refused.addedAnything());
    EXPECT_EQ(studio.serviceItems.peek().size(), 10'000U);
    EXPECT_EQ(undoSteps(), 0U);

    // The same line is accepted once the service is empty, so it was the full list that caused the
    // refusal and not the line.
    studio.serviceItems.set({});
    const ScriptRunResult taken = runLine(QStringLiteral("B:one more;"));
    EXPECT_FALSE(taken.refused);
    EXPECT_EQ(taken.addedItems.size(), 1U);
}

TEST_F(ExpertEntryScriptRunnerTest, DownloadsCarryTheAccountsTokenAndAreCached)
{
    // R stands for the refrain. Typed part codes replace the default order entirely, so no title
    // slide is put in front.
    const ScriptRunResult result = runLine(QStringLiteral("300:1R"));

    ASSERT_EQ(result.addedItems.size(), 1u);
    EXPECT_EQ(labelsOf(std::get<ServiceHymnItem>(result.addedItems[0]).portions),
              (QStringList{"Verse 1", "Refrain"}));
    // No sample verses were used, which shows that the words came from the server.
    EXPECT_TRUE(result.sampleHymns.empty());
    EXPECT_EQ(tokenAskedFor, QStringList{"cnmr_300"});
    ASSERT_EQ(cdn.requests().size(), 1u);
    EXPECT_EQ(cdn.requests()[0].headers.value("authorization"), QByteArray("Bearer token-of-300"));
    EXPECT_TRUE(database.hymnsCache().selectById(QStringLiteral("cnmr_300")).result().has_value());
}

TEST_F(ExpertEntryScriptRunnerTest, AHymnNoSourceHasIsAddedWithSampleVersesAndNamed)
{
    // Unlike an unknown number or a failed load, a hymn that cannot be downloaded still gives an
    // item, so the line adds two. The result names the hymn so that the user learns the verses are
    // not its own.
    const ScriptRunResult result = runLine(QStringLiteral("301; B"));
    ASSERT_EQ(result.addedItems.size(), 2u);
    ASSERT_EQ(result.sampleHymns.size(), 1u);
    EXPECT_EQ(result.sampleHymns[0], nowhere);
    EXPECT_EQ(result.problemDescriptions(),
              QStringList{
                  "Hymn 301 • Nowhere to Be Found could not be downloaded; sample verses stand in for it."});
}

TEST_F(ExpertEntryScriptRunnerTest, TheCatalogueIsReadOnceWhenTheRunStarts)
{
    // The runner is made here and not through runLine, because the catalogue has to change between
    // the start and the end of the run. It stays in scope until the future has finished.
    ExpertEntryScriptRunner runner(studio, runnerOptions());
    QFuture<ScriptRunResult> future = runner.run(QStringLiteral("300; 205"));
    // The download of 300 is on its way; the catalogue loses 205 meanwhile.
    studio.hymnCatalog.set({onlyOnline});
    ASSERT_TRUE(waitFor([&] { return future.isFinished(); }));
    // 205 is still found although it had left the catalogue before the run ended: the numbers were
    // looked up in the list as it stood at the call of run().
    EXPECT_EQ(future.result().addedItems.size(), 2u);
    EXPECT_TRUE(future.result().unknownNumbers.isEmpty());
}

TEST_F(ExpertEntryScriptRunnerTest, AnEmptyCatalogueStillGivesTheBlankSlides)
{
    studio.hymnCatalog.set({});
    const ScriptRunResult result = runLine(QStringLiteral("205; B; 4; W"));
    EXPECT_EQ(viewsOf(result.addedItems),
              (std::vector<ItemView>{{"blank:black", "Blackout Slide"}, {"blank:white", "Whiteout Slide"}}));
    // Unknown numbers keep the order in which they were typed, with the blank slides between them
    // left out.
    EXPECT_EQ(result.unknownNumbers, (QStringList{"205", "4"}));
}

} // namespace
} // namespace vsp
