/*
 * Checks the JSON form of the service items and the functions that copy and edit them. Most tests
 * are tables: a short JSON text or a built item goes through a reader or writer, and the result is
 * compared with the expected value next to it. Other tests take the shared sample items, write and
 * read them back, or change one field and change it back, and expect equality. Together they fix
 * the key order, the defaults for missing keys, the fallbacks for odd values and the inputs that
 * must throw. The sample's item order has to match the ServiceItem variant.
 */
#include "model/ServiceItem.h"

#include "model/ModelTestSupport.h"
#include "model/SampleService.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using test::words;

// Keys that open the JSON object of each kind. A kind's own keys come either right after these or
// at the very end, with the common keys of kTail between.
constexpr const char* kHead = "type uniqueId label ";
constexpr const char* kTail =
    " notes transitionType transitionDirection transitionOrientation transitionInOut "
    "transitionThroughBlack transitionSpeed advanceOnClick advanceOnTime advanceTimeSec";

// Joins the key names in the order they are written and splits the text into words. withStyle is
// false for the placeholder and image samples because they carry no slide style. An empty group
// leaves two spaces in a row, so the lists match only while words() yields no empty words for
// them.
std::vector<std::string> keyList(const char* kindKeysBefore, const char* kindKeysAfter, bool withStyle)
{
    std::string text = std::string(kHead) + kindKeysBefore + kTail +
                       (withStyle ? " customSlideStyle " : " ") + kindKeysAfter;
    return words(text.c_str());
}

TEST(ServiceItem, EveryKindWritesItsKeysInOrder)
{
    const std::vector<ServiceItem> items = test::sampleServiceItems();
    struct Case {
        const char* type;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"hymn",
         keyList("", "metadata isExpanded viewMode showFooters customFooters supportedPortions portions",
                 true)},
        {"placeholder_hymn", keyList("placeholderTitle defaultViewMode", "", false)},
        {"text",
         keyList("content customElements customBgColorHex customGradientStartHex customGradientEndHex", "",
                 true)},
        {"blank", keyList("tone isBlack isWhite content", "", true)},
        {"image", keyList("imageUrl caption", "", false)},
    };
    // Items and cases are paired by position, so a differing count has to stop the test before the
    // loop indexes past the end of the cases.
    ASSERT_EQ(items.size(), std::size(cases));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Json written = toJson(items[i]);
        EXPECT_EQ(written["type"], cases[i].type);
        EXPECT_EQ(serviceItemType(items[i]).toStdString(), cases[i].type);
        // Compares lists, not sets, so a key that moves fails as much as one that is missing. The
        // order matters because the checked-in file is compared byte for byte.
        EXPECT_EQ(test::keysOf(written), cases[i].keys) << cases[i].type;
        // The time has to stay a floating-point number in JSON, so that 5 seconds is written as
        // 5.0 and not as 5.
        EXPECT_TRUE(written["advanceTimeSec"].is_number_float()) << cases[i].type;
    }
    // Optional keys of the hymn item drop out when unset; the text item writes null instead.
    const Json bareHymn = toJson(ServiceHymnItem{});
    EXPECT_FALSE(bareHymn.contains("customFooters"));
    EXPECT_FALSE(bareHymn.contains("customSlideStyle"));
    // The whole text of a default item fixes the default of each common key along with its place,
    // such as "med" for the speed and true for advanceOnClick.
    EXPECT_EQ(toJson(ServiceImageItem{}).dump(),
              R"({"type":"image","uniqueId":"","label":"","imageUrl":"","caption":"","notes":"",)"
              R"("transitionType":"none","transitionDirection":"left","transitionOrientation":"vertical",)"
              R"("transitionInOut":"out","transitionThroughBlack":false,"transitionSpeed":"med",)"
              R"("advanceOnClick":true,"advanceOnTime":false,"advanceTimeSec":5.0})");
    const Json bareText = toJson(ServiceTextItem{});
    for (const char* key :
         {"customElements", "customBgColorHex", "customGradientStartHex", "customGradientEndHex"}) {
        EXPECT_TRUE(bareText.at(key).is_null()) << key;
    }
    // The nulls have to read back as unset fields, not as empty texts or an empty element list.
    EXPECT_EQ(serviceTextItemFromJson(bareText), ServiceTextItem{});
}

// Each item is read back twice: from the JSON value itself, and from its indented text. The second
// way also covers what only text can change, such as escapes, characters outside ASCII and the
// form of numbers.
TEST(ServiceItem, EveryKindRoundTrips)
{
    for (const ServiceItem& item : test::sampleServiceItems()) {
        const Json written = toJson(item);
        EXPECT_EQ(serviceItemFromJson(written), item) << written.dump();
        EXPECT_EQ(serviceItemFromJson(Json::parse(written.dump(2))), item) << written.dump();
    }
}

TEST(ServiceItem, EmptyObjectReadsAsEachKindsDefaults)
{
    EXPECT_EQ(serviceHymnItemFromJson(Json::object()), ServiceHymnItem{});
    EXPECT_EQ(serviceTextItemFromJson(Json::object()), ServiceTextItem{});
    EXPECT_EQ(serviceBlankItemFromJson(Json::object()), ServiceBlankItem{});
    EXPECT_EQ(serviceImageItemFromJson(Json::object()), ServiceImageItem{});
    // The expected placeholder is spelled out because its reader fills both label and title with
    // "Select Hymn" when neither key is there.
    EXPECT_EQ(servicePlaceholderHymnItemFromJson(Json::object()),
              (ServicePlaceholderHymnItem{{.label = QStringLiteral("Select Hymn")},
                                          QStringLiteral("Select Hymn")}));
    // A blank item's transition is "fade" when built and when read.
    EXPECT_EQ(ServiceBlankItem{}.transitionType, QStringLiteral("fade"));
    EXPECT_EQ(serviceItemFromJson(Json::parse(R"({"type": "blank"})")), ServiceItem(ServiceBlankItem{}));
}

// The match is exact and case-sensitive. A missing, null or unknown type gives a text item, so
// "Hymn" and "song" both end at index 2, and a file with a kind unknown to this build still opens.
TEST(ServiceItem, KindChoiceByType)
{
    struct Case {
        const char* json;
        std::size_t kind; // index in the ServiceItem variant
    };
    const Case cases[] = {
        {R"({"type": "hymn"})", 0},  {R"({"type": "placeholder_hymn"})", 1},
        {R"({"type": "text"})", 2},  {R"({"type": "blank"})", 3},
        {R"({"type": "image"})", 4}, {R"({})", 2},
        {R"({"type": null})", 2},    {R"({"type": "song"})", 2},
        {R"({"type": "Hymn"})", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serviceItemFromJson(Json::parse(c.json)).index(), c.kind) << c.json;
    }
    // An unknown kind keeps what the text item's keys carry.
    const ServiceItem unknown = serviceItemFromJson(
        Json::parse(R"({"type": "video", "uniqueId": "v1", "label": "Clip", "content": "x"})"));
    EXPECT_EQ(unknown,
              ServiceItem(ServiceTextItem{{.uniqueId = QStringLiteral("v1"), .label = QStringLiteral("Clip")},
                                          QStringLiteral("x")}));
    // Only a text or null may stand in "type". A number is an error here and not an unknown kind,
    // although the text keys of an item accept numbers. An item that is not a JSON object is an
    // error as well.
    EXPECT_THROW(serviceItemFromJson(Json::parse(R"({"type": 1})")), JsonTypeError);
    EXPECT_THROW(serviceItemFromJson(Json::parse(R"("hymn")")), JsonTypeError);
}

// The order of precedence when reading: a style object decides by its background colour, then a
// known lower-case "tone", then the flags. Among the flags a true isBlack wins, then a true
// isWhite, then a false isBlack gives normal, and with nothing usable the tone is black. For
// example, "White" is not a known tone, so with isBlack false the item becomes normal.
TEST(ServiceBlankItem, ToneWhenRead)
{
    struct Case {
        const char* json;
        SlideTone tone;
    };
    const Case cases[] = {
        {R"({})", SlideTone::black},
        {R"({"isWhite": true})", SlideTone::white},
        {R"({"isBlack": false})", SlideTone::normal},
        {R"({"isBlack": false, "isWhite": false})", SlideTone::normal},
        {R"({"isBlack": true, "isWhite": true})", SlideTone::black},
        {R"({"isBlack": null, "isWhite": false})", SlideTone::black},
        {R"({"tone": "white", "isBlack": true})", SlideTone::white},
        {R"({"tone": "normal"})", SlideTone::normal},
        {R"({"tone": "White", "isWhite": true})", SlideTone::white},
        {R"({"tone": "White", "isBlack": false})", SlideTone::normal},
        {R"({"tone": "purple"})", SlideTone::black},
        {R"({"tone": "black", "customSlideStyle": {"bgHex": "#ffffff"}})", SlideTone::white},
        {R"({"tone": "white", "customSlideStyle": {"bgHex": "0F172A"}})", SlideTone::normal},
        {R"({"customSlideStyle": null, "isWhite": true})", SlideTone::white},
    };
    for (const Case& c : cases) {
        const ServiceBlankItem item = serviceBlankItemFromJson(Json::parse(c.json));
        EXPECT_EQ(item.tone(), c.tone) << c.json;
        // The reader fills in a style even when the JSON has none or null, and the item's tone
        // depends on it.
        ASSERT_TRUE(item.customSlideStyle.has_value()) << c.json;
    }
    // Without a style object the item gets the style of its tone.
    EXPECT_EQ(serviceBlankItemFromJson(Json::parse(R"({"isBlack": false})")).customSlideStyle,
              ServiceBlankItem::styleForTone(SlideTone::normal));
}

// The tone comes from the style's background, and the three written keys follow from it. The flags
// mean something else here than in a file: isBlack false alone builds a white item but reads as
// normal, and both flags true builds white but reads as black. The two sets of rules must not be
// merged.
TEST(ServiceBlankItem, ToneWhenBuiltAndWhatItWrites)
{
    struct Case {
        const char* name;
        std::optional<SlideStyle> style;
        SlideTone tone;
        const char* written; // "tone", "isBlack", "isWhite" as written
    };
    // A background that is neither black nor white makes the tone normal, which is written with
    // both flags false.
    const SlideStyle teal{.bgHex = QStringLiteral("115E59")};
    const Case cases[] = {
        {"no flags", ServiceBlankItem::styleForFlags(std::nullopt, std::nullopt), SlideTone::black,
         R"(["black",true,false])"},
        {"isBlack false", ServiceBlankItem::styleForFlags(false, std::nullopt), SlideTone::white,
         R"(["white",false,true])"},
        {"isWhite true", ServiceBlankItem::styleForFlags(true, true), SlideTone::white,
         R"(["white",false,true])"},
        {"isBlack true", ServiceBlankItem::styleForFlags(true, false), SlideTone::black,
         R"(["black",true,false])"},
        {"custom style", teal, SlideTone::normal, R"(["normal",false,false])"},
        {"custom white with #", SlideStyle{.bgHex = QStringLiteral("#FFFFFF")}, SlideTone::white,
         R"(["white",false,true])"},
        {"no style at all", std::nullopt, SlideTone::black, R"(["black",true,false])"},
    };
    for (const Case& c : cases) {
        const ServiceBlankItem item{{.customSlideStyle = c.style}};
        EXPECT_EQ(item.tone(), c.tone) << c.name;
        EXPECT_EQ(item.isBlack(), c.tone == SlideTone::black) << c.name;
        EXPECT_EQ(item.isWhite(), c.tone == SlideTone::white) << c.name;
        const Json j = toJson(item);
        EXPECT_EQ(Json::array({j["tone"], j["isBlack"], j["isWhite"]}).dump(), c.written) << c.name;
    }
    // The styles of the three tones.
    struct ToneStyle {
        SlideTone tone;
        const char* bg;
        const char* text;
    };
    for (const ToneStyle& t :
         {ToneStyle{SlideTone::white, "FFFFFF", "000000"}, ToneStyle{SlideTone::black, "000000", "FFFFFF"},
          ToneStyle{SlideTone::normal, "0F172A", "FFFFFF"}}) {
        // Starts from a default style and sets two colours, so the equality also proves that a
        // tone changes nothing else in the style.
        SlideStyle expected;
        expected.bgHex = QString::fromLatin1(t.bg);
        expected.textColorHex = QString::fromLatin1(t.text);
        EXPECT_EQ(ServiceBlankItem::styleForTone(t.tone), expected) << t.bg;
    }
}

// Label and title stand in for each other: a missing or null one takes the other's value, and if
// both are missing each becomes "Select Hymn". When both are given they stay apart, as with "Slot"
// and "Offertory". A number is turned into text first, so a label of 3 gives "3" for both.
TEST(ServiceItem, PlaceholderLabelFallbacks)
{
    struct Case {
        const char* json;
        const char* label;
        const char* title;
    };
    const Case cases[] = {
        {R"({"placeholderTitle": "Invitation Hymn"})", "Invitation Hymn", "Invitation Hymn"},
        {R"({"label": "Closing"})", "Closing", "Closing"},
        {R"({"label": "Slot", "placeholderTitle": "Offertory"})", "Slot", "Offertory"},
        {R"({"label": null, "placeholderTitle": null})", "Select Hymn", "Select Hymn"},
        {R"({})", "Select Hymn", "Select Hymn"},
        {R"({"label": 3})", "3", "3"},
    };
    for (const Case& c : cases) {
        const ServicePlaceholderHymnItem item = servicePlaceholderHymnItemFromJson(Json::parse(c.json));
        EXPECT_EQ(item.label, QString::fromLatin1(c.label)) << c.json;
        EXPECT_EQ(item.placeholderTitle, QString::fromLatin1(c.title)) << c.json;
    }
}

// Footers that are not a JSON object are ignored without an error and read as unset. An empty
// object is different: it gives a map that is set but empty, and that difference has to be kept.
TEST(ServiceItem, HymnFootersAndParts)
{
    struct Case {
        const char* json;
        std::optional<QMap<QString, QString>> footers;
    };
    const Case cases[] = {
        {R"({"customFooters": "Refrain"})", std::nullopt},
        {R"({"customFooters": ["a"]})", std::nullopt},
        {R"({"customFooters": null})", std::nullopt},
        {R"({"customFooters": {}})", QMap<QString, QString>{}},
        {R"({"customFooters": {"p1": 12, "p2": "", "p3": true}})",
         QMap<QString, QString>{{"p1", "12"}, {"p2", ""}, {"p3", "true"}}},
        // A null footer means no footer, never the text "null" on a slide.
        {R"({"customFooters": {"p1": null}})", QMap<QString, QString>{{"p1", ""}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serviceHymnItemFromJson(Json::parse(c.json)).customFooters, c.footers) << c.json;
    }

    // Parts keep their order and lose their pictures on the way through JSON.
    ServiceHymnItem hymn = std::get<ServiceHymnItem>(test::sampleServiceItems()[0]);
    hymn.portions[1].assets = {QByteArray("page-1")};
    hymn.portions[1].pdfBytes = QByteArray("%PDF");
    const ServiceHymnItem read = serviceHymnItemFromJson(toJson(hymn));
    // The loop below indexes both lists by the same counter, so their sizes have to agree first.
    ASSERT_EQ(read.portions.size(), hymn.portions.size());
    for (std::size_t i = 0; i < read.portions.size(); ++i) {
        EXPECT_EQ(read.portions[i].uniqueId, hymn.portions[i].uniqueId);
        EXPECT_TRUE(read.portions[i].assets.isEmpty());
        EXPECT_TRUE(read.portions[i].pdfBytes.isEmpty());
    }
}

// Each row has one bad value, and the message has to name the key or the element at fault. Null is
// no bad value: in the row with showFooters null, the reader passes over it and complains about
// isExpanded. Whole numbers are strict, so 4.0 is refused for linesPerSlide.
TEST(ServiceItem, ReadersRejectWrongTypes)
{
    struct Case {
        const char* json;
        const char* messagePart;
    };
    const Case cases[] = {
        {R"({"type": "image", "advanceTimeSec": "7"})", "\"advanceTimeSec\" must be a number"},
        {R"({"type": "image", "transitionThroughBlack": "yes"})",
         "\"transitionThroughBlack\" must be a boolean"},
        {R"({"type": "image", "advanceOnClick": 1})", "\"advanceOnClick\""},
        {R"({"type": "placeholder_hymn", "customSlideStyle": []})", "\"customSlideStyle\" must be an object"},
        {R"({"type": "blank", "customSlideStyle": "black"})", "\"customSlideStyle\" must be an object"},
        {R"({"type": "blank", "isBlack": "true"})", "\"isBlack\" must be a boolean"},
        {R"({"type": "hymn", "metadata": "cnmr_205"})", "\"metadata\" must be an object"},
        {R"({"type": "hymn", "portions": {}})", "\"portions\" must be a list"},
        {R"({"type": "hymn", "supportedPortions": [1]})", "supportedPortions"},
        {R"({"type": "hymn", "showFooters": null, "isExpanded": "no"})", "\"isExpanded\""},
        {R"({"type": "hymn", "customSlideStyle": {"linesPerSlide": 4.0}})",
         "\"linesPerSlide\" must be an integer"},
        {R"({"type": "text", "customElements": {}})", "\"customElements\" must be a list"},
        {R"({"type": "text", "customElements": ["x"]})", "slide element"},
        {R"({"type": "text", "customElements": [{"type": "shape"}]})", "Unknown element type: shape"},
    };
    for (const Case& c : cases) {
        const std::string message = test::errorOf([&] { serviceItemFromJson(Json::parse(c.json)); });
        EXPECT_NE(message.find(c.messagePart), std::string::npos) << c.json << " -> '" << message << "'";
    }
    // The other direction is allowed: a whole number is accepted where a fraction may stand, and 7
    // reads as 7.0.
    EXPECT_EQ(itemTransition(serviceItemFromJson(Json::parse(R"({"type": "image", "advanceTimeSec": 7})")))
                  .advanceTimeSec,
              7.0);
    // Text keys take the text form of any value.
    const ServiceItem texts = serviceItemFromJson(Json::parse(
        R"({"type": "image", "uniqueId": 42, "label": 1.5, "imageUrl": false, "transitionSpeed": null})"));
    EXPECT_EQ(itemUniqueId(texts), QStringLiteral("42"));
    EXPECT_EQ(itemLabel(texts), QStringLiteral("1.5"));
    EXPECT_EQ(std::get<ServiceImageItem>(texts).imageUrl, QStringLiteral("false"));
    // Null is the exception to the text form: it counts as missing and gives the default, not the
    // text "null".
    EXPECT_EQ(itemTransition(texts).transitionSpeed, QStringLiteral("med"));
}

TEST(ServiceItem, CopyWithRulesOfEachKind)
{
    const std::vector<ServiceItem> items = test::sampleServiceItems();
    // These are references into the list above, which has to stay alive and unchanged for the
    // whole test.
    const auto& hymn = std::get<ServiceHymnItem>(items[0]);
    const auto& text = std::get<ServiceTextItem>(items[2]);
    const auto& blank = std::get<ServiceBlankItem>(items[3]);

    // Duplicating a hymn keeps its parts and footers; the custom footers cannot be cleared.
    const ServiceHymnItem duplicate = hymn.copyWith({.uniqueId = QStringLiteral("dup")});
    ServiceHymnItem expected = hymn;
    expected.uniqueId = QStringLiteral("dup");
    EXPECT_EQ(duplicate, expected);
    // In the argument, an empty optional means "not given", so the old footers stay. The same rule
    // makes clearing impossible through copyWith().
    EXPECT_EQ(hymn.copyWith({.customFooters = std::nullopt}).customFooters, hymn.customFooters);
    // Shows that the two part lists are independent: the played list shrinks to the chorus alone
    // while the supported parts stay at three.
    const ServiceHymnItem rearranged = hymn.copyWith(
        {.portions = std::vector<PortionItem>{hymn.portions[2]}, .viewMode = QStringLiteral("images")});
    EXPECT_EQ(rearranged.portions.size(), 1u);
    EXPECT_EQ(rearranged.supportedPortions, hymn.supportedPortions);
    EXPECT_EQ(rearranged.viewMode, QStringLiteral("images"));

    // The text item keeps its three colours; its elements cannot be cleared, only replaced.
    const ServiceTextItem edited =
        text.copyWith({.content = QStringLiteral("new"), .customElements = std::vector<SlideElementData>{}});
    EXPECT_EQ(edited.customBgColorHex, text.customBgColorHex);
    EXPECT_EQ(edited.customGradientEndHex, text.customGradientEndHex);
    // An empty list counts as a given value and replaces the two elements. Only an unset argument
    // keeps them.
    EXPECT_EQ(edited.customElements, std::vector<SlideElementData>{});
    EXPECT_EQ(text.copyWith({}).customElements, text.customElements);

    // A blank keeps its style (and so its tone) unless a new one is given.
    EXPECT_EQ(blank.copyWith({.content = QStringLiteral("x")}).tone(), SlideTone::white);
    EXPECT_EQ(blank.copyWith({.customSlideStyle = ServiceBlankItem::styleForTone(SlideTone::normal)}).tone(),
              SlideTone::normal);
    // A blank item built without a style still yields one with the black style after a plain copy.
    EXPECT_EQ(ServiceBlankItem{{.customSlideStyle = std::nullopt}}.copyWith({}).customSlideStyle,
              ServiceBlankItem::styleForTone(SlideTone::black));
}

// Each helper is tried on each kind, since it has to work through the variant without the caller
// knowing the kind. The pattern is to change a field, check it, put the old value back and compare
// with the original, which shows that no other field was touched.
TEST(ServiceItem, CommonFieldHelpersReturnChangedCopies)
{
    const ServiceItemTransition transition{.transitionType = QStringLiteral("wipe"),
                                           .transitionDirection = QStringLiteral("down"),
                                           .transitionThroughBlack = true,
                                           .advanceOnClick = false,
                                           .advanceOnTime = true,
                                           .advanceTimeSec = 9.0};
    const SlideStyle style{.bgHex = QStringLiteral("222222")};
    for (const ServiceItem& item : test::sampleServiceItems()) {
        const std::string kind = serviceItemType(item).toStdString();

        const ServiceItem noted = withItemNotes(item, QStringLiteral("Pause here"));
        EXPECT_EQ(itemNotes(noted), QStringLiteral("Pause here")) << kind;
        // The original must be unchanged. The variant index serves as the position in a fresh
        // sample, which works only because the sample lists the kinds in variant order.
        EXPECT_EQ(itemNotes(item), itemNotes(test::sampleServiceItems()[item.index()])) << kind;
        EXPECT_EQ(withItemNotes(noted, itemNotes(item)), item) << kind;

        const ServiceItem moved = withItemTransition(item, transition);
        EXPECT_EQ(itemTransition(moved), transition) << kind;
        EXPECT_EQ(withItemTransition(moved, itemTransition(item)), item) << kind;

        const ServiceItem renamed = withItemUniqueId(item, QStringLiteral("copy"));
        EXPECT_EQ(itemUniqueId(renamed), QStringLiteral("copy")) << kind;
        EXPECT_EQ(itemLabel(renamed), itemLabel(item)) << kind;

        // The placeholder and image samples have no style of their own, so this also covers
        // setting one where none was.
        EXPECT_EQ(itemCustomSlideStyle(withItemCustomSlideStyle(item, style)), style) << kind;
        // The lambda takes auto& so that one edit compiles for each kind in the variant. The edit
        // must not change the kind.
        EXPECT_EQ(editedItem(item, [](auto& it) { it.label = QStringLiteral("L"); }).index(), item.index());
    }

    std::vector<ServiceItem> list = test::sampleServiceItems();
    // The item is found by its id and the callback's result takes its place in a new list. The
    // list passed in keeps its old notes.
    const std::vector<ServiceItem> changed =
        replaceServiceItem(list, itemUniqueId(list[3]), [](const ServiceItem& it) {
            return withItemNotes(it, QStringLiteral("changed"));
        });
    EXPECT_EQ(itemNotes(changed[3]), QStringLiteral("changed"));
    EXPECT_EQ(itemNotes(list[3]), QString());
    // With an unknown id nothing may be replaced. The callback returns a default item, so a wrong
    // call would show up as a difference.
    EXPECT_EQ(replaceServiceItem(list, u"missing", [](const ServiceItem&) { return ServiceItem{}; }), list);
}

} // namespace
} // namespace vsp
