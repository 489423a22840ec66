#pragma once

#include <QString>

// The private working folder "OrvoNSFRecTmpv1" inside the temporary folder, where the
// preview writes its pages. The temporary folder is often shared with other users, so
// the working folder is used only when it is a real folder owned by the current user:
// a symbolic link, a file or another user's folder of that name is neither used,
// followed nor deleted.

inline constexpr const char *kTempWorkFolderName = "OrvoNSFRecTmpv1";

/// The working folder's full path inside `tempFolder` (QDir::tempPath() when empty),
/// ending in "/", created (mode 0700) when missing and closed to other users when it
/// exists. Empty, with the reason in `error`, when the name is taken by something that
/// is not a real folder of the current user, or the folder cannot be created.
[[nodiscard]] QString GetTempWorkFolder(const QString &tempFolder, QString *error = nullptr);

/// Empties and removes the working folder; what cannot be deleted stays, for the next
/// clean to try again. False, with the reason, when the name is taken by something that
/// is not a real folder of the user, which is left alone. A missing folder is no failure.
bool CleanTempWorkFolder(const QString &tempFolder, QString *error = nullptr);

/// Deletes every file and subfolder below `folder`, depth first, leaving the folder
/// itself; failures are skipped. No symbolic link is followed: a link is removed, never
/// what it points to, and a `folder` that is itself a link is left as it is.
void DeleteFolderContents(const QString &folder);

/// Writes `content` into a new file "Tmp<hex number>.<extension>" inside `workFolder`
/// (a path from GetTempWorkFolder) and returns its path. The name is taken only when no
/// entry of that name exists (never through a link), and the file is readable by the
/// user alone. Empty, with the reason, when no file could be written whole.
[[nodiscard]] QString WriteUniqueWorkFile(const QString &workFolder, const QString &extension,
                                          const QByteArray &content, QString *error = nullptr);
