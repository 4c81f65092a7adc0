// Every list and text of a service is bounded by its readers: a file or autosave beyond a bound
// is refused with the bound in its message, one at the bound loads.

#include "documents/ServiceLimits.h"

#include "documents/AutosaveRows.h"
#include "documents/ServiceFileReader.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>

namespace vsp {
namespace {

// Gives the entries without brackets, so that callers can place them in an array of their own; a
// count of 0 gives an empty text.
QByteArray repeated(int count, const QByteArray& entry)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        out += (i == 0 ? "" : ",") + entry;
    }
    return out;
}

// `extra` is pasted in front of "items" and has to bring its own trailing comma, as in
// "title":"x", for the result to be valid JSON.
QByteArray service(const QByteArray& items, const QByteArray& extra = {})
{
    return R"({"version":1,)" + extra + R"("items":[)" + items + "]}";
}

// Gives a bare member, without braces, for callers to wrap in a style object.
QByteArray stops(int count)
{
    return R"("gradientStops":[)" + repeated(count, R"({"colorHex":"FFFFFF","position":0.5})") + "]";
}

// The elements share the id "e" and the item's id is "t"; fullCustomSlides() relies on that exact
// id when it renames items.
QByteArray textElements(int count)
{
    return R"({"type":"text","uniqueId":"t","customElements":[)" +
           repeated(count,
                    R"({"type":"text","id":"e","x":0.1,"y":0.1,"width":0.5,"height":0.2,"text":"Hi"})") +
           "]}";
}

// Both arguments are fragments of JSON members that end in a comma when not empty. The part's id
// "p" is the key that the footer cases use in customFooters.
QByteArray hymnWithPart(const QByteArray& partFields, const QByteArray& hymnFields = {})
{
    return R"({"type":"hymn","uniqueId":"h",)" + hymnFields + R"("portions":[{"uniqueId":"p",)" + partFields +
           R"("content":"Amen"}]})";
}

// Plain ASCII, so the number of bytes equals the number of characters that the messages report.
QByteArray word(int chars) { return QByteArray(chars, 'W'); }

// Turns the outcome of a read into text: empty when the service loads, the message when it is
// refused for a bound. Another exception gets a prefix, so it can match neither an expected
// refusal nor the empty text and shows up in the failure output.
std::string limitErrorOf(const QByteArray& bytes)
{
    try {
        readServiceFileText(bytes);
        return {};
    } catch (const ServiceFileRefused& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("not refused as a service beyond a bound: ") + e.what();
    }
}

struct Case {
    const char* name;
    QByteArray over;     // one past the bound
    QByteArray at;       // at the bound, which loads
    const char* refusal; // the whole message for `over`
};

TEST(ServiceLimits, EachListAndTextIsBoundedWithTheBoundInItsMessage)
{
    // The bound is 1,000, as the messages below spell out, so word(line) must load and word(line +
    // 1) must not.
    const int line = int(kMaxServiceLineChars);
    // Some `over` texts go far past the bound, such as 200,000 stops or 1,048,576 characters,
    // which shows that the message gives the full count and groups its digits. Parts that are
    // disabled count too. The last case loads a text of 1,048,576 characters, well below its
    // bound, because 16,777,216 is also the most that the whole service may hold.
    const Case cases[] = {
        {"gradient stops of the service's style", service("", "\"slideStyle\":{" + stops(33) + "},"),
         service("", "\"slideStyle\":{" + stops(32) + "},"),
         "The service has too many gradient stops in one style (33; at most 32)"},
        {"gradient stops of an item's style",
         service(R"({"type":"blank","uniqueId":"b","customSlideStyle":{)" + stops(200'000) + "}}"),
         service(R"({"type":"blank","uniqueId":"b","customSlideStyle":{)" + stops(32) + "}}"),
         "The service has too many gradient stops in one style (200,000; at most 32)"},
        {"elements on one slide", service(textElements(501)), service(textElements(500)),
         "The service has too many elements on one slide (501; at most 500)"},
        {"an item label", service(R"({"type":"blank","uniqueId":"b","label":")" + word(1 << 20) + "\"}"),
         service(R"({"type":"blank","uniqueId":"b","label":")" + word(line) + "\"}"),
         "The service has an item label too long (1,048,576 characters; at most 1,000)"},
        {"a hymn part label", service(hymnWithPart("\"label\":\"" + word(line + 1) + "\",")),
         service(hymnWithPart("\"label\":\"" + word(line) + "\",")),
         "The service has a hymn part label too long (1,001 characters; at most 1,000)"},
        {"a part's footer", service(hymnWithPart("\"customFooter\":\"" + word(1 << 20) + "\",")),
         service(hymnWithPart("\"customFooter\":\"" + word(line) + "\",")),
         "The service has a footer too long (1,048,576 characters; at most 1,000)"},
        {"a hymn's footer", service(hymnWithPart("", R"("customFooters":{"p":")" + word(line + 1) + "\"},")),
         service(hymnWithPart("", R"("customFooters":{"p":")" + word(line) + "\"},")),
         "The service has a footer too long (1,001 characters; at most 1,000)"},
        {"a placeholder title",
         service(R"({"type":"placeholder_hymn","uniqueId":"p","label":"Slot","placeholderTitle":")" +
                 word(1 << 20) + "\"}"),
         service(R"({"type":"placeholder_hymn","uniqueId":"p","label":"Slot","placeholderTitle":")" +
                 word(line) + "\"}"),
         "The service has a placeholder title too long (1,048,576 characters; at most 1,000)"},
        {"a hymn number",
         service(hymnWithPart("", R"("metadata":{"id":"x","number":")" + word(1 << 20) + "\"},")),
         service(hymnWithPart("", R"("metadata":{"id":"x","number":")" + word(line) + "\"},")),
         "The service has a hymn number too long (1,048,576 characters; at most 1,000)"},
        {"parts of one hymn",
         service(R"({"type":"hymn","uniqueId":"h","portions":[)" + repeated(1'001, R"({"isEnabled":false})") +
                 "]}"),
         service(R"({"type":"hymn","uniqueId":"h","portions":[)" + repeated(1'000, R"({"isEnabled":false})") +
                 "]}"),
         "The service has too many parts in one hymn (1,001; at most 1,000)"},
        {"lines per slide", service("", R"("slideStyle":{"linesPerSlide":2000000},)"),
         service("", R"("slideStyle":{"linesPerSlide":64},)"),
         "The service has too many lines per slide (2,000,000; at most 64)"},
        {"the service's title", service("", "\"title\":\"" + word(line + 1) + "\","),
         service("", "\"title\":\"" + word(line) + "\","),
         "The service has a service title too long (1,001 characters; at most 1,000)"},
        {"an item id", service(R"({"type":"blank","uniqueId":")" + word(line + 1) + "\"}"),
         service(R"({"type":"blank","uniqueId":")" + word(line) + "\"}"),
         "The service has an item id too long (1,001 characters; at most 1,000)"},
        {"a slide's text",
         service(R"({"type":"text","uniqueId":"t","content":")" + word(int(kMaxServiceTextChars) + 1) +
                 "\"}"),
         service(R"({"type":"text","uniqueId":"t","content":")" + word(1 << 20) + "\"}"),
         "The service has a slide text too long (16,777,217 characters; at most 16,777,216)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole message is compared, so a service refused for some other bound does not pass.
        EXPECT_EQ(limitErrorOf(c.over), c.refusal);
        EXPECT_EQ(limitErrorOf(c.at), "");
    }
}

/// `count` hymns of `offered` offered and `arranged` arranged parts each, and a footer for each
/// of `footers` arranged parts; every part disabled, so the hymns compile to no slides.
QByteArray hymns(int count, int offered, int arranged, int footers = 0)
{
    QByteArray items;
    for (int h = 0; h < count; ++h) {
        QByteArray footerMap;
        for (int i = 0; i < footers; ++i) {
            // The keys have to differ, a0, a1 and so on, since equal keys would merge into one
            // entry. The arranged parts all have the id "a", so these footers are counted as
            // entries of the map, with or without a matching part.
            footerMap += (i == 0 ? "" : ",") + QByteArray("\"a") + QByteArray::number(i) + "\":\"Amen\"";
        }
        items += (h == 0 ? "" : ",") + QByteArray(R"({"type":"hymn","uniqueId":"h)") + QByteArray::number(h) +
                 R"(","supportedPortions":[)" + repeated(offered, R"({"uniqueId":"o","isEnabled":false})") +
                 R"(],"portions":[)" + repeated(arranged, R"({"uniqueId":"a","isEnabled":false})") +
                 R"(],"customFooters":{)" + footerMap + "}}";
    }
    return items;
}

/// `count` blank items with styles of `stops` gradient stops each.
QByteArray styledBlanks(int count, int stopsEach)
{
    QByteArray items;
    for (int i = 0; i < count; ++i) {
        // Numbering restarts at 0 in each call, so two joined calls both contain b0. The gradient
        // case below joins two calls this way, and its `at` service still has to load.
        items += (i == 0 ? "" : ",") + QByteArray(R"({"type":"blank","uniqueId":"b)") + QByteArray::number(i) +
                 R"(","customSlideStyle":{)" + stops(stopsEach) + "}}";
    }
    return items;
}

/// `count` custom slides of 500 elements each.
QByteArray fullCustomSlides(int count)
{
    QByteArray items;
    for (int i = 0; i < count; ++i) {
        // Only the item's own "uniqueId" matches the pattern, as the elements use "id". The items
        // become t0, t1 and so on, which leaves "t" free for the single slide that the test adds.
        items += (i == 0 ? "" : ",") + textElements(500).replace(R"("uniqueId":"t")",
                                                                 "\"uniqueId\":\"t" + QByteArray::number(i) + "\"");
    }
    return items;
}

// The totals work out as follows. 20 slides of 500 elements make 10,000. 10 hymns with 1,000
// offered and 1,000 arranged parts make 20,000. 20 hymns with 1,000 footers make 20,000. 1,563
// styles of 32 stops make 50,016, and with 14 more and the service's own 2 they reach 50,032. One
// more of each is refused.
TEST(ServiceLimits, TheServiceAsAWholeIsBoundedWhereSingleListsWouldMultiply)
{
    // Each list within its own bound, the service past one of its totals (and, beside it, at
    // that total). The service's own style has the two stops of the default.
    const Case cases[] = {
        {"custom slide elements", service(fullCustomSlides(20) + "," + textElements(1)),
         service(fullCustomSlides(20)),
         "The service has too many custom slide elements altogether (10,001; at most 10,000)"},
        {"hymn parts, offered and arranged", service(hymns(10, 1'000, 1'000) + "," + hymns(1, 0, 1)),
         service(hymns(10, 1'000, 1'000)),
         "The service has too many hymn parts altogether (20,001; at most 20,000)"},
        {"hymn footers", service(hymns(20, 0, 1, 1'000) + "," + hymns(1, 0, 1, 1)),
         service(hymns(20, 0, 1, 1'000)),
         "The service has too many hymn footers altogether (20,001; at most 20,000)"},
        {"gradient stops of all styles", service(styledBlanks(1'563, 32) + "," + styledBlanks(1, 15)),
         service(styledBlanks(1'563, 32) + "," + styledBlanks(1, 14)),
         "The service has too many gradient stops altogether (50,033; at most 50,032)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(limitErrorOf(c.over), c.refusal);
        EXPECT_EQ(limitErrorOf(c.at), "");
    }

    // Characters: every text counts, one-line texts and slide texts alike, each text within its
    // own bound; picture addresses are bounded by the file's size instead.
    const QByteArray half = word(int(kMaxServiceChars / 2) - 1'000);
    const QByteArray twoHalves = service(R"({"type":"text","uniqueId":"t1","content":")" + half + R"("},)" +
                                         R"({"type":"text","uniqueId":"t2","notes":")" + half + "\"}");
    EXPECT_EQ(limitErrorOf(twoHalves), "");
    // The third item adds 1,000 characters of label and 1,000 of content, which brings the long
    // texts to exactly 16,777,216. The short texts beside them, such as ids, push the total over.
    // Their sum is not fixed here, so only the leading digits of the count are compared.
    const std::string refusal =
        limitErrorOf(service(R"({"type":"text","uniqueId":"t1","content":")" + half + R"("},)" +
                             R"({"type":"text","uniqueId":"t2","notes":")" + half + R"("},)" +
                             R"({"type":"text","uniqueId":"t3","label":")" + word(1'000) + R"(",)" +
                             R"("content":")" + word(1'000) + "\"}"));
    EXPECT_TRUE(refusal.starts_with("The service has too many characters of text altogether (16,77") &&
                refusal.ends_with("; at most 16,777,216)"))
        << refusal;
    // The address alone is longer than the whole allowance for text, so this service loads only if
    // addresses stay out of the sum.
    EXPECT_EQ(limitErrorOf(service(
                  R"({"type":"text","uniqueId":"t1","content":")" + half + R"("},)" +
                  R"({"type":"image","uniqueId":"i","imageUrl":"data:image/png;base64,)" + word(1 << 24) + "\"}")),
              "")
        << "a picture address is not text";
}

TEST(ServiceLimits, TheTallyOfAnEditAnswersAsAWalkOfTheWholeService)
{
    // The studio checks every key with the tally it keeps per item; along a run of edits its
    // answer must be the one a walk of the whole service gives, refusals included.
    const QString half(qsizetype(kMaxServiceChars / 2) - 150'000, u'W');
    const auto text = [](const QString& id, const QString& content) {
        return ServiceItem(ServiceTextItem{{.uniqueId = id, .label = id}, content});
    };
    QStringList manyLines;
    // 100,001 lines are one slide too many at one line to a slide, but only 50,001 slides at two.
    for (int n = 0; n < 100'001; ++n) {
        manyLines.append(QStringLiteral("a"));
    }
    ServiceOrderDocument settings;
    std::vector<ServiceItem> items{text("t0", half), text("t1", half), text("lines", manyLines.join(u'\n')),
                                   text("t3", "Amen")};
    // Looks the item up by its present position on each call, so no reference outlives a reorder,
    // insertion or removal. After the rotation by two the order is lines, t3, t0, t1, and
    // content(3) is the text of t1.
    const auto content = [&](std::size_t i) -> QString& { return std::get<ServiceTextItem>(items[i]).content; };

    struct Step {
        const char* name;
        std::function<void()> edit;
        bool refused;
    };
    // The steps build on each other: an edit that breaks a bound is undone by the one after it.
    // Their order therefore matters, and a new step has to leave the service as the following ones
    // expect it. With two lines to a slide, the inserted item brings 50,001 more slides to the
    // 50,001 of the first long text.
    const Step steps[] = {
        {"as loaded", [] {}, false},
        {"a key typed", [&] { content(0) += u'x'; }, false},
        {"past the characters of the service", [&] { content(1) += QString(101'000, u'x'); }, true},
        {"back within them", [&] { content(1).chop(101'000); }, false},
        {"a label past its own bound",
         [&] { std::get<ServiceTextItem>(items[3]).label = QString(kMaxServiceLineChars + 1, u'L'); }, true},
        {"the label cut", [&] { std::get<ServiceTextItem>(items[3]).label = "t3"; }, false},
        {"one line to a slide: past the slides", [&] { settings.slideStyle.linesPerSlide = 1; }, true},
        {"two lines to a slide", [&] { settings.slideStyle.linesPerSlide = 2; }, false},
        {"reorder", [&] { std::rotate(items.begin(), items.begin() + 2, items.end()); }, false},
        {"an item added past the items' slides",
         [&] { items.insert(items.begin() + 1, text("more", manyLines.join(u'\n'))); }, true},
        {"an item removed", [&] { items.erase(items.begin() + 1); }, false},
        {"a key typed after the reorder", [&] { content(3) += u'y'; }, false},
    };
    // One tally lives through all the steps. A fresh one for each step would have nothing kept
    // from before and could not show a stale count.
    ServiceLimitTally tally;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        const std::optional<QString> whole = serviceLimitBreach(settings, items);
        // Fixes the expected outcome on its own, since the comparison below would also hold if
        // both answers were wrong in the same way.
        EXPECT_EQ(whole.has_value(), step.refused) << whole.value_or(QString()).toStdString();
        // Compares the message as well as the verdict, so both must name the same bound and the
        // same count.
        EXPECT_EQ(tally.breach(settings, items), whole);
    }
}

TEST(ServiceLimits, AutosaveRowsAreHeldToTheSameBounds)
{
    // The settings hold 65 lines per slide, one past the bound of 64, while the single item is
    // within its bounds. The first refusal can therefore only come from the settings, and the row
    // loads once they are emptied.
    AutosaveRows rows{.title = QStringLiteral("rows"),
                      .settingsJson = QStringLiteral(R"({"slideStyle":{"linesPerSlide":65}})"),
                      .lastModifiedAt = DateTime::now(),
                      .items = {{.id = QStringLiteral("b"),
                                 .itemType = QStringLiteral("blank"),
                                 .sortOrder = 0,
                                 .metadataJson = QStringLiteral(R"({"type":"blank","uniqueId":"b"})")}}};
    EXPECT_THROW(documentFromAutosaveRows(rows), ServiceFileRefused);
    rows.settingsJson = QStringLiteral("{}");
    EXPECT_NO_THROW(documentFromAutosaveRows(rows));
    // Only the JSON changes; the row keeps the id "b" and the type "blank". The elements are
    // counted from the JSON regardless.
    rows.items[0].metadataJson = QString::fromLatin1(textElements(200'000));
    try {
        documentFromAutosaveRows(rows);
        // Without this the test would pass when nothing is thrown. The try block is used in place
        // of EXPECT_THROW because the message is compared too.
        ADD_FAILURE() << "200,000 elements were read";
    } catch (const ServiceFileRefused& e) {
        EXPECT_STREQ(e.what(), "The service has too many elements on one slide (200,000; at most 500)");
    }
}

TEST(ServiceLimits, SlidesOfADocumentAreCountedAsTheReaderCountsThem)
{
    // 100,000 slides of text in one item and one more in a second: the reader refuses the file,
    // and the document check refuses the same service when it is built by edits.
    QByteArray lines;
    // The default style puts four lines on a slide, so 400,000 lines make exactly 100,000 slides.
    // The doubled backslash writes the JSON escape for a line break, as a raw one is not allowed
    // inside a JSON string.
    for (int i = 0; i < 400'000; ++i) {
        lines += (i == 0 ? "" : "\\n") + QByteArray("Amen");
    }
    const QByteArray atBound = service(R"({"type":"text","uniqueId":"t","content":")" + lines + "\"}");
    ServiceOrderDocument document = readServiceFileText(atBound);
    EXPECT_EQ(serviceLimitBreach(document), std::nullopt);
    document.items.push_back(ServiceBlankItem{{.uniqueId = QStringLiteral("b")}});
    // The check returns only the breach itself; the words "The service has" come with the reader's
    // exception.
    EXPECT_EQ(serviceLimitBreach(document), QStringLiteral("too many slides (100,001; at most 100,000)"));
    // The blank item goes first, so that the count below is the text's alone: 400,000 lines at two
    // to a slide make 200,000.
    document.items.pop_back();
    document.slideStyle.linesPerSlide = 2;
    EXPECT_EQ(serviceLimitBreach(document), QStringLiteral("too many slides (200,000; at most 100,000)"));
}

// An edit that adds a hymn shown as sheet music, or shows one as sheet music, is admitted by the
// slides its pages make: one slide a page, whatever its lyrics would make.
TEST(ServiceLimits, SheetMusicCountsItsPagesInTheServiceSlides)
{
    // At one line to a slide these make 99,990 slides, which leaves room for 10. The line break at
    // the end adds no slide of its own, as the counts below show.
    QString lines;
    for (int i = 0; i < 99'990; ++i) {
        lines += QStringLiteral("Amen\n");
    }
    const auto withHymn = [&](const char* viewMode, int pages) {
        ServiceOrderDocument document;
        document.slideStyle.linesPerSlide = 1;
        document.items.push_back(ServiceTextItem{{.uniqueId = QStringLiteral("t")}, lines});
        ServiceHymnItem hymn{{.uniqueId = QStringLiteral("h")}};
        hymn.viewMode = QString::fromLatin1(viewMode);
        // The single part has one line of lyrics, so the hymn makes one slide when shown as
        // lyrics, however many pages it has.
        hymn.portions = {
            {.uniqueId = QStringLiteral("v"), .label = QStringLiteral("Verse 1"), .content = "la"}};
        for (int n = 0; n < pages; ++n) {
            // Each asset stands for one page; its name is just the page's index.
            hymn.portions[0].assets.append(QByteArray::number(n));
        }
        document.items.push_back(hymn);
        return document;
    };
    struct Case {
        const char* name;
        ServiceOrderDocument document;
        const char* breach;
    };
    // 99,990 slides of text and 10 pages reach the bound, and 11 pass it. The part at its page
    // bound gives 100,040, so that bound is 50 pages. As lyrics the same hymn adds a single slide
    // and stays within the bound.
    const Case cases[] = {
        {"pages to the bound", withHymn("images", 10), nullptr},
        {"a page more", withHymn("images", 11), "too many slides (100,001; at most 100,000)"},
        {"the part at its page bound", withHymn("images", int(kMaxHymnPartPages)),
         "too many slides (100,040; at most 100,000)"},
        {"the same pages shown as lyrics", withHymn("lyrics", int(kMaxHymnPartPages)), nullptr},
    };
    for (const Case& c : cases) {
        // A null `breach` means that none is expected. Both sides become an empty text in that
        // case, so a null pointer never reaches the comparison.
        EXPECT_EQ(serviceLimitBreach(c.document).value_or(QString()).toStdString(), c.breach ? c.breach : "")
            << c.name;
    }
}

} // namespace
} // namespace vsp
