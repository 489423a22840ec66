// eml2nsf convert: usage and exit codes, the same log lines as the window, and Ctrl-C
// stopping a run with its database closed and valid; inspect and convert --into on a
// database a dead writer left with a hot journal.

#include "support/RunFixture.h"

#include "convert/ConversionRun.h"
#include "support/ProgramRun.h"
#include "support/SqlProbe.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

namespace {

const QString kProgram = testsupport::programPath();

// What a finished run left behind. Standard output is cut into lines, because the tests look lines
// up by position and count them; standard error stays one text, because its line breaks are part
// of what is checked.
struct Result {
    int exitCode = -1;
    QStringList out;
    QString err;
};

Result runCommandLine(const QStringList &arguments)
{
    const testsupport::ProgramOutput run = testsupport::runProgram(arguments);
    return {run.exitCode, run.lines(), run.err};
}

Result runProgram(const QStringList &arguments)
{
    return runCommandLine(QStringList{"convert"} + arguments);
}

/// The one run folder made in `out`, or empty.
QString runFolderIn(const QString &out)
{
    const QStringList runFolders =
        QDir(out).entryList(QStringList{"EML2NSFConversion_*"}, QDir::Dirs);
    // Two folders count as none: a caller that expects one run must not pick one of several by
    // chance.
    return runFolders.size() == 1 ? out + QLatin1Char('/') + runFolders.first() : QString();
}

struct UsageCase {
    // Becomes the end of the test's name, where GoogleTest takes only letters, digits and
    // underscores, and each name once.
    const char *name;
    QStringList arguments; ///< "@" stands for a temporary folder
    int exitCode;
    // "@" is replaced here too, since messages quote the path as it was given. An empty text is
    // contained in every text, so the help row checks only the exit code.
    const char *stderrFragment;
};

class ConvertUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ConvertUsageTest, ExitCodeAndMessage)
{
    QTemporaryDir dir;
    // Bait for the rows: note.txt exists but is neither folder, message nor database, and one.eml
    // is a single message. Since one.eml lies in the temporary folder itself, "@" is also a source
    // with mail in it.
    testsupport::writeFile(dir.filePath(QStringLiteral("note.txt")), "text");
    testsupport::writeFile(dir.filePath(QStringLiteral("one.eml")), runtest::message(1));
    QStringList arguments;
    for (QString a : GetParam().arguments)
        arguments << a.replace(QLatin1Char('@'), dir.path());

    const Result r = runProgram(arguments);

    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(
        QString::fromUtf8(GetParam().stderrFragment).replace(QLatin1Char('@'), dir.path())))
        << r.err.toStdString();
    if (r.exitCode == 2) {
        // What is wrong and where the help is, not the whole help.
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith(QLatin1String("Run 'eml2nsf convert --help'.\n")));
    }
    // Nothing was written where a refused run would have put its output.
    if (r.exitCode == 2) {
        EXPECT_TRUE(QDir(dir.path()).entryList({"EML2NSFConversion_*"}, QDir::Dirs).isEmpty());
    }
}

// Rows with exit code 2 are refused for their arguments, before a run folder is made.
// into_not_a_database has well-formed arguments and fails when the file is opened, so it ends with
// 1 and skips the two-line check. no_output and both_outputs share a text because one rule,
// exactly one of the two options, refuses both none and two.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ConvertUsageTest,
    ::testing::Values(
        UsageCase{"no_source", {"--out", "@"}, 2, "no SOURCE given"},
        UsageCase{"no_output", {"@"}, 2, "exactly one of --out"},
        UsageCase{
            "both_outputs", {"@", "--out", "@", "--into", "@/x.nsf"}, 2, "exactly one of --out"},
        UsageCase{"unknown_option", {"@", "--out", "@", "--fast"}, 2, "unknown option '--fast'"},
        UsageCase{"option_without_value", {"@", "--out"}, 2, "--out needs a value"},
        UsageCase{"source_missing", {"@/nothing", "--out", "@"}, 2, "no such file or folder"},
        UsageCase{"source_a_file_not_a_message",
                  {"@/note.txt", "--out", "@"},
                  2,
                  "is not a folder of .eml files"},
        UsageCase{"single_message_needs_into",
                  {"@/one.eml", "--out", "@"},
                  2,
                  "converted --into a database"},
        UsageCase{"out_is_a_file",
                  {"@", "--out", "@/note.txt"},
                  2,
                  "--out @/note.txt exists and is not a folder"},
        UsageCase{"into_a_folder", {"@", "--into", "@"}, 2, "is a folder, not a database file"},
        UsageCase{"log_not_writable",
                  {"@", "--out", "@", "--log", "@/none/log.txt"},
                  2,
                  "--log @/none/log.txt cannot be written"},
        UsageCase{"into_not_a_database",
                  {"@", "--into", "@/note.txt"},
                  1,
                  "Database not opened. Saving process aborted."},
        UsageCase{"help", {"--help"}, 0, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Converts one corpus of 14 messages twice, without and with --verbose. The loop holds what both
// outputs must contain; the checks after it hold what --verbose adds and that the log file repeats
// standard output.
TEST(ConvertCommandTest, QuietByDefaultEveryLineWithVerboseAndInTheLogFile)
{
    QTemporaryDir dir;
    const QString corpus = testsupport::corpusPath(QStringLiteral("tree"));
    const Result quiet = runProgram({corpus, "--out", dir.filePath("quiet")});
    const QString logFile = dir.filePath(QStringLiteral("run.log"));
    const Result verbose =
        runProgram({corpus, "--out", dir.filePath("verbose"), "--verbose", "--log", logFile});

    for (const Result *r : {&quiet, &verbose}) {
        ASSERT_EQ(r->exitCode, 0) << r->err.toStdString();
        ASSERT_FALSE(r->out.isEmpty());
        EXPECT_EQ(r->out.first(), QStringLiteral("Creating NSF Database."));
        EXPECT_EQ(r->out.filter(QStringLiteral("Saving process completed, destination")).size(), 1);
        EXPECT_EQ(r->out.filter(QStringLiteral("Saved 14 messages, 0 failed, 0 skipped.")).size(),
                  1);
        // The check of the database against the source closes the output.
        ASSERT_GE(r->out.size(), 2);
        EXPECT_TRUE(r->out.at(r->out.size() - 2).startsWith(QLatin1String("Time taken: ")))
            << r->out.join('\n').toStdString();
        EXPECT_EQ(r->out.last(),
                  QStringLiteral("Check: 14 found, 14 stored, 0 failed, 0 missing."));
        // The completion box says again what the closing lines said: not shown twice.
        EXPECT_TRUE(r->err.isEmpty()) << r->err.toStdString();
    }
    EXPECT_TRUE(quiet.out.filter(QStringLiteral("is saving....")).isEmpty());
    EXPECT_TRUE(quiet.out.filter(QStringLiteral("Processing folder:")).isEmpty());
    EXPECT_EQ(verbose.out.filter(QStringLiteral("  is saving....")).size(), 14);
    EXPECT_TRUE(
        verbose.out.contains(QStringLiteral("Processing folder: tree\\Inbox\\Newsletters\\2014")));
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logBytes = log.readAll();
    // SkipEmptyParts drops the empty piece after the last line break. The lists are then compared
    // whole, so a line missing from the log, added to it or out of order fails.
    EXPECT_EQ(QString::fromUtf8(logBytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              verbose.out);
    EXPECT_TRUE(logBytes.contains("日本語")) << "the log is UTF-8";
    EXPECT_EQ(
        runtest::documentCount(runFolderIn(dir.filePath("quiet")) + QStringLiteral("/output.nsf")),
        14);
}

/// Output paths that do not exist yet are made before the run; nothing else changes.
struct OutputPathCase {
    const char *name;
    QStringList arguments; ///< "@" stands for a temporary folder
    const char *database;  ///< where the database must be; "*" for the run folder
};

class OutputPathTest : public ::testing::TestWithParam<OutputPathCase> {};

TEST_P(OutputPathTest, MissingFoldersAndDatabasesAreMade)
{
    QTemporaryDir dir;
    runtest::writeMessage(dir.filePath(QStringLiteral("src/1.eml")), 1);
    QStringList arguments{dir.filePath(QStringLiteral("src"))};
    for (QString a : GetParam().arguments)
        arguments << a.replace(QLatin1Char('@'), dir.path());

    const Result r = runProgram(arguments);

    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.join('\n').toStdString();
    EXPECT_EQ(r.out.first(), QStringLiteral("Creating NSF Database."));
    QString database = QString::fromUtf8(GetParam().database).replace(QLatin1Char('@'), dir.path());
    if (database.contains(QLatin1Char('*')))
        database = runFolderIn(database.left(database.indexOf(QLatin1Char('*')) - 1)) +
                   QStringLiteral("/output.nsf");
    EXPECT_EQ(runtest::documentCount(database), 1) << database.toStdString();
}

// --out makes a run folder inside the folder named, --into makes the database under the very name
// given. The last row also joins option and value with "=", a form the other rows do not use.
INSTANTIATE_TEST_SUITE_P(
    Paths, OutputPathTest,
    ::testing::Values(OutputPathCase{"out_missing", {"--out", "@/new"}, "@/new/*"},
                      OutputPathCase{"out_missing_nested", {"--out", "@/a/b/c"}, "@/a/b/c/*"},
                      OutputPathCase{"into_missing", {"--into", "@/db.nsf"}, "@/db.nsf"},
                      OutputPathCase{
                          "into_missing_in_new_folder", {"--into=@/x/y/db.nsf"}, "@/x/y/db.nsf"}),
    [](const auto &info) { return std::string(info.param.name); });

// The second run sees both 1.eml and 2.eml but adds only the new one: 1 stored before, 1 added, 2
// in all, where storing everything again would give 3. The first line tells an opened database
// from a created one.
TEST(ConvertCommandTest, IntoAnExistingDatabaseAddsToIt)
{
    QTemporaryDir dir;
    runtest::writeMessage(dir.filePath(QStringLiteral("src/1.eml")), 1);
    const QString database = dir.filePath(QStringLiteral("db.nsf"));
    ASSERT_EQ(runProgram({dir.filePath("src"), "--into", database}).exitCode, 0);
    runtest::writeMessage(dir.filePath(QStringLiteral("src/2.eml")), 2);
    const Result second = runProgram({dir.filePath("src"), "--into", database});
    EXPECT_EQ(second.out.first(), QStringLiteral("Opening existing NSF Database."));
    // The message stored by the first run is not stored again.
    EXPECT_EQ(runtest::documentCount(database), 2);
}

// Tries both kinds of output on a tree with nested empty folders and a file that is not .eml. The
// output paths do not exist beforehand, so finding them afterwards would show that the run made
// them although there was nothing to store.
TEST(ConvertCommandTest, SourceWithoutMessagesCreatesNothingAndExitsOne)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("src/empty/deeper")));
    testsupport::writeFile(dir.filePath(QStringLiteral("src/readme.txt")), "no mail here");
    const QString out = dir.filePath(QStringLiteral("out"));

    const Result r = runProgram({dir.filePath("src"), "--out", out});
    const Result into = runProgram({dir.filePath("src"), "--into", dir.filePath("db.nsf")});

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              QStringList{QStringLiteral("No .eml files under %1.").arg(dir.filePath("src"))});
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_EQ(into.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("db.nsf")));
}

/// Files that hold no mail become blank memos, each with a warning that names it.
TEST(ConvertCommandTest, FilesWithoutHeaderFieldsAreWarningsNamedInTheClosingList)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src"));
    runtest::writeMessage(source + QStringLiteral("/1.eml"), 1);
    testsupport::writeFile(source + QStringLiteral("/empty.eml"), QByteArray());
    QByteArray noise;
    // Fixed noise, the same on every run. The values go from 1 to 251, so there is no zero byte: i
    // = 0 gives 13 + 1 = 14, and i = 1 gives 7932 % 251 + 1 = 152. Colons (58) and line feeds (10)
    // occur among them, which is why both are replaced afterwards.
    for (int i = 0; i < 4096; ++i)
        noise += char((i * 7919 + 13) % 251 + 1); // no ":" line, no blank line
    noise.replace(':', '.').replace('\n', '.');
    testsupport::writeFile(source + QStringLiteral("/noise.eml"), noise);
    // Has a header field but no subject: it counts as mail and gets no warning, so of 4 messages
    // just 2 carry one.
    testsupport::writeFile(source + QStringLiteral("/nosubject.eml"),
                           "From: Ann <a@x.org>\r\n\r\nhi\r\n");

    const Result r = runProgram({source, "--out", dir.filePath("out"), "-v"});

    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The position of the counts line splits the output: the messages about single files come
    // before it, the closing list of warnings after. indexOf() gives -1 for a missing line, which
    // the next check turns into a failure.
    const int counts = int(
        r.out.indexOf(QStringLiteral("Saved 4 messages (2 with warnings), 0 failed, 0 skipped.")));
    ASSERT_GE(counts, 0) << r.out.join('\n').toStdString();
    for (const char *name : {"empty.eml", "noise.eml"}) {
        const QString path = source + QLatin1Char('/') + QLatin1String(name);
        EXPECT_EQ(r.out.indexOf(path + QStringLiteral(": has no message header fields.")) < counts,
                  true);
        EXPECT_GT(
            r.out.indexOf(QStringLiteral("Warning: %1: has no message header fields").arg(path)),
            counts);
        // "[]" alone would name nothing: the line names the file.
        EXPECT_TRUE(r.out.contains(QStringLiteral("[]  is saving.... (%1)").arg(path)))
            << r.out.join('\n').toStdString();
    }
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("[Ann <a@x.org>]  is saving.... (%1/nosubject.eml)").arg(source)));
    // The expression is anchored at the end, so it finds lines with nothing after the four dots.
    // The three files without a subject have their path there, which leaves 1.eml.
    EXPECT_EQ(
        r.out.filter(QRegularExpression(QStringLiteral("\\]  is saving\\.\\.\\.\\.$"))).size(), 1);
    EXPECT_EQ(
        runtest::documentCount(runFolderIn(dir.filePath("out")) + QStringLiteral("/output.nsf")),
        4);
}

/// The command's neighbours: the program's own options and the help of a command.
struct ProgramCase {
    const char *name;
    QStringList arguments;
    int exitCode;
    // Compared with the beginning of standard output only; "" demands that nothing is printed
    // there.
    const char *stdoutStart;
    // Compared whole, so "" demands an empty standard error.
    const char *stderrText;
};

class ProgramUsageTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramUsageTest, ExitCodeAndOutput)
{
    const Result r = runCommandLine(GetParam().arguments);
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    if (*GetParam().stdoutStart)
        EXPECT_TRUE(r.out.join('\n').startsWith(QLatin1String(GetParam().stdoutStart)))
            << r.out.join('\n').toStdString();
    else
        EXPECT_TRUE(r.out.isEmpty()) << r.out.join('\n').toStdString();
    EXPECT_EQ(r.err, QString::fromUtf8(GetParam().stderrText));
}

// Help that was asked for goes to standard output with exit code 0; a wrong call goes to standard
// error with 2 and leaves standard output empty. The last line points to the help of the command
// where one was recognised (inspect), else to the program's own (zip).
INSTANTIATE_TEST_SUITE_P(
    Program, ProgramUsageTest,
    ::testing::Values(
        ProgramCase{"version", {"--version"}, 0, "eml2nsf 1.0", ""},
        ProgramCase{"help_convert", {"help", "convert"}, 0, "Usage: eml2nsf convert SOURCE", ""},
        ProgramCase{"help_list", {"help", "list"}, 0, "Usage: eml2nsf list FOLDER", ""},
        ProgramCase{"help_unknown",
                    {"help", "zip"},
                    2,
                    "",
                    "eml2nsf help: no command 'zip'\nRun 'eml2nsf --help'.\n"},
        ProgramCase{"unknown_command",
                    {"zip"},
                    2,
                    "",
                    "eml2nsf: unknown command 'zip'\nRun 'eml2nsf --help'.\n"},
        ProgramCase{"inspect_without_file",
                    {"inspect"},
                    2,
                    "",
                    "eml2nsf inspect: FILE.nsf is missing: name the database to show\n"
                    "Run 'eml2nsf inspect --help'.\n"},
        ProgramCase{"inspect_unknown_option",
                    {"inspect", "--fast"},
                    2,
                    "",
                    "eml2nsf inspect: unknown option '--fast'\nRun 'eml2nsf inspect --help'.\n"}),
    [](const auto &info) { return std::string(info.param.name); });

class StopSignalTest : public ::testing::TestWithParam<int> {};

// Stops a verbose run with each signal, then holds three accounts of it against each other: the
// "is saving" lines, the closing counts and the documents in the database. 4000 messages are there
// to keep the run busy until the signal arrives; a run that finished first would fail the check
// that fewer than all were saved.
TEST_P(StopSignalTest, StopsBetweenMessagesAndLeavesAValidDatabaseAlone)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Many"));
    const int total = 4000;
    for (int n = 1; n <= total; ++n)
        runtest::writeMessage(source + QStringLiteral("/%1.eml").arg(n, 5, 10, QLatin1Char('0')),
                              n);
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);

    QProcess process;
    process.start(kProgram, {"convert", source, "--out", out, "--verbose"});
    ASSERT_TRUE(process.waitForStarted());
    // Wait for the first memo: the run is under way; then press Ctrl-C.
    QByteArray output;
    // Output arrives in pieces that may cut a line, so it is gathered and searched as a whole. The
    // loop also ends when the program does, else a run that fails at once would keep it going
    // forever.
    while (!output.contains("is saving....") && process.state() == QProcess::Running) {
        process.waitForReadyRead(10000);
        output += process.readAllStandardOutput();
    }
    // QProcess started the program directly, with no shell between, so this process id is the
    // program's own.
    ASSERT_EQ(::kill(pid_t(process.processId()), GetParam()), 0);
    ASSERT_TRUE(process.waitForFinished(60000));
    output += process.readAllStandardOutput();

    // QProcess reports a death by signal as CrashExit. NormalExit therefore shows that the program
    // took the signal and ended by itself, with 1 as the code of a stopped run.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Each stored message has one such line, and the number is what the later lines must agree
    // with: for 120 saved, the check has to read 4000 found, 120 stored, 0 failed, 3880 missing.
    const int saved = int(lines.filter(QStringLiteral("  is saving....")).size());
    EXPECT_GT(saved, 0);
    EXPECT_LT(saved, total);
    // Last, the check says what did not arrive; the run's own closing lines come before.
    const qsizetype timeLine = lines.indexOf(QRegularExpression(QStringLiteral("Time taken: .*")));
    ASSERT_GE(timeLine, 3) << lines.mid(lines.size() - 6).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.at(timeLine + 1),
              QStringLiteral("Check: %1 found, %2 stored, 0 failed, %3 missing.")
                  .arg(total)
                  .arg(saved)
                  .arg(total - saved));
    EXPECT_TRUE(lines.at(timeLine + 2).startsWith(QLatin1String("Check: missing: ")));
    // Cuts off the check's lines so that the time line is last. The four lines at the end are then
    // the stop message, the destination, the counts and the time, and mid(size - 4, 3) takes the
    // first three.
    lines = lines.mid(0, timeLine + 1);
    // The closing lines, each once, and never "completed".
    EXPECT_EQ(
        lines.mid(lines.size() - 4, 3),
        (QStringList{QStringLiteral("Saving process was stopped before all folders were saved."),
                     QStringLiteral("Saving process stopped, destination folder path is: %1/")
                         .arg(runFolderIn(out)),
                     ConversionRun::countsLine(FolderWalk::Counts{saved, 0, 0})}))
        << lines.mid(lines.size() - 4).join('\n').toStdString();
    EXPECT_TRUE(lines.last().startsWith(QLatin1String("Time taken: ")));
    const QByteArray errors = process.readAllStandardError();
    EXPECT_FALSE(errors.contains("Saving process")) << errors.toStdString();
    EXPECT_FALSE(output.contains("completed"));
    EXPECT_TRUE(errors.contains("stopping after the message in hand"));
    const QStringList runFolders =
        QDir(out).entryList(QStringList{"EML2NSFConversion_*"}, QDir::Dirs);
    ASSERT_EQ(runFolders.size(), 1);
    const QString runFolder = out + QLatin1Char('/') + runFolders.first();
    EXPECT_EQ(runtest::documentCount(runFolder + QStringLiteral("/output.nsf")), saved);
    // Hidden files are listed too, so a journal or lock file left beside the database would show.
    EXPECT_EQ(QDir(runFolder).entryList(QDir::Files | QDir::Hidden),
              QStringList{"output.nsf"}); // no side files
}

// sigabbrev_np() is a glibc function that gives the name without "SIG", so the tests end in INT,
// TERM and HUP.
INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto &info) { return std::string(sigabbrev_np(info.param)); });

/// Runs the program with its output into a pipe that a reader closes after one line.
TEST(ConvertCommandTest, ClosedOutputPipeDropsTheLinesButNotTheConversion)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Many"));
    const int total = 1500;
    for (int n = 1; n <= total; ++n)
        runtest::writeMessage(source + QStringLiteral("/%1.eml").arg(n, 5, 10, QLatin1Char('0')),
                              n);
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);

    QProcess shell;
    // The paths go in as $0, $1 and $2 rather than into the script text, so the shell does not
    // split or interpret them. head ends after one line, and writing to the closed pipe then
    // raises SIGPIPE or fails with EPIPE. PIPESTATUS[0], which bash has and a plain sh may lack,
    // is the program's exit code instead of head's; a program killed by SIGPIPE would show as 128
    // + 13 = 141.
    shell.start(QStringLiteral("bash"),
                {"-c",
                 "\"$0\" convert \"$1\" --out \"$2\" | head -n 1 >/dev/null; exit ${PIPESTATUS[0]}",
                 kProgram, source, out});
    ASSERT_TRUE(shell.waitForFinished(120000));

    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    const QStringList runFolders =
        QDir(out).entryList(QStringList{"EML2NSFConversion_*"}, QDir::Dirs);
    ASSERT_EQ(runFolders.size(), 1);
    EXPECT_EQ(runtest::documentCount(out + QLatin1Char('/') + runFolders.first() +
                                     QStringLiteral("/output.nsf")),
              total);
}

TEST(ConvertCommandTest, HeaderTextCannotForgeLogLinesOrSteerTheTerminal)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Src"));
    // In the Q encoding of RFC 2047 "=XX" is a byte and "_" a space. The sender decodes to an
    // escape sequence that clears the screen, then a line break and a false "Could not read" line.
    // The subject holds a line feed before a false counts line, then U+0085 (C2 85) and U+2028 (E2
    // 80 A8), which some programs take as line breaks.
    testsupport::writeFile(
        source + QStringLiteral("/1.eml"),
        "From: =?utf-8?Q?Eve=1B[2J=0D=0ACould_not_read_/etc/passwd:_x._Skipped.?= <e@x>\r\n"
        "Subject: =?utf-8?Q?Hi=0ASaved_99_messages,_0_failed,_0_skipped.=C2=85x=E2=80=A8y?=\r\n"
        "\r\nbody\r\n");
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);

    QProcess process;
    process.start(kProgram, {"convert", source, "--out", out});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray output = process.readAllStandardOutput();

    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(output.contains('\x1b'));
    const QStringList lines =
        QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        EXPECT_FALSE(line.startsWith(QLatin1String("Could not read"))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QLatin1String("Saved 99"))) << line.toStdString();
    }
    // filter() finds the text anywhere in a line, so the true counts line must be the only one
    // that contains it.
    EXPECT_EQ(lines.filter(QStringLiteral("Saved ")),
              QStringList{"Saved 1 message, 0 failed, 0 skipped."});
    // The split above cuts only at line feeds, so the other break characters would still be inside
    // a line and are found here.
    for (const QString &line : lines) {
        for (const QChar c : line)
            EXPECT_FALSE(c == QChar(0x85) || c == QChar(0x2028) || c == QLatin1Char('\r'))
                << line.toStdString();
    }
}

/// Message files the run refuses or cannot hold, beside one it converts.
struct OversizeCase {
    const char *name;
    qint64 bytes;          ///< size of a sparse file of zeros named big.eml
    const char *memoryCap; ///< ulimit -v for the program (KiB); empty: none
    const char *reason;
};

class OversizeTest : public ::testing::TestWithParam<OversizeCase> {};

// big.eml lies by name between two ordinary messages. The run must name it with its reason, store
// the other two and end by itself with exit code 3.
TEST_P(OversizeTest, FailsThatMessageWithALineAndTheRunGoesOn)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves terabytes of shadow address space at start: under an
    // address-space cap the program cannot start at all, whatever it would do after.
    if (*GetParam().memoryCap)
        GTEST_SKIP() << "an address-space cap and AddressSanitizer do not mix";
#endif
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Src"));
    runtest::writeMessage(source + QStringLiteral("/a.eml"), 1);
    QFile big(source + QStringLiteral("/big.eml"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(GetParam().bytes)); // sparse: no disk used
    big.close();
    runtest::writeMessage(source + QStringLiteral("/c.eml"), 2);
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);

    QProcess shell;
    // Bash sets the limit, which the program inherits, and exec then puts the program in bash's
    // place. The exit status seen here is thus the program's own, and a crash shows as CrashExit
    // rather than as an exit code of the shell. With a cap the script starts "ulimit -v 700000;
    // exec", without one just "exec".
    shell.start(
        QStringLiteral("bash"),
        {"-c",
         QStringLiteral("%1exec \"$0\" convert \"$1\" --out \"$2\"")
             .arg(*GetParam().memoryCap
                      ? QStringLiteral("ulimit -v %1; ").arg(QLatin1String(GetParam().memoryCap))
                      : QString()),
         kProgram, source, out});
    ASSERT_TRUE(shell.waitForFinished(120000));
    const QStringList lines = QString::fromUtf8(shell.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    EXPECT_EQ(shell.exitStatus(), QProcess::NormalExit)
        << shell.readAllStandardError().toStdString();
    EXPECT_EQ(shell.exitCode(), 3); // the run ended, one message is not in the database
    const QStringList refusal =
        lines.filter(QStringLiteral("Could not read %1/big.eml").arg(source));
    ASSERT_EQ(refusal.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(refusal.first().contains(QLatin1String(GetParam().reason)))
        << refusal.first().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Saved 2 messages, 0 failed, 1 skipped.")));
    // Listed again after the counts, with its reason.
    EXPECT_EQ(lines.filter(QStringLiteral("Skipped: %1/big.eml: ").arg(source)).size(), 1);
}

// The first size is one byte above 2^30; in whole megabytes size and limit are both 1024, which is
// why the text shows the same number twice. The second is 900 MB, under that limit, but it takes
// 921600 KiB where the program may use 700000, so memory and not size is the reason given.
INSTANTIATE_TEST_SUITE_P(
    Messages, OversizeTest,
    ::testing::Values(OversizeCase{"over_the_size_limit", (qint64(1) << 30) + 1, "",
                                   "it is 1024 MB, larger than the 1024 MB a message may be"},
                      OversizeCase{"no_memory_for_it", 900ll * 1024 * 1024, "700000",
                                   "not enough memory"}),
    [](const auto &info) { return std::string(info.param.name); });

// Runs the same command twice on two messages, the second of them unreadable at first. Exit code 3
// means that the run ended with a message left out; once b.eml can be read, the rerun adds it,
// finds a.eml already there and ends with 0.
TEST(ConvertCommandTest, ExitsThreeWhileAMessageIsNotStoredAndZeroOnceEveryOneIs)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Src"));
    runtest::writeMessage(source + QStringLiteral("/a.eml"), 1);
    runtest::writeMessage(source + QStringLiteral("/b.eml"), 2);
    const QByteArray locked = QFile::encodeName(source + QStringLiteral("/b.eml"));
    // Mode 0 takes even the owner's right to read. The file is still listed in its folder, so the
    // run knows of it and has to count it as skipped.
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    const QString database = dir.filePath(QStringLiteral("db.nsf"));
    auto convert = [&] {
        QProcess process;
        // Runs in the child between fork and exec, so it changes the converting program and leaves
        // the test process as it is.
        process.setChildProcessModifier(testsupport::dropFileModeOverride);
        process.start(kProgram, {"convert", source, "--into", database});
        // An ASSERT macro returns without a value, which does not compile in a lambda that returns
        // one; hence EXPECT.
        EXPECT_TRUE(process.waitForFinished(60000));
        return std::make_pair(process.exitCode(),
                              QString::fromUtf8(process.readAllStandardOutput()));
    };

    const auto [failedExit, failedOut] = convert();
    ::chmod(locked.constData(), 0644);
    const auto [rerunExit, rerunOut] = convert();

    EXPECT_EQ(failedExit, 3) << failedOut.toStdString();
    EXPECT_TRUE(failedOut.contains(QStringLiteral("Saved 1 message, 0 failed, 1 skipped.")))
        << failedOut.toStdString();
    EXPECT_EQ(rerunExit, 0) << rerunOut.toStdString();
    EXPECT_TRUE(rerunOut.contains(
        QStringLiteral("Saved 1 message, 1 already present, 0 failed, 0 skipped.")))
        << rerunOut.toStdString();
    // Documented with the others.
    EXPECT_TRUE(
        runProgram({"--help"}).out.join('\n').contains(QStringLiteral("  3  the run ended")));
}

TEST(ConvertCommandTest, UnreadableSourceEndsWithALineAndExitOne)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Locked"));
    runtest::writeMessage(source + QStringLiteral("/1.eml"), 1);
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0), 0);
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);

    QProcess process;
    process.setChildProcessModifier(testsupport::dropFileModeOverride);
    process.start(kProgram, {"convert", source, "--out", out});
    ASSERT_TRUE(process.waitForFinished(60000));
    // The folder's rights are given back next, because removing the temporary folder means listing
    // this one.
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    ::chmod(QFile::encodeName(source).constData(), 0755);

    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(
        output.contains(QStringLiteral("Could not read folder %1: Permission denied.").arg(source)))
        << output.toStdString();
    EXPECT_TRUE(output.contains(
        QStringLiteral("Nothing was converted: the source folder cannot be read.")));
    EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Starts a long conversion and, once its first memo is out, a second one into the same database.
// 3000 messages are there to keep the first at work until the second has been refused; had it
// ended, the database would no longer be in use.
TEST(ConvertCommandTest, SecondRunIntoTheSameDatabaseIsRefusedAndWritesNothing)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Many"));
    for (int n = 1; n <= 3000; ++n)
        runtest::writeMessage(source + QStringLiteral("/%1.eml").arg(n, 5, 10, QLatin1Char('0')),
                              n);
    const QString database = dir.filePath(QStringLiteral("db.nsf"));
    ASSERT_TRUE(QFile::copy(runtest::templateFolder() + QStringLiteral("/sample.nsf"), database));

    QProcess first;
    first.start(kProgram, {"convert", source, "--into", database, "--verbose"});
    ASSERT_TRUE(first.waitForStarted());
    QByteArray output;
    while (!output.contains("is saving....") && first.state() == QProcess::Running) {
        first.waitForReadyRead(10000);
        output += first.readAllStandardOutput();
    }
    const Result second = runProgram({source, "--into", database});
    ASSERT_TRUE(first.waitForFinished(120000));

    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.out.contains(
        QStringLiteral("Database not opened. %1 is in use by another conversion.").arg(database)))
        << second.out.join('\n').toStdString();
    EXPECT_TRUE(second.out.filter(QStringLiteral("is saving")).isEmpty());
    output += first.readAllStandardOutput();
    EXPECT_EQ(first.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(runtest::documentCount(database), 3000); // the first run's, once each
}

/// A program that meets a database with a hot journal rolls it back, says so, and goes on.
struct HotJournalCase {
    const char *name;
    QStringList arguments;   ///< "@db" stands for the database, "@src" for a second source
    QStringList stdoutTexts; ///< texts the program prints on stdout
    const char *stderrText;  ///< text the program prints on stderr ("" for none)
    int documentsAfter;      ///< documents in the database once the program ran
};

class HotJournalTest : public ::testing::TestWithParam<HotJournalCase> {};

// Stores one message, adds a second file to the tree and leaves a hot journal beside the database,
// then runs the row's command on it. The document stored before must survive the rollback,
// whichever command meets the journal first.
TEST_P(HotJournalTest, RecoversSaysSoAndKeepsTheData)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("db.nsf"));
    ASSERT_TRUE(QFile::copy(runtest::templateFolder() + QStringLiteral("/sample.nsf"), database));
    // QFile::copy() carries over the permissions of the source, which may be read-only; the
    // conversions need to write.
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    const QString first = dir.filePath(QStringLiteral("First"));
    runtest::writeMessage(first + QStringLiteral("/1.eml"), 1);
    ASSERT_EQ(runProgram({first, "--into", database}).exitCode, 0);
    // The same tree again with one more message: the run's check then finds it all there.
    const QString second = first;
    // Written after the first run, so the database does not hold it yet: inspect still finds 1
    // document, convert brings it to 2.
    runtest::writeMessage(second + QStringLiteral("/2.eml"), 2);
    ASSERT_TRUE(testsupport::leaveHotJournal(database)) << "no hot journal made";

    QStringList arguments;
    for (QString a : GetParam().arguments)
        arguments
            << a.replace(QStringLiteral("@db"), database).replace(QStringLiteral("@src"), second);
    // Standard output is kept as one text here, not as lines, because one expected text starts and
    // ends with a line break to show that it fills whole lines.
    QProcess process;
    process.start(kProgram, arguments);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());

    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    for (const QString &text : GetParam().stdoutTexts)
        EXPECT_TRUE(out.contains(text)) << out.toStdString();
    if (*GetParam().stderrText) {
        EXPECT_TRUE(err.contains(QLatin1String(GetParam().stderrText))) << err.toStdString();
    }
    // Looked for before the database is opened again, since another reader could itself roll back
    // a journal left there.
    EXPECT_FALSE(QFile::exists(database + QStringLiteral("-journal")));
    EXPECT_EQ(runtest::documentCount(database), GetParam().documentsAfter);
    EXPECT_EQ(runtest::folderCounts(database).value(QStringLiteral("First")),
              GetParam().documentsAfter);
}

// inspect reports the undone write on standard error, apart from its listing; convert reports it
// among its log lines on standard output. Afterwards inspect leaves the 1 document, and convert
// has added the second file: 1 already present + 1 saved = 2.
INSTANTIATE_TEST_SUITE_P(
    Programs, HotJournalTest,
    ::testing::Values(
        HotJournalCase{"inspect",
                       {"inspect", "@db"},
                       {"Documents (1):", "Message 1", "s1@example.com"},
                       "db.nsf: a write left unfinished by a program that stopped mid-write "
                       "was undone; everything saved before it is kept",
                       1},
        HotJournalCase{"convert_into",
                       {"convert", "@src", "--into", "@db"},
                       {"\nThe database had a write left unfinished by a program that stopped "
                        "mid-write; that write was undone, and everything saved before it is "
                        "kept.\n",
                        "Saved 1 message, 1 already present, 0 failed, 0 skipped."},
                       "",
                       2}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
