// Files that are not ours, newer, read-only, missing, or on a full disk: each gets its
// status, and a file that is not ours is never written, nor is anything put beside it.

#include "NotesTestHelpers.h"
#include "support/SqlProbe.h"

#include "notes/NsfInspector.h"
#include "notes/NsfSqlite_p.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace notestest;

namespace {

using testsupport::queryInt;
using testsupport::runSql;

// One kind of file that must be refused, with a function that makes it at the given path. The
// template path is there for rows that start from a valid database.
struct ForeignFile {
    const char *name;
    std::function<void(const QString &path, const QString &templatePath)> make;
    LNSTATUS status;       ///< of Open, NsfInspect and use as a template
    LNSTATUS headerStatus; ///< of GetDatabase, which reads the first bytes only
};

void PrintTo(const ForeignFile &row, std::ostream *os)
{
    *os << row.name;
}

/// A database of ours (a copy of the template) with `sql` run on it by another tool.
ForeignFile ours(const char *name, const char *sql)
{
    return {name,
            [sql](const QString &p, const QString &t) {
                QFile::copy(t, p);
                runSql(p, sql);
            },
            LNERR_SCHEMA_CHANGED, LNNOERROR};
}

const ForeignFile kForeignFiles[] = {
    {"empty_file", [](const QString &p, const QString &) { testsupport::writeFile(p, {}); },
     LNERR_NOT_A_DATABASE, LNERR_NOT_A_DATABASE},
    {"text_file",
     [](const QString &p, const QString &) {
         testsupport::writeFile(p, "Subject: hello\r\n\r\nbody\r\n");
     },
     LNERR_NOT_A_DATABASE, LNERR_NOT_A_DATABASE},
    {"truncated_header",
     [](const QString &p, const QString &) {
         testsupport::writeFile(p, QByteArray("SQLite format 3\0", 16));
     },
     LNERR_NOT_A_DATABASE, LNERR_NOT_A_DATABASE},
    {"other_sqlite_database",
     [](const QString &p, const QString &) {
         runSql(p, "CREATE TABLE contacts (name TEXT); INSERT INTO contacts VALUES ('x');");
     },
     LNERR_NOT_A_DATABASE, LNERR_NOT_A_DATABASE},
    {"other_application_in_wal_mode",
     [](const QString &p, const QString &) {
         runSql(p, "PRAGMA application_id = 1234; PRAGMA journal_mode = WAL; CREATE TABLE t (x);");
     },
     LNERR_NOT_A_DATABASE, LNERR_NOT_A_DATABASE},
    {"newer_schema",
     [](const QString &p, const QString &t) {
         QFile::copy(t, p);
         runSql(p, "PRAGMA user_version = 3;");
     },
     LNERR_NEWER_SCHEMA, LNERR_NEWER_SCHEMA},
    {"our_mark_without_our_tables",
     [](const QString &p, const QString &) {
         runSql(p,
                "PRAGMA application_id = 1330533190; PRAGMA user_version = 1; CREATE TABLE t (x);");
     },
     LNERR_SCHEMA_CHANGED, LNNOERROR},
    // One of ours, changed by another tool. A write of ours would fire a trigger (each
    // would leave its mark, or never end), and a read of the view would never end: the
    // file is refused before any of that SQL could run.
    ours("trigger_writing_a_marker",
         "CREATE TRIGGER marker AFTER INSERT ON notes"
         " BEGIN INSERT INTO meta VALUES ('marker', 'the trigger ran'); END;"),
    ours("trigger_burning_cpu",
         "CREATE TRIGGER burn BEFORE UPDATE ON meta BEGIN SELECT count(*) FROM (WITH RECURSIVE"
         " c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c); END;"),
    ours("recursive_view", "CREATE VIEW endless AS WITH RECURSIVE c(x) AS"
                           " (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c;"),
    ours("our_view_rewritten",
         "DROP VIEW sources; CREATE VIEW sources AS WITH RECURSIVE c(x) AS"
         " (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x AS note_id FROM c;"),
    ours("extra_table", "CREATE TABLE extra (x);"),
    ours("extra_index", "CREATE INDEX notes_by_time ON notes (modified);"),
    ours("renamed_column", "ALTER TABLE items RENAME COLUMN value TO contents;"),
    ours("added_column", "ALTER TABLE attachments ADD COLUMN note TEXT;"),
    ours("missing_table", "DROP TABLE problems;"),
    {"folder", [](const QString &p, const QString &) { QDir().mkpath(p); }, LNERR_NOT_A_DATABASE,
     LNERR_NOT_A_DATABASE},
};

class ForeignFileTest : public ::testing::TestWithParam<ForeignFile> {};

TEST_P(ForeignFileTest, IsRefusedAndLeftUntouched)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The template gets a folder of its own, which leaves files/ to the file under test.
    const QString templatePath = dir.filePath(QStringLiteral("template/t.nsf"));
    QDir().mkpath(dir.filePath(QStringLiteral("template")));
    makeSmallTemplate(templatePath);
    QDir().mkpath(dir.filePath(QStringLiteral("files")));
    const QString path = dir.filePath(QStringLiteral("files/subject.nsf"));
    GetParam().make(path, templatePath);
    // Taken after the file has been made and before the first call. The one comparison at the end
    // then covers GetDatabase, Open, the inspection and the use as a template.
    const FileSnapshot before = snapshot(path);

    LNNotesSession session;
    LNDatabase database;
    EXPECT_EQ(session.GetDatabase(LNString(path), &database), GetParam().headerStatus);
    // When GetDatabase has already refused the file there is no handle to open, so Open is tried
    // only for the row that gets past the header.
    if (GetParam().headerStatus == LNNOERROR) {
        EXPECT_EQ(database.Open(), GetParam().status);
        EXPECT_FALSE(database.IsOpen());
    }
    QJsonObject inspection;
    EXPECT_EQ(NsfInspect(path, &inspection), GetParam().status);
    LNCreateDatabaseOptions options;
    options.SetCopyDesignOnly(true);
    // The bad file now serves as the template. The refusal must come with its own status, and no
    // new.nsf may be left behind.
    EXPECT_EQ(session.CreateDatabaseCopyOrReplica(LNString(path), LNString(),
                                                  LNString(dir.filePath("new.nsf")), LNString(),
                                                  options, &database),
              GetParam().status);
    EXPECT_FALSE(QFile::exists(dir.filePath("new.nsf")));

    EXPECT_EQ(snapshot(path), before);
}

INSTANTIATE_TEST_SUITE_P(Notes, ForeignFileTest, ::testing::ValuesIn(kForeignFiles),
                         [](const auto &info) { return std::string(info.param.name); });

// Prepares a closed database with one saved memo in out/. Each test then takes away write
// permission from the file or from its folder.
class NsfFileRightsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        makeSmallTemplate(m_dir.filePath(QStringLiteral("template.nsf")));
        // A separate folder for the database lets a test make that folder read-only while the
        // template beside it stays usable.
        QDir().mkpath(m_dir.filePath(QStringLiteral("out")));
        LNDatabase database =
            createDatabase(m_dir.filePath(QStringLiteral("template.nsf")), m_path);
        LNDocument memo;
        ASSERT_EQ(database.CreateDocument(&memo), LNNOERROR);
        ASSERT_EQ(addText(memo, "Subject", QStringLiteral("kept")), LNNOERROR);
        ASSERT_EQ(memo.Save(), LNNOERROR);
        EXPECT_EQ(database.Close(), LNNOERROR);
    }
    // Runs after a failed assertion too. The permissions must be back before m_dir is destroyed,
    // because files cannot be removed from a folder without write permission.
    void TearDown() override
    {
        ::chmod(QFile::encodeName(m_dir.filePath(QStringLiteral("out"))).constData(), 0755);
        ::chmod(QFile::encodeName(m_path).constData(), 0644);
    }

    QTemporaryDir m_dir;
    const QString m_path = m_dir.filePath(QStringLiteral("out/output.nsf"));
};

TEST_F(NsfFileRightsTest, ReadOnlyFileIsReadButNotOpenedForWriting)
{
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0444), 0);
    const FileSnapshot before = snapshot(m_path);

    LNNotesSession session;
    LNDatabase database;
    // Finding the file needs only reading, so it succeeds. Open is meant for writing and is where
    // the refusal is expected, while the inspection still reads the memo.
    ASSERT_EQ(session.GetDatabase(LNString(m_path), &database), LNNOERROR);
    EXPECT_EQ(database.Open(), LNERR_READ_ONLY);
    EXPECT_EQ(inspect(m_path)[QLatin1String("documents")].toArray().size(), 1);
    EXPECT_EQ(snapshot(m_path), before);
}

TEST_F(NsfFileRightsTest, ReadOnlyFolderTakesNoNewFileAndNoWriter)
{
    const QString folder = m_dir.filePath(QStringLiteral("out"));
    // Mode 0555 lets files in the folder be read but none be created. The database file itself
    // stays writable, but a writer also needs its log beside it, so Open is refused.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const FileSnapshot before = snapshot(m_path);

    LNNotesSession session;
    LNDatabase database;
    ASSERT_EQ(session.GetDatabase(LNString(m_path), &database), LNNOERROR);
    EXPECT_EQ(database.Open(), LNERR_READ_ONLY);
    LNCreateDatabaseOptions options;
    options.SetCopyDesignOnly(true);
    // The template lies outside the read-only folder, so only the target can be the reason.
    EXPECT_EQ(session.CreateDatabaseCopyOrReplica(
                  LNString(m_dir.filePath(QStringLiteral("template.nsf"))), LNString(),
                  LNString(folder + QStringLiteral("/new.nsf")), LNString(), options, &database),
              LNERR_READ_ONLY);
    EXPECT_EQ(inspect(m_path)[QLatin1String("documents")].toArray().size(), 1);
    EXPECT_EQ(snapshot(m_path), before);
}

TEST(NsfMissingFileTest, IsReportedAsNotFound)
{
    QTemporaryDir dir;
    LNNotesSession session;
    LNDatabase database;
    EXPECT_EQ(session.GetDatabase(LNString(dir.filePath("missing.nsf")), &database),
              LNERR_FILE_NOT_FOUND);
    QJsonObject inspection;
    EXPECT_EQ(NsfInspect(dir.filePath("missing.nsf"), &inspection), LNERR_FILE_NOT_FOUND);
    // SQLite creates a missing file when it is opened in its default mode, so the folder is
    // checked to be still empty after both calls.
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty());
}

// Runs in a child process with its own mount namespace, on a tiny file system: saves
// memos until the disk is full, then checks that the failure said so, that closing
// says whether the file is whole on its own (on a full disk the log cannot be folded
// back, and the file alone is not the database), and that every memo saved before it is
// still there. Returns an empty text on success.
QString fillTheDisk(const QString &mountPoint, const QString &templatePath, int *exitCode)
{
    // The order matters: first a mount namespace of its own, then every mount made private so that
    // nothing spreads back to the system, and only then the 2 MiB file system. All of this needs
    // rights that the process may not have.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=2m") != 0) {
        *exitCode = 77;
        return QStringLiteral("no private mount of a small file system here");
    }
    // Only the database and its log lie on the small file system. The template stays outside and
    // takes none of its space.
    const QString path = mountPoint + QStringLiteral("/output.nsf");
    LNDatabase database = createDatabase(templatePath, path);
    if (!database.IsOpen())
        return QStringLiteral("could not create the database");
    // At 64 KiB each, no more than 32 of these fit in 2 MiB, so the limit of 1000 rounds below
    // only ends the loop if the disk never fills.
    const QByteArray attachment(64 * 1024, 'a');
    int saved = 0;
    LNSTATUS status = LNNOERROR;
    // Each step runs only if the one before it succeeded, so status keeps the first failure and
    // ends the loop. A memo is counted only when its Save has succeeded.
    for (int i = 0; i < 1000 && status == LNNOERROR; ++i) {
        LNDocument memo;
        status = database.CreateDocument(&memo);
        if (status == LNNOERROR)
            status = addText(memo, "Subject", QString::number(i));
        if (status == LNNOERROR)
            status = memo.CreateAttachment(attachment, LNString("a.bin"));
        if (status == LNNOERROR)
            status = memo.Save();
        if (status == LNNOERROR)
            ++saved;
    }
    if (status != LNERR_DISK_FULL)
        return QStringLiteral("status %1 after %2 memos, not a full disk").arg(status).arg(saved);
    const LNSTATUS closeStatus = database.Close();
    const QFileInfo log(path + QStringLiteral("-wal"));
    // An empty log would hold no saved memos, so its existence alone is not enough.
    const bool logHoldsData = log.exists() && log.size() > 0;
    if (closeStatus != LNERR_DISK_FULL)
        return QStringLiteral("closing on a full disk gave status %1").arg(closeStatus);
    if (!logHoldsData)
        return QStringLiteral("closing failed, yet no log is left beside the file");
    QJsonObject inspection;
    // Closing could not complete the file, so the inspection has to read it together with the log
    // beside it.
    if (NsfInspect(path, &inspection) != LNNOERROR)
        return QStringLiteral("the full database does not read back");
    const int found = int(inspection[QLatin1String("documents")].toArray().size());
    // Any difference is an error: fewer memos mean that a saved one was lost, more mean that one
    // whose saving failed was stored after all.
    if (found != saved)
        return QStringLiteral("%1 memos saved, %2 found").arg(saved).arg(found);
    return {};
}

// The work is done in a forked child because the new namespace applies to the process that asks
// for it. The small file system disappears with the child, and the test process keeps its own
// mounts.
TEST(NsfDiskFullTest, FullDiskIsReportedAndSavedMemosStay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString templatePath = dir.filePath(QStringLiteral("template.nsf"));
    makeSmallTemplate(templatePath);
    QDir().mkpath(dir.filePath(QStringLiteral("small")));

    // A failure recorded by GoogleTest in the child would not reach the parent, so the child sends
    // its text through this pipe.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit and not by returning. Otherwise it would run the
    // destructor of dir, deleting the folder the parent still uses, and go on with the remaining
    // tests.
    if (child == 0) {
        ::close(fds[0]);
        // The exit code for an ordinary failure. fillTheDisk changes it only when the test has to
        // be skipped.
        int exitCode = 1;
        const QByteArray failure =
            fillTheDisk(dir.filePath(QStringLiteral("small")), templatePath, &exitCode).toUtf8();
        ::write(fds[1], failure.constData(), size_t(failure.size()));
        ::_exit(failure.isEmpty() ? 0 : exitCode);
    }
    ::close(fds[1]);
    // The parent has closed its own writing end by now. Were it still open, the loop below would
    // never see the end of the data.
    QByteArray failure;
    char buffer[512];
    // Reads to the end before waiting for the child: a child blocked on a full pipe would never
    // exit.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        failure.append(buffer, n);
    ::close(fds[0]);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    // A child ended by a signal has no exit code, so a crash fails here and is not taken for a
    // result.
    ASSERT_TRUE(WIFEXITED(wstatus));
    // Here the text received gives the reason for skipping. With any other code except 0 it
    // describes the failure.
    if (WEXITSTATUS(wstatus) == 77)
        GTEST_SKIP() << failure.toStdString();
    EXPECT_EQ(WEXITSTATUS(wstatus), 0) << failure.toStdString();
}

} // namespace

// The second wall, behind the schema check: no connection of ours fires a trigger or
// lets a statement rewrite the schema, whatever file it is on.
TEST(NsfConnectionTest, FiresNoTriggerAndCannotRewriteTheSchema)
{
    int rc = SQLITE_OK;
    nsfsql::DbHandle db = nsfsql::open(QString(), nsfsql::OpenMode::InMemory, &rc);
    ASSERT_TRUE(db);
    ASSERT_EQ(nsfsql::exec(db.get(), "CREATE TABLE t (x); CREATE TABLE marks (x);"
                                     " CREATE TRIGGER mark AFTER INSERT ON t"
                                     " BEGIN INSERT INTO marks VALUES ('fired'); END;"
                                     " INSERT INTO t VALUES (1);"),
              SQLITE_OK);
    EXPECT_EQ(nsfsql::queryInt(db.get(), "SELECT count(*) FROM marks", -1), 0);
    EXPECT_NE(nsfsql::exec(db.get(), "PRAGMA writable_schema = ON;"
                                     " UPDATE sqlite_schema SET sql = 'CREATE TABLE t (y)'"
                                     " WHERE name = 't';"),
              SQLITE_OK);
}

// A "-wal" file beside a database that is not its own (left by a copy or a restore):
// SQLite would take its pages as the newest state of the file and fold them in on the
// first write. The database is refused, and it and that "-wal" stay as they were.
struct ForeignWal {
    const char *name;
    bool otherHasMemos; ///< the other database had memos in its file before its log began
    const char *sql;    ///< what the other database's writer did since
};

void PrintTo(const ForeignWal &row, std::ostream *os)
{
    *os << row.name;
}

const ForeignWal kForeignWals[] = {
    // Mixed with our pages, the other database's make a file that fails the check.
    {"changes_to_another_database", true,
     "INSERT INTO meta VALUES ('x', hex(randomblob(3000)));"
     " UPDATE notes SET modified = modified + 1;"},
    // Every page the other database ever changed is in its log: on top of ours they make
    // a sound, smaller database, with none of our memos in it.
    {"the_whole_of_a_smaller_database", false,
     "INSERT INTO notes (id, modified) VALUES (1, 1);"
     " INSERT INTO items (note_id, seq, name, type, flags, value_count, value)"
     " VALUES (1, 0, 'Body', 1280, 4, 1, 'theirs');"},
};

class ForeignWalTest : public ::testing::TestWithParam<ForeignWal> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString templatePath = m_dir.filePath(QStringLiteral("template.nsf"));
        makeSmallTemplate(templatePath);
        fill(templatePath, m_path, QStringLiteral("ours"), 40);
        const QString other = m_dir.filePath(QStringLiteral("other.nsf"));
        if (GetParam().otherHasMemos)
            fill(templatePath, other, QStringLiteral("another"), 5);
        else
            ASSERT_TRUE(QFile::copy(templatePath, other));
        // The other database's log as its writer left it, copied beside ours while that
        // writer still had it open.
        sqlite3 *writer = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(other).constData(), &writer), SQLITE_OK);
        const QByteArray sql =
            QByteArray("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;") +
            GetParam().sql;
        ASSERT_EQ(sqlite3_exec(writer, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_TRUE(QFile::copy(other + QStringLiteral("-wal"), m_path + QStringLiteral("-wal")));
        sqlite3_close(writer);
    }

    static void fill(const QString &templatePath, const QString &path, const QString &text,
                     int memos)
    {
        LNDatabase database = createDatabase(templatePath, path);
        for (int i = 0; i < memos; ++i) {
            LNDocument memo;
            ASSERT_EQ(database.CreateDocument(&memo), LNNOERROR);
            ASSERT_EQ(addText(memo, "Body", QString(200, u'x') + text + QString::number(i)),
                      LNNOERROR);
            ASSERT_EQ(memo.Save(), LNNOERROR);
        }
        ASSERT_EQ(database.Close(), LNNOERROR);
    }

    QTemporaryDir m_dir;
    QString m_path = m_dir.filePath(QStringLiteral("mail.nsf"));
};

TEST_P(ForeignWalTest, IsRefusedAndNeitherFileNorLogChanges)
{
    const FileSnapshot file = snapshot(m_path);
    const FileSnapshot log = snapshot(m_path + QStringLiteral("-wal"));

    LNNotesSession session;
    LNDatabase database;
    ASSERT_EQ(session.GetDatabase(LNString(m_path), &database), LNNOERROR);
    EXPECT_EQ(database.Open(), LNERR_DAMAGED);
    EXPECT_FALSE(database.IsOpen());

    EXPECT_EQ(snapshot(m_path), file);
    EXPECT_EQ(snapshot(m_path + QStringLiteral("-wal")), log);
}

INSTANTIATE_TEST_SUITE_P(Notes, ForeignWalTest, ::testing::ValuesIn(kForeignWals),
                         [](const auto &info) { return std::string(info.param.name); });
