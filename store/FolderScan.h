#pragma once

#include "store/FolderTree.h"

#include <QString>
#include <QStringList>

#include <functional>

/// Receives one log line of the scan: a folder that was skipped, and why.
using ScanLog = std::function<void(const QString &line)>;

/// What ScanSourceFolder made of the source folder.
struct ScanResult {
    FolderTree::Item rootItem = FolderTree::kNoItem;
    bool rootReadable = false; ///< false: the root item stands alone, `error` says why
    QString error;
};

/// Deepest folder level below the source folder that the scan enters. Each level holds
/// an open folder while the levels below it are read.
inline constexpr int kMaxScanDepth = 256;

/// True when the folder holds at least one entry whose name ends in ".eml" in any letter
/// case. Any entry counts (a folder of that name too); no file is opened. False when
/// the folder cannot be read.
bool FolderHasEml(const QString &folderPath);

/// Adds under `parent` an item for every folder below `folderPath`, at any depth, that
/// holds ".eml" entries itself (item data 1) or has such folders below it (item data 0,
/// so that every item's ancestors still spell its path). Each new item goes first among
/// its siblings, so siblings come out in the reverse of the file-system order, and every
/// item that receives a child is expanded. Symbolic links to folders are never followed
/// and a folder met again below itself is not entered twice; folders that cannot be read
/// are skipped, each with a line to `log`.
void AddSubfolderItems(FolderTree &tree, const QString &folderPath, FolderTree::Item parent,
                       const ScanLog &log = {});

/// The scan of the Open command after its preparations: the root item (text: the root
/// path as given, item data 1 when the root holds ".eml" entries, else 0) placed after
/// the top-level items, then its subfolders as AddSubfolderItems adds them. The tree is
/// not emptied first. The root item is added even when the root cannot be read.
ScanResult ScanSourceFolder(FolderTree &tree, const QString &rootPath, const ScanLog &log = {});

/// The folder path of an item: the texts from the root item down, joined by "/". A
/// separator is not doubled after a text that already ends in one (a root of "/" gives
/// "/x" for its child x), and trailing separators are removed except a lone "/".
QString GetItemFolderPath(const FolderTree &tree, FolderTree::Item item);
/// The same from the texts themselves.
QString FolderPathFromTexts(const QStringList &texts);
