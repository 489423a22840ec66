#include "export/DxlImportKit.h"

namespace dxl {

namespace {

const char kAgent[] = R"lss(%REM
	Agent ImportIntoNotes
	Brings an eml2nsf DXL export into the current database: every file that
	manifest.json lists is imported with "replace else create", so a second run
	replaces the memos of the first instead of adding copies; each imported memo is
	put in its folder (folders along the path are made); each file's imported count
	is checked against the manifest. The summary and the importer's log go to
	ImportLog.txt in the export folder.
%END REM
Option Public
Option Declare

' The folder that holds manifest.json; asked for when the agent runs in a client.
Const EXPORT_FOLDER = "@EXPORT_FOLDER@"
Const LOG_FILE = "ImportLog.txt"

Dim summary As String

Sub Note(text As String)
	summary = summary & text & Chr$(13) & Chr$(10)
	Print text
End Sub

Function ReadUtf8(session As NotesSession, path As String) As String
	Dim stream As NotesStream
	Set stream = session.CreateStream
	If Not stream.Open(path, "UTF-8") Then
		ReadUtf8 = ""
		Exit Function
	End If
	ReadUtf8 = stream.ReadText()
	Call stream.Close
End Function

Function JsonText(nav As NotesJSONNavigator, pointer As String) As String
	Dim element As NotesJSONElement
	Set element = nav.GetElementByPointer(pointer)
	If element Is Nothing Then
		JsonText = ""
	Else
		JsonText = CStr(element.Value)
	End If
End Function

' Imports one file; returns the number of notes the importer made or replaced.
Function ImportFile(session As NotesSession, db As NotesDatabase, path As String, _
folderName As String) As Long
	ImportFile = 0
	Dim stream As NotesStream
	Set stream = session.CreateStream
	If Not stream.Open(path, "UTF-8") Then
		Call Note("Cannot open " & path)
		Exit Function
	End If
	Dim importer As NotesDXLImporter
	Set importer = session.CreateDXLImporter(stream, db)
	importer.DocumentImportOption = DXLIMPORTOPTION_REPLACE_ELSE_CREATE
	importer.DesignImportOption = DXLIMPORTOPTION_IGNORE
	importer.ACLImportOption = DXLIMPORTOPTION_IGNORE
	importer.ReplaceDBProperties = False
	importer.ReplicaRequiredForReplaceOrUpdate = False
	importer.ExitOnFirstFatalError = False
	importer.InputValidationOption = VALIDATE_NEVER
	On Error Goto ProcessFailed
	Call importer.Process
AfterProcess:
	On Error Goto 0
	If importer.Log <> "" Then Call Note("Importer log of " & path & ": " & importer.Log)
	Dim noteId As String
	Dim doc As NotesDocument
	noteId = importer.GetFirstImportedNoteID()
	Do While noteId <> ""
		Set doc = db.GetDocumentByID(noteId)
		If Not doc Is Nothing And folderName <> "" Then Call doc.PutInFolder(folderName, True)
		noteId = importer.GetNextImportedNoteID(noteId)
	Loop
	ImportFile = importer.ImportedNoteCount
	Call stream.Close
	Exit Function
ProcessFailed:
	' A document the importer cannot take is logged and the rest of the file goes on.
	Call Note("Import of " & path & " reported error " & Err & ": " & Error$)
	Resume AfterProcess
End Function

Sub Initialize
	Dim session As New NotesSession
	Dim db As NotesDatabase
	Set db = session.CurrentDatabase
	Dim folder As String
	folder = EXPORT_FOLDER
	If Not session.IsOnServer Then
		folder = InputBox$("The export folder (the one holding manifest.json):", _
		"Import for Notes (DXL)", folder)
		If folder = "" Then Exit Sub
	End If
	If Right$(folder, 1) <> "/" And Right$(folder, 1) <> "\" Then folder = folder & "/"

	Dim json As String
	json = ReadUtf8(session, folder & "manifest.json")
	If json = "" Then
		Print "No manifest.json in " & folder
		Exit Sub
	End If
	Dim nav As NotesJSONNavigator
	Set nav = session.CreateJSONNavigator(json)
	If JsonText(nav, "/complete") = "False" Then
		Call Note("The export was not complete: only the files it lists are imported.")
	End If
	Dim files As NotesJSONArray
	Set files = nav.GetElementByPointer("/files").Value

	Dim i As Long, expected As Long, imported As Long
	Dim total As Long, mismatches As Long
	Dim name As String, folderName As String
	For i = 0 To files.Size - 1
		name = JsonText(nav, "/files/" & i & "/name")
		folderName = JsonText(nav, "/files/" & i & "/folder")
		expected = CLng(JsonText(nav, "/files/" & i & "/memos"))
		imported = ImportFile(session, db, folder & name, folderName)
		total = total + imported
		If imported <> expected Then
			mismatches = mismatches + 1
			Call Note(name & ": " & imported & " of " & expected & " memos imported")
		End If
	Next

	Call Note("Files: " & files.Size & ", memos imported: " & total & _
	", files whose count differs from the manifest: " & mismatches)
	Dim out As NotesStream
	Set out = session.CreateStream
	If out.Open(folder & LOG_FILE, "UTF-8") Then
		Call out.Truncate
		Call out.WriteText(summary)
		Call out.Close
	End If
	If Not session.IsOnServer Then
		Messagebox "Imported " & total & " memos from " & files.Size & " files; " & _
		mismatches & " files differ from the manifest. Details: " & folder & LOG_FILE, , _
		"Import for Notes (DXL)"
	End If
End Sub
)lss";

const char kReadme[] = R"txt(Mail exported for Lotus Notes / HCL Domino (DXL)
================================================

This folder holds the memos of a database made by the Orvotek EML to NSF Converter,
as DXL (Domino XML) files, one or more per Notes folder, and:

  manifest.json        every DXL file with its Notes folder, memo count, size and
                       SHA-256, the database's title and the export's date
  ImportIntoNotes.lss  a LotusScript agent that imports them
  README.txt           this file

The memos' Body is written as @BODY_SHAPE@.@BODY_ADVICE@

No import into a real Notes or Domino was run when this export was made: the files
were checked against the published DXL grammar and read back, nothing more. Try the
import on a test database first.

In a Notes client
-----------------
1. Create a mail database from the mail template (File > Application > New, template
   "Mail"), or open the one the mail should go into.
2. In Domino Designer, open that database, create a new agent (Code > Agents > New
   Agent), type "LotusScript", trigger "On event: Action menu selection", target
   "None".
3. Replace the agent's code with the contents of ImportIntoNotes.lss (paste it into
   the agent's Initialize and declarations, or use File > Import). Save.
4. Run it from the Actions menu. It asks for this folder (the one holding
   manifest.json), imports every file the manifest lists, puts each memo in its
   folder (making missing folders) and shows a summary. The details, with the
   importer's own log, are in ImportLog.txt in this folder.

On a Domino server
------------------
Copy this folder to the server. Set the constant EXPORT_FOLDER at the top of the
agent to that folder's path, save the agent in the mail database with trigger "On
schedule: Never" (or "More than once a day"), and run it on the server from the
console: tell amgr run "maildb.nsf" 'ImportIntoNotes'. The agent's signer needs the
right to run unrestricted agents, since it reads files. The summary lands in
ImportLog.txt in the folder and in the server's log.

Running it again
----------------
Every memo carries a universal ID derived from the message file it was made of and
its folder, the same in every export of that database. The agent imports with
"replace else create": a second run, or a run over a later export of the same
database, replaces the memos the first run made instead of adding copies, and adds
only the new ones. Memos deleted in Notes in between come back.

Checks
------
For each file the agent compares the number of notes the importer made with the
count in manifest.json and lists every file where they differ. The SHA-256 of each
file in the manifest shows whether a file was changed or cut short on its way.
)txt";

const char kRichTextShape[] = "rich text: the text of each message as paragraphs, each "
                              "attachment as an icon in the Body";
const char kMimeShape[] = "MIME: each memo holds its message as one MIME stream, "
                          "much as the router would deliver it";
const char kRichTextAdvice[] =
    "\nFor mail with HTML bodies, an export with --body mime is the shape to try first:\n"
    "Notes then shows the HTML as it was. The HTML of each message is kept here as the\n"
    "attachment body.html.";
const char kMimeAdvice[] =
    "\nThis is the shape to try first on mail with HTML: Notes keeps its look. It was\n"
    "not imported into a real Notes here either.";

} // namespace

QStringList agentManifestFields()
{
    return {QStringLiteral("files"), QStringLiteral("name"), QStringLiteral("folder"),
            QStringLiteral("memos"), QStringLiteral("complete")};
}

QByteArray importAgent(const QString &exportFolder)
{
    QString folder = exportFolder;
    folder.replace(QLatin1Char('"'), QLatin1String("\"\"")); // LotusScript's own quote escape
    QByteArray text(kAgent);
    text.replace("@EXPORT_FOLDER@", folder.toUtf8());
    return text;
}

QByteArray importReadme(const QString &bodyShape)
{
    const bool mime = bodyShape == QLatin1String("mime");
    QByteArray text(kReadme);
    text.replace("@BODY_SHAPE@", mime ? kMimeShape : kRichTextShape);
    text.replace("@BODY_ADVICE@", mime ? kMimeAdvice : kRichTextAdvice);
    return text;
}

} // namespace dxl
