#include "model/Json.h"

#include "model/JsonParse.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vsp {
namespace {

TEST(Json, WriterKeepsKeyOrderAndNumberForms)
{
    Json j = Json::object();
    j["zeta"] = 90.0;
    j["alpha"] = 4;
    j["text"] = QStringLiteral("Grüße");
    EXPECT_EQ(j.dump(), R"({"zeta":90.0,"alpha":4,"text":"Grüße"})");
    EXPECT_EQ(Json::parse("4.0").is_number_float(), true);
    EXPECT_EQ(Json::parse("4").is_number_integer(), true);
}

TEST(Json, TextFormOfAnyValue)
{
    struct Case {
        const char* json;
        const char* text;
    };
    const Case cases[] = {
        {R"("abc")", "abc"},
        {"205", "205"},
        {"4.0", "4.0"},
        {"2.5", "2.5"},
        {"true", "true"},
        {"null", "null"},
        {"[1, \"a\"]", "[1, a]"},
        {R"({"a":1})", "{a: 1}"},
        {"-0.1", "-0.1"},
        {"1e300", "1e+300"},
        {"18446744073709551615", "18446744073709551615"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json::textForm(Json::parse(c.json)), QString::fromUtf8(c.text)) << c.json;
    }
}

TEST(Json, ReadersTakeDefaultsForMissingAndNull)
{
    const Json j = Json::parse(R"({"n": null, "t": 205, "d": 30, "i": 4, "b": false, "s": "x"})");
    EXPECT_EQ(json::text(j, "missing", QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(json::text(j, "n", QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(json::text(j, "t"), QStringLiteral("205"));
    EXPECT_EQ(json::number(j, "d", 1.0), 30.0);
    EXPECT_EQ(json::integer(j, "i", 0), 4);
    EXPECT_FALSE(json::flag(j, "b", true));
    EXPECT_EQ(json::strictText(j, "s"), QStringLiteral("x"));
    EXPECT_FALSE(json::optionalText(j, "n").has_value());
    EXPECT_EQ(json::find(Json::array(), "a"), nullptr);
}

TEST(Json, WrongTypesFailWithReadableMessages)
{
    const Json j = Json::parse(R"({"lines": 4.0, "t": 205, "b": "yes", "o": [], "a": {}, "n": "7"})");
    try {
        json::integer(j, "lines", 4);
        FAIL() << "expected a type error";
    } catch (const JsonTypeError& e) {
        EXPECT_NE(std::string(e.what()).find("\"lines\" must be an integer"), std::string::npos) << e.what();
    }
    EXPECT_THROW(json::strictText(j, "t"), JsonTypeError);
    EXPECT_THROW(json::flag(j, "b", false), JsonTypeError);
    EXPECT_THROW(json::object(j, "o"), JsonTypeError);
    EXPECT_THROW(json::array(j, "a"), JsonTypeError);
    EXPECT_THROW(json::number(j, "n", 0), JsonTypeError);
}

TEST(Json, ParseRefusesDeepNestingBeforeBuildingIt)
{
    const auto nested = [](int depth, char open, char close) {
        return std::string(std::size_t(depth), open) + std::string(std::size_t(depth), close);
    };
    // 30,000 levels used to overflow the stack in the text form and in type-error messages.
    for (const std::string& text : {nested(30'000, '[', ']'), nested(json::kMaxDepth + 1, '[', ']'),
                                    std::string(R"({"items":)") + nested(200, '[', ']') + "}"}) {
        try {
            json::parse(text);
            FAIL() << "accepted " << text.size() << " characters of nesting";
        } catch (const JsonTooDeepError& e) {
            EXPECT_NE(std::string(e.what()).find("too deeply nested"), std::string::npos) << e.what();
        }
    }
    const Json deepest = json::parse(nested(json::kMaxDepth, '[', ']'));
    EXPECT_TRUE(deepest.is_array());
    // Brackets in text, also after escaped quotes and backslashes, are not nesting.
    const std::string brackets = std::string(200, '[') + std::string(200, '{');
    const std::string inText = R"({"a":")" + brackets + R"(","b":"\")" + brackets + R"(","c":"\\","d":[")" +
                               brackets + R"("]})";
    EXPECT_EQ(json::parse(inText)["d"][0].get<std::string>(), brackets);
    EXPECT_THROW(json::parse(R"({"a":"\\",)" + nested(json::kMaxDepth, '[', ']') + "}"), JsonTooDeepError);
    EXPECT_EQ(json::parse(QByteArray(R"({"a": [1, {"b": null}]})")).dump(), R"({"a":[1,{"b":null}]})");
    EXPECT_THROW(json::parse(std::string_view("{\"a\":")), Json::parse_error);
}

TEST(Json, LongStringsReadTheSameAsThroughTheParser)
{
    // Long plain strings are copied from the text whole rather than read by the parser; every
    // text must still read as the parser reads it.
    const std::string picture = "data:image/png;base64," + std::string(200'000, 'A') + "+/=";
    const std::string other = std::string(100'000, 'x') + "y";
    const std::string escaped = std::string(70'000, 'e') + "\\\"\\n\\u00e9";
    const std::string accented = std::string(70'000, 'a') + "\xc3\xa9";
    const auto quoted = [](const std::string& s) { return '"' + s + '"'; };
    const std::vector<std::string> texts = {
        quoted(picture),
        R"({"items":[{"type":"image","imageUrl":)" + quoted(picture) + R"(,"caption":"Our church"}]})",
        "[" + quoted(picture) + " , " + quoted(other) + "," + quoted(picture) + "]",
        "{" + quoted(other) + " : " + quoted(picture) + "}",          // a long key
        R"({"a":)" + quoted(picture) + R"(,"a":)" + quoted(other) + "}", // the later one wins
        R"({"a":)" + quoted(escaped) + R"(,"b":)" + quoted(accented) + "}",
        R"({"a":)" + quoted(picture) + R"(,"b":"set-aside-00000000000000000000000000000000-0"})",
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(json::parse(text), Json::parse(text)) << text.substr(0, 60);
    }
    // A malformed text names the place in the text as given.
    for (const std::string& text : {"[" + quoted(picture) + ",]", "[" + quoted(picture) + ", tru]",
                                    "[" + quoted(picture) + "," + quoted(other)}) {
        std::string expected;
        try {
            const Json parsed = Json::parse(text);
            ADD_FAILURE() << parsed.type_name();
        } catch (const Json::parse_error& e) {
            expected = e.what();
        }
        ASSERT_FALSE(expected.empty());
        try {
            const Json parsed = json::parse(text);
            ADD_FAILURE() << "accepted " << text.substr(text.size() - 20) << " as " << parsed.type_name();
        } catch (const Json::parse_error& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
    // A string holding a control character is refused, as the parser refuses it.
    const std::string control = std::string(70'000, 'c') + '\x01';
    EXPECT_THROW(Json(json::parse("[" + quoted(control) + "]")), Json::parse_error);
}

TEST(Json, TextFormsAndErrorMessagesStayBounded)
{
    // A value built in code may be deeper than any parsed one: the text form stops descending.
    Json deep = Json::array();
    for (int i = 0; i < 10'000; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    const QString text = json::textForm(deep);
    EXPECT_TRUE(text.contains(QStringLiteral("[…]")));
    EXPECT_LT(text.size(), 200);

    // A type error shows a short excerpt, however large or deep the value.
    Json object = Json::object();
    object["big"] = std::string(50'000'000, 'x');
    object["deep"] = std::move(deep);
    for (const char* key : {"big", "deep"}) {
        try {
            json::integer(object, key, 0);
            FAIL() << key;
        } catch (const JsonTypeError& e) {
            EXPECT_LT(std::string(e.what()).size(), 120u) << e.what();
        }
    }
}

TEST(Json, EnumsByExactName)
{
    enum class Kind { solid, gradient, image };
    static constexpr std::array<std::string_view, 3> names{"solid", "gradient", "image"};
    const Json j = Json::parse(R"({"a": "gradient", "b": "Gradient", "c": 3})");
    EXPECT_EQ(json::enumValue(j, "a", names, Kind::solid), Kind::gradient);
    EXPECT_EQ(json::enumValue(j, "b", names, Kind::solid), Kind::solid);
    EXPECT_EQ(json::enumValue(j, "c", names, Kind::solid), Kind::solid);
    EXPECT_EQ(json::enumName(Kind::image, names), "image");
}

} // namespace
} // namespace vsp
