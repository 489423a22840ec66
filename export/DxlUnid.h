#pragma once

#include <QByteArray>
#include <QString>

/// @short The universal ids of exported memos: 32 upper-case hex digits that stay the
/// same from one export of a database to the next, so that an import with "replace
/// else create" replaces the memos an earlier import made instead of adding copies.
namespace dxl {

/// For a memo made from a message file: from the file's SHA-256 and the Notes folder
/// it is exported into. `occurrence` counts earlier memos of the same file in that
/// folder (0 for the first), so two copies of one file stay two documents.
QByteArray unidFromSource(const QByteArray &sha256, const QString &folder, int occurrence);

/// For a memo without a source record: from a digest of its content.
QByteArray unidFromContent(const QByteArray &contentSha256, const QString &folder, int occurrence);

} // namespace dxl
