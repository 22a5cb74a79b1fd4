#pragma once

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
} // namespace DateFormats

} // namespace vantyr
