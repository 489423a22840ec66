// The store through the LN classes: databases from a template, documents with their
// items and attachments, folders, reopening.

#include "NotesTestHelpers.h"

#include "notes/NsfCheckpointer_p.h"
#include "notes/NsfInspector.h"
#include "notes/NsfMemoReader.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace notestest;

namespace {

// Checks the LN classes by what they leave on disk. A fixture test starts from a small template in
// its own temporary folder, makes a database from it, files documents through LNDocument and
// LNViewFolder, and closes it. The results are then mostly read back from the closed file by path,
// through inspect or NsfMemoReader, so state held only in memory cannot satisfy the checks. The
// small functions at the top hash expected bytes and pick folder data out of the inspection JSON.
// Folder snapshots and listings show whether an operation touched or left behind other files. The
// status message test at the end needs no database.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Returns the list of the first folder with this name. An unknown name records a failure as well
// as giving an empty array, so a check that a folder is empty cannot pass because the folder is
// absent. ADD_FAILURE is used since the fatal ASSERT macros only work in functions returning void.
QJsonArray documentIds(const QJsonObject &inspection, const QString &folderName)
{
    for (const QJsonValue &folder : inspection[QLatin1String("folders")].toArray()) {
        if (folder[QLatin1String("name")].toString() == folderName)
            return folder[QLatin1String("documents")].toArray();
    }
    ADD_FAILURE() << "no folder " << folderName.toStdString();
    return {};
}

// Keeps the order of the inspection, so comparing the result with a list checks the order of the
// folders as well as their names.
QStringList folderNames(const QJsonObject &inspection)
{
    QStringList names;
    for (const QJsonValue &folder : inspection[QLatin1String("folders")].toArray())
        names.append(folder[QLatin1String("name")].toString());
    return names;
}

// GoogleTest constructs a new fixture for each test, so tests share neither folder nor template
// and may change both freely.
class NsfDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // usable folder.
        ASSERT_TRUE(m_dir.isValid());
        makeSmallTemplate(m_templatePath);
    }

    // Only joins the name to the temporary folder; nothing is created. The name is read as
    // Latin-1, so a test that needs other letters calls m_dir.filePath with a QString itself.
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    // Must stay declared before m_templatePath, whose initializer calls it: members are
    // initialized in declaration order. Its destructor removes the folder with everything the test
    // wrote.
    QTemporaryDir m_dir;
    const QString m_templatePath = m_dir.filePath(QStringLiteral("template.nsf"));
};

// Makes two copies of one template, one through createDatabase and one with default options, and
// compares both with the inspection of the source. The filed document is what tells the two kinds
// of copy apart.
TEST_F(NsfDatabaseTest, DesignCopyTakesTitleDesignAndFoldersButNoDocuments)
{
    // The template holds a document filed in its folder, which a design copy leaves out.
    {
        // These handles live in a block of their own and the template is closed inside it, so the
        // setup has finished with the file before its snapshot is taken.
        LNNotesSession session;
        LNDatabase templ;
        ASSERT_EQ(session.GetDatabase(LNString(m_templatePath), &templ), LNNOERROR);
        ASSERT_EQ(templ.Open(), LNNOERROR);
        LNDocument document;
        ASSERT_EQ(templ.CreateDocument(&document), LNNOERROR);
        ASSERT_EQ(addText(document, "Subject", QStringLiteral("in the template")), LNNOERROR);
        ASSERT_EQ(document.Save(), LNNOERROR);
        LNViewFolder inbox;
        ASSERT_EQ(templ.GetViewFolder("($Inbox)", &inbox), LNNOERROR);
        ASSERT_EQ(inbox.FolderAddDocument(document), LNNOERROR);
        EXPECT_EQ(templ.Close(), LNNOERROR);
    }
    // The copies go into a subfolder because a snapshot includes the names beside the file:
    // output.nsf next to the template would make the later comparison fail. The subfolder is
    // itself such a name, so it has to exist before the snapshot.
    QDir().mkpath(path("out"));
    const FileSnapshot templateBefore = snapshot(m_templatePath);

    LNDatabase copy = createDatabase(m_templatePath, path("out/output.nsf"));
    EXPECT_EQ(copy.GetTitle().text(), QStringLiteral("Test Mail"));
    EXPECT_EQ(copy.Close(), LNNOERROR);

    // Inspecting the template also happens between the two snapshots, so the comparison below
    // covers reading it as well as copying it.
    const QJsonObject source = inspect(m_templatePath);
    const QJsonObject result = inspect(path("out/output.nsf"));
    EXPECT_EQ(result[QLatin1String("design")], source[QLatin1String("design")]);
    // The equality above would also hold for two empty lists; the count of three rules that out.
    EXPECT_EQ(result[QLatin1String("design")].toArray().size(), 3);
    EXPECT_EQ(folderNames(result), QStringList{QStringLiteral("($Inbox)")});
    EXPECT_TRUE(documentIds(result, QStringLiteral("($Inbox)")).isEmpty());
    EXPECT_TRUE(result[QLatin1String("documents")].toArray().isEmpty());
    EXPECT_EQ(snapshot(m_templatePath), templateBefore) << "the template was written to";

    // Without design-only the documents and their folder lists come along.
    LNNotesSession session;
    LNDatabase full;
    ASSERT_EQ(session.CreateDatabaseCopyOrReplica(LNString(m_templatePath), LNString(),
                                                  LNString(path("out/full.nsf")), LNString(),
                                                  LNCreateDatabaseOptions(), &full),
              LNNOERROR);
    EXPECT_EQ(full.Close(), LNNOERROR);
    const QJsonObject fullCopy = inspect(path("out/full.nsf"));
    EXPECT_EQ(fullCopy[QLatin1String("documents")], source[QLatin1String("documents")]);
    // The folder list is checked apart from the documents, since a copy could bring the document
    // along and still lose its place in the folder.
    EXPECT_EQ(documentIds(fullCopy, QStringLiteral("($Inbox)")).size(), 1);
}

// Runs four refused creations in a row, for an existing target, a missing source, a missing target
// folder and a replica request, then looks at the folder once for traces of them all.
TEST_F(NsfDatabaseTest, CreationRefusesAnExistingFileAndLeavesNothingBehind)
{
    testsupport::writeFile(path("output.nsf"), "someone else's file");
    const FileSnapshot before = snapshot(path("output.nsf"));

    // The session is called directly because createDatabase returns a handle and no status, and
    // the status is what is checked here.
    LNNotesSession session;
    LNCreateDatabaseOptions options;
    options.SetCopyDesignOnly(true);
    LNDatabase database;
    EXPECT_EQ(session.CreateDatabaseCopyOrReplica(LNString(m_templatePath), LNString(),
                                                  LNString(path("output.nsf")), LNString(), options,
                                                  &database),
              LNERR_FILE_EXISTS);
    EXPECT_FALSE(database.IsOpen());
    EXPECT_EQ(snapshot(path("output.nsf")), before);

    EXPECT_EQ(session.CreateDatabaseCopyOrReplica(LNString(path("missing.nsf")), LNString(),
                                                  LNString(path("new.nsf")), LNString(), options,
                                                  &database),
              LNERR_FILE_NOT_FOUND);
    EXPECT_EQ(session.CreateDatabaseCopyOrReplica(LNString(m_templatePath), LNString(),
                                                  LNString(path("no-such-folder/new.nsf")),
                                                  LNString(), options, &database),
              LNERR_FILE_NOT_FOUND);
    // Source and target would do for an ordinary copy here, so the replica flag alone causes the
    // refusal.
    EXPECT_EQ(session.CreateDatabaseCopyOrReplica(LNString(m_templatePath), LNString(),
                                                  LNString(path("r.nsf")), LNString(), options,
                                                  &database, /*replica=*/true),
              LNERR_INVALID_ARGUMENT);
    // Comparing the whole listing also catches side files under names the test does not know,
    // besides new.nsf, r.nsf and no-such-folder.
    EXPECT_EQ(folderEntries(m_dir.path()),
              (QStringList{QStringLiteral("output.nsf"), QStringLiteral("template.nsf")}));
}

// Uses the template produced by the build instead of the small one, so it depends on that target
// having been built first.
TEST_F(NsfDatabaseTest, BuiltTemplateHoldsTheMailDesign)
{
    // The macro has to expand to a string literal, since it is joined to the path by literal
    // concatenation at compile time.
    const QString builtTemplate = QStringLiteral(EML2NSF_BINARY_DIR "/bin/sample.nsf");
    ASSERT_TRUE(QFile::exists(builtTemplate)) << "build the sample_nsf target";
    LNDatabase database = createDatabase(builtTemplate, path("output.nsf"));

    LNViewFolder inbox, all, sent;
    EXPECT_EQ(database.GetViewFolder("($Inbox)", &inbox), LNNOERROR);
    EXPECT_EQ(database.GetViewFolder("($All)", &all), LNNOERROR);
    EXPECT_EQ(database.GetViewFolder("($Sent)", &sent), LNNOERROR);
    EXPECT_EQ(database.Close(), LNNOERROR);

    QStringList design;
    // toArray returns its array by value, so the loop can go on using it after the temporary
    // object from inspect is gone. Each record becomes one string such as "form Memo".
    for (const QJsonValue &record : inspect(path("output.nsf"))[QLatin1String("design")].toArray())
        design.append(record[QLatin1String("kind")].toString() + QLatin1Char(' ') +
                      record[QLatin1String("name")].toString());
    // Looks for these four records only, so the template may gain other design elements without
    // breaking the test.
    for (const char *expected : {"form Memo", "folder ($Inbox)", "view ($Sent)", "view ($All)"})
        EXPECT_TRUE(design.contains(QLatin1String(expected))) << expected;
}

// Attaches four contents, three of them under one name, and compares name, size and hash in the
// order of the calls. Anything keyed by name alone would lose two of the three.
TEST_F(NsfDatabaseTest, AttachmentsOfOneNameAreAllKeptInOrder)
{
    LNDatabase database = createDatabase(m_templatePath, path("output.nsf"));
    LNDocument document;
    ASSERT_EQ(database.CreateDocument(&document), LNNOERROR);

    // Two files of the same name, each deleted as soon as it is attached.
    const QByteArray first = "first report\n";
    // 70000 + 6 = 70006 bytes. The ending differs from the filler, so a copy that loses its tail
    // changes the hash as well as the size.
    const QByteArray second = QByteArray(70000, 'x') + "second";
    // The files sit in different folders so that both can be called report.txt. With an empty name
    // argument, the last part of the path becomes the attachment name.
    testsupport::writeFile(path("a/report.txt"), first);
    testsupport::writeFile(path("b/report.txt"), second);
    LNAttachment attachment;
    ASSERT_EQ(
        document.CreateAttachment(LNString(path("a/report.txt")), LNString(), true, &attachment),
        LNNOERROR);
    EXPECT_EQ(attachment.GetAttachmentName(), QStringLiteral("report.txt"));
    // Save comes only after both files are gone, so CreateAttachment must have taken the content
    // already; reading it at Save would find nothing.
    QFile::remove(path("a/report.txt"));
    ASSERT_EQ(document.CreateAttachment(LNString(path("b/report.txt")), LNString(), true),
              LNNOERROR);
    QFile::remove(path("b/report.txt"));
    // The length is given because the content starts with a zero byte, where a plain C string
    // would end: 1 + 6 + 1 = 8 bytes.
    const QByteArray inMemory("\0binary\xff", 8);
    ASSERT_EQ(document.CreateAttachment(inMemory, LNString("report.txt")), LNNOERROR);
    // Empty content is valid and is kept as an attachment of size 0, in contrast to an empty name,
    // which is refused.
    ASSERT_EQ(document.CreateAttachment(QByteArray(), LNString("empty.dat")), LNNOERROR);
    ASSERT_EQ(document.Save(), LNNOERROR);
    EXPECT_EQ(database.Close(), LNNOERROR);

    const QJsonArray attachments =
        inspect(path("output.nsf"))[QLatin1String("documents")][0][QLatin1String("attachments")]
            .toArray();
    // Array equality covers count and order too, so a merged, missing or reordered attachment
    // fails here.
    const QJsonArray expected{
        QJsonObject{{"name", "report.txt"}, {"size", first.size()}, {"sha256", sha256(first)}},
        QJsonObject{{"name", "report.txt"}, {"size", second.size()}, {"sha256", sha256(second)}},
        QJsonObject{
            {"name", "report.txt"}, {"size", inMemory.size()}, {"sha256", sha256(inMemory)}},
        QJsonObject{{"name", "empty.dat"}, {"size", 0}, {"sha256", sha256(QByteArray())}},
    };
    EXPECT_EQ(attachments, expected);
}

// Tries five bad attachments on one document and then saves it: a refusal must leave the document
// usable and add nothing to it.
TEST_F(NsfDatabaseTest, AttachmentsThatCannotBeStoredAreRefused)
{
    LNDatabase database = createDatabase(m_templatePath, path("output.nsf"));
    LNDocument document;
    ASSERT_EQ(database.CreateDocument(&document), LNNOERROR);

    EXPECT_EQ(document.CreateAttachment(LNString(path("missing.bin")), LNString()),
              LNERR_ATTACHMENT_READ);
    EXPECT_EQ(document.CreateAttachment(LNString(m_dir.path()), LNString("folder")),
              LNERR_ATTACHMENT_READ);
    // A device that never reaches its end: code that simply read until end of file would not
    // return.
    EXPECT_EQ(document.CreateAttachment(LNString("/dev/zero"), LNString()), LNERR_ATTACHMENT_READ);
    // Content from memory has no path to take a name from, so the empty name cannot be filled in
    // as it is for files.
    EXPECT_EQ(document.CreateAttachment(QByteArray("x"), LNString()), LNERR_INVALID_NAME);

    // Larger than one row may hold: refused before a byte is read (the file is sparse).
    QFile huge(path("huge.bin"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // 2^31 = 2147483648 bytes, one more than a signed 32-bit integer can hold. The cast comes
    // before the shift because shifting a plain int that far would not fit.
    ASSERT_TRUE(huge.resize(qint64(1) << 31));
    huge.close();
    EXPECT_EQ(document.CreateAttachment(LNString(path("huge.bin")), LNString()), LNERR_TOO_LARGE);

    EXPECT_EQ(document.Save(), LNNOERROR);
    EXPECT_EQ(database.Close(), LNNOERROR);
    EXPECT_TRUE(
        inspect(path("output.nsf"))[QLatin1String("documents")][0][QLatin1String("attachments")]
            .toArray()
            .isEmpty());
}

// The log is folded into the file beside the writer; it must still start over from its
// beginning now and then, or it would grow with everything written, and every document
// must come out whole from the file alone.
TEST_F(NsfDatabaseTest, LogStaysBoundedWhileCheckpointsRunBeside)
{
    LNDatabase database = createDatabase(m_templatePath, path("output.nsf"));
    // The log lies beside the database under its full name plus a suffix: output.nsf-wal.
    const QString log = path("output.nsf") + QStringLiteral("-wal");
    // Each document adds 1 MiB, so about 160 MiB pass through the log. The check allows twice the
    // bound, and 2.5 is more than 2, so a log that never started over would fail it. Lowering this
    // count below that ratio would leave the test with nothing to prove.
    constexpr int kDocuments = 160; // about 2.5 times the bound, in 1 MiB attachments
    qint64 largestLog = 0;
    for (int i = 0; i < kDocuments; ++i) {
        LNDocument document;
        ASSERT_EQ(database.CreateDocument(&document), LNNOERROR);
        ASSERT_EQ(addText(document, "Subject", QString::number(i)), LNNOERROR);
        // The fill letter follows from the index, so the expected hash can be worked out again
        // later without keeping the data: document 27 is all 'b', as 27 % 26 = 1. Neighbouring
        // documents always differ.
        ASSERT_EQ(document.CreateAttachment(QByteArray(1024 * 1024, char('a' + i % 26)),
                                            LNString("part.bin")),
                  LNNOERROR);
        ASSERT_EQ(document.Save(), LNNOERROR);
        // Measured after every Save, since the peak matters and the log is gone after Close. A new
        // QFileInfo is made each time because one object may cache the size it saw first.
        largestLog = std::max(largestLog, QFileInfo(log).size());
    }
    EXPECT_LT(largestLog, 2 * NsfCheckpointer::kForegroundBytes);
    EXPECT_EQ(database.Close(), LNNOERROR);
    // With the log gone, the inspection below can only find what reached the database file itself.
    EXPECT_FALSE(QFile::exists(log));

    const QJsonArray documents = inspect(path("output.nsf"))[QLatin1String("documents")].toArray();
    ASSERT_EQ(documents.size(), kDocuments);
    for (int i = 0; i < kDocuments; ++i) {
        // Relies on the inspection listing documents in the order they were saved, so index i here
        // matches index i of the loop above.
        const QJsonValue attachment = documents[i][QLatin1String("attachments")][0];
        EXPECT_EQ(attachment[QLatin1String("sha256")].toString(),
                  sha256(QByteArray(1024 * 1024, char('a' + i % 26))))
            << "document " << i;
    }
}

// Covers the rules of folder names and of filing through several handles, then checks the stored
// lists after Close. Names are paths whose levels are separated by one backslash, written doubled
// in the source.
TEST_F(NsfDatabaseTest, FoldersNestAndADocumentCanBeInSeveral)
{
    LNDatabase database = createDatabase(m_templatePath, path("output.nsf"));
    LNViewFolder year, inbox, again, archive;
    // One call makes three folders: Archive, Archive\Inbox and Archive\Inbox\2011.
    ASSERT_EQ(database.CreateFolder("Archive\\Inbox\\2011", &year), LNNOERROR);
    ASSERT_EQ(database.GetViewFolder("Archive\\Inbox", &inbox), LNNOERROR) << "parents are created";
    ASSERT_EQ(database.GetViewFolder("Archive", &archive), LNNOERROR);
    ASSERT_EQ(database.CreateFolder("Archive\\Inbox", &again), LNNOERROR)
        << "an existing folder is returned";
    EXPECT_EQ(again.GetName().text(), QStringLiteral("Archive\\Inbox"));

    LNDocument memo, other, unsaved;
    ASSERT_EQ(database.CreateDocument(&memo), LNNOERROR);
    ASSERT_EQ(addText(memo, "Subject", QStringLiteral("filed twice")), LNNOERROR);
    ASSERT_EQ(memo.Save(), LNNOERROR);
    ASSERT_EQ(database.CreateDocument(&other), LNNOERROR);
    ASSERT_EQ(other.Save(), LNNOERROR);
    // Never saved on purpose: its note ID is still 0, so a folder list would have nothing to refer
    // to, and filing it is refused below.
    ASSERT_EQ(database.CreateDocument(&unsaved), LNNOERROR);

    EXPECT_EQ(inbox.FolderAddDocument(memo), LNNOERROR);
    EXPECT_EQ(again.FolderAddDocument(memo), LNNOERROR) << "filing again changes nothing";
    EXPECT_EQ(year.FolderAddDocument(memo), LNNOERROR);
    EXPECT_EQ(year.FolderAddDocument(other), LNNOERROR);
    EXPECT_EQ(year.FolderAddDocument(unsaved), LNERR_INVALID_ARGUMENT);
    EXPECT_EQ(inbox.Save(), LNNOERROR);
    // Closing a folder empties this handle only. The database stays open, and year goes on being
    // used for the copy below.
    EXPECT_EQ(inbox.Close(), LNNOERROR);
    EXPECT_TRUE(inbox.IsNull());
    EXPECT_EQ(inbox.FolderAddDocument(other), LNERR_NOT_OPEN);

    // A view is found by name but keeps no list, and its name is not a folder's.
    LNViewFolder view;
    EXPECT_EQ(database.GetViewFolder("($All)", &view), LNNOERROR);
    EXPECT_EQ(view.FolderAddDocument(memo), LNERR_INVALID_ARGUMENT);
    // Folders and views share one set of names, so a view's name can neither be taken by a folder
    // nor serve as the parent of one.
    EXPECT_EQ(database.CreateFolder("($All)", &view), LNERR_INVALID_NAME);
    EXPECT_EQ(database.CreateFolder("($All)\\Sub", &view), LNERR_INVALID_NAME);

    // A failed look-up empties the handle, so nothing is filed in a previous folder.
    LNViewFolder reused = year;
    EXPECT_EQ(database.GetViewFolder("Nowhere", &reused), LNERR_NOT_FOUND);
    EXPECT_TRUE(reused.IsNull());
    // Each of these has an empty level: the whole name, the first, the last and a middle one. The
    // last splits into "Archive", "" and "Inbox". Look-up reports them as invalid and not merely
    // as not found.
    for (const char *bad : {"", "\\Archive", "Archive\\", "Archive\\\\Inbox"}) {
        EXPECT_EQ(database.CreateFolder(bad, &reused), LNERR_INVALID_NAME) << bad;
        EXPECT_EQ(database.GetViewFolder(bad, &reused), LNERR_INVALID_NAME) << bad;
    }
    EXPECT_EQ(database.Close(), LNNOERROR);

    const QJsonObject result = inspect(path("output.nsf"));
    // The document handles still give their IDs after the database is closed.
    const qint64 memoId = memo.GetNoteID(), otherId = other.GetNoteID();
    EXPECT_EQ(folderNames(result),
              (QStringList{"($Inbox)", "Archive", "Archive\\Inbox", "Archive\\Inbox\\2011"}));
    // Filing in a subfolder does not list the document in its parents.
    EXPECT_TRUE(documentIds(result, QStringLiteral("Archive")).isEmpty());
    // One entry although the memo was filed twice, through inbox and through again.
    EXPECT_EQ(documentIds(result, QStringLiteral("Archive\\Inbox")), QJsonArray{memoId});
    EXPECT_EQ(documentIds(result, QStringLiteral("Archive\\Inbox\\2011")),
              (QJsonArray{memoId, otherId}));
}

// Two runs on one file: the first creates it and closes it, the second finds it by path and adds
// to it. The final inspection must show both documents, in order, in the same folder.
TEST_F(NsfDatabaseTest, ReopenedDatabaseKeepsItsDocumentsAndTakesMore)
{
    {
        LNDatabase database = createDatabase(m_templatePath, path("output.nsf"));
        ASSERT_EQ(database.SetTitle("MyDatabase"), LNNOERROR);
        LNViewFolder folder;
        ASSERT_EQ(database.CreateFolder("Mail", &folder), LNNOERROR);
        LNDocument memo;
        ASSERT_EQ(database.CreateDocument(&memo), LNNOERROR);
        ASSERT_EQ(addText(memo, "Subject", QStringLiteral("first run")), LNNOERROR);
        ASSERT_EQ(memo.Save(), LNNOERROR);
        ASSERT_EQ(folder.FolderAddDocument(memo), LNNOERROR);
        EXPECT_EQ(database.Close(), LNNOERROR);
    }
    // Closed, the database is one file again.
    EXPECT_EQ(folderEntries(m_dir.path()), (QStringList{"output.nsf", "template.nsf"}));

    LNNotesSession session;
    LNDatabase database;
    ASSERT_EQ(session.GetDatabase(LNString(path("output.nsf")), &database), LNNOERROR);
    // GetDatabase only ties the handle to the file; a separate Open is needed before the title,
    // folders or documents are used.
    EXPECT_FALSE(database.IsOpen());
    ASSERT_EQ(database.Open(), LNNOERROR);
    EXPECT_EQ(database.GetTitle().text(), QStringLiteral("MyDatabase"));
    EXPECT_EQ(database.GetFilePath(), path("output.nsf"));
    LNViewFolder folder;
    // The folder is looked up again by name, so its list must continue from the stored one: one
    // entry from the first run plus one from this run gives the two expected below.
    ASSERT_EQ(database.GetViewFolder("Mail", &folder), LNNOERROR);
    LNDocument memo;
    ASSERT_EQ(database.CreateDocument(&memo), LNNOERROR);
    ASSERT_EQ(addText(memo, "Subject", QStringLiteral("second run")), LNNOERROR);
    ASSERT_EQ(memo.Save(), LNNOERROR);
    ASSERT_EQ(folder.FolderAddDocument(memo), LNNOERROR);
    EXPECT_EQ(database.Close(), LNNOERROR);

    const QJsonObject result = inspect(path("output.nsf"));
    const QJsonArray documents = result[QLatin1String("documents")].toArray();
    ASSERT_EQ(documents.size(), 2);
    EXPECT_EQ(documents[0][QLatin1String("items")][0][QLatin1String("value")],
              QJsonValue("first run"));
    EXPECT_EQ(documents[1][QLatin1String("items")][0][QLatin1String("value")],
              QJsonValue("second run"));
    EXPECT_EQ(documentIds(result, QStringLiteral("Mail")).size(), 2);
}

// In a URI, '?' starts the query, '#' the fragment, and "%25" stands for '%'. A path passed on as
// a URI without escaping would therefore lead to some other file.
TEST_F(NsfDatabaseTest, PathsAreTakenLiterally)
{
    // Characters that mean something in a URI or to a shell, and letters beyond ASCII.
    const QString folder = m_dir.filePath(QStringLiteral("Mail ?#%25 & ünïcødé"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/out?put#1.nsf");
    LNDatabase database = createDatabase(m_templatePath, file);
    LNDocument memo;
    ASSERT_EQ(database.CreateDocument(&memo), LNNOERROR);
    ASSERT_EQ(memo.Save(), LNNOERROR);
    EXPECT_EQ(database.Close(), LNNOERROR);

    // Creating and reopening could go wrong in different ways, so the same path is also used to
    // find the existing file.
    LNNotesSession session;
    ASSERT_EQ(session.GetDatabase(LNString(file), &database), LNNOERROR);
    ASSERT_EQ(database.Open(), LNNOERROR);
    EXPECT_EQ(database.Close(), LNNOERROR);
    EXPECT_EQ(inspect(file)[QLatin1String("documents")].toArray().size(), 1);
    // The listings show where the file really went: a path cut at its '?' would leave an entry
    // named "out" here, and a changed folder name would appear beside the template below.
    EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("out?put#1.nsf")});
    EXPECT_EQ(folderEntries(m_dir.path()), (QStringList{QStringLiteral("Mail ?#%25 & ünïcødé"),
                                                        QStringLiteral("template.nsf")}));
}

// Open state belongs to the database shared by its handles, not to one handle. Documents made
// before Close are refused while it is closed and work again after Open, without being fetched
// anew.
TEST_F(NsfDatabaseTest, ClosedDatabaseRefusesWritesUntilReopened)
{
    LNDatabase database = createDatabase(m_templatePath, path("output.nsf"));
    LNDatabase copy = database;
    LNDocument memo;
    ASSERT_EQ(database.CreateDocument(&memo), LNNOERROR);
    ASSERT_EQ(addText(memo, "Subject", QStringLiteral("kept")), LNNOERROR);

    ASSERT_EQ(copy.Close(), LNNOERROR);
    EXPECT_FALSE(database.IsOpen()) << "copies share one open file";
    EXPECT_EQ(memo.Save(), LNERR_NOT_OPEN);
    EXPECT_EQ(addText(memo, "Other", QStringLiteral("x")), LNERR_NOT_OPEN);
    LNDocument another;
    EXPECT_EQ(database.CreateDocument(&another), LNERR_NOT_OPEN);
    EXPECT_EQ(database.SetTitle("x"), LNERR_NOT_OPEN);

    ASSERT_EQ(database.Open(), LNNOERROR);
    // The same memo object as before the close: its unsaved item has to survive in memory until
    // the database is open again.
    EXPECT_EQ(memo.Save(), LNNOERROR);
    // A handle made by default has no database behind it, so even Open reports a status here.
    EXPECT_EQ(LNDatabase().Open(), LNERR_NOT_OPEN);
    EXPECT_EQ(LNDocument().Save(), LNERR_NOT_OPEN);
}

// The second Save must replace the stored note under the same ID instead of adding to it. An ID of
// 0 marks a document that has not been saved yet.
TEST_F(NsfDatabaseTest, SavingAgainRewritesTheWholeNote)
{
    LNDatabase database = createDatabase(m_templatePath, path("output.nsf"));
    LNDocument memo;
    ASSERT_EQ(database.CreateDocument(&memo), LNNOERROR);
    EXPECT_EQ(memo.GetNoteID(), 0);
    ASSERT_EQ(addText(memo, "Subject", QStringLiteral("one")), LNNOERROR);
    ASSERT_EQ(memo.CreateAttachment(QByteArray("a"), LNString("a.txt")), LNNOERROR);
    ASSERT_EQ(memo.Save(), LNNOERROR);
    const std::int64_t id = memo.GetNoteID();
    EXPECT_GT(id, 0);
    ASSERT_EQ(addText(memo, "Body", QStringLiteral("two")), LNNOERROR);
    ASSERT_EQ(memo.Save(), LNNOERROR);
    EXPECT_EQ(memo.GetNoteID(), id);
    EXPECT_EQ(database.Close(), LNNOERROR);

    const QJsonArray documents = inspect(path("output.nsf"))[QLatin1String("documents")].toArray();
    ASSERT_EQ(documents.size(), 1);
    const QJsonArray items = documents[0][QLatin1String("items")].toArray();
    // Subject and Body. Writing the items again without dropping the old rows would give three:
    // Subject, Subject, Body. The single attachment below is the same check for attachments.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1][QLatin1String("name")], QJsonValue("Body"));
    EXPECT_EQ(documents[0][QLatin1String("attachments")].toArray().size(), 1);
}

// A large value is written into its row in place rather than bound whole; either way
// the same bytes must come back, on a first Save and on a Save again.
TEST_F(NsfDatabaseTest, LargeItemValuesComeBackByteForByte)
{
    // Holds characters of one, two and three bytes in UTF-8, 25 bytes for the line in all, so a
    // slip in offsets or decoding shows in the text.
    const QByteArray line = QStringLiteral("Grüße, 日本語 \u00e9t\u00e9\n").toUtf8();
    QByteArray text;
    // Whole lines are added until the length reaches 1048583, which ends at 41944 * 25 = 1048600
    // bytes.
    while (text.size() < 1024 * 1024 + 7)
        text += line;
    QByteArray raw(1024 * 1024 + 3, '\0');
    // Gives 0, 138, 25 and so on, with a period of 251. That is no divisor of a power of two, so
    // blocks of such a size that were swapped or repeated would not match. Zero bytes occur as
    // well.
    for (qsizetype i = 0; i < raw.size(); ++i)
        raw[i] = char(i * 7919 % 251);
    // One byte under 1 MiB, exactly 1 MiB, and above it. Neither cut splits a character: 1048575
    // is 41943 whole lines, and the next byte is the 'G' of a new one.
    const QByteArray values[] = {text.left(1024 * 1024 - 1), text.left(1024 * 1024), text};

    LNDatabase database = createDatabase(m_templatePath, path("output.nsf"));
    LNDocument memo;
    ASSERT_EQ(database.CreateDocument(&memo), LNNOERROR);
    for (const QByteArray &value : values) {
        LNText item;
        item.SetUtf8Value(value, true);
        ASSERT_EQ(memo.CreateItem("Body", item, LNITEMFLAGS_SUMMARY, 0), LNNOERROR);
    }
    // Raw bytes go in by pointer and length, so the zero bytes inside do not end the value.
    ASSERT_EQ(memo.CreateItem("Raw", 1, raw.constData(), std::size_t(raw.size()), 0, 0), LNNOERROR);
    ASSERT_EQ(memo.Save(), LNNOERROR);
    ASSERT_EQ(memo.Save(), LNNOERROR) << "written whole again";
    const std::int64_t noteId = memo.GetNoteID();
    ASSERT_EQ(database.Close(), LNNOERROR);

    // The memo reader is used here because it hands back the values and raw bytes themselves for
    // comparison.
    NsfMemoReader reader;
    ASSERT_EQ(reader.open(path("output.nsf")), LNNOERROR);
    NsfMemoReader::Memo read;
    ASSERT_EQ(reader.readMemo(noteId, &read), LNNOERROR);
    // Three items share the name Body and all stay separate, in the order they were created; the
    // raw item is the fourth. The size is checked first because the lines below index into the
    // list.
    ASSERT_EQ(read.items.size(), 4);
    // Each text must come back as a single value, although it contains thousands of line breaks.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read.items[i].values, QStringList{QString::fromUtf8(values[i])}) << "value " << i;
    EXPECT_EQ(read.items[3].raw, raw);
}

// Varies one fault at a time: an empty name with a good value, a null pointer with a length of 3,
// a date item without a date, and a good item on a folder.
TEST_F(NsfDatabaseTest, ItemsWithoutANameOrValueAreRefused)
{
    LNDatabase database = createDatabase(m_templatePath, path("output.nsf"));
    LNDocument memo;
    ASSERT_EQ(database.CreateDocument(&memo), LNNOERROR);
    LNText text;
    text << LNString("x");
    EXPECT_EQ(memo.CreateItem("", text, 0, 0), LNERR_INVALID_NAME);
    EXPECT_EQ(memo.CreateItem("Body", LNITEMTYPE_HTML, nullptr, 3, 0, 0), LNERR_INVALID_ARGUMENT);
    LNDatetimes never;
    never.SetValue(LNDatetime());
    EXPECT_EQ(memo.CreateItem("PostedDate", never, 0, 0), LNERR_INVALID_ARGUMENT);

    LNViewFolder folder;
    ASSERT_EQ(database.CreateFolder("Mail", &folder), LNNOERROR);
    EXPECT_EQ(folder.CreateItem("Subject", text, 0, 0), LNERR_INVALID_ARGUMENT)
        << "a folder holds no items";
}

TEST(LNStatusTest, EveryStatusHasItsOwnMessage)
{
    // Listed by hand, so a new status is covered only once it is added here.
    const LNSTATUS statuses[] = {LNNOERROR,
                                 LNERR_NOT_OPEN,
                                 LNERR_FILE_NOT_FOUND,
                                 LNERR_NOT_A_DATABASE,
                                 LNERR_NEWER_SCHEMA,
                                 LNERR_FILE_EXISTS,
                                 LNERR_IO,
                                 LNERR_READ_ONLY,
                                 LNERR_NOT_FOUND,
                                 LNERR_INVALID_NAME,
                                 LNERR_ATTACHMENT_READ,
                                 LNERR_DISK_FULL,
                                 LNERR_INVALID_ARGUMENT,
                                 LNERR_TOO_LARGE,
                                 LNERR_IN_USE,
                                 LNERR_NO_MEMORY,
                                 LNERR_INTERNAL};
    QStringList messages;
    for (const LNSTATUS status : statuses)
        messages.append(QString::fromUtf8(LNGetErrorMessage(status)));
    // A number that is no known status must get a message too, distinct from all the others. With
    // 17 statuses this makes 18 messages, and any two alike would shrink the list when duplicates
    // are removed.
    messages.append(QString::fromUtf8(LNGetErrorMessage(12345)));
    messages.removeDuplicates();
    EXPECT_EQ(messages.size(), int(std::size(statuses)) + 1);
}

} // namespace
