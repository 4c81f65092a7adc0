#pragma once

// An instant with microsecond precision that remembers whether it is shown as local time or
// as UTC. QDateTime keeps only milliseconds, and GCC 12 has no chrono time zones, so local
// offsets come from the C library.
//
// ISO-8601 text: "YYYY-MM-DDTHH:MM:SS.mmm", three more digits when the microseconds are not
// zero, and a final "Z" for UTC; a local time carries no zone designator.

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

namespace vsp {

class DateTime {
public:
    DateTime() = default;
    static DateTime fromMicrosecondsSinceEpoch(std::int64_t micros, bool isUtc = false);
    static DateTime fromMillisecondsSinceEpoch(std::int64_t millis, bool isUtc = false);
    /// The current local time (from the process clock, which tests can replace).
    static DateTime now();
    static DateTime nowUtc();
    /// Builds an instant from calendar fields read as local time or UTC; out-of-range fields
    /// roll over (month 13 is January of the next year).
    static DateTime fromFields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                               int microsecond = 0, bool isUtc = false);

    std::int64_t microsecondsSinceEpoch() const { return micros_; }
    std::int64_t millisecondsSinceEpoch() const;
    bool isUtc() const { return utc_; }
    DateTime toUtc() const { return fromMicrosecondsSinceEpoch(micros_, true); }
    DateTime toLocal() const { return fromMicrosecondsSinceEpoch(micros_, false); }

    struct Fields {
        int year = 1970;
        int month = 1;
        int day = 1;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int millisecond = 0;
        int microsecond = 0;
        int weekday = 4; // 1 = Monday ... 7 = Sunday
    };
    /// Calendar fields in this instant's own zone (local or UTC).
    Fields fields() const;

    QString toIso8601() const;
    /// Lenient ISO-8601: extended or basic form, "T" or a space, optional time parts, any
    /// number of fraction digits (six are used), "Z" or a numeric offset. Text without a zone
    /// is local time; text with one gives a UTC instant.
    static std::optional<DateTime> parse(QStringView text);

    DateTime addMicroseconds(std::int64_t delta) const { return fromMicrosecondsSinceEpoch(micros_ + delta, utc_); }

    friend bool operator==(const DateTime&, const DateTime&) = default;
    /// Orders by instant only.
    friend std::strong_ordering operator<=>(const DateTime& a, const DateTime& b)
    {
        return a.micros_ <=> b.micros_;
    }

private:
    std::int64_t micros_ = 0;
    bool utc_ = false;
};

} // namespace vsp
