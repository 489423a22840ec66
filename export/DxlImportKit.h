#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// @short The two files beside the DXL files of an export that bring them into Notes:
/// the LotusScript import agent and the README that says how to run it.
namespace dxl {

/// The fields of manifest.json the agent reads ("files" and, of each file, "name",
/// "folder", "memos"; "complete"). The manifest writer and the agent both go by it.
QStringList agentManifestFields();

/// ImportIntoNotes.lss: imports every file the manifest lists into the current
/// database with "replace else create", files each imported note in its folder, checks
/// each file's imported count against the manifest and writes a summary and the
/// importer's log to ImportLog.txt beside the manifest. `exportFolder` is the folder it
/// looks in first.
QByteArray importAgent(const QString &exportFolder);

/// README.txt: how to run the agent in Notes and on a server, and what a second run does.
QByteArray importReadme(const QString &bodyShape);

} // namespace dxl
