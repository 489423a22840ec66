#pragma once

#include <QByteArray>

/// @short A message file as a run recorded it: enough to know, without reading it
/// again, that it still holds the same bytes (same size and modification time).
struct HashedFile {
    qint64 size = 0;
    qint64 mtimeMs = 0;
    QByteArray sha256;
};
