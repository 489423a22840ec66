#pragma once

#include <QLatin1String>
#include <QString>

/// The reason a message fails for want of memory, in the log and in the database. A
/// later run does not try a file whose open failure reads so, since it would most likely
/// run out of memory again; --retry-failed tries it on purpose.
inline constexpr char kOutOfMemoryReason[] = "not enough memory to convert it";

inline bool isOutOfMemoryReason(const QString &reason)
{
    return reason.startsWith(QLatin1String(kOutOfMemoryReason));
}
