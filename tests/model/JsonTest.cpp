#include "model/Json.h"

#include <gtest/gtest.h>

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
        {R"("abc")", "abc"},       {"205", "205"},           {"4.0", "4.0"},
        {"2.5", "2.5"},            {"true", "true"},         {"null", "null"},
        {"[1, \"a\"]", "[1, a]"},  {R"({"a":1})", "{a: 1}"}, {"-0.1", "-0.1"},
        {"1e300", "1e+300"},       {"18446744073709551615", "18446744073709551615"},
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
