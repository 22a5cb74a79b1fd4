/*
 * Derives shorter date and time patterns by editing the locale's long ones as text, then formats a
 * moment with them. The medium date builds on the weekday-free one, so both keep the locale's
 * order.
 */
#include "system/DateFormats.h"

#include "system/Localization.h"

#include <QRegularExpression>

namespace vantyr {

QString DateFormats::longDateWithoutWeekday(const QLocale& locale)
{
    // Four d's are the weekday name; the day number has at most two and stays: "dddd, MMMM d,
    // yyyy" becomes "MMMM d, yyyy".
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    return format.trimmed();
}

QString DateFormats::mediumDate(const QLocale& locale)
{
    QString format = longDateWithoutWeekday(locale);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format;
}

QString DateFormats::mediumTime(const QLocale& locale)
{
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(zone);
    return format.trimmed();
}

QString DateFormats::interfaceDateAndTime(const QDateTime& moment, TimeStyle time)
{
    const QLocale locale = interfaceLocale();
    // Converted before splitting, since the local day can differ: 23:30 UTC is 01:30 the next day
    // at UTC+2.
    const QDateTime local = moment.toLocalTime();
    return locale.toString(local.date(), mediumDate(locale)) + QStringLiteral(", ") +
           locale.toString(local.time(), time == TimeStyle::shortTime
                                             ? locale.timeFormat(QLocale::ShortFormat)
                                             : mediumTime(locale));
}

} // namespace vantyr
