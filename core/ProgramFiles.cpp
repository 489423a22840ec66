#include "core/ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace programfiles {

QStringList searchFolders(const QString &programFolder)
{
    // applicationDirPath() is the folder of the program's real file (symbolic links
    // resolved), which is what both places are relative to.
    const QString folder =
        programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    return {QDir::cleanPath(folder), QDir::cleanPath(folder + QStringLiteral("/../share/eml2nsf"))};
}

QString locate(const QString &fileName, const QString &programFolder)
{
    const QStringList folders = searchFolders(programFolder);
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QDir(folders.first()).filePath(fileName);
}

} // namespace programfiles
