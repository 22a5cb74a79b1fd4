/*
 * Converts between Date and the system clock, QDateTime and ISO 8601 text, with Unix seconds in a
 * double as the common form. QDateTime counts milliseconds, so anything finer is lost on the way
 * through it.
 */
#include "platform/Date.h"

#include <QTimeZone>
#include <chrono>
#include <cmath>

namespace vantyr {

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
    // Rounded, since most millisecond fractions have no exact double and cutting off could lose
    // one.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(unixSeconds() * 1000.0)),
                                          Qt::UTC);
}

QString Date::iso8601() const
{
    // Whole seconds, like the platform's ISO 8601 date strategy.
    const auto secs = static_cast<qint64>(std::floor(unixSeconds()));
    // The floor goes down before 1970 as well: -0.5 becomes -1, which prints as
    // 1969-12-31T23:59:59Z.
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
