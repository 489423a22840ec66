// A database that is always whole: a memo and its filing in one transaction, one
// writer at a time, a journal left by a dead writer rolled back, leftovers of a dead
// creation removed, and files for their owner only.

#include "NotesTestHelpers.h"

#include "notes/NsfInspector.h"
#include "notes/NsfNewDatabase.h"
#include "notes/NsfStore_p.h"
#include "notes/NsfWriterLock_p.h"
#include "support/SqlProbe.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace notestest;

namespace {

// Checks what is left in a database after a writer fails, dies, collides with another or leaves
// files behind. Tests that need a death or a second process fork a child, which reports through
// its exit status or a pipe and leaves with _exit, so the parent's temporary folder is not removed
// by the child's destructors. The parent then inspects the file and usually opens it again as the
// next writer. The fixture supplies the paths, a helper that saves one filed memo from open to
// close, and a summary of folders and documents.
class NsfIntegrityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        makeSmallTemplate(m_templatePath);
    }
    // The hook is static and outlives a test object, so it is cleared here to keep a fault from
    // reaching the next test.
    void TearDown() override { NsfStore::setFaultHook({}); }

    /// Documents per folder name, and the number of documents.
    std::pair<QMap<QString, int>, int> contents()
    {
        const QJsonObject inspection = inspect(m_path);
        QMap<QString, int> folders;
        for (const QJsonValue &folder : inspection[QLatin1String("folders")].toArray())
            folders.insert(folder[QLatin1String("name")].toString(),
                           int(folder[QLatin1String("documents")].toArray().size()));
        return {folders, int(inspection[QLatin1String("documents")].toArray().size())};
    }

    /// Opens the database and saves one memo filed in "Inbox".
    static LNSTATUS saveFiledMemo(const QString &path, const QString &subject)
    {
        LNNotesSession session;
        LNDatabase database;
        LNViewFolder inbox;
        LNDocument memo;
        // Each step runs only if the ones before it succeeded, so the first error is the one kept.
        LNSTATUS status = session.GetDatabase(LNString(path), &database);
        if (status == LNNOERROR)
            status = database.Open();
        // Also called when "Inbox" is already there: a second memo saved by this helper must land
        // in the same folder.
        if (status == LNNOERROR)
            status = database.CreateFolder("Inbox", &inbox);
        if (status == LNNOERROR)
            status = database.CreateDocument(&memo);
        if (status == LNNOERROR)
            status = addText(memo, "Subject", subject);
        if (status == LNNOERROR)
            status = inbox.SaveAndAddDocument(memo);
        // Closes even after a failure. The close status is returned only when all else went well,
        // so it cannot hide an earlier error such as a full disk.
        const LNSTATUS closeStatus = database.Close();
        return status != LNNOERROR ? status : closeStatus;
    }

    QTemporaryDir m_dir;
    const QString m_templatePath = m_dir.filePath(QStringLiteral("template.nsf"));
    const QString m_path = m_dir.filePath(QStringLiteral("output.nsf"));
};

// --- A memo and its filing --------------------------------------------------------------

struct FilingFault {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char *name;
    bool kill; ///< the process dies at the fault point; else the write fails there
};

class FilingFaultTest : public NsfIntegrityTest,
                        public ::testing::WithParamInterface<FilingFault> {};

TEST_P(FilingFaultTest, DocumentIsInItsFolderOrNotInTheDatabase)
{
    {
        LNDatabase database = createDatabase(m_templatePath, m_path);
        EXPECT_EQ(database.Close(), LNNOERROR);
    }
    // A memo that was whole before the fault. It makes the expected counts 1 and 1, so a lost old
    // memo shows up as well as a stray new one.
    ASSERT_EQ(saveFiledMemo(m_path, QStringLiteral("before")), LNNOERROR);

    // The fault is set and met in the child, so neither the hook nor the kill touches the test
    // process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool kill = GetParam().kill;
        NsfStore::setFaultHook([kill](NsfStore::FaultPoint point) -> LNSTATUS {
            // Other fault points pass, so the save runs normally up to the moment before filing.
            if (point != NsfStore::FaultPoint::BeforeFiling)
                return LNNOERROR;
            if (kill)
                ::raise(SIGKILL); // the document is written, its filing not yet
            // The save must hand back this very status; the child exits with 0 only if it does.
            return LNERR_DISK_FULL;
        });
        ::_exit(saveFiledMemo(m_path, QStringLiteral("faulted")) == LNERR_DISK_FULL ? 0 : 1);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    // The kill case must end by SIGKILL. A normal exit would mean that the fault point was never
    // reached and the counts below prove nothing.
    if (GetParam().kill)
        ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL);
    else
        ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)
            << "the failure was not reported";

    const auto [folders, documents] = contents();
    // Still just "before". A count of 2 with one memo in Inbox would be a document saved without
    // its filing.
    EXPECT_EQ(documents, 1);
    EXPECT_EQ(folders.value(QStringLiteral("Inbox")), 1);
    // And the next writer goes on as usual.
    ASSERT_EQ(saveFiledMemo(m_path, QStringLiteral("after")), LNNOERROR);
    // The memo from the faulted run stays absent: "before" and "after" make two, both filed.
    EXPECT_EQ(contents().second, 2);
    EXPECT_EQ(contents().first.value(QStringLiteral("Inbox")), 2);
}

INSTANTIATE_TEST_SUITE_P(Notes, FilingFaultTest,
                         ::testing::Values(FilingFault{"killed_between_save_and_filing", true},
                                           FilingFault{"write_fails_between_save_and_filing",
                                                       false}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Memos committed together ---------------------------------------------------------

/// Subjects of the documents a reader finds in the file.
QStringList storedSubjects(const QString &path)
{
    QStringList subjects;
    for (const QJsonValue &document : inspect(path)[QLatin1String("documents")].toArray())
        for (const QJsonValue &item : document[QLatin1String("items")].toArray())
            if (item[QLatin1String("name")].toString() == QLatin1String("Subject"))
                subjects.append(item[QLatin1String("value")].toVariant().toStringList());
    subjects.sort();
    return subjects;
}

/// Saves memos "a", "b" and "c" filed in "Inbox" in one batch, "b" failing as it is
/// filed; with `killBeforeCommit` the process dies before the commit.
LNSTATUS saveBatchOfThree(const QString &path, bool killBeforeCommit)
{
    LNNotesSession session;
    LNDatabase database;
    LNViewFolder inbox;
    if (LNSTATUS status = session.GetDatabase(LNString(path), &database);
        status || (status = database.Open()) || (status = database.CreateFolder("Inbox", &inbox)))
        return status;
    const QStringList before = storedSubjects(path);
    if (const LNSTATUS status = database.BeginBatch())
        return status;
    for (const char *subject : {"a", "b", "c"}) {
        NsfStore::setFaultHook([subject](NsfStore::FaultPoint) {
            return std::strcmp(subject, "b") == 0 ? LNERR_IO : LNNOERROR;
        });
        LNDocument memo;
        if (const LNSTATUS status = database.CreateDocument(&memo))
            return status;
        if (const LNSTATUS status = addText(memo, "Subject", QString::fromLatin1(subject)))
            return status;
        const LNSTATUS saved = inbox.SaveAndAddDocument(memo);
        if (saved != (std::strcmp(subject, "b") == 0 ? LNERR_IO : LNNOERROR))
            return LNERR_INTERNAL;
    }
    NsfStore::setFaultHook({});
    // Nothing of an open batch is in the file for anyone else.
    if (storedSubjects(path) != before)
        return LNERR_INTERNAL;
    if (killBeforeCommit)
        ::raise(SIGKILL);
    if (const LNSTATUS status = database.CommitBatch())
        return status;
    return database.Close();
}

TEST_F(NsfIntegrityTest, BatchKeepsItsWholeMemosAndNothingBeforeItsCommit)
{
    {
        LNDatabase database = createDatabase(m_templatePath, m_path);
        EXPECT_EQ(database.Close(), LNNOERROR);
    }
    // A memo that fails in a batch is undone alone.
    ASSERT_EQ(saveBatchOfThree(m_path, false), LNNOERROR);
    EXPECT_EQ(storedSubjects(m_path), (QStringList{"a", "c"}));
    EXPECT_EQ(contents().first.value(QStringLiteral("Inbox")), 2);

    // A writer killed before the commit leaves none of the batch, and a file that opens.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(int(saveBatchOfThree(m_path, true)));
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL)
        << "the batch did not get as far as its commit: " << wstatus;
    EXPECT_EQ(storedSubjects(m_path), (QStringList{"a", "c"}));
    ASSERT_EQ(saveFiledMemo(m_path, QStringLiteral("after")), LNNOERROR);
    EXPECT_EQ(contents().second, 3);
}

// --- One writer at a time -----------------------------------------------------------------

TEST_F(NsfIntegrityTest, SecondWriterIsRefusedUntilTheFirstIsGoneHoweverItEnds)
{
    // Kept open until its Close below; both refusals depend on that.
    LNDatabase first = createDatabase(m_templatePath, m_path);
    const FileSnapshot before = snapshot(m_path);

    // Another handle in this process, and another process, are both refused at once.
    LNNotesSession session;
    LNDatabase second;
    // Getting a handle succeeds although the file is in use. It is Open that takes the writer's
    // place and is refused.
    ASSERT_EQ(session.GetDatabase(LNString(m_path), &second), LNNOERROR);
    EXPECT_EQ(second.Open(), LNERR_IN_USE);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0)
        ::_exit(saveFiledMemo(m_path, QStringLiteral("x")) == LNERR_IN_USE ? 0 : 1);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(other, &wstatus, 0), other);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    EXPECT_EQ(snapshot(m_path), before); // the refused writers wrote nothing

    // The same handle that was refused can be tried again, with no new GetDatabase, once the first
    // writer has closed.
    EXPECT_EQ(first.Close(), LNNOERROR);
    EXPECT_EQ(second.Open(), LNNOERROR);
    EXPECT_EQ(second.Close(), LNNOERROR);

    // A writer that is killed holds nothing any more.
    int ready[2];
    // The pipe tells the parent when the child has the file open; without it the next Open could
    // come too early and succeed.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        LNNotesSession s;
        LNDatabase held;
        const bool open =
            s.GetDatabase(LNString(m_path), &held) == LNNOERROR && held.Open() == LNNOERROR;
        // One byte is sent in either case, so a child that could not open the file fails the test
        // at once instead of leaving the parent waiting.
        const char byte = open ? 'o' : 'e';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'o');
    EXPECT_EQ(second.Open(), LNERR_IN_USE);
    ::kill(holder, SIGKILL);
    // Waiting comes before the next Open because kill returns before the process is gone, and its
    // locks last until then.
    ASSERT_EQ(::waitpid(holder, &wstatus, 0), holder);
    EXPECT_EQ(second.Open(), LNNOERROR);
    EXPECT_EQ(second.Close(), LNNOERROR);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(NsfIntegrityTest, AReadLockOnTheWritersByteMovesAWriterOnAndKeepsTheNextOneOut)
{
    {
        LNDatabase made = createDatabase(m_templatePath, m_path);
    }
    auto lockByte = [](int fd, short type) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = NsfWriterLock::kFirstByte;
        lock.l_len = 1;
        return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    };
    // Someone who may only read the file sits on the writers' byte.
    const int reader = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(lockByte(reader, F_RDLCK));

    // The second writer is another process, started before the first holds anything,
    // so that it knows nothing of this process's writers.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1)
            ::_exit(2);
        ::_exit(saveFiledMemo(m_path, QStringLiteral("x")) == LNERR_IN_USE ? 0 : 1);
    }

    LNNotesSession session;
    LNDatabase first;
    ASSERT_EQ(session.GetDatabase(LNString(m_path), &first), LNNOERROR);
    ASSERT_EQ(first.Open(), LNNOERROR); // on a spare byte

    // The reader lets go; the second writer now finds the writers' byte free, and the
    // first writer on its spare one.
    ASSERT_TRUE(lockByte(reader, F_UNLCK));
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(other, &wstatus, 0), other);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);

    EXPECT_EQ(first.Close(), LNNOERROR);
    ::close(reader);
    ::close(go[0]);
    ::close(go[1]);
    EXPECT_EQ(contents().second, 0);
}

// --- A journal left by a dead writer ----------------------------------------------------

TEST_F(NsfIntegrityTest, HotJournalIsRolledBackAndSaidSo)
{
    {
        LNDatabase database = createDatabase(m_templatePath, m_path);
        EXPECT_EQ(database.Close(), LNNOERROR);
    }
    ASSERT_EQ(saveFiledMemo(m_path, QStringLiteral("kept")), LNNOERROR);
    // A writer in rollback-journal mode (as while the store switches modes at close)
    // dies in the middle of a large write: its journal is left hot beside the file.
    ASSERT_TRUE(testsupport::leaveHotJournal(m_path)) << "no hot journal made";

    QJsonObject inspection;
    // The reader itself has to roll the journal back; the checks below want the kept memo present
    // and the journal file gone.
    ASSERT_EQ(NsfInspect(m_path, &inspection), LNNOERROR);
    EXPECT_EQ(inspection[QLatin1String("documents")].toArray().size(), 1);
    EXPECT_FALSE(QFile::exists(m_path + QStringLiteral("-journal")));
    // A writer opening it after such a reader finds nothing left to recover.
    LNNotesSession session;
    LNDatabase database;
    ASSERT_EQ(session.GetDatabase(LNString(m_path), &database), LNNOERROR);
    ASSERT_EQ(database.Open(), LNNOERROR);
    // The flag speaks of this Open alone. The inspection has already done the recovery, so there
    // is none to report.
    EXPECT_FALSE(database.WasRecovered());
    EXPECT_EQ(database.Close(), LNNOERROR);
}

TEST_F(NsfIntegrityTest, WriterThatFindsAHotJournalSaysItRecovered)
{
    {
        LNDatabase database = createDatabase(m_templatePath, m_path);
        EXPECT_EQ(database.Close(), LNNOERROR);
    }
    ASSERT_EQ(saveFiledMemo(m_path, QStringLiteral("kept")), LNNOERROR);
    // Here no reader comes between the death and the next writer, so that writer does the
    // recovery.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(m_path).constData(), &db);
        // DELETE mode makes SQLite use a "-journal" file. A cache of 10 pages cannot hold a
        // 4,000,000-byte blob, so changed pages spill into the database before any commit, and the
        // journal must be on disk first. Without the spill there might be nothing to roll back.
        sqlite3_exec(db,
                     "PRAGMA journal_mode = DELETE; PRAGMA cache_size = 10; BEGIN;"
                     " DELETE FROM items; DELETE FROM folder_documents;"
                     " INSERT INTO attachments (note_id, seq, name, size, content)"
                     "   VALUES (1, 9, 'x', 4000000, zeroblob(4000000));",
                     nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    // The size of a missing file is 0, so this one check covers both an absent and an empty
    // journal.
    ASSERT_TRUE(QFileInfo(m_path + QStringLiteral("-journal")).size() > 0) << "no hot journal made";

    LNNotesSession session;
    LNDatabase database;
    ASSERT_EQ(session.GetDatabase(LNString(m_path), &database), LNNOERROR);
    ASSERT_EQ(database.Open(), LNNOERROR);
    EXPECT_TRUE(database.WasRecovered());
    EXPECT_EQ(database.Close(), LNNOERROR);
    const auto [folders, documents] = contents();
    EXPECT_EQ(documents, 1);
    // The dead writer had deleted the rows of folder_documents, so a filed memo here shows that
    // the deletion was undone.
    EXPECT_EQ(folders.value(QStringLiteral("Inbox")), 1);
}

// --- Leftovers and file modes -------------------------------------------------------------

TEST_F(NsfIntegrityTest, StalePartFilesOfOursAreRemovedAndLiveOnesKept)
{
    const QString folder = m_dir.filePath(QStringLiteral("run"));
    QDir().mkpath(folder);
    auto make = [&](const QString &name) {
        testsupport::writeFile(folder + QLatin1Char('/') + name, "x");
        return folder + QLatin1Char('/') + name;
    };
    make(QStringLiteral(".output.nsf.0badf00d.part"));
    // Goes together with its part file. It is not counted by itself, so the expected result is 1
    // though two files disappear.
    make(QStringLiteral(".output.nsf.0badf00d.part-journal"));
    const QString live = make(QStringLiteral(".output.nsf.1234abcd.part"));
    const int liveFd = ::open(QFile::encodeName(live).constData(), O_RDONLY);
    // An flock belongs to the open file, not to the process, so the cleanup meets this lock even
    // though it runs in the same process.
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0); // a creation still at work
    // Has the right start and end, but the middle is not hexadecimal like the others, so it must
    // be left alone.
    make(QStringLiteral(".output.nsf.notours.part"));
    // A well-formed leftover, but of another database than the one named in the call.
    make(QStringLiteral(".other.nsf.0badf00d.part"));
    make(QStringLiteral("notes.txt"));

    EXPECT_EQ(NsfNewDatabase::removeStaleParts(folder, QStringLiteral("output.nsf")), 1);

    EXPECT_EQ(folderEntries(folder),
              (QStringList{".other.nsf.0badf00d.part", ".output.nsf.1234abcd.part",
                           ".output.nsf.notours.part", "notes.txt"}));
    ::close(liveFd);
}

TEST_F(NsfIntegrityTest, NewDatabaseIsForItsOwnerOnlyWhateverTheUmask)
{
    // With a umask of 0 nothing is masked out, so a mode of 0600 can come only from the code that
    // makes the file.
    const mode_t previous = ::umask(0);
    LNDatabase database = createDatabase(m_templatePath, m_path);
    ::umask(previous);
    LNDocument memo;
    ASSERT_EQ(database.CreateDocument(&memo), LNNOERROR);
    ASSERT_EQ(addText(memo, "Subject", QStringLiteral("x")), LNNOERROR);
    // Saved while the database stays open, so that the "-wal" file exists and holds data when its
    // mode is read.
    ASSERT_EQ(memo.Save(), LNNOERROR);

    for (const QString &path : {m_path, m_path + QStringLiteral("-wal")}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        // The mask drops the file type and keeps the permission bits with setuid, setgid and
        // sticky, so none of these may be set either.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << path.toStdString();
    }
    EXPECT_EQ(database.Close(), LNNOERROR);
}

} // namespace
