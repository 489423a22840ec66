#pragma once

#include <QString>
#include <QStringList>

/// @short Where the program finds the files it ships with: the template database, the
/// welcome page, the help file.
///
/// A built program has them beside itself (the build's bin/ folder); an installed one in
/// ../share/eml2nsf/ from its own folder. Both places are taken relative to the program's
/// real file, never to the current folder, so a program run from anywhere, installed under
/// any prefix or unpacked into another root finds its own files and no one else's.
namespace programfiles {

/// The folders looked in, in order, for a program in `programFolder` (the running
/// program's own folder when empty).
QStringList searchFolders(const QString &programFolder = QString());

/// The first of the search folders holding `fileName`; when none does, the path beside
/// the program, so that a message about the missing file names a real place.
QString locate(const QString &fileName, const QString &programFolder = QString());

} // namespace programfiles
