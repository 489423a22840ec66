// Mail dates: the forms real Date headers take, the impossible ones, and every Date header
// of the corpus against what Python's e-mail package reads.

#include "convert/MailDate.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <vector>

namespace {

/// "2011-03-15T04:50:30Z": the instant in UTC, any year.
QString utcText(const QDateTime &moment)
{
    // Converted first, so that date and time below are both read in UTC; the day can differ from
    // the one in the header. The text is put together by hand because Qt's ISO format gives
    // nothing for years above 9999, and the FiveDigitYear row needs 12345. The width of 4 is a
    // minimum: shorter years get zeros, longer ones stay whole. Fractions of a second are left
    // out.
    const QDateTime utc = moment.toUTC();
    const QLatin1Char zero('0');
    return QStringLiteral("%1-%2-%3T%4Z")
        .arg(utc.date().year(), 4, 10, zero)
        .arg(utc.date().month(), 2, 10, zero)
        .arg(utc.date().day(), 2, 10, zero)
        .arg(utc.time().toString(QStringLiteral("HH:mm:ss")));
}

// One header with the instant and the offset it must yield. When utc is nullptr the header must be
// refused and offsetSecs is not looked at.
struct DateCase {
    const char *name;
    const char *header;
    const char *utc; ///< nullptr: no date
    // Seconds east of UTC. Hours and minutes carry the same sign: +0530 is 5 * 3600 + 1800 =
    // 19800, and -0330 is -3 * 3600 - 1800 = -12600. Rows that leave it out expect an offset of 0.
    int offsetSecs = 0;
};

// Prints the header along with the name, so a failure shows the input without a look at the table.
void PrintTo(const DateCase &c, std::ostream *os)
{
    *os << c.name << ": \"" << c.header << '"';
}

constexpr int kHour = 3600;

// The instant is the header's time minus its offset: 23:32:54 at -0330 becomes 03:02:54 on the
// next day. Short years: 49 gives 2049, 50 gives 1950, and the three digits 111 count from 1900
// and give 2011. Second 60 is accepted and rolls over into the next minute, in LeapSecond even
// into the next year, while 61 is refused. An unknown zone name reads as UTC, but a numeric offset
// out of range, such as +2500 or +0560, costs the whole date.
const DateCase kDateCases[] = {
    // RFC 5322 and its zones
    {"PositiveOffset", "Tue, 15 Mar 2011 10:20:30 +0530", "2011-03-15T04:50:30Z", 5 * kHour + 1800},
    {"NegativeOffset", "Tue, 15 Mar 2011 10:20:30 -0500", "2011-03-15T15:20:30Z", -5 * kHour},
    {"HalfHourOffsetAcrossMidnight", "Thu, 13 Feb 1969 23:32:54 -0330", "1969-02-14T03:02:54Z",
     -3 * kHour - 1800},
    {"Gmt", "Sun, 7 May 95 16:21:03 GMT", "1995-05-07T16:21:03Z"},
    {"Ut", "Tue, 6 Jun 2000 03:20:11 UT", "2000-06-06T03:20:11Z"},
    {"Utc", "Tue, 15 Mar 2011 10:20:30 UTC", "2011-03-15T10:20:30Z"},
    {"Z", "Tue, 15 Mar 2011 10:20:30 Z", "2011-03-15T10:20:30Z"},
    {"Est", "Wed, 17 Nov 2010 15:02:19 EST", "2010-11-17T20:02:19Z", -5 * kHour},
    {"Edt", "Thu, 30 Apr 1998 11:28:50 EDT", "1998-04-30T15:28:50Z", -4 * kHour},
    {"Cst", "Wed, 20 Dec 95 19:59 CST", "1995-12-21T01:59:00Z", -6 * kHour},
    {"Cdt", "Tue, 15 Mar 2011 10:20:30 CDT", "2011-03-15T15:20:30Z", -5 * kHour},
    {"Mst", "Wed, 9 Jan 2002 19:47:50 MST", "2002-01-10T02:47:50Z", -7 * kHour},
    {"Mdt", "Tue, 15 Mar 2011 10:20:30 MDT", "2011-03-15T16:20:30Z", -6 * kHour},
    {"Pst", "Tue, 15 Mar 2011 10:20:30 PST", "2011-03-15T18:20:30Z", -8 * kHour},
    {"PdtLowerCase", "Tue, 15 Mar 2011 10:20:30 pdt", "2011-03-15T17:20:30Z", -7 * kHour},
    {"MilitaryLetterIsUtc", "Tue, 15 Mar 2011 10:20:30 Q", "2011-03-15T10:20:30Z"},
    {"MinusZeroIsUtc", "Tue, 15 Mar 2011 10:20:30 -0000", "2011-03-15T10:20:30Z"},
    {"ThreeDigitOffset", "Mon, 21 Aug 95 13:30:57 -600", "1995-08-21T19:30:57Z", -6 * kHour},
    {"OffsetWithColon", "Tue, 15 Mar 2011 10:20:30 +05:30", "2011-03-15T04:50:30Z",
     5 * kHour + 1800},
    {"GmtWithOffset", "Tue, 15 Mar 2011 10:20:30 GMT+01:00", "2011-03-15T09:20:30Z", kHour},
    {"NumericOffsetWinsOverName", "Tue, 15 Mar 2011 10:20:30 GMT +0100", "2011-03-15T09:20:30Z",
     kHour},
    {"UnknownZoneNameReadsAsUtc", "Tue, 15 Mar 2011 10:20:30 XST", "2011-03-15T10:20:30Z"},
    // Common abbreviations from outside the US
    {"Cet", "Tue, 15 Mar 2011 10:20:30 CET", "2011-03-15T09:20:30Z", kHour},
    {"Cest", "Tue, 15 Mar 2011 10:20:30 CEST", "2011-03-15T08:20:30Z", 2 * kHour},
    {"Eet", "Tue, 15 Mar 2011 10:20:30 EET", "2011-03-15T08:20:30Z", 2 * kHour},
    {"Eest", "Tue, 15 Mar 2011 10:20:30 EEST", "2011-03-15T07:20:30Z", 3 * kHour},
    {"Bst", "Tue, 15 Mar 2011 10:20:30 BST", "2011-03-15T09:20:30Z", kHour},
    {"IstIsIndia", "Tue, 15 Mar 2011 10:20:30 IST", "2011-03-15T04:50:30Z", 5 * kHour + 1800},
    {"Jst", "Tue, 15 Mar 2011 10:20:30 JST", "2011-03-15T01:20:30Z", 9 * kHour},
    {"Msk", "Tue, 15 Mar 2011 10:20:30 MSK", "2011-03-15T07:20:30Z", 3 * kHour},
    {"Aest", "Tue, 15 Mar 2011 10:20:30 AEST", "2011-03-15T00:20:30Z", 10 * kHour},
    {"Aedt", "Tue, 15 Mar 2011 10:20:30 AEDT", "2011-03-14T23:20:30Z", 11 * kHour},
    {"Hkt", "Tue, 15 Mar 2011 10:20:30 HKT", "2011-03-15T02:20:30Z", 8 * kHour},
    // Comments
    {"ZoneComment", "Sun, 7 Feb 2010 14:02:38 -0800 (PST)", "2010-02-07T22:02:38Z", -8 * kHour},
    {"OffsetComment", "Tue, 15 Mar 2011 10:20:30 +0100 (GMT+01:00)", "2011-03-15T09:20:30Z", kHour},
    {"CommentBeforeZone", "Wed, 20 Sep 1995 00:19:00 (EDT) -0400", "1995-09-20T04:19:00Z",
     -4 * kHour},
    {"NestedCommentWithQuotedParenthesis", "Tue, 15 Mar 2011 10:20:30 +0100 (a (b \\) 1999) c)",
     "2011-03-15T09:20:30Z", kHour},
    {"CommentInsideTheTime", "Tue, 15 Mar 2011 10:20 (local) :30 +0000", "2011-03-15T10:20:30Z"},
    {"BlanksAroundTimeColons", "Tue, 15 Mar 2011 10 : 20 : 30 +0000", "2011-03-15T10:20:30Z"},
    {"UnclosedComment", "Tue, 15 Mar 2011 10:20:30 +0100 (PDT", "2011-03-15T09:20:30Z", kHour},
    // Loose forms
    {"NoWeekday", "13 Mar 2003 12:44:07 -0500", "2003-03-13T17:44:07Z", -5 * kHour},
    {"WrongWeekdayIgnored", "Mon, 15 Mar 2011 10:20:30 +0000", "2011-03-15T10:20:30Z"},
    {"FullNames", "Tuesday, 15 March 2011 10:20:30 +0000", "2011-03-15T10:20:30Z"},
    {"MonthInCapitals", "15 MAR 2011 10:20:30 +0000", "2011-03-15T10:20:30Z"},
    {"MonthInLowerCase", "15 mar 2011 10:20:30 +0000", "2011-03-15T10:20:30Z"},
    {"NoSeconds", "Wed, 11 Feb 98 11:51 CST", "1998-02-11T17:51:00Z", -6 * kHour},
    {"ExtraBlanks", "Thu,      13        Feb          1969      23:32   -0330 (Newfoundland Time)",
     "1969-02-14T03:02:00Z", -3 * kHour - 1800},
    {"FoldedHeader", "Tue, 15 Mar 2011\r\n 10:20:30\t+0000", "2011-03-15T10:20:30Z"},
    {"NoBlankAfterComma", "Tue,15 Mar 2011 10:20:30 +0000", "2011-03-15T10:20:30Z"},
    {"DotAfterDay", "Di, 15. Mar 2011 10:20:30 +0100", "2011-03-15T09:20:30Z", kHour},
    {"CommaAfterDay", "Tue, Mar 15, 2011 10:20:30 -0500", "2011-03-15T15:20:30Z", -5 * kHour},
    {"FractionOfSecond", "Tue, 15 Mar 2011 10:20:30.750 +0000", "2011-03-15T10:20:30Z"},
    {"LeapSecond", "Sat, 31 Dec 2016 23:59:60 +0000", "2017-01-01T00:00:00Z"},
    {"NoZoneIsUtc", "Wed, 15 Feb 1995 09:38:18", "1995-02-15T09:38:18Z"},
    {"NoTimeIsMidnight", "15 Mar 2011", "2011-03-15T00:00:00Z"},
    // Years
    {"TwoDigitYear49Is2049", "1 Jan 49 00:00:00 +0000", "2049-01-01T00:00:00Z"},
    {"TwoDigitYear50Is1950", "1 Jan 50 00:00:00 +0000", "1950-01-01T00:00:00Z"},
    {"TwoDigitYear00Is2000", "1 Jan 00 00:00:00 +0000", "2000-01-01T00:00:00Z"},
    {"ThreeDigitYearFrom1900", "Tue, 15 Mar 111 10:20:30 +0000", "2011-03-15T10:20:30Z"},
    {"YearBeforeTheUnixEpoch", "1 Jan 1601 00:00:00 +0000", "1601-01-01T00:00:00Z"},
    {"FarFutureYear", "Mon, 30 Jun 3609 15:33:50 +0600", "3609-06-30T09:33:50Z", 6 * kHour},
    {"FiveDigitYear", "1 Jan 12345 00:00:00 +0000", "12345-01-01T00:00:00Z"},
    // Shapes found in archives
    {"Asctime", "Tue Mar 15 10:20:30 2011", "2011-03-15T10:20:30Z"},
    {"AsctimeWithZone", "Tue Mar 15 10:20:30 PDT 2011", "2011-03-15T17:20:30Z", -7 * kHour},
    {"IsoWithBlank", "2011-03-15 10:20:30 +0530", "2011-03-15T04:50:30Z", 5 * kHour + 1800},
    {"IsoWithT", "2011-03-15T10:20:30Z", "2011-03-15T10:20:30Z"},
    {"IsoWithFractionAndOffset", "2011-03-15T10:20:30.250-05:00", "2011-03-15T15:20:30Z",
     -5 * kHour},
    {"DayMonthYearDashed", "15-Oct-2011 10:20:30 +0000", "2011-10-15T10:20:30Z"},
    {"Pm", "Tuesday, March 15, 2011 10:20 PM", "2011-03-15T22:20:00Z"},
    {"TwelveAmIsMidnight", "Tue, 15 Mar 2011 12:05:00 AM +0000", "2011-03-15T00:05:00Z"},
    // Nothing usable
    {"Empty", "", nullptr},
    {"Garbage", "<HR>", nullptr},
    {"MonthThirteen", "2011-13-15 10:20:30 +0000", nullptr},
    {"DayThirtyTwo", "Tue, 32 Mar 2011 10:20:30 +0000", nullptr},
    {"February30", "30 Feb 2011 10:20:30 +0000", nullptr},
    {"HourTwentyFive", "Tue, 15 Mar 2011 25:20:30 +0000", nullptr},
    {"MinuteSixty", "Tue, 15 Mar 2011 10:60:30 +0000", nullptr},
    {"SecondSixtyOne", "Tue, 15 Mar 2011 10:20:61 +0000", nullptr},
    {"MinutesWithoutHour", "Wed, 15 Dec 2010    59:10 -0500", nullptr},
    {"ZoneBeyondFourteenHours", "Tue, 15 Mar 2011 10:20:30 +2500", nullptr},
    {"ZoneMinutesSixty", "Tue, 15 Mar 2011 10:20:30 +0560", nullptr},
    {"Pm13", "Tue, 15 Mar 2011 13:20 PM", nullptr},
    {"YearZero", "1 Jan 0000 00:00:00 +0000", nullptr},
    {"YearBeyondQDateTime", "1 Jan 999999999 00:00:00 +0000", nullptr},
    {"NoYear", "Tue, 15 Mar 10:20:30 +0000", nullptr},
    {"NoMonth", "Tue, 15 2011 10:20:30 +0000", nullptr},
    {"UnknownMonth", "Pn, 29 paX 2007 21:13:00 +0100", nullptr},
    {"TwoMonths", "15 Mar Apr 2011 10:20:30 +0000", nullptr},
    {"ExtraNumber", "15 Mar 2011 7 10:20:30 +0000", nullptr},
    {"SlashedDate", "03/15/2011 10:20:30 +0000", nullptr},
    {"HugeNumber", "15 Mar 20111111111111111111 10:20:30 +0000", nullptr},
};

class ParseRfc5322Date : public ::testing::TestWithParam<DateCase> {};

TEST_P(ParseRfc5322Date, ReadsTheInstantAndItsOffset)
{
    const DateCase &c = GetParam();

    const std::optional<QDateTime> parsed = parseRfc5322Date(QString::fromUtf8(c.header));

    if (!c.utc) {
        // The message is evaluated only when the expectation fails, that is when parsed holds a
        // value, so the dereference never meets an empty optional.
        EXPECT_FALSE(parsed.has_value()) << utcText(*parsed).toStdString();
        return;
    }
    // An assertion rather than an expectation, since the lines below dereference the result.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(utcText(*parsed), QString::fromLatin1(c.utc));
    // Compared apart from the instant, because utcText drops the offset: a parser that returned
    // 04:50:30 UTC for 10:20:30 +0530 would pass the line above and fail here.
    EXPECT_EQ(parsed->offsetFromUtc(), c.offsetSecs);
}

INSTANTIATE_TEST_SUITE_P(Forms, ParseRfc5322Date, ::testing::ValuesIn(kDateCases),
                         [](const ::testing::TestParamInfo<DateCase> &info) {
                             return std::string(info.param.name);
                         });

// --- The corpus against Python's reading -------------------------------------------------

/// The first Date field of the message's top header block, unfolded; nullopt when the
/// block has none.
std::optional<QString> topDateField(const QByteArray &message)
{
    // Stays empty until a Date field is met, which keeps a message without the field apart from
    // one whose field is blank: the first returns nullopt, the second an empty string.
    std::optional<QByteArray> value;
    // Tells whether the field read last is the Date, and so whether a folded line belongs to it.
    bool inDate = false;
    // The step is inside the body: start moves past each line break before any continue can be
    // reached, so every pass advances.
    for (qsizetype start = 0; start < message.size();) {
        qsizetype end = message.indexOf('\n', start);
        // The last line may lack a line break. The end is then the size of the message, start
        // moves one past it, and the loop stops.
        if (end < 0)
            end = message.size();
        QByteArray line = message.mid(start, end - start);
        start = end + 1;
        // Lets CRLF and bare LF messages read alike. It must precede the test for an empty line,
        // or the "\r" left of a blank CRLF line would hide the end of the headers and the body
        // would be searched too.
        if (line.endsWith('\r'))
            line.chop(1);
        // The blank line ends the header block. The test also shields the calls to front() below,
        // which need at least one character.
        if (line.isEmpty())
            break;
        // A line that begins with a blank continues the field before it. It is appended with that
        // blank, so "Tue, 15 Mar 2011" folded before "10:20:30" keeps the two apart.
        if (line.front() == ' ' || line.front() == '\t') {
            // inDate is true only after value has been set, so there is something to append to.
            // Folded lines of other fields are passed over.
            if (inDate)
                *value += line;
            continue;
        }
        // A new field begins and the Date is complete, so the first Date wins. This has to come
        // after the check for folded lines, or the value would be cut at its first fold.
        if (value)
            break;
        const qsizetype colon = line.indexOf(':');
        // A colon at 0 or none at all (-1) means no field name. The whole name is compared,
        // without regard to case, so "DATE" and "Date " match while "Resent-Date" does not.
        inDate = colon > 0 && line.left(colon).trimmed().compare("date", Qt::CaseInsensitive) == 0;
        if (inDate)
            value = line.mid(colon + 1);
    }
    if (!value)
        return std::nullopt;
    // Bytes that are not UTF-8 become U+FFFD, so a damaged header still reaches the parser as
    // text.
    return QString::fromUtf8(value->trimmed());
}

// An entry replaces the corpus's expectation for one file. The ours field has the form utcText
// produces, since the two are compared as strings.
struct DeliberateDifference {
    const char *file;
    const char *ours; ///< our reading, nullptr for none
    const char *why;
};

// Files whose Date we read differently from Python on purpose, each with the reason. Every
// record with a certain date agrees today (those whose date Python may have read wrong are
// marked uncertain and skipped).
const std::vector<DeliberateDifference> kDeliberateDifferences = {};

// Returns the first entry for the file, or nullptr when the corpus's own expectation stands. The
// pointer leads into a constant that lives as long as the program, so callers may keep it.
const DeliberateDifference *deliberateDifference(const QString &file)
{
    for (const DeliberateDifference &d : kDeliberateDifferences) {
        if (file == QLatin1String(d.file))
            return &d;
    }
    return nullptr;
}

TEST(ParseRfc5322DateCorpus, AgreesWithPythonOnEveryCertainDate)
{
    const QByteArray jsonl =
        testsupport::readFile(testsupport::corpusPath(QStringLiteral("expected.jsonl")));
    // With an empty list the loop below would compare nothing and the test would pass.
    ASSERT_FALSE(jsonl.isEmpty());

    // The file holds one JSON object per line. Splitting leaves an empty piece after a final line
    // break, which the check for blank lines skips.
    for (const QByteArray &line : jsonl.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        const QString file = record.value(QStringLiteral("file")).toString();
        // Also catches a line that is not valid JSON: it parses to an empty object, whose file
        // name is empty. The line itself is printed to find it by.
        ASSERT_FALSE(file.isEmpty()) << line.toStdString();
        // A record without the "uncertain" key yields an empty array here, so it is compared like
        // the others.
        if (record.value(QStringLiteral("uncertain")).toArray().contains(QStringLiteral("date")))
            continue;
        const QJsonValue expected = record.value(QStringLiteral("date"));
        const std::optional<QString> header =
            topDateField(testsupport::readFile(testsupport::corpusPath(file)));

        std::optional<QDateTime> parsed;
        // A missing Date field and one that cannot be read both leave parsed empty, and both match
        // a record without a date.
        if (header)
            parsed = parseRfc5322Date(*header);
        const QString ours = parsed ? utcText(*parsed) : QString();

        // A null date and an absent one both become the empty string, the same value ours has when
        // nothing was parsed.
        QString wanted = expected.isNull() ? QString() : expected.toString();
        // Applied last, so an entry overrides the record, including with "no date" when its ours
        // is nullptr.
        if (const DeliberateDifference *d = deliberateDifference(file))
            wanted = d->ours ? QString::fromLatin1(d->ours) : QString();
        // An expectation, so one run lists every file that disagrees. Only the instant is compared
        // here, to the second; offsets are left to the table above. The "(none)" tells a missing
        // field from one that did not parse.
        EXPECT_EQ(ours, wanted) << file.toStdString() << " Date: "
                                << header.value_or(QStringLiteral("(none)")).toStdString();
    }
}

} // namespace
