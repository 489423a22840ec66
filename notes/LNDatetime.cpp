/*
 * Holds a wall-clock date and time with an optional UTC offset and converts it to and from ISO
 * 8601 text. The setters store what they are given, and isValid() is the gate both conversions
 * pass through. A value that fails it becomes an empty string on the way out and a default
 * LNDatetime on the way in, which is itself invalid because its year is 0.
 */
#include "notes/LNDatetime.h"

#include <QRegularExpression>

#include <cstdlib>

namespace {

// Offsets are written as two-digit hours, so a day is the most they can say.
constexpr int kMaxUtcOffsetSeconds = 24 * 3600 - 1;

QString offsetText(int offset)
{
    // The sign is taken off first so that the divisions work on a positive number: -12600 gives
    // 12600, then 3 hours and 210 % 60 = 30 minutes, "-03:30".
    const char sign = offset < 0 ? '-' : '+';
    const int magnitude = std::abs(offset);
    QString text = QString::asprintf("%c%02d:%02d", sign, magnitude / 3600, magnitude / 60 % 60);
    // Historical local mean times are not whole minutes (Asia/Kolkata before 1906 is
    // +05:21:10); the seconds are kept rather than silently moving the moment.
    if (magnitude % 60 != 0)
        text += QString::asprintf(":%02d", magnitude % 60);
    return text;
}

} // namespace

void LNDatetime::SetDate(int month, int day, int year)
{
    m_month = month;
    m_day = day;
    m_year = year;
}

void LNDatetime::SetTime(int hour, int minute, int second, int hundredths)
{
    m_hour = hour;
    m_minute = minute;
    m_second = second;
    m_hundredths = hundredths;
}

void LNDatetime::SetUtcOffset(int seconds)
{
    // The flag keeps an offset of 0, which is UTC, apart from one that was not set.
    m_hasOffset = true;
    m_offset = seconds;
}

bool LNDatetime::isValid() const
{
    // Years stop at 9999 because the text form has four digits for them.
    return m_year >= 1 && m_year <= 9999 && QDate(m_year, m_month, m_day).isValid() &&
           QTime(m_hour, m_minute, m_second).isValid() && m_hundredths >= 0 && m_hundredths <= 99 &&
           (!m_hasOffset || std::abs(m_offset) <= kMaxUtcOffsetSeconds);
}

QString LNDatetime::toIsoString() const
{
    if (!isValid())
        return {};
    int offset = m_offset;
    if (!m_hasOffset) {
        // The offset is looked up for the stored date, not for today, so summer time comes out
        // right.
        const QDateTime local(QDate(m_year, m_month, m_day), QTime(m_hour, m_minute, m_second),
                              Qt::LocalTime);
        offset = local.offsetFromUtc();
    }
    QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", m_year, m_month, m_day,
                                     m_hour, m_minute, m_second);
    if (m_hundredths != 0)
        text += QString::asprintf(".%02d", m_hundredths);
    return text + offsetText(offset);
}

LNDatetime LNDatetime::fromIsoString(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,2}))?)"
                       R"((Z|([+-])(\d{2}):(\d{2})(?::(\d{2}))?)$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    LNDatetime result;
    if (!m.hasMatch())
        return result;
    auto number = [&m](int group) { return m.captured(group).toInt(); };
    // A single digit means tenths: ".5" becomes "50", 50 hundredths. A missing fraction is empty
    // and reads as 0.
    QString fraction = m.captured(7);
    if (fraction.size() == 1)
        fraction += QLatin1Char('0');
    result.SetDate(number(2), number(3), number(1));
    result.SetTime(number(4), number(5), number(6), fraction.toInt());
    int offset = 0;
    if (m.captured(8) != QLatin1String("Z")) {
        offset = number(10) * 3600 + number(11) * 60 + number(12);
        if (m.captured(9) == QLatin1String("-"))
            offset = -offset;
    }
    result.SetUtcOffset(offset);
    // The pattern checks only digits and layout, so month 13 or an offset of 99 hours gets this
    // far.
    if (!result.isValid())
        return LNDatetime();
    return result;
}

LNDatetime LNDatetime::fromLocal(const QDateTime &moment)
{
    LNDatetime result;
    if (!moment.isValid())
        return result;
    const QDateTime local = moment.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    result.SetDate(date.month(), date.day(), date.year());
    // Dividing cuts off rather than rounds: 999 ms gives 99, so the value stays within two digits.
    result.SetTime(time.hour(), time.minute(), time.second(), time.msec() / 10);
    result.SetUtcOffset(local.offsetFromUtc());
    return result;
}
