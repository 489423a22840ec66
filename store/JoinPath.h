#pragma once

#include <QString>

/// A file or folder below a folder, "/" between them once, whether or not the folder's
/// path already ends in one (a root picked as "/mnt/mail/" does).
inline QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}
