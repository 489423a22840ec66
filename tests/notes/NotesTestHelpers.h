#pragma once

#include "notes/LNDatabase.h"
#include "notes/LNNote.h"
#include "notes/LNNotesSession.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace notestest {

/// What a file looked like: its bytes, its modification time to the nanosecond, and
/// the names in its folder (so a side file appearing beside it shows).
struct FileSnapshot {
    QByteArray bytes;
    std::int64_t mtimeNs = -1;
    QStringList folderEntries;
    bool operator==(const FileSnapshot &) const = default;
};
FileSnapshot snapshot(const QString &path);
void PrintTo(const FileSnapshot &shot, std::ostream *os);

/// Builds a template from tests/data/notes/small-design.txt at `path`.
void makeSmallTemplate(const QString &path);

/// A new database at `path` made from the template at `templatePath`, open.
LNDatabase createDatabase(const QString &templatePath, const QString &path);

/// Adds a text item of one value.
LNSTATUS addText(LNDocument &document, const char *name, const QString &value);

/// NsfInspect that fails the test on a non-zero status.
QJsonObject inspect(const QString &path);

/// Names of the entries of a folder, hidden ones included.
QStringList folderEntries(const QString &folder);

} // namespace notestest
