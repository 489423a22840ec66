// Date-times as written into items: local fields with their offset, as ISO 8601.

#include "notes/LNDatetime.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>

namespace {

// One date-time given field by field, and the text it should be written as.
struct DatetimeRow {
    const char *name;
    int month, day, year, hour, minute, second, hundredths;
    std::optional<int> offset; ///< none: the machine's (tests run in Asia/Kolkata)
    const char *iso;           ///< empty when the value is invalid
};

// GoogleTest finds this by its signature and prints the row's name in failures instead of a dump
// of its bytes.
void PrintTo(const DatetimeRow &row, std::ostream *os)
{
    *os << row.name;
}

// Offsets are in seconds east of UTC: 19800 is 5 * 3600 + 30 * 60, written +05:30, and -18000 is
// -05:00. Hundredths take two digits, so 7 becomes .07, and are left out when zero. The rows
// without an offset depend on the date as well as the zone, since Kolkata's clock stood at +06:30
// in 1943 and at +05:21:10 in 1900.
const DatetimeRow kDatetimes[] = {
    {"east_of_utc", 3, 15, 2011, 15, 50, 30, 0, 19800, "2011-03-15T15:50:30+05:30"},
    {"west_of_utc", 3, 15, 2011, 10, 20, 30, 0, -18000, "2011-03-15T10:20:30-05:00"},
    {"utc", 1, 1, 2000, 0, 0, 0, 0, 0, "2000-01-01T00:00:00+00:00"},
    {"hundredths", 12, 31, 1999, 23, 59, 59, 7, 3600, "1999-12-31T23:59:59.07+01:00"},
    {"machine_offset", 3, 15, 2011, 15, 50, 30, 0, std::nullopt, "2011-03-15T15:50:30+05:30"},
    {"machine_offset_in_wartime", 6, 1, 1943, 12, 0, 0, 0, std::nullopt,
     "1943-06-01T12:00:00+06:30"},
    {"offset_with_seconds", 1, 1, 1900, 0, 0, 0, 0, std::nullopt, "1900-01-01T00:00:00+05:21:10"},
    {"leap_day", 2, 29, 2024, 8, 0, 0, 0, 0, "2024-02-29T08:00:00+00:00"},
    {"no_such_day", 2, 30, 2011, 0, 0, 0, 0, 0, ""},
    {"hour_24", 3, 15, 2011, 24, 0, 0, 0, 0, ""},
    {"hundredths_100", 3, 15, 2011, 0, 0, 0, 100, 0, ""},
    {"year_0", 1, 1, 0, 0, 0, 0, 0, 0, ""},
    {"offset_of_a_day", 3, 15, 2011, 0, 0, 0, 0, 86400, ""},
};

class LNDatetimeTest : public ::testing::TestWithParam<DatetimeRow> {};

TEST_P(LNDatetimeTest, WritesIsoTextThatReadsBack)
{
    const DatetimeRow &row = GetParam();
    LNDatetime datetime;
    datetime.SetDate(row.month, row.day, row.year);
    datetime.SetTime(row.hour, row.minute, row.second, row.hundredths);
    // Tests whether an offset is given, not its value: 0 means UTC and has to be set, while an
    // absent one leaves the machine's offset in force.
    if (row.offset)
        datetime.SetUtcOffset(*row.offset);

    // An invalid value has to report itself as such and also write an empty text, which the next
    // check covers.
    EXPECT_EQ(datetime.isValid(), *row.iso != '\0');
    EXPECT_EQ(datetime.toIsoString(), QString::fromLatin1(row.iso));
    if (datetime.isValid()) {
        // Compares the texts, so a field or offset lost in reading back shows up as a difference.
        EXPECT_EQ(LNDatetime::fromIsoString(datetime.toIsoString()).toIsoString(),
                  QString::fromLatin1(row.iso));
    }
}

INSTANTIATE_TEST_SUITE_P(Notes, LNDatetimeTest, ::testing::ValuesIn(kDatetimes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LNDatetimeParseTest, RefusesTextItDidNotWrite)
{
    // In turn: nothing at all, a blank in place of the T, no offset, a day that does not exist, an
    // offset without its colon, and the date style of mail headers.
    for (const char *text :
         {"", "2011-03-15 15:50:30+05:30", "2011-03-15T15:50:30", "2011-02-30T00:00:00Z",
          "2011-03-15T15:50:30+0530", "15 Mar 2011 15:50:30 +0530"})
        EXPECT_FALSE(LNDatetime::fromIsoString(QString::fromLatin1(text)).isValid()) << text;
    // Z is accepted on reading but comes back as +00:00.
    EXPECT_EQ(LNDatetime::fromIsoString(QStringLiteral("2011-03-15T10:20:30Z")).toIsoString(),
              QStringLiteral("2011-03-15T10:20:30+00:00"));
    // A single digit after the point means tenths, so .5 is 50 hundredths and not 5.
    EXPECT_EQ(
        LNDatetime::fromIsoString(QStringLiteral("2011-03-15T10:20:30.5+01:00")).toIsoString(),
        QStringLiteral("2011-03-15T10:20:30.50+01:00"));
}

TEST(LNDatetimeLocalTest, TakesTheLocalFieldsAndOffsetOfAMoment)
{
    // The moment 10:20:30 UTC, seen on a machine five and a half hours east.
    const QDateTime moment(QDate(2011, 3, 15), QTime(10, 20, 30, 250), QTimeZone::utc());
    // Depends on the machine's zone being Asia/Kolkata: 10:20 plus 5:30 is 15:50, and 250
    // milliseconds become 25 hundredths.
    EXPECT_EQ(LNDatetime::fromLocal(moment).toIsoString(),
              QStringLiteral("2011-03-15T15:50:30.25+05:30"));
    EXPECT_FALSE(LNDatetime::fromLocal(QDateTime()).isValid());
}

} // namespace
