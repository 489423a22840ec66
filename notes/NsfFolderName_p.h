#pragma once

#include <QString>
#include <QStringList>

/// @short Folder names: "\" nests a folder under the folder named by the part before
/// the last "\" ("Archive\Inbox\2011" lives in "Archive\Inbox").
namespace nsffolder {

/// Not empty, and no part between backslashes is empty.
bool isValid(const QString &name);
/// The names from the outermost folder down to `name` itself:
/// "A\B\C" gives "A", "A\B", "A\B\C".
QStringList lineage(const QString &name);

} // namespace nsffolder
