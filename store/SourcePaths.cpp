/*
 * Turns a folder's item texts into encoded byte paths, split into the root and the part below it.
 */
#include "store/SourcePaths.h"

#include "store/FileNameCodec.h"

namespace sourcepaths {

QByteArray relativeFolder(const QStringList &pathTexts)
{
    QByteArray folder;
    // Starts at 1 because the first text is the root, which sourceRoot returns.
    for (qsizetype i = 1; i < pathTexts.size(); ++i) {
        if (!folder.isEmpty())
            folder += '/';
        folder += FileNameCodec::encode(pathTexts.at(i));
    }
    return folder;
}

QByteArray relativeFile(const QByteArray &folder, const QByteArray &rawName)
{
    return folder.isEmpty() ? rawName : folder + '/' + rawName;
}

QByteArray sourceRoot(const QStringList &pathTexts)
{
    return pathTexts.isEmpty() ? QByteArray() : FileNameCodec::encode(pathTexts.first());
}

} // namespace sourcepaths
