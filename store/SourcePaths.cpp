/*
 * Builds folder and file paths in bytes from path texts whose first element is the source root,
 * and compares a recorded root with the present one.
 */
#include "store/SourcePaths.h"

#include "store/FileNameCodec.h"

#include <sys/stat.h>

namespace sourcepaths {

QByteArray relativeFolder(const QStringList &pathTexts)
{
    QByteArray folder;
    // Starts at 1 because element 0 is the root: {"/mail", "Inbox", "2014"} gives "Inbox/2014".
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

bool isAnotherTree(const QByteArray &recordedRoot, const QByteArray &root)
{
    auto trimmed = [](QByteArray path) {
        // Stops at one character, so "/" stays "/".
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        return path;
    };
    const QByteArray recorded = trimmed(recordedRoot);
    struct stat st;
    return recorded != trimmed(root) && ::stat(recorded.constData(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

} // namespace sourcepaths
