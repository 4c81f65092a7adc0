/*
 * Converts between a count of microseconds since the epoch, calendar fields and ISO-8601 text. The
 * count is the same for local time and UTC; the flag only selects the C library calls that
 * translate it, gmtime_r and timegm or localtime_r and mktime. Writing goes through fields(),
 * reading through fromFields(). Division rounds down, so instants before 1970 also split into
 * whole seconds and a non-negative remainder.
 */
#include "model/DateTime.h"

#include "model/Clock.h"

#include <QRegularExpression>

#include <ctime>

namespace vsp {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// Rounds toward minus infinity, where C++ division truncates toward zero: -1 / 1000 gives 0 with
// remainder -1, the signs differ, and the result becomes -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

std::tm brokenDown(std::int64_t seconds, bool utc)
{
    std::tm tm{};
    const std::time_t t = static_cast<std::time_t>(seconds);
    if (utc) {
        gmtime_r(&t, &tm);
    } else {
        localtime_r(&t, &tm);
    }
    return tm;
}

std::int64_t secondsFromFields(int year, int month, int day, int hour, int minute, int second, bool utc)
{
    std::tm tm{};
    // Months roll over into years first, so tm_mon stays in range for every libc.
    const int monthIndex = month - 1;
    // Month 13 has index 12, shift 1 and tm_mon 0 of the next year; month 0 has index -1, shift -1
    // and tm_mon 11 of the year before.
    const int yearShift = static_cast<int>(floorDiv(monthIndex, 12));
    tm.tm_year = year + yearShift - 1900;
    tm.tm_mon = monthIndex - yearShift * 12;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value makes mktime work out for itself whether daylight saving applies on that
    // local date.
    tm.tm_isdst = -1;
    return utc ? static_cast<std::int64_t>(timegm(&tm)) : static_cast<std::int64_t>(mktime(&tm));
}

QString pad(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

} // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t micros, bool isUtc)
{
    DateTime d;
    d.micros_ = micros;
    d.utc_ = isUtc;
    return d;
}

DateTime DateTime::fromMillisecondsSinceEpoch(std::int64_t millis, bool isUtc)
{
    return fromMicrosecondsSinceEpoch(millis * 1000, isUtc);
}

DateTime DateTime::now() { return fromMicrosecondsSinceEpoch(clock::nowMicros(), false); }

DateTime DateTime::nowUtc() { return fromMicrosecondsSinceEpoch(clock::nowMicros(), true); }

DateTime DateTime::fromFields(int year, int month, int day, int hour, int minute, int second, int microsecond,
                              bool isUtc)
{
    const std::int64_t seconds = secondsFromFields(year, month, day, hour, minute, second, isUtc);
    return fromMicrosecondsSinceEpoch(seconds * kMicrosPerSecond + microsecond, isUtc);
}

std::int64_t DateTime::millisecondsSinceEpoch() const { return floorDiv(micros_, 1000); }

DateTime::Fields DateTime::fields() const
{
    const std::int64_t seconds = floorDiv(micros_, kMicrosPerSecond);
    // In the range 0 to 999999 even before the epoch: -1 microsecond is second -1 plus 999999.
    const auto subsecond = static_cast<int>(micros_ - seconds * kMicrosPerSecond);
    const std::tm tm = brokenDown(seconds, utc_);
    Fields f;
    f.year = tm.tm_year + 1900;
    f.month = tm.tm_mon + 1;
    f.day = tm.tm_mday;
    f.hour = tm.tm_hour;
    f.minute = tm.tm_min;
    f.second = tm.tm_sec;
    f.millisecond = subsecond / 1000;
    f.microsecond = subsecond % 1000;
    // The C library counts Sunday as 0; Fields counts it as 7.
    f.weekday = tm.tm_wday == 0 ? 7 : tm.tm_wday;
    return f;
}

QString DateTime::toIso8601() const
{
    const Fields f = fields();
    QString year;
    if (f.year >= 0 && f.year <= 9999) {
        year = pad(f.year, 4);
    } else {
        // Years beyond four digits take an explicit sign and six digits, a form parse() reads
        // back.
        year = (f.year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(std::abs(f.year), 6);
    }
    QString out = year + QLatin1Char('-') + pad(f.month, 2) + QLatin1Char('-') + pad(f.day, 2) + QLatin1Char('T') +
                  pad(f.hour, 2) + QLatin1Char(':') + pad(f.minute, 2) + QLatin1Char(':') + pad(f.second, 2) +
                  QLatin1Char('.') + pad(f.millisecond, 3);
    if (f.microsecond != 0) {
        out += pad(f.microsecond, 3);
    }
    if (utc_) {
        out += QLatin1Char('Z');
    }
    return out;
}

std::optional<DateTime> DateTime::parse(QStringView text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = re.match(text.trimmed().toString());
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    // Time and offset parts the text leaves out count as 0.
    auto num = [&](int group) { return m.capturedView(group).isEmpty() ? 0 : m.capturedView(group).toInt(); };
    const int year = m.capturedView(1).toInt();
    const int month = num(2);
    const int day = num(3);
    const int hour = num(4);
    const int minute = num(5);
    const int second = num(6);
    int micro = 0;
    if (!m.capturedView(7).isEmpty()) {
        // The fraction is cut, not rounded, to six digits and padded on the right: "5" becomes
        // 500000 microseconds.
        QString digits = m.captured(7).left(6);
        while (digits.size() < 6) {
            digits += QLatin1Char('0');
        }
        micro = digits.toInt();
    }
    const bool hasZone = !m.capturedView(8).isEmpty();
    if (!hasZone) {
        return fromFields(year, month, day, hour, minute, second, micro, false);
    }
    DateTime utc = fromFields(year, month, day, hour, minute, second, micro, true);
    // Group 9 is the sign of a numeric offset; after "Z" it is empty and the fields already are
    // UTC. An offset is subtracted: 12:00+02:00 is read as 12:00 UTC, then moved back 120 minutes
    // to 10:00.
    if (!m.capturedView(9).isEmpty()) {
        const int sign = m.capturedView(9) == QLatin1String("-") ? -1 : 1;
        const std::int64_t offsetMinutes = num(10) * 60 + num(11);
        utc = utc.addMicroseconds(-sign * offsetMinutes * 60 * kMicrosPerSecond);
    }
    return utc;
}

} // namespace vsp
