#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace vantyr {

// Date and time formats of a locale in the styles the screens use, which Qt's three formats do not
// all give. Each is made from the locale's own long format, so it keeps the locale's order and
// words.
namespace DateFormats {
// The long date without the weekday: "March 7, 2024", "7 марта 2024 г.".
QString longDateWithoutWeekday(const QLocale& locale);
// The medium date: the same with the month abbreviated ("Mar 7, 2024", "7 мар. 2024 г.").
QString mediumDate(const QLocale& locale);
// The medium time: with seconds, without the time zone ("10:13:05 PM", "22:13:05").
QString mediumTime(const QLocale& locale);

enum class TimeStyle {
    // "10:13 PM", "22:13"
    shortTime,
    // With seconds: "10:13:05 PM", "22:13:05"
    mediumTime,
};
// A moment as the screens write it for the user to read: the medium date, ", " and the time,
// in the local time zone, in the interface language (interfaceLocale()): "Nov 14, 2023, 10:13
// PM", "14 нояб. 2023 г., 22:13".
QString interfaceDateAndTime(const QDateTime& moment, TimeStyle time);
} // namespace DateFormats

} // namespace vantyr
