#pragma once

#include "ForkedPhase.h"

#include <QString>
#include <QStringList>

#include <functional>

/// @short The measured phases of the benchmark, each meant to run in a ForkedPhase child.
namespace benchphases {

/// Every message file below `root` (names ending in ".eml" in any case, symbolic links
/// not followed), sorted.
QStringList messageFiles(const QString &root);
/// The same files one at a time, in the order the folders list them, without holding
/// a list: a list of 20,000 paths would count in a phase's peak memory.
void forEachMessageFile(const QString &root, const std::function<void(const QString &path)> &visit);
/// The folder below `root` (or `root` itself) holding the most message files.
QString largestFolder(const QString &root, qint64 *count);
/// Makes `out` a tree of about `count` messages of `root`, every n-th file in name
/// order with its folder path kept (hard links where the file system allows): the same
/// mix of messages, fewer of them. Returns the number of messages placed.
qint64 sampleTree(const QString &root, const QString &out, qint64 count);
/// Makes `out` a tree of `count` small real messages: the messages below `source` (the
/// repository's test corpus), copied in turn into `folders` folders under unique names.
/// Returns the number of messages placed.
qint64 smallMessageTree(const QString &source, const QString &out, qint64 count, int folders);
/// Reads every file once so that later phases find them in the page cache.
qint64 warmPageCache(const QStringList &files);

/// The I/O floor: every file read whole into memory, as the conversion reads it.
PhaseFigures readEveryFile(const QString &root);
/// The storage floor: every file's raw bytes stored as one row of a fresh SQLite
/// database with the note store's journal settings, one transaction per row.
PhaseFigures storeRawBytes(const QString &root, const QString &databasePath);
/// Our listing job over one folder (whole messages parsed).
PhaseFigures listFolder(const QString &folder);
/// Our headless conversion of the whole tree into a new database under `outFolder`,
/// as `eml2nsf convert` makes it. `prefetchDepth` 0: no parsing ahead.
PhaseFigures convertTree(const QString &root, const QString &outFolder,
                         const QString &templateFolder, int prefetchDepth);

} // namespace benchphases
