/*
 * Checks that Date converts between Unix seconds, seconds since 2001-01-01 UTC, ISO 8601 text and
 * QDateTime, and that each damaged number still ends as a date that can be written and read back.
 */
#include "basics/Date.h"
#include "support/TestEnvironment.h"

#include <cmath>
#include <limits>

using namespace vantyr;

TEST(DateTest, ReferenceDateAndIsoForms)
{
    EXPECT_EQ(Date::fromUnixSeconds(978307200.0).secondsSinceReferenceDate, 0.0);
    const Date d = Date::fromSecondsSinceReferenceDate(757382400.5);
    // The text holds whole seconds: the half of 757382400.5 is dropped, so reading the same text
    // back gives 757382400.0.
    EXPECT_EQ(d.iso8601(), "2025-01-01T00:00:00Z");
    EXPECT_EQ(Date::fromIso8601("2025-01-01T00:00:00Z")->secondsSinceReferenceDate, 757382400.0);
    EXPECT_FALSE(Date::fromIso8601("yesterday").has_value());
    EXPECT_LT(Date::distantPast(), Date::fromUnixSeconds(0));
}

TEST(DateTest, DatesFromDamagedFilesConvertWithinTheYearsIsoCanWrite)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* iso;
    } cases[] = {
        {1e300, "9999-12-31T23:59:59Z"},        {inf, "9999-12-31T23:59:59Z"},
        {-1e300, "0001-01-01T00:00:00Z"},       {-inf, "0001-01-01T00:00:00Z"},
        {std::nan(""), "2001-01-01T00:00:00Z"}, {0.0, "2001-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        const Date date = Date::fromSecondsSinceReferenceDate(c.seconds);
        EXPECT_EQ(date.iso8601(), c.iso) << c.seconds;
        // A clamped date must survive being saved: text that could not be read again would lose
        // it.
        EXPECT_TRUE(Date::fromIso8601(date.iso8601()).has_value()) << c.seconds;
        EXPECT_EQ(date.toQDateTime().toString(Qt::ISODate), c.iso) << c.seconds;
    }
}
