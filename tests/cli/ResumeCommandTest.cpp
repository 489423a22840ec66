// A second run into the same database through the real program: after a stop or a kill
// every message is there exactly once, files renamed in between are recognised, and
// --retry-failed tries again only what failed.

#include "support/ProgramRun.h"
#include "support/RunFixture.h"
#include "support/SqlProbe.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <signal.h>

namespace {

using testsupport::queryInt;
using testsupport::runSql;

const QString kProgram = testsupport::programPath();

struct Result {
    int exitCode = -1;
    QStringList out;
};

Result convert(const QStringList &arguments)
{
    const testsupport::ProgramOutput run =
        testsupport::runProgram(QStringList{"convert"} + arguments);
    return {run.exitCode, run.lines()};
}

/// The line that starts with "Saved ", or empty.
QString countsLineOf(const Result &r)
{
    const QStringList lines = r.out.filter(QRegularExpression(QStringLiteral("^Saved ")));
    return lines.isEmpty() ? QString() : lines.last();
}

/// Every source file is in the database exactly once: one memo per file, each with its
/// record, and no two records of the same bytes in one folder.
void expectEachMessageOnce(const QString &database, int total)
{
    EXPECT_EQ(runtest::documentCount(database), total);
    EXPECT_EQ(queryInt(database, "SELECT count(*) FROM sources"), total);
    EXPECT_EQ(queryInt(database, "SELECT count(*) FROM (SELECT DISTINCT folder_id, sha256"
                                 " FROM sources)"),
              total);
    EXPECT_EQ(queryInt(database, "SELECT count(*) FROM folder_documents"), total);
}

QString writeTree(const QTemporaryDir &dir, int total)
{
    const QString source = dir.filePath(QStringLiteral("Mail"));
    for (int n = 1; n <= total; ++n)
        runtest::writeMessage(source +
                                  QStringLiteral("/%1/%2.eml")
                                      .arg(n % 2 ? QStringLiteral("Inbox") : QStringLiteral("Sent"))
                                      .arg(n, 5, 10, QLatin1Char('0')),
                              n);
    return source;
}

class InterruptedRunTest : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedRunTest, SecondRunStoresOnlyWhatIsMissing)
{
    QTemporaryDir dir;
    const int total = 3000;
    const QString source = writeTree(dir, total);
    const QString database = dir.filePath(QStringLiteral("db.nsf"));

    QProcess process;
    process.start(kProgram, {"convert", source, "--into", database, "--verbose"});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray output;
    // Well into the run, so both folders have memos... or at least the first one.
    while (output.count("is saving....") < 200 && process.state() == QProcess::Running) {
        process.waitForReadyRead(10000);
        output += process.readAllStandardOutput();
    }
    ASSERT_EQ(::kill(pid_t(process.processId()), GetParam()), 0);
    ASSERT_TRUE(process.waitForFinished(60000));
    output += process.readAllStandardOutput();
    const long long first = runtest::documentCount(database);
    ASSERT_GT(first, 0);
    ASSERT_LT(first, total);
    // Whatever the run said it saved, however it ended, is in the file.
    EXPECT_LE(output.count("is saving...."), first);
    // However it ended, the run is shown with the memos it left, not the 0 a killed run
    // never got to overwrite.
    const testsupport::ProgramOutput shown =
        testsupport::runProgram({"inspect", database, "--json"});
    const QJsonObject firstRun =
        QJsonDocument::fromJson(shown.out).object().value("runs").toArray().at(0).toObject();
    EXPECT_EQ(firstRun.value("saved").toInteger(), first);
    EXPECT_EQ(firstRun.value("ended").isNull(), GetParam() == SIGKILL);

    const Result second = convert({source, "--into", database});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(countsLineOf(second),
              QStringLiteral("Saved %1 messages, %2 already present, 0 failed, 0 skipped.")
                  .arg(total - first)
                  .arg(first));
    expectEachMessageOnce(database, total);
    // The first run is on record as never ended (killed) or stopped; the second as done.
    EXPECT_EQ(queryInt(database, "SELECT count(*) FROM runs"), 2);
    EXPECT_EQ(queryInt(database, "SELECT ended IS NULL OR stopped = 1 FROM runs WHERE id = 1"), 1);
    EXPECT_EQ(queryInt(database, "SELECT present FROM runs WHERE id = 2"), first);

    // A third run finds everything, including a file renamed in between (same bytes).
    ASSERT_TRUE(QFile::rename(source + QStringLiteral("/Inbox/00001.eml"),
                              source + QStringLiteral("/Inbox/renamed.eml")));
    const Result third = convert({source, "--into", database});
    EXPECT_EQ(
        countsLineOf(third),
        QStringLiteral("Saved 0 messages, %1 already present, 0 failed, 0 skipped.").arg(total));
    expectEachMessageOnce(database, total);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRunTest, ::testing::Values(SIGINT, SIGKILL),
                         [](const auto &info) { return std::string(sigabbrev_np(info.param)); });

TEST(ResumeTest, IdenticalFilesEachKeepTheirMemoAndChangedOnesReplaceTheirs)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Mail"));
    runtest::writeMessage(source + QStringLiteral("/a.eml"), 1);
    runtest::writeMessage(source + QStringLiteral("/copy-of-a.eml"), 1);
    // Read while it was still being written: the next run finds it whole.
    const QByteArray whole = runtest::message(2);
    testsupport::writeFile(source + QStringLiteral("/b.eml"), whole.left(whole.size() / 2));
    const QString database = dir.filePath(QStringLiteral("db.nsf"));
    EXPECT_EQ(countsLineOf(convert({source, "--into", database})),
              QStringLiteral("Saved 3 messages, 0 failed, 0 skipped."));
    // Two files of the same bytes are two messages of the source: two memos, both found.
    EXPECT_EQ(countsLineOf(convert({source, "--into", database})),
              QStringLiteral("Saved 0 messages, 3 already present, 0 failed, 0 skipped."));
    // A file whose bytes changed is stored as it is now, in the place of its old memo.
    testsupport::writeFile(source + QStringLiteral("/b.eml"), whole);
    const Result changed = convert({source, "--into", database});
    EXPECT_EQ(countsLineOf(changed),
              QStringLiteral("Saved 1 message, 2 already present, 0 failed, 0 skipped."));
    EXPECT_EQ(changed.out.filter(QStringLiteral("changed since it was stored")),
              QStringList{source + QStringLiteral("/b.eml changed since it was stored: its memo "
                                                  "is replaced.")});
    EXPECT_EQ(runtest::documentCount(database), 3);
    EXPECT_EQ(testsupport::runProgram({"verify", source, database}).exitCode, 0);
    // Said once: the next run finds it stored.
    EXPECT_TRUE(
        convert({source, "--into", database}).out.filter(QStringLiteral("changed")).isEmpty());
    // One more copy of a: its bytes are stored, but only twice, so this one is read again
    // and stored.
    runtest::writeMessage(source + QStringLiteral("/third-a.eml"), 1);
    EXPECT_EQ(countsLineOf(convert({source, "--into", database})),
              QStringLiteral("Saved 1 message, 3 already present, 0 failed, 0 skipped."));
    EXPECT_EQ(runtest::documentCount(database), 4);
}

/// A database that holds one file twice (as earlier versions of the program left it
/// after a file changed between runs), and what a rerun says as it clears it.
struct SecondMemoCase {
    const char *name;
    const char *sha256; ///< of the second memo: SQL
    const char *line;
};

class SecondMemoTest : public ::testing::TestWithParam<SecondMemoCase> {};

TEST_P(SecondMemoTest, RerunRemovesItAndVerifyIsClean)
{
    QTemporaryDir dir;
    const QString source = writeTree(dir, 4);
    const QString database = dir.filePath(QStringLiteral("db.nsf"));
    ASSERT_EQ(convert({source, "--into", database}).exitCode, 0);
    runSql(database,
           (QByteArray("INSERT INTO notes (modified, source_folder, source_run, source_path,"
                       " source_size, source_mtime, source_sha256) SELECT modified, source_folder,"
                       " source_run, source_path, source_size, source_mtime, ") +
            GetParam().sha256 +
            " FROM notes WHERE source_path = 'Inbox/00001.eml';"
            "INSERT INTO folder_documents (folder_id, note_id) SELECT source_folder,"
            " (SELECT max(id) FROM notes) FROM notes WHERE source_path = 'Inbox/00001.eml'"
            " LIMIT 1;")
               .constData());
    const testsupport::ProgramOutput before = testsupport::runProgram({"verify", source, database});
    ASSERT_EQ(before.exitCode, 1);
    ASSERT_TRUE(before.out.contains("Stored more than once (1):")) << before.out.toStdString();

    const Result rerun = convert({source, "--into", database});

    EXPECT_EQ(rerun.exitCode, 0);
    EXPECT_EQ(rerun.out.filter(QStringLiteral("00001.eml")),
              QStringList{source + QStringLiteral("/Inbox/00001.eml") +
                          QString::fromUtf8(GetParam().line)});
    expectEachMessageOnce(database, 4);
    const testsupport::ProgramOutput after = testsupport::runProgram({"verify", source, database});
    EXPECT_EQ(after.exitCode, 0) << after.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SecondMemoTest,
    ::testing::Values(SecondMemoCase{"earlier_bytes", "zeroblob(32)",
                                     " changed since an earlier memo of it was stored: that memo "
                                     "is removed."},
                      SecondMemoCase{"same_bytes", "source_sha256",
                                     " was stored more than once: the second memo is removed."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ResumeTest, RetryFailedTriesOnlyTheFailuresAndClearsThoseThatSucceed)
{
    QTemporaryDir dir;
    const QString source = writeTree(dir, 6);
    const QString database = dir.filePath(QStringLiteral("db.nsf"));
    // A message the run cannot read: a link, which is never followed.
    const QString blocked = source + QStringLiteral("/Sent/00002.eml");
    const QString kept = dir.filePath(QStringLiteral("kept.eml"));
    ASSERT_TRUE(QFile::rename(blocked, kept));
    ASSERT_TRUE(QFile::link(kept, blocked));
    const Result first = convert({source, "--into", database});
    EXPECT_EQ(countsLineOf(first), QStringLiteral("Saved 5 messages, 0 failed, 1 skipped."));

    // Fixed: the retry stores that one and touches nothing else.
    ASSERT_TRUE(QFile::remove(blocked));
    ASSERT_TRUE(QFile::rename(kept, blocked));
    const Result retry = convert({source, "--into", database, "--retry-failed"});
    EXPECT_EQ(retry.exitCode, 0);
    EXPECT_TRUE(
        retry.out.contains(QStringLiteral("Trying again 1 file or folder that failed before.")))
        << retry.out.join('\n').toStdString();
    EXPECT_EQ(countsLineOf(retry), QStringLiteral("Saved 1 message, 0 failed, 0 skipped."));
    expectEachMessageOnce(database, 6);
    EXPECT_EQ(queryInt(database, "SELECT count(*) FROM problems WHERE cleared_by IS NULL"), 0);
    EXPECT_EQ(queryInt(database, "SELECT mode = 'text retry' FROM runs WHERE id = 2"), 1);

    const Result nothingLeft = convert({source, "--into", database, "--retry-failed"});
    EXPECT_TRUE(nothingLeft.out.contains(
        QStringLiteral("No failed messages are recorded in this database: nothing to try again.")));
    EXPECT_EQ(countsLineOf(nothingLeft), QStringLiteral("Saved 0 messages, 0 failed, 0 skipped."));

    // A retry needs the database it retries.
    EXPECT_EQ(convert({source, "--into", dir.filePath("none.nsf"), "--retry-failed"}).exitCode, 2);
    EXPECT_FALSE(QFile::exists(dir.filePath("none.nsf")));
}

} // namespace
