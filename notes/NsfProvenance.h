#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

/// @short Where one memo came from: the message file as the run read it.
struct NsfSourceRecord {
    QByteArray path;          ///< relative to the source root; the file system's bytes
    std::int64_t size = 0;    ///< bytes read
    std::int64_t mtimeMs = 0; ///< modification time, milliseconds since 1970 (UTC)
    QByteArray sha256;        ///< of the raw bytes, 32 bytes
    QByteArray messageId;     ///< UTF-8, as the header gives it; empty when there is none
    QStringList warnings;     ///< what the memo could not keep, one line each
    /// The memo of the same file, stored before the file changed, that this one takes
    /// the place of: it goes in the same transaction. 0: none.
    std::int64_t replacesNote = 0;
};

/// @short A memo an earlier run stored in a folder, as a later run matches it to a file.
struct NsfStoredMemo {
    std::int64_t noteId = 0;
    QByteArray path;       ///< relative to the source root
    QByteArray sha256;     ///< of the raw bytes the memo was made from
    QByteArray sourceRoot; ///< the root of the run that made it
};

/// @short What a run records of itself when it starts.
struct NsfRunStart {
    QDateTime started;
    QByteArray sourceRoot; ///< the file system's bytes
    QString mode;          ///< "text" or "html", " retry" added for a run of failures only
};

/// @short A run's counts as it ends.
struct NsfRunTotals {
    std::int64_t saved = 0;
    std::int64_t present = 0; ///< found already stored by an earlier run, not stored again
    std::int64_t failed = 0;
    std::int64_t skipped = 0;
    std::int64_t warnings = 0;
    bool stopped = false;
};

enum class NsfProblemKind { Failed, Skipped, Warning };

/// The problems table's word for a kind ("failed", "skipped", "warning").
const char *nsfProblemKindName(NsfProblemKind kind);
