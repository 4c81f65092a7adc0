/*
 * Checks how the items of a service become the slides that are shown, from single texts to whole
 * hymns with footers, notices and sheet music. The fixture gives each test its own account state,
 * a clock it can move and a list of recorded spans, and its compile() passes these to the
 * compiler. Functions that need none of this, such as line wrapping and footer calculation, are
 * tested without the fixture. Slide counts include the closing slide unless a test subtracts it.
 * The later tests cover the shortcuts: the first slide alone, the throttled span, and lists that
 * reuse the runs of an earlier compile.
 */
#include "hymns/SlideCompiler.h"

#include "HymnsTestSupport.h"
#include "accounts/AccountState.h"
#include "diagnostics/TelemetryService.h"
#include "model/Clock.h"
#include "model/RecordLimits.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace vsp {
namespace {

// The end attributes stay empty until the compiler calls the function it was handed at the start,
// so a span that was opened but not closed can be told from one closed with no attributes.
struct RecordedSpan {
    QString name;
    Json attributes;
    std::optional<Json> endAttributes;
};

/// Compiles with a local account state and records the spans instead of sending them.
class SlideCompilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The throttle outlives a single compile and a single test. Without the reset, a span
        // started by an earlier test could suppress the first span of this one, and tests that
        // read spans[0] would find nothing.
        resetSlideCompileSpanThrottleForTesting();
        // The lambda reads the member on each call, so a test moves time forward simply by adding
        // to nowMicros.
        clock::setNowForTesting([this] { return nowMicros; });
    }
    void TearDown() override
    {
        // The clock's lambda holds a pointer to this fixture and must be taken away before the
        // fixture is destroyed, or the next reading of the time would touch freed memory.
        clock::setNowForTesting({});
        resetSlideCompileSpanThrottleForTesting();
    }

    // The clock stands still unless a test moves it, so of several compiles in one test just the
    // first records a span. Tests that loop over cases therefore leave the spans alone.
    std::vector<CompiledSlide> compile(const std::vector<ServiceItem>& items, const SlideStyle& style = {})
    {
        return compilePresentationSlides(
            items, style, {.accounts = &accounts, .startSpan = [this](const QString& name, const Json& a) {
                               spans.push_back({name, a, std::nullopt});
                               // The closing function keeps an index and not a reference, because
                               // a later push_back may move the vector's elements to new memory.
                               const std::size_t index = spans.size() - 1;
                               return
                                   [this, index](const Json& extra) { spans[index].endAttributes = extra; };
                           }});
    }

    AccountState accounts;
    std::vector<RecordedSpan> spans;
    // Counted in microseconds, so five seconds are 5'000'000.
    std::int64_t nowMicros = 1'000'000'000'000;
};

// Whatever is not passed keeps its default: the part is enabled and has no pages, no PDF and no
// footer of its own. Tests set those fields afterwards on the item's portions.
PortionItem part(const QString& id, const QString& label, const QString& content, bool isTitle = false)
{
    return {.uniqueId = id, .label = label, .content = content, .isTitle = isTitle};
}

/// Hymn 205 with the parts Title Slide, Verse 1, Chorus, Verse 2, Chorus (two-line lyrics).
ServiceHymnItem hymn205(const QString& hymnalId = QStringLiteral("cnmr"))
{
    ServiceHymnItem item{
        {.uniqueId = QStringLiteral("hymn_205_1"), .label = QStringLiteral("Amazing Grace")}};
    // Two ids are in play. The item is "hymn_205_1" within the service, while purchases are
    // matched against the metadata's "205", so an account has to list the latter.
    item.metadata = {.id = QStringLiteral("205"),
                     .number = QStringLiteral("205"),
                     .hymnalId = hymnalId,
                     .title = QStringLiteral("Amazing Grace")};
    // The part ids become the stems of the slide ids, such as t_title or v1_lyric_0. The two
    // choruses have the same words but ids of their own, c1 and c2, which keeps their slides
    // apart.
    item.portions = {part("t", "Title Slide", "205 \u2022 Amazing Grace", true),
                     part("v1", "Verse 1", "Amazing grace\nhow sweet the sound"),
                     part("c1", "Chorus", "Praise\nPraise him"),
                     part("v2", "Verse 2", "Twas grace\nthat taught"),
                     part("c2", "Chorus", "Praise\nPraise him")};
    return item;
}

// Comparing the ids as one list checks the number of slides, their order and the way each was
// made, since the suffix tells a lyric chunk from a page or a fallback.
std::vector<QString> idsOf(const std::vector<CompiledSlide>& slides)
{
    std::vector<QString> ids;
    for (const CompiledSlide& s : slides) {
        ids.push_back(s.uniqueId);
    }
    return ids;
}

TEST_F(SlideCompilerTest, NoItemsGiveNoSlidesAndNoClosingSlide)
{
    EXPECT_TRUE(compile({}).empty());
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].name, QStringLiteral("slide.compile"));
    EXPECT_EQ(spans[0].attributes, Json::parse(R"({"service.item_count":0})"));
    // The span is closed even though nothing was compiled, with a count of zero.
    EXPECT_EQ(spans[0].endAttributes, Json::parse(R"({"slide.count":0})"));
}

TEST_F(SlideCompilerTest, BlankItemWithoutStyleIsSolidBlackAndTheListEndsWithTheClosingSlide)
{
    // The service style is a coloured gradient on purpose: if the blank item took it over, the
    // checks for a solid black slide below would fail.
    const SlideStyle global{.bgType = BackgroundType::gradient, .bgHex = QStringLiteral("123456")};
    ServiceBlankItem blank{{.uniqueId = QStringLiteral("blank_1"),
                            .label = QStringLiteral("Blank"),
                            .notes = QStringLiteral("pause")}};
    // Makes sure that the item carries no style of its own, whatever its default may be, since
    // that is the case under test.
    blank.customSlideStyle.reset();
    const auto slides = compile({blank}, global);
    ASSERT_EQ(slides.size(), 2u);
    EXPECT_EQ(slides[0].uniqueId, QStringLiteral("blank_1"));
    EXPECT_EQ(slides[0].viewMode, QStringLiteral("custom"));
    EXPECT_EQ(slides[0].tone(), SlideTone::black);
    EXPECT_EQ(slides[0].slideStyle->bgType, BackgroundType::solid);
    EXPECT_EQ(slides[0].slideStyle->textColorHex, QStringLiteral("FFFFFF"));
    EXPECT_EQ(slides[0].notes, QStringLiteral("pause"));
    EXPECT_EQ(slides[0].transitionType, QStringLiteral("fade")) << "copied from the item";

    const CompiledSlide& end = slides[1];
    EXPECT_EQ(end.uniqueId, QStringLiteral("presentation_end_blackout"));
    EXPECT_EQ(end.serviceItemId, QStringLiteral("system_blackout_end"));
    EXPECT_EQ(end.label, QStringLiteral("End of Presentation"));
    EXPECT_EQ(end.viewMode, QStringLiteral("lyrics"));
    EXPECT_EQ(end.tone(), SlideTone::black);
    EXPECT_EQ(end.transitionType, QStringLiteral("none"));
    EXPECT_EQ(end.notes, QString());
    // The count is that of the finished list, so the closing slide is included: one blank and one
    // end slide make 2.
    EXPECT_EQ(spans.at(0).endAttributes, Json::parse(R"({"slide.count":2})"));
}

TEST_F(SlideCompilerTest, TextItemsChunkByLinesPerSlide)
{
    struct Case {
        const char* name;
        QString content;
        int linesPerSlide;
        std::vector<QString> texts;
    };
    // Nine lines at four to a slide give chunks of 4, 4 and 1. Sentences on one line are first
    // split into lines of their own, so two of them fill two of the four places. A limit of 0 or
    // -3 is raised to one line, which also keeps the chunking from standing still.
    const Case cases[] = {
        {"two sentences on one line",
         QStringLiteral("Welcome to church! Please be seated."),
         4,
         {QStringLiteral("Welcome to church!\nPlease be seated.")}},
        {"nine lines by four",
         QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"),
         4,
         {QStringLiteral("1\n2\n3\n4"), QStringLiteral("5\n6\n7\n8"), QStringLiteral("9")}},
        {"blank lines and padding are dropped",
         QStringLiteral("  a \n\n\n b\n"),
         4,
         {QStringLiteral("a\nb")}},
        {"only blanks keeps the content untouched",
         QStringLiteral(" \n  \n"),
         4,
         {QStringLiteral(" \n  \n")}},
        {"zero lines per slide counts as one",
         QStringLiteral("a\nb\nc"),
         0,
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"negative lines per slide counts as one",
         QStringLiteral("a\nb"),
         -3,
         {QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceTextItem item{{.uniqueId = QStringLiteral("text_1"), .label = QStringLiteral("Welcome")}};
        item.content = c.content;
        item.customBgColorHex = QStringLiteral("FFFFFF");
        const auto slides = compile({item}, SlideStyle{.linesPerSlide = c.linesPerSlide});
        // The extra slide is the closing one. This is an ASSERT because the loop below indexes the
        // slides and must not run past the end of a shorter list.
        ASSERT_EQ(slides.size(), c.texts.size() + 1);
        for (std::size_t n = 0; n < c.texts.size(); ++n) {
            // The id counts from 0 and slideIdx from 1, so the first chunk is text_1_0 and slide 1
            // of the total.
            EXPECT_EQ(slides[n].uniqueId, QStringLiteral("text_1_%1").arg(n));
            EXPECT_EQ(slides[n].text, c.texts[n]);
            EXPECT_EQ(slides[n].slideIdx, static_cast<int>(n) + 1);
            EXPECT_EQ(slides[n].totalSlides, static_cast<int>(c.texts.size()));
            EXPECT_EQ(slides[n].customBgColorHex, QStringLiteral("FFFFFF"));
            EXPECT_EQ(slides[n].label, QStringLiteral("Welcome"));
        }
    }
}

TEST_F(SlideCompilerTest, ElementSlidesPicturesAndPlaceholders)
{
    const SlideStyle own{.bgHex = QStringLiteral("223344")};
    // The item has both content and elements. The elements win: they make one slide, and its text
    // stays empty, so the word "ignored" must not turn up.
    const ServiceTextItem custom{{.uniqueId = QStringLiteral("text_2"), .customSlideStyle = own},
                                 QStringLiteral("ignored"),
                                 std::vector<SlideElementData>{TextElementData{}}};
    const ServiceImageItem picture{{.uniqueId = QStringLiteral("img_1"), .label = QStringLiteral("Photo")},
                                   QStringLiteral("/pics/a.png"),
                                   QStringLiteral("Our team")};
    const ServicePlaceholderHymnItem slot{{.uniqueId = QStringLiteral("placeholder_1")},
                                          QStringLiteral("Invitation Hymn")};
    const auto slides = compile({custom, picture, slot});
    ASSERT_EQ(slides.size(), 4u);
    EXPECT_EQ(slides[0].uniqueId, QStringLiteral("text_2_0"));
    EXPECT_EQ(slides[0].text, QString());
    EXPECT_EQ(slides[0].elements->size(), 1u);
    EXPECT_EQ(slides[0].slideStyle, own);

    EXPECT_EQ(slides[1].uniqueId, QStringLiteral("img_1"));
    EXPECT_EQ(slides[1].customBgImageUrl, QStringLiteral("/pics/a.png"));
    EXPECT_EQ(slides[1].text, QStringLiteral("Our team"));

    EXPECT_EQ(slides[2].uniqueId, QStringLiteral("placeholder_1_placeholder_0"));
    EXPECT_EQ(slides[2].label, QStringLiteral("Invitation Hymn")) << "the title stands in for an empty label";
    // The second line prompts the operator to choose a hymn. The slide is a title in lyrics mode,
    // so an open slot is displayed like the opening of a hymn.
    EXPECT_EQ(slides[2].text, QStringLiteral("Invitation Hymn\n(Select Hymn)"));
    EXPECT_TRUE(slides[2].isTitle);
    EXPECT_EQ(slides[2].viewMode, QStringLiteral("lyrics"));
    EXPECT_EQ(slides[2].portionUniqueId, QStringLiteral("placeholder"));
}

TEST(LyricLines, WrapAt58Characters)
{
    const QString nine = QStringLiteral("abcdefghi");
    // Five words of nine letters make 45, five spaces 50, and the last word of eight brings the
    // line to 58. Six words of nine with five spaces make 59, one over the limit. The assertions
    // below hold these lengths, as the first two rows mean nothing without them.
    const QString line58 = QStringList{nine, nine, nine, nine, nine, QStringLiteral("abcdefgh")}.join(u' ');
    const QString line59 = QStringList{nine, nine, nine, nine, nine, nine}.join(u' ');
    const QString longWord = QString(70, u'x');
    ASSERT_EQ(line58.size(), 58);
    ASSERT_EQ(line59.size(), 59);

    struct Case {
        const char* name;
        QString text;
        QStringList lines;
    };
    // A wrapped line breaks at white space, so the 59-character line gives up its last word and
    // keeps 49 characters. In the last row 30 + 2 + 30 characters exceed the limit and one of the
    // two spaces stays at the end of the first line, which is therefore not trimmed after
    // wrapping.
    const Case cases[] = {
        {"58 stays whole", line58, {line58}},
        {"59 is wrapped", line59, {QStringList{nine, nine, nine, nine, nine}.join(u' '), nine}},
        {"a word over 58 stands alone",
         QStringLiteral("short ") + longWord + QStringLiteral(" end"),
         {QStringLiteral("short"), longWord, QStringLiteral("end")}},
        {"sentences split after ; ? ! .",
         QStringLiteral("One; two? three!  four. five"),
         {QStringLiteral("One;"), QStringLiteral("two?"), QStringLiteral("three!"), QStringLiteral("four."),
          QStringLiteral("five")}},
        {"no split without white space after the mark", QStringLiteral("a.b!c"), {QStringLiteral("a.b!c")}},
        {"lines are trimmed, empty ones dropped",
         QStringLiteral("\n  first  \n\n second"),
         {QStringLiteral("first"), QStringLiteral("second")}},
        {"long line among short ones",
         QStringLiteral("x\n") + line59,
         {QStringLiteral("x"), QStringList{nine, nine, nine, nine, nine}.join(u' '), nine}},
        {"a double space inside a wrapped line is kept where it falls",
         QString(30, u'a') + QStringLiteral("  ") + QString(30, u'b'),
         {QString(30, u'a') + u' ', QString(30, u'b')}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compileLyricsIntoLines(c.text), c.lines) << c.name;
    }
}

// The counting functions and the compiler are two routes to the same number. A change to wrapping,
// sentence splitting or stanza handling in just one of them shows up here as a mismatch.
TEST_F(SlideCompilerTest, SlideCountsWithoutCompilingAgreeWithTheCompiler)
{
    const QString nine = QStringLiteral("abcdefghi");
    // Seven words of nine letters with double spaces come to 63 + 12 = 75 characters, so this line
    // has to be wrapped and its double spaces are met on the way.
    const QString wraps = QStringList{nine, nine, nine, nine, nine, nine, nine}.join(QStringLiteral("  "));
    const QString texts[] = {
        QString(),
        QStringLiteral(" \n \n"),
        QStringLiteral("One line"),
        QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"),
        QStringLiteral("One. Two! Three? Four; Five. Six"),
        wraps + u'\n' + wraps + QStringLiteral("\n\n\n") + wraps,
        QStringLiteral("v1 a\nv1 b\nv1 c\n\nv2 a\n\n \n\nv3 a\nv3 b\nv3 c\nv3 d\nv3 e"),
        QString(200, u'x') + QStringLiteral(" y"),
    };
    for (const int perSlide : {-1, 1, 2, 4, 10}) {
        for (const QString& text : texts) {
            SCOPED_TRACE(QStringLiteral("%1 lines a slide: \"%2\"").arg(perSlide).arg(text.left(40)).toStdString());
            const SlideStyle style{.linesPerSlide = perSlide};
            const ServiceTextItem item{{.uniqueId = QStringLiteral("t")}, text};
            // The subtraction removes the closing slide. The size is unsigned, so a compile that
            // gave no slides at all would wrap round to a huge number and fail, which means that
            // even an empty text must yield a slide.
            EXPECT_EQ(textItemSlideCount(text, perSlide), compile({item}, style).size() - 1);

            ServiceHymnItem hymn = hymn205();
            hymn.viewMode = QStringLiteral("lyrics");
            // A single part that is not a title leaves the lyric chunks as the item's sole slides,
            // so the part's count can be compared with the whole compile.
            hymn.portions = {part(QStringLiteral("p"), QStringLiteral("Verse 1"), text)};
            EXPECT_EQ(lyricPartSlideCount(text, perSlide), compile({hymn}, style).size() - 1);
        }
    }
}

// The slide bound of a service counts a hymn before its slides are compiled, not knowing whether
// the hymn is purchased: the count is that of the larger of the two compiles, pages or lyrics.
TEST_F(SlideCompilerTest, SheetMusicIsCountedByItsPagesAndTheCountHoldsEitherCompile)
{
    const auto pages = [](int n) {
        QList<QByteArray> list;
        for (int i = 0; i < n; ++i) {
            list.append(QByteArray("page ") + QByteArray::number(i));
        }
        return list;
    };
    const QString oneSlide = QStringLiteral("a\nb");
    const QString fourSlides = QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8");
    struct Case {
        const char* name;
        const char* viewMode;
        PortionItem part;
        std::size_t slides;
    };
    // At two lines to a slide, the short text fills one slide and the eight-line text four. With
    // three pages and the short text the larger compile has 3 slides, and with one page and the
    // long text it has 4. In lyrics mode the pages are left out even for a buyer, which gives 1.
    const Case cases[] = {
        {"more pages than lyric slides",
         "images",
         {.label = "Verse 1", .content = oneSlide, .assets = pages(3)},
         3},
        {"fewer pages than lyric slides",
         "images",
         {.label = "Verse 1", .content = fourSlides, .assets = pages(1)},
         4},
        {"a part without pages", "images", {.label = "Verse 1", .content = fourSlides}, 4},
        {"the pages of a hymn shown as lyrics",
         "lyrics",
         {.label = "Verse 1", .content = oneSlide, .assets = pages(3)},
         1},
        {"a title page",
         "images",
         {.label = "Title Slide", .content = oneSlide, .isTitle = true, .assets = pages(1)},
         1},
        {"a part at the page bound",
         "images",
         {.label = "Verse 1", .content = oneSlide, .assets = pages(int(kMaxHymnPartPages))},
         kMaxHymnPartPages},
    };
    const SlideStyle style{.linesPerSlide = 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceHymnItem item = hymn205();
        item.viewMode = QString::fromLatin1(c.viewMode);
        item.portions = {c.part};
        // The rows leave out the part's id, so it is filled in here.
        item.portions[0].uniqueId = QStringLiteral("p");
        std::size_t compiled = 0;
        for (const bool purchased : {false, true}) {
            // Publishing replaces the accounts held so far. The empty list in the first pass thus
            // also takes back the purchase that the previous row left behind.
            accounts.publishAccounts(purchased ? std::vector<ConnectedHymnAccount>{{
                                                     .id = QStringLiteral("cnm_1"),
                                                     .purchasedIds = {QStringLiteral("205")},
                                                 }}
                                               : std::vector<ConnectedHymnAccount>{});
            // The larger of the two compiles is kept, because the count under test is made without
            // knowing about the purchase and has to cover both.
            compiled = std::max(compiled, compile({item}, style).size() - 1);
        }
        EXPECT_EQ(slidesOfItem(item, style.linesPerSlide), c.slides);
        EXPECT_EQ(compiled, c.slides);
    }
}

TEST(HymnFooters, VerseBlocksEndBeforeTheNextVerse)
{
    struct Case {
        QStringList labels;
        QMap<int, QString> footers;
    };
    // The keys are positions in the list of labels. In the second row Verse 1 is at 1 and its
    // chorus at 2, so the block ends at 2, and the last part at 4 closes the song. A verse label
    // is copied as written, with case and padding, and a title on its own gets no footer.
    const Case cases[] = {
        {{}, {}},
        {{"Title", "Verse 1", "Chorus", "Verse 2", "Chorus"}, {{2, "End of Verse 1"}, {4, "End of Song"}}},
        {{"Verse 1", "Verse 2", "Verse 3"},
         {{0, "End of Verse 1"}, {1, "End of Verse 2"}, {2, "End of Song"}}},
        {{"Title Slide", "Chorus", "Amen"}, {{1, "End of Chorus"}, {2, "End of Song"}}},
        {{"Verse 1", "Refrain", "Bridge", "Verse 2"}, {{2, "End of Verse 1"}, {3, "End of Song"}}},
        {{"  VERSE 1 ", "Chorus", "verse 2", "Coda"}, {{1, "End of   VERSE 1 "}, {3, "End of Song"}}},
        {{"Title Slide"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calculateHymnFooters(c.labels), c.footers) << c.labels.join(u',').toStdString();
    }
}

TEST_F(SlideCompilerTest, LyricsHymnGetsTitleChunksAndCalculatedFooters)
{
    ServiceHymnItem item = hymn205();
    // The blank line starts a new stanza inside the chorus, which gives this part three lines in
    // two stanzas.
    item.portions[2].content = QStringLiteral("Praise\nPraise him\n\nSecond stanza");
    // At one line to a slide the title gives 1 slide, the parts give 2, 3, 2 and 2, and the
    // closing slide makes 11. The first chorus therefore lies at positions 3 to 5.
    const auto slides = compile({item}, SlideStyle{.linesPerSlide = 1});
    EXPECT_EQ(idsOf(slides), (std::vector<QString>{"t_title", "v1_lyric_0", "v1_lyric_1", "c1_lyric_0",
                                                   "c1_lyric_1", "c1_lyric_2", "v2_lyric_0", "v2_lyric_1",
                                                   "c2_lyric_0", "c2_lyric_1", "presentation_end_blackout"}));
    const CompiledSlide& title = slides[0];
    EXPECT_EQ(title.label, QStringLiteral("205 \u2022 Amazing Grace"));
    EXPECT_TRUE(title.isTitle);
    EXPECT_EQ(title.viewMode, QStringLiteral("lyrics")) << "not purchased";
    EXPECT_TRUE(title.imageBytes.isEmpty());
    EXPECT_EQ(slides[1].label, QStringLiteral("205: Verse 1"));
    EXPECT_EQ(slides[1].hymnNumber, QStringLiteral("205"));
    EXPECT_EQ(slides[1].hymnalTitle, QStringLiteral("Amazing Grace"));
    EXPECT_EQ(slides[1].portionUniqueId, QStringLiteral("v1"));
    EXPECT_EQ(slides[1].footerText, std::nullopt) << "a verse followed by a refrain shows nothing";
    EXPECT_EQ(slides[2].footerText, std::nullopt);
    EXPECT_EQ(slides[3].text, QStringLiteral("Praise"));
    EXPECT_EQ(slides[5].text, QStringLiteral("Second stanza")) << "stanzas never share a slide";
    EXPECT_EQ(slides[5].totalSlides, 3);
    EXPECT_EQ(slides[4].footerText, std::nullopt) << "only the part's last slide has the footer";
    // The footer belongs to the block that ends here. The slide shows a chorus, yet it names Verse
    // 1, because Verse 2 comes next.
    EXPECT_EQ(slides[5].footerText, QStringLiteral("End of Verse 1"));
    EXPECT_EQ(slides[9].footerText, QStringLiteral("End of Song"));
}

TEST_F(SlideCompilerTest, PurchaseDecidesBetweenPagesAndLyrics)
{
    const QList<QByteArray> pages{QByteArrayLiteral("p0"), QByteArrayLiteral("p1"), QByteArrayLiteral("p2")};
    ServiceHymnItem item = hymn205();
    // One part of each kind is present: a title with a page, a verse with three pages and a PDF,
    // and a verse with lyrics alone. The last one shows what a buyer sees where sheet music is
    // absent.
    item.portions = {part("t", "Title Slide", "205", true), part("v1", "Verse 1", "a\nb"),
                     part("v2", "Verse 2", "c")};
    item.portions[0].assets = {QByteArrayLiteral("title-page")};
    item.portions[1].assets = pages;
    item.portions[1].pdfBytes = QByteArrayLiteral("%PDF");

    struct Case {
        bool purchased;
        std::vector<QString> ids;
    };
    // The same item is compiled for both states. Without the purchase its pages are passed over,
    // and each part yields lyrics. With it, Verse 1 yields one slide per page and Verse 2 falls
    // back to its words.
    const Case cases[] = {
        {false, {"t_title", "v1_lyric_0", "v2_lyric_0", "presentation_end_blackout"}},
        {true, {"t_title", "v1_img_0", "v1_img_1", "v1_img_2", "v2_fallback", "presentation_end_blackout"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.purchased ? "purchased" : "not purchased");
        accounts.publishAccounts(
            c.purchased ? std::vector<ConnectedHymnAccount>{{.id = QStringLiteral("cnm_1"),
                                                             .purchasedIds = {QStringLiteral("205")}}}
                        : std::vector<ConnectedHymnAccount>{});
        const auto slides = compile({item});
        EXPECT_EQ(idsOf(slides), c.ids);
        // The id of the title slide is the same in both states, so its picture and its mode are
        // what show whether the purchase was honoured.
        EXPECT_EQ(slides[0].imageBytes, c.purchased ? QByteArrayLiteral("title-page") : QByteArray());
        EXPECT_EQ(slides[0].viewMode, c.purchased ? QStringLiteral("images") : QStringLiteral("lyrics"));
        if (!c.purchased) {
            EXPECT_EQ(slides[1].text, QStringLiteral("a\nb"));
            EXPECT_TRUE(slides[1].imageBytes.isEmpty());
            continue;
        }
        for (int n = 0; n < 3; ++n) {
            // The title is at position 0, so page n is found at n + 1.
            const CompiledSlide& page = slides[static_cast<std::size_t>(n) + 1];
            EXPECT_EQ(page.viewMode, QStringLiteral("images"));
            EXPECT_EQ(page.imageBytes, pages[n]);
            EXPECT_EQ(page.pdfPageIndex, n);
            // Each page slide carries the whole PDF of the part, and pdfPageIndex, counted from 0,
            // says which page of it is meant.
            EXPECT_EQ(page.pdfBytes, QByteArrayLiteral("%PDF"));
            EXPECT_EQ(page.slideIdx, n + 1);
            EXPECT_EQ(page.totalSlides, 3);
            EXPECT_EQ(page.text, QString());
            EXPECT_EQ(page.footerText,
                      n == 2 ? std::optional(QStringLiteral("End of Verse 1")) : std::nullopt);
            EXPECT_EQ(page.brandingNoticeText, std::nullopt) << "embedded branding by default";
        }
        const CompiledSlide& fallback = slides[4];
        EXPECT_EQ(fallback.viewMode, QStringLiteral("lyrics"));
        EXPECT_EQ(fallback.text, QStringLiteral("c"));
        EXPECT_EQ(fallback.footerText, QStringLiteral("End of Song"));
        // A fallback slide has no page behind it, so the index must be unset. A 0 would point at
        // the first page.
        EXPECT_FALSE(fallback.pdfPageIndex.has_value());
    }
}

TEST_F(SlideCompilerTest, CustomHymnIdsAreAlwaysPurchased)
{
    // No account is published in this test, so the page slide can come from nothing but the custom
    // id.
    ServiceHymnItem item = hymn205(QStringLiteral("custom"));
    item.metadata.id = QStringLiteral("custom_205");
    item.portions = {part("v1", "Verse 1", "a")};
    item.portions[0].assets = {QByteArrayLiteral("page")};
    const auto slides = compile({item});
    EXPECT_EQ(slides[0].uniqueId, QStringLiteral("v1_img_0"));
}

TEST_F(SlideCompilerTest, FooterOverridesAndShowFooters)
{
    struct Case {
        const char* name;
        // The three states differ in meaning: unset leaves the choice to the next rule, an empty
        // text hides the footer, and any other text replaces it.
        std::optional<QString> partFooter;
        std::optional<QMap<QString, QString>> itemFooters;
        bool showFooters;
        std::optional<QString> verseFooter; // on v1's only slide ("v1_lyric_0")
        std::optional<QString> titleFooter;
    };
    // The footer entered for a slide id comes first, then those for the part, then the calculated
    // one. In the row with both "Part" and "Slide" the slide's entry wins. Switching footers off
    // silences the calculated text alone, so "Refrain follows" and "By part" are still shown.
    const Case cases[] = {
        {"calculated", std::nullopt, std::nullopt, true, "End of Verse 1", std::nullopt},
        {"switched off", std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
        {"empty part footer hides it", QString(""), std::nullopt, true, std::nullopt, std::nullopt},
        {"part footer text", QString("Refrain follows"), std::nullopt, false, "Refrain follows",
         std::nullopt},
        {"item entry for the part", std::nullopt, QMap<QString, QString>{{"v1", "By part"}}, false, "By part",
         std::nullopt},
        {"empty item entry for the part", std::nullopt, QMap<QString, QString>{{"v1", ""}}, true,
         std::nullopt, std::nullopt},
        {"per-slide entry beats the part footer", QString("Part"),
         QMap<QString, QString>{{"v1_lyric_0", "Slide"}}, true, "Slide", std::nullopt},
        {"empty per-slide entry removes it", std::nullopt, QMap<QString, QString>{{"v1_lyric_0", ""}}, true,
         std::nullopt, std::nullopt},
        {"per-slide entry on the title slide", std::nullopt, QMap<QString, QString>{{"t_title", "Welcome"}},
         true, "End of Verse 1", "Welcome"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceHymnItem item = hymn205();
        // Verse 1 has a verse after it, so "End of Verse 1" would be calculated for it. Against
        // this known text, an override or a removal can be recognised.
        item.portions = {part("t", "Title Slide", "205", true), part("v1", "Verse 1", "a"),
                         part("v2", "Verse 2", "b")};
        item.portions[1].customFooter = c.partFooter;
        item.customFooters = c.itemFooters;
        item.showFooters = c.showFooters;
        const auto slides = compile({item});
        ASSERT_EQ(slides[1].uniqueId, QStringLiteral("v1_lyric_0"));
        EXPECT_EQ(slides[1].footerText, c.verseFooter);
        EXPECT_EQ(slides[0].footerText, c.titleFooter);
    }
}

TEST_F(SlideCompilerTest, DisabledPartsAreSkippedAndAHymnWithoutPartsGivesNothing)
{
    ServiceHymnItem item = hymn205();
    for (PortionItem& p : item.portions) {
        // Verse 2 is followed by a chorus in the full hymn and would have no footer there. With
        // the other parts disabled it becomes the last one, and its footer changes with that.
        p.isEnabled = p.uniqueId == QLatin1String("v2");
    }
    auto slides = compile({item});
    EXPECT_EQ(idsOf(slides), (std::vector<QString>{"v2_lyric_0", "presentation_end_blackout"}));
    EXPECT_EQ(slides[0].footerText, QStringLiteral("End of Song")) << "footers count enabled parts only";

    item.portions.clear();
    // The item is still in the service but yields no slide. The closing slide depends on slides
    // and not on items, so it is left out too.
    EXPECT_TRUE(compile({item}).empty());
}

TEST_F(SlideCompilerTest, BrandingNoticeOnlyOnUnbrandedPagesOfProviderHymns)
{
    struct Case {
        const char* hymnalId;
        const char* id;
        bool isCustom;
        bool embeddedBranding;
        bool notice;
    };
    // The notice needs a page without branding of its own, a hymnal of a known provider, and a
    // hymn that is not custom. The rows break these conditions one at a time, and either the flag
    // or the id is enough to make a hymn custom.
    const Case cases[] = {
        {"cnmr", "205", false, false, true},         {"tlm", "205", false, false, true},
        {"solopick", "205", false, false, true},     {"cnms", "205", false, true, false},
        {"parish", "205", false, false, false},      {"cnmr", "205", true, false, false},
        {"cnmr", "custom_205", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hymnalId) + " " + c.id);
        ServiceHymnItem item = hymn205(QString::fromUtf8(c.hymnalId));
        item.metadata.id = QString::fromUtf8(c.id);
        item.metadata.isCustom = c.isCustom;
        item.portions = {part("v1", "Verse 1", "a"), part("v2", "Verse 2", "b")};
        item.portions[0].assets = {QByteArrayLiteral("page")};
        item.portions[0].embeddedBranding = c.embeddedBranding;
        item.portions[1].embeddedBranding = c.embeddedBranding; // v2 has no pages: never a notice
        // The purchase is needed so that Verse 1 is shown as a page at all. The row with the id
        // custom_205 is not covered by this account, but a custom hymn needs no purchase.
        accounts.publishAccounts({{.id = QStringLiteral("cnm_1"), .purchasedIds = {QStringLiteral("205")}}});
        const auto slides = compile({item});
        ASSERT_EQ(slides[0].uniqueId, QStringLiteral("v1_img_0"));
        EXPECT_EQ(slides[0].brandingNoticeText.has_value(), c.notice);
        if (c.notice) {
            // Only the opening words are compared, so the rest of the notice can be reworded
            // without touching this test.
            EXPECT_TRUE(slides[0].brandingNoticeText->startsWith(
                QStringLiteral("Typeset for presentation by Tessaline Music")));
        }
        EXPECT_EQ(slides[1].uniqueId, QStringLiteral("v2_fallback"));
        EXPECT_EQ(slides[1].brandingNoticeText, std::nullopt);
    }
}

// The shortcut cuts just as much text as the first slide needs, and the long inputs show that
// stopping early does not change that slide. They cover 20,000 lines, 2,000 sentences on a single
// line, and one word of 100,000 characters without a place to break.
TEST_F(SlideCompilerTest, TheFirstSlideAloneIsTheFirstOfTheFullCompile)
{
    QStringList lines;
    for (int i = 0; i < 20'000; ++i) {
        lines << QStringLiteral("Line %1 of a long reading").arg(i);
    }
    QStringList sentences;
    for (int i = 0; i < 2'000; ++i) {
        sentences << QStringLiteral("Sentence %1 ends here.").arg(i);
    }
    ServiceHymnItem noTitle = hymn205();
    // With the title gone, the first slide must come from Verse 1, whose text is replaced by the
    // long reading.
    noTitle.portions.erase(noTitle.portions.begin());
    noTitle.portions[0].content = lines.join(u'\n');
    ServiceHymnItem disabled = hymn205();
    for (PortionItem& p : disabled.portions) {
        // A hymn with all its parts disabled has no first slide, which leads to the branch below
        // that expects an empty result.
        p.isEnabled = false;
    }
    const ServiceItem cases[] = {
        ServiceTextItem{{.uniqueId = QStringLiteral("lines")}, lines.join(u'\n')},
        ServiceTextItem{{.uniqueId = QStringLiteral("sentences")}, sentences.join(u' ')},
        ServiceTextItem{{.uniqueId = QStringLiteral("word")}, QString(100'000, u'w')},
        ServiceTextItem{{.uniqueId = QStringLiteral("empty")}},
        ServiceTextItem{{.uniqueId = QStringLiteral("elements")}, lines.join(u'\n'), std::vector<SlideElementData>{TextElementData{.id = QStringLiteral("e")}}},
        hymn205(),
        noTitle,
        disabled,
        ServiceImageItem{{.uniqueId = QStringLiteral("picture")}, QStringLiteral("https://x/p.png")},
        ServiceBlankItem{{.uniqueId = QStringLiteral("blank")}},
        ServicePlaceholderHymnItem{{.uniqueId = QStringLiteral("slot")}, QStringLiteral("Opening")},
    };
    for (const ServiceItem& item : cases) {
        SCOPED_TRACE(itemUniqueId(item).toStdString());
        const std::vector<CompiledSlide> all = compile({item});
        const std::optional<CompiledSlide> first =
            compileFirstSlide(item, SlideStyle{}, {.accounts = &accounts});
        // The full list is empty when the item itself gave nothing, since the closing slide is
        // then missing as well. Without this check, front() would be called on an empty vector.
        if (all.empty()) {
            EXPECT_FALSE(first.has_value());
            continue;
        }
        ASSERT_TRUE(first.has_value());
        // Only the count of slides differs: the rest of the text was never cut.
        CompiledSlide expected = all.front();
        // The total is copied from the slide under test, which takes that one field out of the
        // comparison while the others must match.
        expected.totalSlides = first->totalSlides;
        EXPECT_EQ(*first, expected);
    }
}

TEST_F(SlideCompilerTest, SpanIsThrottledToOnePerFiveSecondsAndCountsTheSkippedCompilations)
{
    const std::vector<ServiceItem> items{
        ServiceTextItem{{.uniqueId = QStringLiteral("t")}, QStringLiteral("x")}};
    compile(items);
    // One microsecond short of five seconds, so the next compile is still inside the window and
    // must be counted as skipped.
    nowMicros += 4'999'999;
    compile(items);
    EXPECT_EQ(spans.size(), 1u) << "second compilation inside 5 s";
    // This brings the distance to exactly 5'000'000 microseconds. The window is closed at that
    // point, so the span starts and reports the one compile that was skipped.
    nowMicros += 1;
    compile(items);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[1].attributes, Json::parse(R"({"service.item_count":1,"compile.throttled_count":1})"));
    EXPECT_EQ(spans[1].endAttributes, Json::parse(R"({"slide.count":2})"));
    nowMicros += 5'000'000;
    compile(items);
    // The attribute is absent, not zero, when nothing was skipped. This also shows that the
    // counter was cleared when the previous span took it over.
    EXPECT_EQ(spans[2].attributes, Json::parse(R"({"service.item_count":1})")) << "no skipped compilations";
}

TEST_F(SlideCompilerTest, WithoutAStarterTheSpanGoesToTheProcessTelemetry)
{
    // The test can read the events back just from a store that keeps them in memory. The cast
    // gives null for another kind, and the assertion then ends the test before the pointer is
    // used.
    auto* store = dynamic_cast<MemoryTelemetryEventStore*>(&telemetryService().store());
    ASSERT_NE(store, nullptr);
    // The store belongs to the process and may hold events from earlier tests, so the check is for
    // one line more than before and not for a fixed number.
    const std::size_t before = store->lines(TelemetryStream::Diagnostics).size();
    compilePresentationSlides({ServiceTextItem{{.uniqueId = QStringLiteral("t")}, QStringLiteral("x")}}, {},
                              {.accounts = &accounts});
    const auto& lines = store->lines(TelemetryStream::Diagnostics);
    ASSERT_EQ(lines.size(), before + 1);
    const Json& span = lines.back();
    EXPECT_EQ(span.at("name"), "slide.compile");
    EXPECT_EQ(span.at("status"), "OK");
    EXPECT_EQ(span.at("attributes").at("service.item_count"), 1);
    // The item count was given when the span started and the slide count when it ended. Both must
    // arrive in one event: one text slide and the closing slide make 2.
    EXPECT_EQ(span.at("attributes").at("slide.count"), 2);
}

/// The run of each item of a compiled list, by the item's id.
std::map<QString, CompiledSlideList::Run> runsById(const CompiledSlideList& list)
{
    std::map<QString, CompiledSlideList::Run> runs;
    for (const CompiledSlideList::Run& run : list.runs()) {
        // The closing run comes from no item and has no source, so it is left out here and
        // compared separately. The map needs distinct item ids, as a second run with the same id
        // would replace the first.
        if (run->source) {
            runs[itemUniqueId(*run->source)] = run;
        }
    }
    return runs;
}

TEST_F(SlideCompilerTest, AnEditCompilesOnlyTheItemsItChangedAndSharesTheOthers)
{
    const auto text = [](const QString& id, int lines) {
        QStringList content;
        for (int n = 0; n < lines; ++n) {
            content.append(QStringLiteral("%1 line %2").arg(id).arg(n));
        }
        return ServiceItem(ServiceTextItem{{.uniqueId = id, .label = id}, content.join(u'\n')});
    };
    ServiceTextItem styled = std::get<ServiceTextItem>(text(QStringLiteral("styled"), 5));
    // An item with a style of its own does not depend on the service style, so it has to keep its
    // run when that style is edited.
    styled.customSlideStyle = SlideStyle{.linesPerSlide = 3};
    const QList<QByteArray> pages{QByteArrayLiteral("p0"), QByteArrayLiteral("p1")};
    ServiceHymnItem hymn = hymn205();
    hymn.viewMode = QStringLiteral("images");
    // The pages are what a purchase changes. Without them the hymn would compile to lyrics before
    // and after, and the purchase row could not be told from one without an effect.
    hymn.portions[1].assets = pages;
    const std::vector<ServiceItem> service{text("t0", 9), text("t1", 2), hymn,   text("t2", 7),
                                           styled,        text("t3", 1), ServiceBlankItem{{.uniqueId = "b"}}};
    const SlideStyle style{.linesPerSlide = 4};

    using Items = std::vector<ServiceItem>;
    struct Edit {
        const char* name;
        std::function<void(Items&, SlideStyle&)> change;
        /// Ids whose slides must be compiled anew; every other item's run is shared.
        std::set<QString> compiled;
        bool purchase = false;
    };
    const auto at = [](std::vector<ServiceItem>& items, const char* id) -> ServiceItem& {
        // The result of the search is used without a check, so the id must be one of those in the
        // service.
        return *std::find_if(items.begin(), items.end(),
                             [&](const ServiceItem& item) { return itemUniqueId(item) == QLatin1String(id); });
    };
    // The set beside each edit names what has to be compiled. Reordering and removing list
    // nothing, because a run does not depend on its item's position. "205" stands for the hymn,
    // whose item id is hymn_205_1, and the comparisons below translate it.
    const Edit edits[] = {
        {"text of one item",
         [&](Items& items, SlideStyle&) { std::get<ServiceTextItem>(at(items, "t2")).content += "\nmore"; },
         {"t2"}},
        {"text of the last item",
         [&](Items& items, SlideStyle&) { std::get<ServiceBlankItem>(at(items, "b")).content = "x"; },
         {"b"}},
        {"style of one item",
         [&](Items& items, SlideStyle&) { 
             std::get<ServiceTextItem>(at(items, "t1")).customSlideStyle = SlideStyle{.linesPerSlide = 1};
         },
         {"t1"}},
        {"service style: every item without a style of its own, and the blank",
         [](Items&, SlideStyle& s) { s.linesPerSlide = 2; },
         {"t0", "t1", "205", "t2", "t3", "b"}},
        {"reorder", [](Items& items, SlideStyle&) { std::rotate(items.begin(), items.begin() + 4, items.end()); }, {}},
        {"add",
         [&](Items& items, SlideStyle&) { items.insert(items.begin() + 2, text("new", 3)); },
         {"new"}},
        {"remove", [](Items& items, SlideStyle&) { items.erase(items.begin() + 3); }, {}},
        {"purchase of the hymn", [](Items&, SlideStyle&) {}, {"205"}, true},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        // The purchase row leaves an account behind, so each edit starts by clearing the accounts.
        // The first list is then made for a hymn that is not bought.
        accounts.publishAccounts({});
        const CompiledSlideList before = compileSlideList(service, style, {.accounts = &accounts});
        std::vector<ServiceItem> items = service;
        SlideStyle nextStyle = style;
        edit.change(items, nextStyle);
        if (edit.purchase) {
            accounts.publishAccounts(
                {{.id = QStringLiteral("cnm_1"), .purchasedIds = {QStringLiteral("205")}}});
        }
        // The earlier list is passed in as the source of runs to reuse, while the items, the style
        // and the accounts are the new ones.
        const CompiledSlideList after = compileSlideList(items, nextStyle, {.accounts = &accounts}, &before);

        // Reuse must not show in the result. This comparison catches a run that was kept although
        // its item, its style or the purchase had changed.
        EXPECT_EQ(after.toVector(), compile(items, nextStyle)) << "the same slides as a full compile";
        const auto was = runsById(before);
        for (const auto& [id, run] : runsById(after)) {
            const auto old = was.find(id);
            // The runs themselves are compared, not the slides in them: equal slides in a newly
            // compiled run do not count as shared.
            const bool shared = old != was.end() && old->second == run;
            EXPECT_EQ(shared, !edit.compiled.contains((id == QLatin1String("hymn_205_1") ? QStringLiteral("205") : id))) << id.toStdString();
        }
        EXPECT_EQ(after.runs().back(), before.runs().back()) << "one closing run for every list";
        // Undo: the service as it was takes back the runs of the unchanged items once more and
        // compiles only what the edit had changed.
        const CompiledSlideList undone = compileSlideList(service, style, {.accounts = &accounts}, &after);
        // The hymn is still bought at this point, so compiling the old items would not bring the
        // first list back, and the undo checks do not apply.
        if (edit.purchase) {
            continue;
        }
        // The edited items were compiled anew for this list, so lists are equal when their slides
        // are, even where the runs are different objects.
        EXPECT_EQ(undone, before);
        const auto edited = runsById(after);
        for (const auto& [id, run] : runsById(undone)) {
            const auto there = edited.find(id);
            // An item the edit removed comes back compiled: the list before the undo lacks it.
            EXPECT_EQ(there != edited.end() && there->second == run,
                      there != edited.end() && !edit.compiled.contains((id == QLatin1String("hymn_205_1") ? QStringLiteral("205") : id)))
                << "undo of " << id.toStdString();
        }
    }
}

TEST_F(SlideCompilerTest, AListReadsAsTheFlatSlidesAcrossItsRuns)
{
    // The hymn without parts sits between two texts, so a walk through the list has to step over
    // an item that contributes nothing. At one line to a slide there are 3 slides, then none, then
    // 1, and the closing slide makes 5.
    const std::vector<ServiceItem> items{
        ServiceTextItem{{.uniqueId = "a"}, "1\n2\n3"},
        ServiceHymnItem{{.uniqueId = "empty"}}, // no parts: an item without slides
        ServiceTextItem{{.uniqueId = "b"}, "4"},
    };
    const SlideStyle style{.linesPerSlide = 1};
    const CompiledSlideList list = compileSlideList(items, style, {.accounts = &accounts});
    const std::vector<CompiledSlide> flat = compile(items, style);
    ASSERT_EQ(list.size(), flat.size());
    std::size_t n = 0;
    for (const CompiledSlide& slide : list) {
        EXPECT_EQ(slide, flat[n]);
        // Access by position has to find the right run for n and the right slide in it. It is
        // checked next to the iteration so that the two cannot drift apart.
        EXPECT_EQ(list[n], flat[n]) << n;
        ++n;
    }
    // A walk that ended too early would pass the comparisons in the loop, so the number of steps
    // is checked as well.
    EXPECT_EQ(n, flat.size());
    EXPECT_EQ(list.back().uniqueId, QStringLiteral("presentation_end_blackout"));
    EXPECT_TRUE(compileSlideList({}, style, {.accounts = &accounts}).empty());
}

} // namespace
} // namespace vsp
