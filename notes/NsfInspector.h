#pragma once

#include "notes/LNStatus.h"

#include <QJsonObject>
#include <QString>

/// Reads a database without writing to it and describes it as
/// {"title", "design": [{"kind", "name"}], "folders": [{"name", "documents": [ids]}],
/// "documents": [{"id", "items": [{"name", "type", "value"}], "attachments": [{"name",
/// "size", "sha256"}], "source"?}], "runs": [...], "problems": [...]}.
/// "source" is there for a document made from a message file by a run that recorded it:
/// {"path" (relative to the source root), "size", "mtime" (ISO 8601, UTC, milliseconds),
/// "sha256" (hex, of the file's raw bytes), "message_id" (or null), "run" (its id)}.
/// "runs": [{"id", "started", "ended" (null: killed or still writing), "source_root",
/// "mode", "saved", "present", "failed", "skipped", "warnings", "stopped"}], by id.
/// "problems": [{"run", "kind" ("failed", "skipped", "warning"), "path", "reason",
/// "cleared_by" (the run that stored or failed the file later, or null)}], by id.
/// A file made before runs were recorded has empty lists and no "source".
/// Folders are sorted by name, documents and their ids by id; items and attachments
/// are in the order they were added. Item types are "text", "datetime", "html" (other
/// raw types: "raw<N>", their value in base64); a text or date-time item of one value
/// has a string value, of several an array; date-times are ISO 8601 with their offset;
/// html values are the bytes read as UTF-8. Works on a database another process is
/// writing: it shows the documents saved when the reading began.
[[nodiscard]] LNSTATUS NsfInspect(const QString &path, QJsonObject *out);

/// The same description as readable text, for a terminal: long values are shortened
/// and control characters shown as escapes, so stored text cannot steer the terminal.
QString NsfInspectText(const QJsonObject &inspection);
