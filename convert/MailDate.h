#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

/// The moment a mail Date header names, with the sender's offset from UTC
/// (Qt::OffsetFromUTC), or nullopt when the text holds no usable date.
///
/// Reads RFC 5322 dates and the forms real mail carries besides: obsolete zones (UT, GMT,
/// US zones, military letters), zone comments, missing or wrong weekdays, missing seconds,
/// two- and three-digit years, loose blanks and punctuation, and a few shapes found in
/// archives (asctime "Tue Mar 15 10:20:30 2011", "2011-03-15 10:20:30 +0530",
/// "15-Mar-2011 10:20:30"). A date without a zone is read as UTC. Impossible fields
/// (month 13, day 32, hour 25, zone +2500) make the whole text unusable.
std::optional<QDateTime> parseRfc5322Date(const QString &text);
