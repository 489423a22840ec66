/*
 * Checks and takes apart nested folder names as plain strings.
 */
#include "notes/NsfFolderName_p.h"

namespace nsffolder {

namespace {
const QChar kSeparator = QLatin1Char('\\');
}

bool isValid(const QString &name)
{
    if (name.isEmpty())
        return false;
    // A leading, trailing or doubled backslash leaves an empty part, so "A\" is refused.
    for (const QString &part : name.split(kSeparator)) {
        if (part.isEmpty())
            return false;
    }
    return true;
}

QStringList lineage(const QString &name)
{
    QStringList names;
    qsizetype at = name.indexOf(kSeparator);
    while (at >= 0) {
        // Cuts before each separator, so no name ends in one.
        names.append(name.left(at));
        at = name.indexOf(kSeparator, at + 1);
    }
    names.append(name);
    return names;
}

} // namespace nsffolder
