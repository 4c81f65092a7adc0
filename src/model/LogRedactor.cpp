#include "model/LogRedactor.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <vector>

namespace vsp {

namespace {

// Characters that end a value inside quoted or listed text: " ' ` , ; ) ]
#define VSP_STOP_CHARS "\"'`,;)\\]"

struct Rule {
    QRegularExpression pattern;
    // Replacement template; \\1 and \\2 refer to the first and second capture groups.
    QString replacement;
};

const std::array<QLatin1String, 18> sensitiveKeys{
    QLatin1String("email"),
    QLatin1String("user_email"),
    QLatin1String("customer_email"),
    QLatin1String("token"),
    QLatin1String("access_token"),
    QLatin1String("refresh_token"),
    QLatin1String("auth_token"),
    QLatin1String("authorization"),
    QLatin1String("api_key"),
    QLatin1String("apikey"),
    QLatin1String("key"),
    QLatin1String("password"),
    QLatin1String("secret"),
    QLatin1String("pin"),
    QLatin1String("controller_pin"),
    // The stored account list writes its tokens in camelCase, and the LAN remote takes its
    // PIN in a header of this name.
    QLatin1String("accesstoken"),
    QLatin1String("refreshtoken"),
    QLatin1String("x-remote-pin"),
};

// "key|token|..." of the sensitive map keys, for the same names written as JSON text.
QString sensitiveKeyAlternatives()
{
    QStringList names;
    for (const QLatin1String& key : sensitiveKeys) {
        names << QRegularExpression::escape(QString(key));
    }
    return names.join(QLatin1Char('|'));
}

// Names whose value is a secret when they end a longer name ("aws_secret_access_key",
// "X-Goog-Signature", "csrf_token"). Up to three leading parts joined by "_" or "-" are taken;
// each part is a plain run of letters and digits, so a long line costs linear time.
#define VSP_SECRET_NAME                                                                                      \
    "(?:[A-Za-z0-9]+[_-]){0,3}(?:api[_-]?key|secret|secret_?key|access_?key|passw(?:or)?d|pwd|token|"        \
    "signature|credential)"

const std::vector<Rule>& rules()
{
    using O = QRegularExpression::PatternOption;
    static const std::vector<Rule> all{
        // Query values. Besides the short names, the sign-in callback and account addresses
        // of this system put "access_token", "refresh_token", "code" and "password" into URLs,
        // and signed download addresses carry "sig".
        {QRegularExpression(
             QStringLiteral("([?&#](?:email|key|token|pin|access_token|refresh_token|private_token|password|"
                            "secret|client_secret|code|sig)=)[^&\\s" VSP_STOP_CHARS "]+"),
             O::CaseInsensitiveOption),
         QStringLiteral("\\1<redacted>")},
        // JSON text with a sensitive key, as a request or an answer body is logged.
        {QRegularExpression(QStringLiteral("(\"(?:%1|" VSP_SECRET_NAME ")\"\\s*:\\s*)"
                                           "(?:\"[^\"\\\\]*(?:\\\\.[^\"\\\\]*)*\"|-?[0-9][0-9.eE+-]*)")
                                .arg(sensitiveKeyAlternatives()),
                            O::CaseInsensitiveOption),
         QStringLiteral("\\1\"<redacted>\"")},
        // The same JSON quoted inside a JSON string or a message ({\"password\":\"...\"}), once or
        // more: each quote carries the same run of backslashes (group 2), and the value ends at
        // the first quote with exactly that run before it, so an escaped quote inside the value
        // does not end it. A value cut off before its closing quote is hidden to the end of the line.
        // A run is taken only whole, so a long run of backslashes costs linear time.
        {QRegularExpression(QStringLiteral("((?<!\\\\)(\\\\+)\"(?:%1|" VSP_SECRET_NAME ")\\2\"\\s*:\\s*)"
                                           "(?:\\2\"(?:.*?(?<!\\\\)\\2\"|.*)|-?[0-9][0-9.eE+-]*)")
                                .arg(sensitiveKeyAlternatives()),
                            O::CaseInsensitiveOption),
         QStringLiteral("\\1\\2\"<redacted>\\2\"")},
        // A dictionary as Python and many tools print it ({'password': 'v'}, and Python 2's
        // {u'password': u'v'}), and a hash or an array as Perl and PHP write it ('password' => 'v',
        // "password" => "v", password => 'v'): a value in either quote (an escaped quote inside it
        // does not end it), in quotes escaped for a JSON string (\"v\", ended by the same run of
        // backslashes, group 2), as bytes (b'v') or a number. A value cut off before its closing
        // quote is hidden to the end of the line. A bare key is taken only before an arrow and
        // where a word starts.
        {QRegularExpression(QStringLiteral("((?:u?'(?:%1|" VSP_SECRET_NAME ")'\\s*(?::|=>)|"
                                           "\"(?:%1|" VSP_SECRET_NAME ")\"\\s*=>|"
                                           "(?<![\\w'\"$-])(?:%1|" VSP_SECRET_NAME ")\\s*=>)\\s*)"
                                           "(?:[bu]?'[^'\\\\\\n]*(?:\\\\.[^'\\\\\\n]*)*'?|"
                                           "[bu]?\"[^\"\\\\\\n]*(?:\\\\.[^\"\\\\\\n]*)*\"?|"
                                           "(?<!\\\\)(\\\\+)\"(?:.*?(?<!\\\\)\\2\"|.*)|"
                                           "-?[0-9][0-9.eE+-]*)")
                                .arg(sensitiveKeyAlternatives()),
                            O::CaseInsensitiveOption),
         QStringLiteral("\\1'<redacted>'")},
        // A session id in the path parameter of an address.
        {QRegularExpression(QStringLiteral("(;jsessionid=)[^?#&/\\s" VSP_STOP_CHARS "]+"),
                            O::CaseInsensitiveOption),
         QStringLiteral("\\1<redacted>")},
        // Secrets written as name=value anywhere: form bodies, configuration lines, cookies, the
        // fragment of a sign-in callback, signed download addresses.
        // Blanks around "=" are allowed ("access_token = v"), and a PIN is a secret in this form
        // as in the header form ("controller_pin=1234"). An arrow ("=>") is the hash rule's.
        {QRegularExpression(
             QStringLiteral("\\b((?:" VSP_SECRET_NAME
                            "|(?:[A-Za-z0-9]+[_-]){0,3}pin|phpsessid|j?sessionid|session(?:_?id)?)"
                            "[ \\t]*=(?!>)[ \\t]*[\"']?)"
                            "(?!<redacted)[^&#\\s" VSP_STOP_CHARS "]+"),
             O::CaseInsensitiveOption),
         QStringLiteral("\\1<redacted>")},
        // An authorization header of any scheme ("Token", "basic", "Bearer"): the scheme stays.
        {QRegularExpression(
             QStringLiteral("\\b((?:proxy-)?authorization[ \\t]*[:=][ \\t]*[A-Za-z][A-Za-z0-9_-]*)"
                            "[ \\t]+[^\\s" VSP_STOP_CHARS "]+"),
             O::CaseInsensitiveOption),
         QStringLiteral("\\1 <redacted_token>")},
        // Secrets written as "name: value": headers ("X-Remote-Pin: 1234"), configuration and
        // YAML-like lines.
        {QRegularExpression(QStringLiteral("\\b((?:" VSP_SECRET_NAME
                                           "|(?:[A-Za-z0-9]+[_-]){0,3}pin)[ \\t]*:[ \\t]*[\"']?)"
                                           "(?!<redacted)[^\\s" VSP_STOP_CHARS "]+"),
                            O::CaseInsensitiveOption),
         QStringLiteral("\\1<redacted>")},
        // User and password in an address ("https://user:secret@host/"); before the e-mail rule,
        // which would otherwise take "secret@host" and leave the user name.
        {QRegularExpression(QStringLiteral("\\b([a-z][a-z0-9+.-]*://)[^/?#@\\s" VSP_STOP_CHARS "]+@"),
                            O::CaseInsensitiveOption),
         QStringLiteral("\\1<redacted>@")},
        // The same without a scheme ("user:secret@host", as in a cache row id). It starts only
        // where a word starts after blank space or punctuation, so a long line costs linear time.
        {QRegularExpression(QStringLiteral("(?<![^\\s" VSP_STOP_CHARS "(<\\[=])[^/?#@:\\s" VSP_STOP_CHARS
                                           "(<\\[]+:[^/?#@\\s" VSP_STOP_CHARS "]+@(?=[A-Za-z0-9\\[])")),
         QStringLiteral("<redacted>@")},
        {QRegularExpression(QStringLiteral("\\b(Bearer)\\s+[A-Za-z0-9\\-._~+/]+=*"),
                            O::CaseInsensitiveOption),
         QStringLiteral("\\1 <redacted_token>")},
        // HTTP basic credentials: the scheme as clients write it, so that prose ("basic layout")
        // stays readable...
        {QRegularExpression(QStringLiteral("\\b(Basic)\\s+[A-Za-z0-9+/]+=*")),
         QStringLiteral("\\1 <redacted_token>")},
        // ...and in any case when what follows looks like Base64 (a digit, "+", "/" or padding).
        {QRegularExpression(QStringLiteral("\\b(basic)[ \\t]+(?=[A-Za-z0-9+/]*[0-9+/=])[A-Za-z0-9+/]{6,}=*"),
                            O::CaseInsensitiveOption),
         QStringLiteral("\\1 <redacted_token>")},
        // A JSON Web Token, signed or not ("alg": "none" leaves the signature empty).
        {QRegularExpression(QStringLiteral("\\beyJ[A-Za-z0-9_-]+\\.eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]*")),
         QStringLiteral("<redacted_token>")},
        // Secret and publishable keys of the payment and analytics services ("sk_", "pk_").
        {QRegularExpression(QStringLiteral("\\b(?:sk|pk)_[A-Za-z0-9_-]{4,}")),
         QStringLiteral("<redacted_key>")},
        {QRegularExpression(QStringLiteral("\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\b")),
         QStringLiteral("<redacted_email>")},
        // An e-mail address percent-encoded inside an address or a form body, once or more
        // ("%40", "%2540").
        {QRegularExpression(QStringLiteral("\\b[A-Za-z0-9._%+-]+%(?:25)*40[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\b"),
                            O::CaseInsensitiveOption),
         QStringLiteral("<redacted_email>")},
        {QRegularExpression(QStringLiteral("/(?:Users|home)/[^/\\s" VSP_STOP_CHARS "]+/")),
         QStringLiteral("<home>/")},
        {QRegularExpression(
             QStringLiteral("/(?:Users|home)/[^/\\s" VSP_STOP_CHARS "]+(?=[\\s" VSP_STOP_CHARS "]|\\z)")),
         QStringLiteral("<home>/")},
        {QRegularExpression(QStringLiteral("[A-Za-z]:\\\\Users\\\\[^\\\\\\s" VSP_STOP_CHARS "]+\\\\"),
                            O::CaseInsensitiveOption),
         QStringLiteral("<home>/")},
        {QRegularExpression(QStringLiteral("[A-Za-z]:\\\\Users\\\\[^\\\\\\s" VSP_STOP_CHARS
                                           "]+(?=[\\s" VSP_STOP_CHARS "]|\\z)"),
                            O::CaseInsensitiveOption),
         QStringLiteral("<home>/")},
    };
    return all;
}

#undef VSP_SECRET_NAME
#undef VSP_STOP_CHARS

// Replaces every match left to right; "\\1" and "\\2" in the template are the first groups.
QString replaceAll(const QString& text, const Rule& rule)
{
    QString out;
    qsizetype last = 0;
    auto it = rule.pattern.globalMatch(text);
    if (!it.hasNext()) {
        return text;
    }
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        // One pass over the template, so a backslash and digit in captured text stays as it is.
        const QString& replacement = rule.replacement;
        for (qsizetype i = 0; i < replacement.size(); ++i) {
            if (replacement[i] == QLatin1Char('\\') && i + 1 < replacement.size() &&
                (replacement[i + 1] == QLatin1Char('1') || replacement[i + 1] == QLatin1Char('2'))) {
                out += m.captured(replacement[++i].digitValue());
            } else {
                out += replacement[i];
            }
        }
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

QString LogRedactor::redact(const QString& text)
{
    if (text.isEmpty()) {
        return text;
    }
    QString out = text;
    for (const Rule& rule : rules()) {
        out = replaceAll(out, rule);
    }
    return out;
}

std::optional<QString> LogRedactor::redactNullable(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    return redact(*text);
}

bool LogRedactor::isSensitiveKey(const QString& key)
{
    const QString lower = key.toLower();
    for (const QLatin1String& k : sensitiveKeys) {
        if (lower == k) {
            return true;
        }
    }
    return false;
}

Json LogRedactor::redactValue(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return redact(QString::fromStdString(value.get_ref<const std::string&>())).toStdString();
    case Json::value_t::object:
        return redactMap(value);
    case Json::value_t::array: {
        Json out = Json::array();
        for (const Json& element : value) {
            out.push_back(redactValue(element));
        }
        return out;
    }
    default:
        return value;
    }
}

Json LogRedactor::redactMap(const Json& map)
{
    if (!map.is_object()) {
        return redactValue(map);
    }
    Json out = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (isSensitiveKey(QString::fromStdString(it.key()))) {
            out[it.key()] = "<redacted>";
        } else {
            out[it.key()] = redactValue(it.value());
        }
    }
    return out;
}

} // namespace vsp
