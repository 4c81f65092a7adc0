#include "model/LogRedactor.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

struct TextCase {
    const char* name;
    const char* input;
    const char* expected;
};

class RedactText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RedactText, ScrubsAsExpected)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(LogRedactor::redact(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RedactText,
    ::testing::Values(
        TextCase{"empty", "", ""}, TextCase{"plain", "nothing to hide", "nothing to hide"},
        TextCase{"query token any case", "GET /x?TOKEN=abc123&page=2", "GET /x?TOKEN=<redacted>&page=2"},
        TextCase{"query key after ampersand", "/a?x=1&key=s3cr3t", "/a?x=1&key=<redacted>"},
        TextCase{"query pin ends at blank", "/ws?role=controller&pin=123456 open",
                 "/ws?role=controller&pin=<redacted> open"},
        TextCase{"query value ends at quote", "url='https://h/p?token=abc'",
                 "url='https://h/p?token=<redacted>'"},
        TextCase{"query email beats email rule", "/u?email=ann@example.org", "/u?email=<redacted>"},
        TextCase{"query access_token of the sign-in callback", "/auth/callback?access_token=eyJabc&state=9",
                 "/auth/callback?access_token=<redacted>&state=9"},
        TextCase{"query refresh_token and password", "?refresh_token=r1&password=hunter2",
                 "?refresh_token=<redacted>&password=<redacted>"},
        TextCase{"name inside a longer name is not a query key", "?monkey=banana", "?monkey=banana"},
        TextCase{"bearer keeps its case",
                 "Authorization: bearer abc.DEF-ghi_~+/==", "Authorization: bearer <redacted_token>"},
        TextCase{"bearer capitalised", "BEARER tok123 rest", "BEARER <redacted_token> rest"},
        TextCase{"jwt", "token was eyJhbGciOi.eyJzdWIiOiIx.sig-nat_ure done",
                 "token was <redacted_token> done"},
        TextCase{"api keys", "keys sk_live1234 and pk_abcd but sk_12 stays",
                 "keys <redacted_key> and <redacted_key> but sk_12 stays"},
        TextCase{"email", "mail Ann.Lee+x@mail.example.co.uk now", "mail <redacted_email> now"},
        TextCase{"unix home with slash", "open /home/alice/docs/a.vsp", "open <home>/docs/a.vsp"},
        TextCase{"mac home with slash", "/Users/bob/Library/x", "<home>/Library/x"},
        TextCase{"unix home bare before blank", "cwd /home/alice done", "cwd <home>/ done"},
        TextCase{"unix home bare at end", "cwd /home/alice", "cwd <home>/"},
        TextCase{"unix home bare before stop char", "(\"/home/alice\")", "(\"<home>/\")"},
        TextCase{"windows home keeps backslashes", "C:\\Users\\Ann\\Documents\\x.vsp",
                 "<home>/Documents\\x.vsp"},
        TextCase{"windows home any case", "d:\\users\\ann\\x", "<home>/x"},
        TextCase{"windows home bare", "at C:\\Users\\Ann, then", "at <home>/, then"},
        TextCase{"user and password in an address", "fetch https://ann:hunter2@pics.example.org/a.png failed",
                 "fetch https://<redacted>@pics.example.org/a.png failed"},
        TextCase{"user and password before a port", "ftp://bob:p%40ss@10.0.0.2:21/x",
                 "ftp://<redacted>@10.0.0.2:21/x"},
        TextCase{"basic credentials", "Authorization: Basic YW5uOmh1bnRlcjI= sent",
                 "Authorization: Basic <redacted_token> sent"},
        TextCase{"basic in prose stays", "basic layout chosen", "basic layout chosen"},
        TextCase{"api_key anywhere", "body api_key=AKIA123&x=1", "body api_key=<redacted>&x=1"},
        TextCase{"client_secret", "client_secret=s3cr3t client_id=9", "client_secret=<redacted> client_id=9"},
        TextCase{"auth_token", "AUTH_TOKEN=abc", "AUTH_TOKEN=<redacted>"},
        TextCase{"passwd", "passwd=hunter2;", "passwd=<redacted>;"},
        TextCase{"signed address", "/a.png?X-Amz-Date=1&X-Amz-Signature=deadbeef&x=1",
                 "/a.png?X-Amz-Date=1&X-Amz-Signature=<redacted>&x=1"},
        TextCase{"session id path parameter", "/app;jsessionid=ABC123?x=1", "/app;jsessionid=<redacted>?x=1"},
        TextCase{"token in the fragment", "https://h/cb#access_token=abc&state=1",
                 "https://h/cb#access_token=<redacted>&state=1"},
        TextCase{"percent-encoded email", "/find?who=ann.lee%40example.org&x=1",
                 "/find?who=<redacted_email>&x=1"},
        TextCase{"percent-encoded email any case", "to ANN%40MAIL.EXAMPLE.CO now", "to <redacted_email> now"},
        // Forms seen leaking from real log lines.
        TextCase{"user and password without a scheme", "cached row ann:hunter2@cache.example.org kept",
                 "cached row <redacted>@cache.example.org kept"},
        TextCase{"user and password without a scheme in quotes", "id 'bob:pw@10.0.0.2'",
                 "id '<redacted>@10.0.0.2'"},
        TextCase{"query secret", "/hook?secret=s3cr3t&x=1", "/hook?secret=<redacted>&x=1"},
        TextCase{"query private_token", "/api/v4/projects?private_token=glpat-abc123",
                 "/api/v4/projects?private_token=<redacted>"},
        TextCase{"google signed address", "/b/o.png?X-Goog-Credential=me%2F1&X-Goog-Signature=abcdef01&x=1",
                 "/b/o.png?X-Goog-Credential=<redacted>&X-Goog-Signature=<redacted>&x=1"},
        TextCase{"shared access signature", "/c/b.png?sv=2021&se=2030&sig=Zm9vYmFy%3D&sp=r",
                 "/c/b.png?sv=2021&se=2030&sig=<redacted>&sp=r"},
        TextCase{"sign-in callback code", "/auth/callback?code=4%2F0Adeu5B&state=7",
                 "/auth/callback?code=<redacted>&state=7"},
        TextCase{"json password", R"(body {"user":"ann","password":"hun\"ter2","n":1})",
                 R"(body {"user":"ann","password":"<redacted>","n":1})"},
        TextCase{"json token with blanks and any case", R"({"Access_Token" : "abc", "pin": 123456})",
                 R"({"Access_Token" : "<redacted>", "pin": "<redacted>"})"},
        TextCase{"authorization token scheme",
                 "Authorization: Token 9944b09199c62bcf9418ad846dd0e4bbdfc6ee4b sent",
                 "Authorization: Token <redacted_token> sent"},
        TextCase{"authorization lower-case basic",
                 "authorization: basic YW5uOmh1bnRlcjI=", "authorization: basic <redacted_token>"},
        TextCase{"lower-case basic credentials", "curl -u via basic YW5uOmh1bnRlcjI= failed",
                 "curl -u via basic <redacted_token> failed"},
        TextCase{"aws secret access key", "aws_secret_access_key=wJalrXUtnFEMI/K7MDENG aws_region=eu",
                 "aws_secret_access_key=<redacted> aws_region=eu"},
        TextCase{"php session cookie", "Cookie: PHPSESSID=298zf09hf012fh2; theme=dark",
                 "Cookie: PHPSESSID=<redacted>; theme=dark"},
        TextCase{"api_key with a colon", "api_key: AKIA123 region: eu", "api_key: <redacted> region: eu"},
        TextCase{"double percent-encoded email", "/find?who=ann%2540example.org&x=1",
                 "/find?who=<redacted_email>&x=1"},
        TextCase{"remote pin header", "X-Remote-Pin: 123456\r\nHost: h",
                 "X-Remote-Pin: <redacted>\r\nHost: h"},
        TextCase{"password with a colon", "password: x", "password: <redacted>"},
        TextCase{"unsigned jwt", "token was eyJhbGciOiJub25lIn0.eyJzdWIiOiIxIn0. done",
                 "token was <redacted_token> done"},
        // JSON quoted inside JSON or a message, as a parser error or a nested body quotes it.
        TextCase{"escaped json password",
                 R"(parse error at {\"user\":\"ann\",\"password\":\"hunter2\"} here)",
                 R"(parse error at {\"user\":\"ann\",\"password\":\"<redacted>\"} here)"},
        TextCase{"escaped json value holding an escaped quote", R"("{\"password\":\"hun\\\"ter2\",\"n\":1}")",
                 R"("{\"password\":\"<redacted>\",\"n\":1}")"},
        TextCase{"escaped json number and blanks", R"({\"pin\" : 123456, \"title\":\"Abide\"})",
                 R"({\"pin\" : \"<redacted>\", \"title\":\"Abide\"})"},
        TextCase{"json quoted twice", R"(log "{\\\"token\\\":\\\"abc\\\"}")",
                 R"(log "{\\\"token\\\":\\\"<redacted>\\\"}")"},
        TextCase{"escaped json cut short", R"(body {\"password\":\"hunter2)",
                 R"(body {\"password\":\"<redacted>\")"},
        TextCase{"json header names", R"({"X-Api-Key":"k1","client_secret":"s1","Accept":"*/*"})",
                 R"({"X-Api-Key":"<redacted>","client_secret":"<redacted>","Accept":"*/*"})"},
        // A dictionary as Python and many tools print it: single-quoted keys, values in either
        // quote, bytes, numbers, and a value cut off before its closing quote.
        TextCase{"single-quoted dictionary", "{'password': 'v'}", "{'password': '<redacted>'}"},
        TextCase{"single-quoted dictionary among other keys",
                 R"(got {'user': 'ann', 'Access_Token': 'abc', 'n': 1})",
                 R"(got {'user': 'ann', 'Access_Token': '<redacted>', 'n': 1})"},
        TextCase{"single-quoted dictionary value holding an escaped quote",
                 R"({'password': 'hun\'ter2', 'n': 1})", R"({'password': '<redacted>', 'n': 1})"},
        TextCase{"single-quoted key with a double-quoted value", R"({'secret': "it's", 'n': 1})",
                 R"({'secret': '<redacted>', 'n': 1})"},
        TextCase{"single-quoted dictionary bytes and numbers", "{'token': b'abc', 'pin': 123456}",
                 "{'token': '<redacted>', 'pin': '<redacted>'}"},
        TextCase{"single-quoted dictionary with a longer secret name",
                 "{'aws_secret_access_key': 'wJalr', 'region': 'eu'}",
                 "{'aws_secret_access_key': '<redacted>', 'region': 'eu'}"},
        TextCase{"single-quoted dictionary cut short", "body {'password': 'hunter2",
                 "body {'password': '<redacted>'"},
        TextCase{"single-quoted dictionary inside a quoted message", R"(msg "{'password': 'v'}" sent)",
                 R"(msg "{'password': '<redacted>'}" sent)"},
        // The same keys with the value in quotes escaped for a JSON string, with Python 2's text
        // prefixes, and as Perl and PHP write a hash or an array.
        TextCase{"single-quoted key with an escaped double-quoted value", R"({'password': \"v\"})",
                 "{'password': '<redacted>'}"},
        TextCase{"single-quoted key with an escaped value holding an escaped quote",
                 R"(msg "{'token': \"a\\\"b\", 'n': 1}")", R"(msg "{'token': '<redacted>', 'n': 1}")"},
        TextCase{"single-quoted key with an escaped value cut short", R"(body {'password': \"hunter2)",
                 "body {'password': '<redacted>'"},
        TextCase{"python 2 text prefixes", "{u'password': u'v'}", "{u'password': '<redacted>'}"},
        TextCase{"python 2 text prefixes among other keys", R"({u'user': u'ann', u'token': u"abc", u'n': 1})",
                 R"({u'user': u'ann', u'token': '<redacted>', u'n': 1})"},
        TextCase{"perl and php arrow", "'password' => 'v'", "'password' => '<redacted>'"},
        TextCase{"php array with double quotes", R"(array("password" => "v", "user" => "ann"))",
                 R"(array("password" => '<redacted>', "user" => "ann"))"},
        TextCase{"perl hash with bare keys", "{ password => 'v', pin => 1234, title => 'Abide' }",
                 "{ password => '<redacted>', pin => '<redacted>', title => 'Abide' }"},
        TextCase{"ordinary arrows stay", "{ 'title' => 'Abide', tokens => 3 } and x => y",
                 "{ 'title' => 'Abide', tokens => 3 } and x => y"},
        TextCase{"single-quoted ordinary keys", "{'title': 'Abide', 'tokens': 3, 'my_pin': 'x'}",
                 "{'title': 'Abide', 'tokens': 3, 'my_pin': 'x'}"},
        // Names of secrets the maps mask, written as a header or a setting.
        TextCase{"api key header", "X-Api-Key: k-123\r\nHost: h", "X-Api-Key: <redacted>\r\nHost: h"},
        TextCase{"api-key setting", "api-key=k-123 region=eu", "api-key=<redacted> region=eu"},
        TextCase{"pwd setting", "user=ann pwd=hunter2", "user=ann pwd=<redacted>"},
        TextCase{"session cookie", "Cookie: session=abc123; theme=dark",
                 "Cookie: session=<redacted>; theme=dark"},
        TextCase{"token setting with blanks", "access_token = v1.abc next", "access_token = <redacted> next"},
        TextCase{"controller pin setting", "role=controller controller_pin=123456",
                 "role=controller controller_pin=<redacted>"},
        // Ordinary log text stays as written.
        TextCase{"clock time", "started at 10:30 and 10:31@ stays", "started at 10:30 and 10:31@ stays"},
        TextCase{"exit code", "process exit code=1 after 2 s", "process exit code=1 after 2 s"},
        TextCase{"ordinary query", "/hymns?page=2&sort=title&codec=h264",
                 "/hymns?page=2&sort=title&codec=h264"},
        TextCase{"words that contain secret names", "tokens=5 max_tokens: 3 keyboard: us spin: 4",
                 "tokens=5 max_tokens: 3 keyboard: us spin: 4"},
        TextCase{"words that contain secret names with an equals sign",
                 "spin=4 keyboard=us tokens = 5 sessions=2", "spin=4 keyboard=us tokens = 5 sessions=2"},
        TextCase{"escaped json ordinary keys", R"({\"title\":\"Abide\",\"tokens\":3})",
                 R"({\"title\":\"Abide\",\"tokens\":3})"},
        TextCase{"basic in prose with a number stays", "basic layout 2 chosen", "basic layout 2 chosen"},
        TextCase{"authorization in prose", "Authorization failed for provider cnm",
                 "Authorization failed for provider cnm"},
        TextCase{"hymn id with a colon", "hymn custom:Amazing Grace.hymn loaded",
                 "hymn custom:Amazing Grace.hymn loaded"},
        TextCase{"json ordinary keys", R"({"title":"Abide","tokens":"3","my_pin":"x"})",
                 R"({"title":"Abide","tokens":"3","my_pin":"x"})"},
        // Text keys are the names that maps mask.
        TextCase{"json keys are those of maps", R"({"key":"k1","Secret":"s"})",
                 R"({"key":"<redacted>","Secret":"<redacted>"})"}),
    [](const ::testing::TestParamInfo<TextCase>& info) {
        std::string name;
        for (const char ch : std::string(info.param.name)) {
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

TEST(LogRedactor, NullableKeepsNone)
{
    EXPECT_EQ(LogRedactor::redactNullable(std::nullopt), std::nullopt);
    EXPECT_EQ(LogRedactor::redactNullable(QStringLiteral("a@b.io")), QStringLiteral("<redacted_email>"));
}

TEST(LogRedactor, MapMasksSensitiveKeysInAnyCaseAndScrubsTheRest)
{
    const Json input = Json::parse(R"({
        "Email": "a@b.io",
        "TOKEN": 5,
        "accessToken": "t1",
        "RefreshToken": "t2",
        "X-Remote-Pin": "123456",
        "controller_pin": "654321",
        "emails": "c@d.io",
        "my_token": "plain",
        "count": 3,
        "ok": true,
        "none": null,
        "nested": {"password": "p", "list": ["Bearer xyz", {"api_key": "k"}, 1.5]}
    })");
    const Json expected = Json::parse(R"({
        "Email": "<redacted>",
        "TOKEN": "<redacted>",
        "accessToken": "<redacted>",
        "RefreshToken": "<redacted>",
        "X-Remote-Pin": "<redacted>",
        "controller_pin": "<redacted>",
        "emails": "<redacted_email>",
        "my_token": "plain",
        "count": 3,
        "ok": true,
        "none": null,
        "nested": {"password": "<redacted>", "list": ["Bearer <redacted_token>", {"api_key": "<redacted>"}, 1.5]}
    })");
    const Json out = LogRedactor::redactMap(input);
    EXPECT_EQ(out, expected);
    // Same keys in the same order.
    std::vector<std::string> keys;
    for (auto it = out.begin(); it != out.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys.front(), "Email");
    EXPECT_EQ(keys.back(), "nested");
    EXPECT_EQ(LogRedactor::redactMap(Json::object()), Json::object());
}

TEST(LogRedactor, ValuePassesScalarsAndScrubsTexts)
{
    EXPECT_EQ(LogRedactor::redactValue(Json(42)), Json(42));
    EXPECT_EQ(LogRedactor::redactValue(Json(false)), Json(false));
    EXPECT_EQ(LogRedactor::redactValue(Json(nullptr)), Json(nullptr));
    EXPECT_EQ(LogRedactor::redactValue(Json("x@y.org")), Json("<redacted_email>"));
}

} // namespace
} // namespace vsp
