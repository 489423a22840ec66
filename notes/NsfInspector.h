#pragma once

#include "notes/LNStatus.h"

#include <QJsonObject>
#include <QString>

/// Reads a database without writing to it and describes it as
/// {"title", "folders": [{"name", "documents": [ids]}], "documents": [{"id",
/// "items": [{"name", "type", "value"}], "attachments": [{"name", "size", "sha256"}]}]}.
/// Item types are "text", "datetime", "html" (other raw types: "raw<N>"); a text item
/// of one value has a string value, of several an array; date-times are ISO 8601 with
/// their offset; html values are the bytes read as UTF-8.
LNSTATUS NsfInspect(const QString &path, QJsonObject *out);

/// The same description as readable text, for a terminal.
QString NsfInspectText(const QJsonObject &inspection);
