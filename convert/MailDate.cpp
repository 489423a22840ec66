#include "convert/MailDate.h"

#include <QRegularExpression>

#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>

namespace {

// Real zones lie between -12:00 and +14:00; a larger offset is a broken header.
constexpr int kMaxZoneOffsetSecs = 14 * 3600;
// Longer digit runs are not dates, and would overflow the arithmetic below.
constexpr qsizetype kMaxNumberDigits = 9;

constexpr const char *kMonthNames[] = {"january",   "february", "march",    "april",
                                       "may",       "june",     "july",     "august",
                                       "september", "october",  "november", "december"};

struct NamedZone {
    const char *name;
    int minutes;
};
// The zone names RFC 5322 knows (obs-zone), UTC, and the abbreviations mail from Europe
// and Asia commonly carries, read as the zone most mail with that name comes from (IST
// as India, CST as US Central). Names outside this list are not guessed at.
constexpr NamedZone kNamedZones[] = {
    {"UT", 0},         {"UTC", 0},        {"GMT", 0},           {"Z", 0},         {"EST", -5 * 60},
    {"EDT", -4 * 60},  {"CST", -6 * 60},  {"CDT", -5 * 60},     {"MST", -7 * 60}, {"MDT", -6 * 60},
    {"PST", -8 * 60},  {"PDT", -7 * 60},  {"CET", 1 * 60},      {"CEST", 2 * 60}, {"EET", 2 * 60},
    {"EEST", 3 * 60},  {"BST", 1 * 60},   {"IST", 5 * 60 + 30}, {"JST", 9 * 60},  {"MSK", 3 * 60},
    {"AEST", 10 * 60}, {"AEDT", 11 * 60}, {"HKT", 8 * 60}};

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool allDigits(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), isAsciiDigit);
}

bool allLetters(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), isAsciiLetter);
}

/// Value of a run of at most kMaxNumberDigits ASCII digits.
int toInt(QStringView digits)
{
    int n = 0;
    for (QChar c : digits)
        n = n * 10 + (c.unicode() - u'0');
    return n;
}

/// 1-based index of the name that `word` abbreviates (three letters at least), 0 if none.
template <std::size_t N> int nameIndex(QStringView word, const char *const (&names)[N])
{
    if (word.size() < 3)
        return 0;
    for (std::size_t i = 0; i < N; ++i) {
        if (QLatin1String(names[i]).startsWith(word, Qt::CaseInsensitive))
            return int(i) + 1;
    }
    return 0;
}

/// RFC 5322 section 4.3: two-digit years 00-49 are 20xx, 50-99 19xx; three-digit years
/// count from 1900. Longer years are taken as written.
int fullYear(int year, qsizetype digits)
{
    if (digits <= 2)
        return year < 50 ? 2000 + year : 1900 + year;
    if (digits == 3)
        return 1900 + year;
    return year;
}

/// The text with its RFC 5322 comments ("(PDT)", nested, with quoted pairs) blanked out.
QString withoutComments(QStringView text)
{
    QString out;
    out.reserve(text.size());
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (depth > 0) {
            if (c == u'\\')
                ++i;
            else if (c == u'(')
                ++depth;
            else if (c == u')')
                --depth;
            continue;
        }
        if (c == u'(') {
            ++depth;
            out += u' ';
            continue;
        }
        out += c;
    }
    return out;
}

struct ZoneReading {
    enum Kind { NotAZone, Impossible, Offset } kind = NotAZone;
    int offsetSecs = 0;
    bool numeric = false;
};

/// "+0530", "-0500", "+05:30"; older mailers also wrote "-600" and "+5".
ZoneReading readNumericZone(QStringView s)
{
    const int sign = s.front() == u'-' ? -1 : 1;
    s = s.mid(1);
    int hours = 0;
    int minutes = 0;
    if (s.size() == 5 && s[2] == u':' && allDigits(s.left(2)) && allDigits(s.mid(3))) {
        hours = toInt(s.left(2));
        minutes = toInt(s.mid(3));
    } else if (allDigits(s) && s.size() <= 4) {
        const int n = toInt(s);
        hours = s.size() <= 2 ? n : n / 100;
        minutes = s.size() <= 2 ? 0 : n % 100;
    } else {
        return {};
    }
    const int secs = (hours * 60 + minutes) * 60;
    if (minutes >= 60 || secs > kMaxZoneOffsetSecs)
        return {ZoneReading::Impossible};
    return {ZoneReading::Offset, sign * secs, true};
}

ZoneReading readZone(QStringView s)
{
    if (s.startsWith(u'+') || s.startsWith(u'-'))
        return readNumericZone(s);
    // "GMT+01:00", "UTC-5": an offset written after the name of the zero zone.
    for (const char *prefix : {"GMT", "UTC", "UT"}) {
        const QLatin1String name(prefix);
        if (s.size() > name.size() && s.startsWith(name, Qt::CaseInsensitive) &&
            (s[name.size()] == u'+' || s[name.size()] == u'-'))
            return readNumericZone(s.mid(name.size()));
    }
    for (const NamedZone &zone : kNamedZones) {
        if (s.compare(QLatin1String(zone.name), Qt::CaseInsensitive) == 0)
            return {ZoneReading::Offset, zone.minutes * 60, false};
    }
    // Military letters: RFC 822 defined them with the wrong sign, so RFC 5322 says to read
    // them as an unknown zone, that is UTC. "J" is not a zone.
    if (s.size() == 1 && isAsciiLetter(s[0]) && s[0].toUpper() != u'J')
        return {ZoneReading::Offset, 0, false};
    return {};
}

/// Collects the parts of a date from its tokens, in any order, then checks them.
class DateReader {
public:
    /// Takes one blank-separated token; false when it makes the text unusable.
    bool read(QStringView token);
    std::optional<QDateTime> result() const;

private:
    bool readTime(QStringView token);
    bool readDashedDate(QStringView token);
    bool takeZone(const ZoneReading &zone);

    struct Number {
        int value;
        qsizetype digits;
    };
    QVarLengthArray<Number, 4> m_numbers; // day and year, in the order written
    int m_month = 0;
    int m_monthWords = 0;
    // A date written in one token ("2011-03-15", "15-Mar-2011").
    bool m_dashed = false;
    int m_dashedDay = 0;
    int m_dashedYear = 0;

    bool m_haveTime = false;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
    enum { NoMeridiem, Am, Pm } m_meridiem = NoMeridiem;

    std::optional<int> m_offsetSecs;
    bool m_numericZone = false;
};

bool DateReader::read(QStringView token)
{
    // "15." and "Mar." as some locales write them.
    while (token.endsWith(u'.'))
        token.chop(1);
    if (token.isEmpty())
        return true;
    const ZoneReading zone = readZone(token);
    if (zone.kind != ZoneReading::NotAZone)
        return takeZone(zone);
    // A dash before any colon starts a date ("2011-03-15T10:20:30-05:00"); after one, it
    // starts the zone of a time ("10:20:30-0500").
    const qsizetype dash = token.indexOf(u'-');
    const qsizetype colon = token.indexOf(u':');
    if (isAsciiDigit(token.front()) && dash > 0 && (colon < 0 || dash < colon))
        return readDashedDate(token);
    if (colon >= 0)
        return readTime(token);
    if (allDigits(token)) {
        if (token.size() > kMaxNumberDigits)
            return false;
        m_numbers.append({toInt(token), token.size()});
        return true;
    }
    if (allLetters(token)) {
        if (const int month = nameIndex(token, kMonthNames)) {
            m_month = month;
            ++m_monthWords;
        } else if (token.compare(u"am", Qt::CaseInsensitive) == 0) {
            m_meridiem = Am;
        } else if (token.compare(u"pm", Qt::CaseInsensitive) == 0) {
            m_meridiem = Pm;
        }
        // Weekdays are ignored, right or wrong, and so are zone names RFC 5322 does not
        // know ("CET", "MOW"): such a zone reads as UTC.
        return true;
    }
    // Words mixed with digits ("H0500") are noise; digits with other signs ("03/15/2011")
    // are a date we cannot read safely.
    return std::any_of(token.begin(), token.end(), isAsciiLetter) ||
           !std::any_of(token.begin(), token.end(), isAsciiDigit);
}

/// "10:20", "10:20:30", "10:20:30.250", each optionally followed by a zone ("10:20:30Z",
/// "10:20:30+05:30") or "AM"/"PM".
bool DateReader::readTime(QStringView token)
{
    if (m_haveTime)
        return false;
    qsizetype i = 0;
    auto number = [&](qsizetype minDigits, qsizetype maxDigits) {
        const qsizetype start = i;
        while (i < token.size() && i - start < maxDigits && isAsciiDigit(token[i]))
            ++i;
        return i - start < minDigits ? -1 : toInt(token.mid(start, i - start));
    };
    auto skip = [&](QChar c) {
        if (i < token.size() && token[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    m_hour = number(1, 2);
    if (m_hour < 0 || !skip(u':'))
        return false;
    m_minute = number(2, 2);
    if (m_minute < 0)
        return false;
    if (skip(u':')) {
        m_second = number(2, 2);
        if (m_second < 0)
            return false;
        // Fractions of a second are dropped.
        if (i + 1 < token.size() && (token[i] == u'.' || token[i] == u',') &&
            isAsciiDigit(token[i + 1])) {
            ++i;
            while (i < token.size() && isAsciiDigit(token[i]))
                ++i;
        }
    }
    m_haveTime = true;
    const QStringView rest = token.mid(i);
    if (rest.isEmpty())
        return true;
    if (rest.compare(u"am", Qt::CaseInsensitive) == 0 ||
        rest.compare(u"pm", Qt::CaseInsensitive) == 0) {
        m_meridiem = rest.front().toLower() == u'a' ? Am : Pm;
        return true;
    }
    const ZoneReading zone = readZone(rest);
    return zone.kind != ZoneReading::NotAZone && takeZone(zone);
}

/// "2011-03-15" (with an optional "T10:20:30Z" time) or "15-Mar-2011".
bool DateReader::readDashedDate(QStringView token)
{
    if (m_dashed)
        return false;
    // An ISO time follows a "T" between two digits (not the "t" of "Oct").
    qsizetype t = -1;
    for (qsizetype i = 1; i + 1 < token.size() && t < 0; ++i) {
        if (token[i].toUpper() == u'T' && isAsciiDigit(token[i - 1]) && isAsciiDigit(token[i + 1]))
            t = i;
    }
    const QStringView date = t < 0 ? token : token.left(t);
    if (t >= 0 && !readTime(token.mid(t + 1)))
        return false;
    const auto parts = date.split(u'-');
    if (parts.size() != 3 || parts[0].size() > kMaxNumberDigits ||
        parts[2].size() > kMaxNumberDigits)
        return false;
    if (allDigits(parts[0]) && parts[0].size() >= 4 && allDigits(parts[1]) &&
        parts[1].size() <= 2 && allDigits(parts[2]) && parts[2].size() <= 2) {
        m_dashedYear = toInt(parts[0]);
        m_month = toInt(parts[1]);
        m_dashedDay = toInt(parts[2]);
    } else if (allDigits(parts[0]) && parts[0].size() <= 2 && nameIndex(parts[1], kMonthNames) &&
               allDigits(parts[2]) && parts[2].size() >= 2) {
        m_dashedDay = toInt(parts[0]);
        m_month = nameIndex(parts[1], kMonthNames);
        m_dashedYear = fullYear(toInt(parts[2]), parts[2].size());
    } else {
        return false;
    }
    m_dashed = true;
    return true;
}

/// A numeric offset wins over a zone name ("+0000 GMT", "EST -0500"); the first of each
/// kind counts.
bool DateReader::takeZone(const ZoneReading &zone)
{
    if (zone.kind == ZoneReading::Impossible)
        return false;
    if (zone.numeric ? !m_numericZone : !m_offsetSecs) {
        m_offsetSecs = zone.offsetSecs;
        m_numericZone = zone.numeric;
    }
    return true;
}

std::optional<QDateTime> DateReader::result() const
{
    int day = 0;
    int year = 0;
    if (m_dashed) {
        if (!m_numbers.isEmpty() || m_monthWords > 0)
            return std::nullopt;
        day = m_dashedDay;
        year = m_dashedYear;
    } else {
        if (m_numbers.size() != 2 || m_monthWords != 1)
            return std::nullopt;
        // The year is the number with three or more digits, else the later one: "15 Mar
        // 2011", "Mar 15 10:20:30 2011", "2011 Mar 15", "15 Mar 11".
        const bool yearFirst = m_numbers[0].digits >= 3;
        const Number &d = m_numbers[yearFirst ? 1 : 0];
        const Number &y = m_numbers[yearFirst ? 0 : 1];
        day = d.value;
        year = fullYear(y.value, y.digits);
    }
    if (!QDate::isValid(year, m_month, day))
        return std::nullopt;

    int hour = m_hour;
    if (m_meridiem != NoMeridiem) {
        if (!m_haveTime || hour < 1 || hour > 12)
            return std::nullopt;
        hour = hour % 12 + (m_meridiem == Pm ? 12 : 0);
    }
    // RFC 5322 allows a leap second: 23:59:60 is the first moment of the next day.
    const bool leapSecond = m_second == 60;
    if (hour > 23 || m_minute > 59 || m_second > 60)
        return std::nullopt;

    // A date without any zone names no instant of its own; UTC is the usual reading
    // (RFC 5322 reads "-0000" the same way).
    QDateTime moment(QDate(year, m_month, day), QTime(hour, m_minute, leapSecond ? 59 : m_second),
                     Qt::OffsetFromUTC, m_offsetSecs.value_or(0));
    if (leapSecond)
        moment = moment.addSecs(1);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

} // namespace

std::optional<QDateTime> parseRfc5322Date(const QString &text)
{
    // The obsolete syntax allows comments and blanks around the colons of the time
    // ("10:20 (local) :30"): the time reads as one token without them.
    static const QRegularExpression blanksAroundColon(QStringLiteral("\\s*:\\s*"));
    const QString plain = withoutComments(text).replace(blanksAroundColon, QStringLiteral(":"));
    DateReader reader;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= plain.size(); ++i) {
        const bool separator = i == plain.size() || plain[i].isSpace() || plain[i] == u',';
        if (!separator) {
            if (start < 0)
                start = i;
            continue;
        }
        if (start >= 0 && !reader.read(QStringView(plain).mid(start, i - start)))
            return std::nullopt;
        start = -1;
    }
    return reader.result();
}
