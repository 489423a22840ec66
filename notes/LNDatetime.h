#pragma once

#include <QDateTime>
#include <QString>

/// A local date and time with its offset from UTC.
class LNDatetime {
public:
    void SetDate(int month, int day, int year);
    void SetTime(int hour, int minute, int second, int hundredths);
    /// Offset of the local fields from UTC in seconds (east positive). When never
    /// set, the machine's offset at that local time is used.
    void SetUtcOffset(int seconds);

    bool isValid() const;
    /// ISO 8601 with the offset: 2011-03-15T15:50:30+05:30.
    QString toIsoString() const;
    /// Parses what toIsoString wrote.
    static LNDatetime fromIsoString(const QString &text);
    /// The local fields and offset of a moment as seen on this machine.
    static LNDatetime fromLocal(const QDateTime &moment);

private:
    int m_year = 0, m_month = 0, m_day = 0;
    int m_hour = 0, m_minute = 0, m_second = 0, m_hundredths = 0;
    bool m_hasOffset = false;
    int m_offset = 0;
};

/// A date-time list item's value.
class LNDatetimes {
public:
    void SetValue(const LNDatetime &value) { m_values = {value}; }
    const QList<LNDatetime> &values() const { return m_values; }

private:
    QList<LNDatetime> m_values;
};
