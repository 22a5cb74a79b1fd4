#include "basics/Date.h"

#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace vantyr {

namespace {

// A date read from a file can hold any number. Conversions work on it clamped to the years 1 to
// 9999, the span an ISO 8601 text can write, so that they stay defined and read back.
double clampedUnixSeconds(double unixSeconds)
{
    constexpr double first = -62135596800.0; // 0001-01-01T00:00:00Z
    constexpr double last = 253402300799.0;  // 9999-12-31T23:59:59Z
    if (std::isnan(unixSeconds)) {
        return Date::unixOffset;
    }
    return std::clamp(unixSeconds, first, last);
}

} // namespace

Date Date::now()
{
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return fromUnixSeconds(static_cast<double>(us) / 1e6);
}

Date Date::fromQDateTime(const QDateTime& dt)
{
    return fromUnixSeconds(static_cast<double>(dt.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Date::toQDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround(clampedUnixSeconds(unixSeconds()) * 1000.0)), Qt::UTC);
}

QString Date::iso8601() const
{
    // Whole seconds, like the platform's ISO 8601 date strategy.
    const auto secs = static_cast<qint64>(std::floor(clampedUnixSeconds(unixSeconds())));
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(Qt::ISODate);
}

std::optional<Date> Date::fromIso8601(const QString& text)
{
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        dt = QDateTime::fromString(text, Qt::ISODate);
    }
    if (!dt.isValid()) {
        return std::nullopt;
    }
    return fromQDateTime(dt);
}

} // namespace vantyr
