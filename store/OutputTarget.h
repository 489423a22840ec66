#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// @short Whether a path may receive something the program writes (a log, a report, a
/// database, the folder that run folders are made in), checked before the first byte.
///
/// Nothing written may land on what the run reads: a message of its source, the database
/// it reads, another output of the same run. A symbolic link is never written through,
/// and a FIFO, a device or a socket is never opened for writing (opening one can hang or
/// reach hardware). A log or report is never written over a database. A database or log
/// inside a source tree is refused when its name could be taken for a message (".eml" in
/// any letter case): the next scan of that tree would read it as one.
namespace outputtarget {

enum class Kind {
    File,      ///< a log or a report, replaced whole
    Database,  ///< the database a run writes into, created when missing
    RunFolder, ///< the folder a new run folder is made in
};

/// What the run reads or writes besides the target.
struct Inputs {
    /// Source trees (or single message files) of the run.
    QStringList sources;
    /// Other files of the run, each with what it is in a refusal ("the database being
    /// read"); a target that is one of them, by name or by identity, is refused.
    QList<std::pair<QString, QString>> files;
};

/// Empty when `path` may be written as `kind`; otherwise why not, as the rest of a
/// sentence that starts with the path ("is a symbolic link: name the file itself").
[[nodiscard]] QString refusal(const QString &path, Kind kind, const Inputs &inputs);

/// `path` absolute and cleaned, with the folder it lies in resolved through symbolic
/// links when that folder exists: two names of one place compare equal.
[[nodiscard]] QString resolvedPath(const QString &path);

} // namespace outputtarget
