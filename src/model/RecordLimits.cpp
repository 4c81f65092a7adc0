/*
 * Checks a count or a text length against an inclusive bound and, once it is passed, returns the
 * message with both numbers written alike.
 */
#include "model/RecordLimits.h"

#include <QLocale>

namespace vsp {

QString limitCount(std::uint64_t n)
{
    QLocale locale = QLocale::c();
    // The C locale omits group separators until its number options are reset.
    locale.setNumberOptions(QLocale::DefaultNumberOptions); // "10,001"
    return locale.toString(qulonglong(n));
}

std::optional<QString> countLimitBreach(const char* what, std::uint64_t n, std::uint64_t most)
{
    if (n <= most) {
        return std::nullopt;
    }
    return QStringLiteral("too many %1 (%2; at most %3)")
        .arg(QLatin1String(what), limitCount(n), limitCount(most));
}

std::optional<QString> textLimitBreach(const char* what, const QString& text, qsizetype most)
{
    // Counts UTF-16 units, so a character outside the basic plane counts as two.
    if (text.size() <= most) {
        return std::nullopt;
    }
    return QStringLiteral("%1 too long (%2 characters; at most %3)")
        .arg(QLatin1String(what), limitCount(std::uint64_t(text.size())), limitCount(std::uint64_t(most)));
}

} // namespace vsp
