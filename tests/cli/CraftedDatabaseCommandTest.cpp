// A database changed by another tool, or given a "-wal" file that is not its own, through
// the real program: --into, inspect and verify each refuse it with a line that says why,
// none of its own SQL runs (a trigger would leave a mark, a recursive view would never
// end), and the file and its "-wal" are left byte for byte as they were.

#include "support/ProgramRun.h"
#include "support/RunFixture.h"
#include "support/SqlProbe.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

namespace {

using testsupport::runSql;

struct Crafted {
    const char *name;
    std::function<void(const QString &database, const QTemporaryDir &dir)> craft;
    const char *reason;       ///< what every command says of the file
    bool checkedByReadersToo; ///< inspect and verify refuse it as well (they do not check the log)
};

void PrintTo(const Crafted &row, std::ostream *os)
{
    *os << row.name;
}

const char kChanged[] = "its tables are not the ones this program makes";

Crafted changedBy(const char *name, const char *sql)
{
    return {name, [sql](const QString &database, const QTemporaryDir &) { runSql(database, sql); },
            kChanged, true};
}

/// Another database of ours with a write still in its log, that log copied beside ours.
void foreignLog(const QString &database, const QTemporaryDir &dir)
{
    const QString other = dir.filePath(QStringLiteral("other.nsf"));
    const QString source = dir.filePath(QStringLiteral("OtherMail"));
    for (int n = 1; n <= 3; ++n)
        runtest::writeMessage(source + QStringLiteral("/In/%1.eml").arg(n), 100 + n);
    ASSERT_EQ(testsupport::runProgram({"convert", source, "--into", other}).exitCode, 0);
    sqlite3 *writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(other).constData(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                           " INSERT INTO meta VALUES ('x', hex(randomblob(5000)));"
                           " UPDATE notes SET modified = modified + 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(QFile::copy(other + QStringLiteral("-wal"), database + QStringLiteral("-wal")));
    sqlite3_close(writer);
}

const Crafted kCrafted[] = {
    changedBy("trigger_writing_a_marker",
              "CREATE TRIGGER marker AFTER INSERT ON notes"
              " BEGIN UPDATE meta SET value = 'the trigger ran' WHERE key = 'title'; END;"),
    changedBy("trigger_burning_cpu",
              "CREATE TRIGGER burn BEFORE INSERT ON items BEGIN SELECT count(*) FROM (WITH"
              " RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c); END;"),
    changedBy("recursive_view_in_place_of_ours",
              "DROP VIEW sources; CREATE VIEW sources AS WITH RECURSIVE c(x) AS (SELECT 1 UNION"
              " ALL SELECT x + 1 FROM c) SELECT x AS note_id, x AS folder_id, x AS run_id,"
              " x AS path, x AS size, x AS mtime, x AS sha256, x AS message_id FROM c;"),
    changedBy("extra_table", "CREATE TABLE extra (x);"),
    changedBy("changed_column", "ALTER TABLE items RENAME COLUMN flags TO options;"),
    {"foreign_wal", foreignLog,
     "the database is damaged, or the -wal file beside it belongs to another copy", false},
};

class CraftedDatabaseTest : public ::testing::TestWithParam<Crafted> {};

TEST_P(CraftedDatabaseTest, IsRefusedWithItsReasonAndLeftAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("Mail"));
    for (int n = 1; n <= 3; ++n)
        runtest::writeMessage(source + QStringLiteral("/In/%1.eml").arg(n), n);
    const QString database = dir.filePath(QStringLiteral("mail.nsf"));
    ASSERT_EQ(testsupport::runProgram({"convert", source, "--into", database}).exitCode, 0);
    runtest::writeMessage(source + QStringLiteral("/In/4.eml"), 4);
    GetParam().craft(database, dir);
    const QString log = database + QStringLiteral("-wal");
    const QByteArray fileBefore = testsupport::readFile(database);
    const bool hasLog = QFile::exists(log);
    const QByteArray logBefore = testsupport::readFile(log);
    const QStringList entriesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    const testsupport::ProgramOutput into =
        testsupport::runProgram({"convert", source, "--into", database});
    EXPECT_NE(into.exitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(into.out + into.err.toUtf8()).contains(GetParam().reason))
        << into.out.toStdString() << into.err.toStdString();
    if (GetParam().checkedByReadersToo) {
        for (const QStringList &reader :
             {QStringList{"inspect", database}, QStringList{"verify", source, database}}) {
            const testsupport::ProgramOutput read = testsupport::runProgram(reader);
            EXPECT_NE(read.exitCode, 0) << reader.first().toStdString();
            EXPECT_TRUE(QString::fromUtf8(read.out + read.err.toUtf8()).contains(kChanged))
                << read.out.toStdString() << read.err.toStdString();
        }
    }

    EXPECT_EQ(testsupport::readFile(database), fileBefore);
    EXPECT_EQ(QFile::exists(log), hasLog);
    EXPECT_EQ(testsupport::readFile(log), logBefore);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), entriesBefore);
}

INSTANTIATE_TEST_SUITE_P(Commands, CraftedDatabaseTest, ::testing::ValuesIn(kCrafted),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
