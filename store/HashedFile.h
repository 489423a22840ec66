#pragma once

#include <QByteArray>
#include <QHash>

/// @short A message file as a run read it: enough to know, without reading it again,
/// that it still holds the same bytes (same size and modification time).
struct HashedFile {
    qint64 size = 0;
    qint64 mtimeMs = 0;
    QByteArray sha256;
};

/// Files by their path relative to the source root (see SourcePaths.h).
using HashedFiles = QHash<QByteArray, HashedFile>;
