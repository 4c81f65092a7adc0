/*
 * Supplies the message catalogue in two ways: a shared English object for the views, and a lookup
 * by locale name that creates a new object or throws. The lookup and isSupportedLocale both go
 * through parse, so a locale reported as supported is one the lookup accepts.
 */
#include "design/AppLocalizations.h"

#include "design/AppLocalizationsEn.h"

#include <QHash>

namespace vsp::design {

namespace {

struct ParsedLocale {
    QString language;
    QString country;
};

// Language codes that the ISO registry replaced; a locale is read with the current code.
QString currentLanguageCode(const QString& code)
{
    static const QHash<QString, QString> replaced{
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    // Codes not in the table come back unchanged. The keys are lower case, so the caller lowers
    // the code first.
    return replaced.value(code, code);
}

// Accepts either separator and any letter case: " EN-latn-gb " gives language "en" and country
// "GB". Blank input leaves both parts empty, which counts as unsupported.
ParsedLocale parse(const QString& locale)
{
    QString text = locale.trimmed();
    text.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QStringList parts = text.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    ParsedLocale parsed;
    if (!parts.isEmpty()) {
        parsed.language = currentLanguageCode(parts.first().toLower());
    }
    // A script subtag ("zh_Hant_TW") has four letters; the country is the region after it.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // The first later part that is not four characters long is taken as the country, so
        // "es-419" yields "419".
        if (parts.at(i).size() != 4) {
            parsed.country = parts.at(i).toUpper();
            break;
        }
    }
    return parsed;
}

} // namespace

const AppLocalizations& AppLocalizations::of(const QWidget*)
{
    // Created on the first call and kept until the program ends, so callers may hold the
    // reference.
    static const AppLocalizationsEn english;
    return english;
}

bool isSupportedLocale(const QString& locale)
{
    return parse(locale).language == QLatin1String("en");
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& locale)
{
    const ParsedLocale parsed = parse(locale);
    if (parsed.language == QLatin1String("en")) {
        return std::make_unique<AppLocalizationsEn>();
    }
    // The name in the error is the normalised one, without the script: "iw-IL" is reported as
    // "he_IL", and "zh_Hant_TW" as "zh_TW".
    const QString name = parsed.country.isEmpty() ? parsed.language : parsed.language + QLatin1Char('_') + parsed.country;
    const QString message =
        QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". This is likely an issue "
                       "with the localizations generation tool. Please report this fault with a reproducible sample "
                       "and the configuration of the message catalogue generator.")
            .arg(name);
    throw UnsupportedLocaleError(message.toStdString());
}

} // namespace vsp::design
