// Where memos came from: the run journal, source records written with their memo, open
// failures, and files of the first schema upgraded without losing a document.

#include "NotesTestHelpers.h"
#include "support/SqlProbe.h"

#include "notes/NsfInspector.h"
#include "notes/NsfRunJournal.h"
#include "notes/NsfStore_p.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace notestest;

namespace {

using testsupport::queryInt;
using testsupport::runSql;

// Builds a source record whose size, time and message id are fixed, so a test varies only the path
// and the digest. Repeating hashByte 32 times gives a value of SHA-256 length, and two records
// made with the same byte look like files of equal content.
NsfSourceRecord record(const char *path, char hashByte)
{
    NsfSourceRecord source;
    source.path = path;
    source.size = 42;
    // Milliseconds since the epoch: 1700000000 seconds is 2023-11-14 22:13:20 UTC, and the odd 123
    // ms shows whether the fraction survives storage. The inspect test expects exactly
    // 2023-11-14T22:13:20.123Z.
    source.mtimeMs = 1700000000123;
    source.sha256 = QByteArray(32, hashByte);
    source.messageId = "<a@b>";
    return source;
}

class NsfProvenanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so no test works on paths
        // in a folder that was not made.
        ASSERT_TRUE(m_dir.isValid());
        makeSmallTemplate(m_templatePath);
    }

    // Saves a new memo with the file's path as subject and the record attached, and returns the
    // status of the save, so that a test can expect success or failure. The record, including its
    // warnings and replacesNote, goes in through SetSource() before the save, because the memo and
    // its record are written together. The checks inside are EXPECT, as ASSERT needs a function
    // returning void.
    LNSTATUS saveMemo(LNDatabase &db, LNViewFolder &folder, const NsfSourceRecord &source)
    {
        LNDocument doc;
        if (const LNSTATUS status = db.CreateDocument(&doc))
            return status;
        EXPECT_EQ(addText(doc, "Subject", QString::fromUtf8(source.path)), LNNOERROR);
        EXPECT_EQ(doc.SetSource(source), LNNOERROR);
        return folder.SaveAndAddDocument(doc);
    }

    // Declared before the two paths, because their initialisers call m_dir.filePath() and members
    // are built in order of declaration.
    QTemporaryDir m_dir;
    QString m_templatePath = m_dir.filePath(QStringLiteral("template.nsf"));
    QString m_path = m_dir.filePath(QStringLiteral("out.nsf"));
};

TEST_F(NsfProvenanceTest, RunRecordsItsMemosProblemsAndEnd)
{
    LNDatabase db = createDatabase(m_templatePath, m_path);
    LNViewFolder inbox;
    ASSERT_EQ(db.CreateFolder(LNString("Inbox"), &inbox), LNNOERROR);
    NsfRunJournal journal(db);
    // saveMemo() is not given the journal, yet the memos saved below come back with this run's
    // root "/src". The run therefore has to begin before the first save.
    ASSERT_EQ(journal.Begin({QDateTime::currentDateTime(), "/src", QStringLiteral("text")}),
              LNNOERROR);
    ASSERT_EQ(journal.RecordFolderSource(inbox, "Inbox"), LNNOERROR);
    // Neither b.eml nor c.eml has a memo yet. The two are closed in different ways below: b by a
    // later save, c by RecordPresent().
    ASSERT_EQ(journal.RecordProblem(NsfProblemKind::Failed, "Inbox/b.eml", QStringLiteral("bad")),
              LNNOERROR);
    ASSERT_EQ(journal.RecordProblem(NsfProblemKind::Skipped, "Inbox/c.eml", QStringLiteral("gone")),
              LNNOERROR);
    // The warning travels in the record and becomes a problem row tied to the memo's note. It does
    // not make a.eml an open failure, which is why OpenFailures() below names only b and c.
    NsfSourceRecord withWarning = record("Inbox/a.eml", 'a');
    withWarning.warnings << QStringLiteral("a part would not decode");
    ASSERT_EQ(saveMemo(db, inbox, withWarning), LNNOERROR);
    // Same digest as a.eml under another path: equal content is not merged, so three memos are
    // expected.
    ASSERT_EQ(saveMemo(db, inbox, record("Inbox/a2.eml", 'a')), LNNOERROR);
    ASSERT_EQ(saveMemo(db, inbox, record("Inbox/d.eml", 'd')), LNNOERROR);

    std::vector<NsfStoredMemo> memos;
    ASSERT_EQ(journal.StoredMemos(inbox, &memos), LNNOERROR);
    ASSERT_EQ(memos.size(), 3u);
    // StoredMemos() gives the memos in the order they were saved: a, a2, d.
    EXPECT_EQ(memos[1].path, QByteArray("Inbox/a2.eml"));
    EXPECT_EQ(memos[1].sha256, QByteArray(32, 'a'));
    EXPECT_EQ(memos[2].sha256, QByteArray(32, 'd'));
    EXPECT_EQ(memos[2].sourceRoot, QByteArray("/src"));

    // A failed file that is stored later, or found stored, is no longer open.
    QList<QByteArray> open;
    ASSERT_EQ(journal.OpenFailures(&open), LNNOERROR);
    EXPECT_EQ(open, (QList<QByteArray>{"Inbox/b.eml", "Inbox/c.eml"}));
    ASSERT_EQ(saveMemo(db, inbox, record("Inbox/b.eml", 'b')), LNNOERROR);
    // Closes the failure without storing a memo, so c.eml adds no row to sources.
    ASSERT_EQ(journal.RecordPresent("Inbox/c.eml"), LNNOERROR);
    ASSERT_EQ(journal.OpenFailures(&open), LNNOERROR);
    EXPECT_TRUE(open.isEmpty());
    // Failing again opens it again, once, with the latest reason.
    ASSERT_EQ(journal.RecordProblem(NsfProblemKind::Failed, "Inbox/c.eml", QStringLiteral("x")),
              LNNOERROR);
    ASSERT_EQ(journal.RecordProblem(NsfProblemKind::Failed, "Inbox/c.eml", QStringLiteral("y")),
              LNNOERROR);
    ASSERT_EQ(journal.OpenFailures(&open), LNNOERROR);
    EXPECT_EQ(open, QList<QByteArray>{"Inbox/c.eml"});

    ASSERT_EQ(journal.End({4, 1, 2, 1, 1, true}), LNNOERROR);
    // The queries below open the file by its path, so the database is closed first.
    ASSERT_EQ(db.Close(), LNNOERROR);

    // The four are a, a2, d and the later b.
    EXPECT_EQ(queryInt(m_path, "SELECT count(*) FROM sources"), 4);
    // Joining on both note and folder gives 4 again only if the source rows point to memos filed
    // in the folder they name.
    EXPECT_EQ(queryInt(m_path, "SELECT count(*) FROM sources s JOIN folder_documents f"
                               " ON f.note_id = s.note_id AND f.folder_id = s.folder_id"),
              4);
    EXPECT_EQ(queryInt(m_path, "SELECT count(*) FROM problems WHERE kind = 'warning'"
                               " AND note_id IS NOT NULL"),
              1);
    // The comparison yields 1 or 0 in SQLite. The failure of b.eml is filtered out because its
    // cleared_by is set, which leaves c.eml with the reason given last.
    EXPECT_EQ(queryInt(m_path, "SELECT reason = 'y' FROM problems WHERE cleared_by IS NULL"
                               " AND kind = 'failed'"),
              1);
    // Packs two columns into one number: stopped 1 plus present 1 times 10 is 11. The condition on
    // ended picks a run that End() has closed.
    EXPECT_EQ(queryInt(m_path, "SELECT stopped + present * 10 FROM runs WHERE ended IS NOT NULL"),
              11);
}

TEST_F(NsfProvenanceTest, MemoWithoutRunOrSourceHasNoRecord)
{
    LNDatabase db = createDatabase(m_templatePath, m_path);
    LNViewFolder inbox;
    ASSERT_EQ(db.CreateFolder(LNString("Inbox"), &inbox), LNNOERROR);
    // No run begun: the memo is stored as before, without a record.
    ASSERT_EQ(saveMemo(db, inbox, record("Inbox/a.eml", 'a')), LNNOERROR);
    NsfRunJournal journal(db);
    // Unlike a memo, a problem cannot be kept without a run, so the call reports an error.
    EXPECT_NE(journal.RecordProblem(NsfProblemKind::Failed, "x", QStringLiteral("y")), LNNOERROR);
    ASSERT_EQ(db.Close(), LNNOERROR);
    EXPECT_EQ(queryInt(m_path, "SELECT count(*) FROM notes"), 1);
    // The save succeeded although its record was dropped, so the lack of a run does not cost a
    // document.
    EXPECT_EQ(queryInt(m_path, "SELECT count(*) FROM sources"), 0);
}

TEST_F(NsfProvenanceTest, MemoReplacesTheOneOfItsFileInOneTransaction)
{
    LNDatabase db = createDatabase(m_templatePath, m_path);
    LNViewFolder inbox;
    ASSERT_EQ(db.CreateFolder(LNString("Inbox"), &inbox), LNNOERROR);
    NsfRunJournal journal(db);
    ASSERT_EQ(journal.Begin({QDateTime::currentDateTime(), "/src", QStringLiteral("text")}),
              LNNOERROR);
    ASSERT_EQ(saveMemo(db, inbox, record("Inbox/a.eml", 'a')), LNNOERROR);
    std::vector<NsfStoredMemo> memos;
    ASSERT_EQ(journal.StoredMemos(inbox, &memos), LNNOERROR);
    ASSERT_EQ(memos.size(), 1u);
    // Same path, new digest. The note id read back from the journal tells the save which memo to
    // take out as it files the new one.
    NsfSourceRecord changed = record("Inbox/a.eml", 'b');
    changed.replacesNote = memos[0].noteId;

    // A failure before the new memo is filed leaves the old one as it was.
    NsfStore::setFaultHook([](NsfStore::FaultPoint) { return LNERR_IO; });
    // The hook answers LNERR_IO at whichever fault point is reached. This is EXPECT rather than
    // ASSERT because a fatal failure would leave the test with the hook still set.
    EXPECT_NE(saveMemo(db, inbox, changed), LNNOERROR);
    // The hook is set through a static function, not on this database, so it has to be cleared
    // before the save is tried again.
    NsfStore::setFaultHook({});
    ASSERT_EQ(journal.StoredMemos(inbox, &memos), LNNOERROR);
    ASSERT_EQ(memos.size(), 1u);
    EXPECT_EQ(memos[0].sha256, QByteArray(32, 'a'));

    // The same record can be used again because the failed attempt left the old note, and so its
    // id, in place. One memo with digest 'b' then means replaced, not added.
    ASSERT_EQ(saveMemo(db, inbox, changed), LNNOERROR);
    ASSERT_EQ(journal.StoredMemos(inbox, &memos), LNNOERROR);
    ASSERT_EQ(memos.size(), 1u);
    EXPECT_EQ(memos[0].sha256, QByteArray(32, 'b'));
    // Removing takes only a memo made from a file, of that folder.
    EXPECT_EQ(journal.RemoveMemo(inbox, memos[0].noteId + 100), LNERR_NOT_FOUND);
    EXPECT_EQ(journal.RemoveMemo(inbox, memos[0].noteId), LNNOERROR);
    ASSERT_EQ(db.Close(), LNNOERROR);
    // Empty tables show more than the removal: rows left over from the replaced memo would be
    // counted here too.
    for (const char *table : {"notes", "items", "folder_documents"})
        EXPECT_EQ(queryInt(m_path, (QByteArray("SELECT count(*) FROM ") + table).constData()), 0)
            << table;
}

TEST_F(NsfProvenanceTest, FileOfTheFirstSchemaIsReadAndUpgradedWithItsDocuments)
{
    {
        // The inner block ends the life of these objects before the file's schema is changed
        // underneath them.
        LNDatabase db = createDatabase(m_templatePath, m_path);
        LNViewFolder inbox;
        ASSERT_EQ(db.CreateFolder(LNString("Inbox"), &inbox), LNNOERROR);
        LNDocument doc;
        ASSERT_EQ(db.CreateDocument(&doc), LNNOERROR);
        ASSERT_EQ(addText(doc, "Subject", QStringLiteral("old")), LNNOERROR);
        ASSERT_EQ(inbox.SaveAndAddDocument(doc), LNNOERROR);
        ASSERT_EQ(db.Close(), LNNOERROR);
    }
    // What the first version wrote: the same tables without the provenance ones.
    testsupport::downgradeToFirstSchema(m_path);
    // Taken after the downgrade and before the file is opened again, so it is the state the
    // upgraded file is compared with.
    const QJsonObject before = inspect(m_path);
    EXPECT_EQ(before[QLatin1String("documents")].toArray().size(), 1);

    LNNotesSession session;
    ASSERT_EQ(session.Initialize(), LNNOERROR);
    LNDatabase db;
    ASSERT_EQ(session.GetDatabase(LNString(m_path.toUtf8().constData()), &db), LNNOERROR);
    ASSERT_EQ(db.Open(), LNNOERROR);
    LNViewFolder inbox;
    ASSERT_EQ(db.GetViewFolder(LNString("Inbox"), &inbox), LNNOERROR);
    NsfRunJournal journal(db);
    ASSERT_EQ(journal.Begin({QDateTime::currentDateTime(), "/src", QStringLiteral("html")}),
              LNNOERROR);
    ASSERT_EQ(saveMemo(db, inbox, record("Inbox/new.eml", 'n')), LNNOERROR);
    ASSERT_EQ(journal.End({}), LNNOERROR);
    ASSERT_EQ(db.Close(), LNNOERROR);

    EXPECT_EQ(queryInt(m_path, "PRAGMA user_version"), 2);
    // The old memo and the new one are both filed, but only the new one has a source row: the
    // upgrade invents no origin for the old memo.
    EXPECT_EQ(queryInt(m_path, "SELECT count(*) FROM folder_documents"), 2);
    EXPECT_EQ(queryInt(m_path, "SELECT count(*) FROM sources"), 1);
    // Compares the whole JSON object of the old memo, so a changed item or an added "source" key
    // would fail the test.
    EXPECT_EQ(inspect(m_path)[QLatin1String("documents")].toArray().at(0),
              before[QLatin1String("documents")].toArray().at(0));
}

TEST_F(NsfProvenanceTest, InspectShowsEachMemosSourceTheRunsAndTheirProblems)
{
    LNDatabase db = createDatabase(m_templatePath, m_path);
    LNViewFolder inbox;
    ASSERT_EQ(db.CreateFolder(LNString("Inbox"), &inbox), LNNOERROR);
    LNDocument old;
    ASSERT_EQ(db.CreateDocument(&old), LNNOERROR);
    ASSERT_EQ(inbox.SaveAndAddDocument(old), LNNOERROR); // before any run: no source
    NsfRunJournal journal(db);
    ASSERT_EQ(journal.Begin({QDateTime::currentDateTime(), "/src", QStringLiteral("html")}),
              LNNOERROR);
    ASSERT_EQ(journal.RecordProblem(NsfProblemKind::Skipped, "Inbox/b.eml", QStringLiteral("gone")),
              LNNOERROR);
    ASSERT_EQ(saveMemo(db, inbox, record("Inbox/a.eml", 'a')), LNNOERROR);
    ASSERT_EQ(db.Close(), LNNOERROR); // the run never ended

    const QJsonObject json = inspect(m_path);

    const QJsonArray documents = json[QLatin1String("documents")].toArray();
    ASSERT_EQ(documents.size(), 2);
    // A memo without a record lacks the key altogether, rather than having it with a null value.
    EXPECT_FALSE(documents.at(0).toObject().contains(QLatin1String("source")));
    const QJsonObject source = documents.at(1)[QLatin1String("source")].toObject();
    EXPECT_EQ(source[QLatin1String("path")].toString(), QStringLiteral("Inbox/a.eml"));
    EXPECT_EQ(source[QLatin1String("size")].toInteger(), 42);
    EXPECT_EQ(source[QLatin1String("mtime")].toString(),
              QStringLiteral("2023-11-14T22:13:20.123Z"));
    // The digest is shown as hex: 'a' is 0x61, so the text is "61" repeated 32 times.
    EXPECT_EQ(source[QLatin1String("sha256")].toString(),
              QString::fromLatin1(QByteArray(32, 'a').toHex()));
    EXPECT_EQ(source[QLatin1String("message_id")].toString(), QStringLiteral("<a@b>"));
    EXPECT_EQ(source[QLatin1String("run")].toInteger(), 1);
    const QJsonArray runs = json[QLatin1String("runs")].toArray();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.at(0)[QLatin1String("source_root")].toString(), QStringLiteral("/src"));
    EXPECT_EQ(runs.at(0)[QLatin1String("mode")].toString(), QStringLiteral("html"));
    // isNull() is false for a missing key, which Qt reports as undefined. An unfinished run must
    // therefore still have the key "ended", with a null value.
    EXPECT_TRUE(runs.at(0)[QLatin1String("ended")].isNull());
    const QJsonArray problems = json[QLatin1String("problems")].toArray();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems.at(0)[QLatin1String("kind")].toString(), QStringLiteral("skipped"));
    EXPECT_EQ(problems.at(0)[QLatin1String("path")].toString(), QStringLiteral("Inbox/b.eml"));
    EXPECT_TRUE(problems.at(0)[QLatin1String("cleared_by")].isNull());
    // The text form is made from the same JSON, and its line for a memo joins path, size and run
    // number.
    EXPECT_TRUE(
        NsfInspectText(json).contains(QStringLiteral("  from Inbox/a.eml (42 bytes, run 1)")));
}

} // namespace
