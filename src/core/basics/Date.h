#pragma once

#include <QDateTime>
#include <compare>
#include <optional>

namespace vantyr {

// A moment in time as seconds since 2001-01-01 00:00:00 UTC, the form every data file stores.
// Kept as a double so that a stored sub-second part survives a round trip exactly.
struct Date {
    static constexpr double unixOffset = 978307200.0;

    double secondsSinceReferenceDate = 0.0;

    static Date now();
    static Date fromSecondsSinceReferenceDate(double s) { return Date{s}; }
    static Date fromUnixSeconds(double s) { return Date{s - unixOffset}; }
    static Date fromQDateTime(const QDateTime& dt);
    // A fixed date earlier than any real file date.
    static Date distantPast() { return Date{-63113904000.0}; }

    double unixSeconds() const { return secondsSinceReferenceDate + unixOffset; }
    QDateTime toQDateTime() const;
    // ISO 8601 in UTC with a "Z" suffix, as the backups write dates.
    QString iso8601() const;
    static std::optional<Date> fromIso8601(const QString& text);

    Date addingSeconds(double s) const { return Date{secondsSinceReferenceDate + s}; }
    double secondsSince(const Date& other) const
    {
        return secondsSinceReferenceDate - other.secondsSinceReferenceDate;
    }

    auto operator<=>(const Date&) const = default;
};

} // namespace vantyr
