#pragma once

#include <QByteArray>
#include <QStringList>

/// @short How a message file is named in the database's provenance: by its path
/// relative to the source root, in the file system's bytes, "/" between the parts.
///
/// Relative, so a source tree that moved is still recognised; bytes, so a name that is
/// not valid UTF-8 names the same file again.
namespace sourcepaths {

/// The folder of an item from the texts of the items from the root down
/// (FolderTree::GetItemPathTexts): "" for the root itself, else "Inbox/2014".
QByteArray relativeFolder(const QStringList &pathTexts);
/// A file of that folder, by the raw name its listing gave.
QByteArray relativeFile(const QByteArray &folder, const QByteArray &rawName);
/// The root as the texts give it, in the file system's bytes.
QByteArray sourceRoot(const QStringList &pathTexts);
/// Whether a root a run recorded is another tree than `root`: not the same folder, and
/// still a folder on disk. One that is gone is where `root` was before it moved.
bool isAnotherTree(const QByteArray &recordedRoot, const QByteArray &root);

} // namespace sourcepaths
