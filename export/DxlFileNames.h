#pragma once

#include <QString>

namespace dxl {

/// The file name of the `part`-th file (1 for the first) of the `index`-th folder of an
/// export, readable and safe whatever the folder is called: "003-Inbox-Newsletters.dxl",
/// "003-Inbox-Newsletters-2.dxl". The nesting mark "\" becomes "-", a character that
/// cannot or should not stand in a file name "_", ".." becomes ".", leading dots and
/// blanks go, and the name is kept short; the number in front keeps every name unique.
/// An empty `folder` (memos filed nowhere) gives "000-no folder.dxl".
QString fileNameFor(int index, const QString &folder, int part);

} // namespace dxl
