// eml2nsf convert: usage and exit codes, the same log lines as the window, and Ctrl-C
// stopping a run with its database closed and valid.

#include "RunFixture.h"

#include "convert/ConversionRun.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>

namespace {

// The path is built by literal concatenation, so EML2NSF_BINARY_DIR has to expand to a quoted
// string. The tests drive that built program as a separate process and see only its exit code,
// streams and files.
const QString kProgram = QStringLiteral(EML2NSF_BINARY_DIR "/bin/eml2nsf");

// exitCode is -1 until a normal exit fills it in. Standard output is kept as separate lines
// because tests look at first and last lines, while standard error is searched as one text.
struct Result {
    int exitCode = -1;
    QStringList out;
    QString err;
};

// Puts "convert" in front of the arguments and blocks for up to two minutes. The streams are read
// after the process ends; QProcess buffers both of them meanwhile, so a long log cannot block the
// child.
Result runProgram(const QStringList &arguments)
{
    QProcess process;
    process.start(kProgram, QStringList{"convert"} + arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    Result r;
    // A crash leaves no meaningful exit code, so it becomes -1, a value that no test here expects.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Dropping empty parts means the newline after the final message does not add an empty last
    // entry, so last() is the last line with text.
    r.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

struct UsageCase {
    // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char *name;
    QStringList arguments; ///< "@" stands for a temporary folder
    int exitCode;
    const char *stderrFragment;
};

class ConvertUsageTest : public ::testing::TestWithParam<UsageCase> {};

// Each case gets its own folder holding one non-message and one message, so "@" is a usable source
// folder and "@/note.txt" an existing file of the wrong kind.
TEST_P(ConvertUsageTest, ExitCodeAndMessage)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath(QStringLiteral("note.txt")), "text");
    testsupport::writeFile(dir.filePath(QStringLiteral("one.eml")), runtest::message(1));
    QStringList arguments;
    // Taken by value because replace() edits in place and the parameter is shared and const. With
    // a folder /tmp/t, "@/x.nsf" becomes "/tmp/t/x.nsf".
    for (QString a : GetParam().arguments)
        arguments << a.replace(QLatin1Char('@'), dir.path());

    const Result r = runProgram(arguments);

    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String(GetParam().stderrFragment))) << r.err.toStdString();
}

// Code 2 marks arguments refused as wrong. Code 1 marks a run that failed: in into_not_a_database
// the source is acceptable, but the target is a text file.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ConvertUsageTest,
    ::testing::Values(
        UsageCase{"no_source", {"--out", "@"}, 2, "no SOURCE given"},
        UsageCase{"no_output", {"@"}, 2, "exactly one of --out"},
        UsageCase{"both_outputs", {"@", "--out", "@", "--into", "@/x.nsf"}, 2, "exactly one of --out"},
        UsageCase{"unknown_option", {"@", "--out", "@", "--fast"}, 2, "unknown option '--fast'"},
        UsageCase{"option_without_value", {"@", "--out"}, 2, "--out needs a value"},
        UsageCase{"source_missing", {"@/nothing", "--out", "@"}, 2, "no such file or folder"},
        UsageCase{"source_a_file_not_a_message", {"@/note.txt", "--out", "@"}, 2, "is not a folder of .eml files"},
        UsageCase{"single_message_needs_into", {"@/one.eml", "--out", "@"}, 2, "converted --into a database"},
        UsageCase{"into_not_a_database", {"@", "--into", "@/note.txt"}, 1, "Database not created.Saving process aborted."},
        UsageCase{"help", {"--help"}, 0, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ConvertCommandTest, CorpusTreePrintsTheWindowsLogLinesAndExitsZero)
{
    QTemporaryDir dir;
    const Result r = runProgram({testsupport::corpusPath(QStringLiteral("tree")), "--out", dir.path()});

    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_FALSE(r.out.isEmpty());
    EXPECT_EQ(r.out.first(), QStringLiteral("Creating NSF Database."));
    // filter() matches substrings, so this counts one log line per saved message. The same 14 must
    // appear in the counts line and in the stored database.
    EXPECT_EQ(r.out.filter(QStringLiteral("  is saving....")).size(), 14);
    // contains() on a list compares whole entries, so the line must match exactly, with single
    // backslashes between folder names.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Processing folder: tree\\Inbox\\Newsletters\\2014")));
    EXPECT_EQ(r.out.last(), QStringLiteral("Saved 14 messages, 0 failed, 0 skipped."));
    EXPECT_TRUE(r.err.contains(QStringLiteral("Saving process completed.")));
    const QStringList runFolders = QDir(dir.path()).entryList(QStringList{"EML2NSFConversion_*"}, QDir::Dirs);
    // Must hold before first() is used below; it also shows that one run makes a single output
    // folder.
    ASSERT_EQ(runFolders.size(), 1);
    EXPECT_EQ(runtest::documentCount(dir.path() + QLatin1Char('/') + runFolders.first() + QStringLiteral("/output.nsf")), 14);
}

TEST(ConvertCommandTest, CtrlCStopsBetweenMessagesAndLeavesAValidDatabase)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Many"));
    // Large enough that messages should remain when the signal arrives; a run that finished first
    // would fail the check that saved is below total.
    const int total = 4000;
    for (int n = 1; n <= total; ++n)
        runtest::writeMessage(source + QStringLiteral("/%1.eml").arg(n, 5, 10, QLatin1Char('0')), n);
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);

    QProcess process;
    process.start(kProgram, {"convert", source, "--out", out});
    ASSERT_TRUE(process.waitForStarted());
    // Wait for the first memo: the run is under way; then press Ctrl-C.
    QByteArray output;
    // Output is accumulated because the marker may be split between two reads. The state check
    // ends the loop if the program exits early.
    while (!output.contains("is saving....") && process.state() == QProcess::Running) {
        process.waitForReadyRead(10000);
        output += process.readAllStandardOutput();
    }
    ASSERT_EQ(::kill(pid_t(process.processId()), SIGINT), 0);
    ASSERT_TRUE(process.waitForFinished(60000));
    output += process.readAllStandardOutput();

    // An unhandled SIGINT would be reported as CrashExit, so a normal exit shows that the program
    // caught the signal and ended by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.at(lines.size() - 3), QStringLiteral("Saving process was stopped before all folders were saved."));
    EXPECT_TRUE(lines.at(lines.size() - 2).startsWith(QLatin1String("Saving process stopped, destination")));
    // The stopping point varies between runs, so the expected count comes from the log itself and
    // is then compared with the counts line and the database.
    const int saved = int(lines.filter(QStringLiteral("  is saving....")).size());
    EXPECT_GT(saved, 0);
    EXPECT_LT(saved, total);
    EXPECT_EQ(lines.last(), ConversionRun::countsLine(FolderWalk::Counts{saved, 0, 0}));
    const QByteArray errors = process.readAllStandardError();
    EXPECT_TRUE(errors.contains("Saving process was stopped. Saved ")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("Saving process completed."));
    const QStringList runFolders = QDir(out).entryList(QStringList{"EML2NSFConversion_*"}, QDir::Dirs);
    ASSERT_EQ(runFolders.size(), 1);
    EXPECT_EQ(runtest::documentCount(out + QLatin1Char('/') + runFolders.first() + QStringLiteral("/output.nsf")), saved);
}

} // namespace
