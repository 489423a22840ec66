/*
 * Runs the built eml2nsf program as a child process and checks what its list command shows a user:
 * exit code, standard output and standard error. Most tests go through runList, which hands over
 * raw argument bytes and a controlled COLUMNS value and returns an Outcome; the permission and
 * Ctrl-C tests drive QProcess themselves because they must act on the child before or while it
 * runs. Input is either the fixed corpus or a ScratchTree filled by the test. Across the cases,
 * exit code 0 means the folder was listed, 1 that listing failed or was interrupted, and 2 that
 * the arguments were unusable.
 */
#include "store/FileNameCodec.h"

#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

namespace {

// EML2NSF_BINARY_DIR must expand to a string literal, since it is joined to the rest of the path
// at compile time.
const QString kProgram = QStringLiteral(EML2NSF_BINARY_DIR "/bin/eml2nsf");

struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

/// `columns`: the $COLUMNS the program sees (0: none, so the table is not fitted).
Outcome runList(const QList<QByteArray> &arguments, int columns = 0)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable is dropped first, so a COLUMNS inherited from the shell that runs the tests
    // cannot change the table layout.
    environment.remove(QStringLiteral("COLUMNS"));
    if (columns > 0)
        environment.insert(QStringLiteral("COLUMNS"), QString::number(columns));
    process.setProcessEnvironment(environment);
    QStringList args{QStringLiteral("list")};
    for (const QByteArray &a : arguments)
        args.append(FileNameCodec::decode(a)); // QProcess passes text; decode keeps the bytes
    process.start(kProgram, args);
    process.waitForFinished(60000);
    // QProcess gives a meaningful exit code only after a normal exit, so a crash becomes -1, which
    // no expected code in these tests equals.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

// One command line with its expected exit code and a piece of text that each output stream must
// contain.
struct UsageCase {
    const char *name;
    QList<QByteArray> arguments;
    int exitCode;
    const char *stdoutHas;
    const char *stderrHas;
};

class ListCommandUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(ListCommandUsage, ExitCodeAndOutput)
{
    const UsageCase &c = GetParam();
    const Outcome o = runList(c.arguments);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err.constData();
    EXPECT_TRUE(o.out.contains(c.stdoutHas)) << o.out.constData();
    EXPECT_TRUE(o.err.contains(c.stderrHas)) << o.err.constData();
    if (c.exitCode == 2) {
        // What is wrong and where the help is, not the whole help.
        EXPECT_TRUE(o.err.endsWith("Run 'eml2nsf list --help'.\n")) << o.err.constData();
        // Two newlines mean one line for the reason and one for the pointer to the help.
        EXPECT_EQ(o.err.count('\n'), 2) << o.err.constData();
    }
}

// The last argument turns each name into part of the test name, so names must be unique and hold
// only letters, digits or underscores. FolderWithoutMessages lists the parent of the Inbox folder
// that has three messages and still expects 0, which pins down that subfolders are not searched.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListCommandUsage,
    testing::Values(UsageCase{"Help", {"--help"}, 0, "Usage: eml2nsf list FOLDER [--json]", ""},
                    UsageCase{"NoFolder", {}, 2, "", "FOLDER is missing"},
                    UsageCase{"UnknownOption", {"--fast", "x"}, 2, "", "unknown option '--fast'"},
                    UsageCase{"TwoFolders", {"a", "b"}, 2, "", "unexpected argument 'b'"},
                    UsageCase{"MissingFolder",
                              {"/nonexistent/folder"},
                              2,
                              "",
                              "eml2nsf list: /nonexistent/folder: No such file or directory\n"
                              "Run 'eml2nsf list --help'.\n"},
                    UsageCase{"FileForFolder",
                              {QFile::encodeName(testsupport::corpusPath("tree/Inbox/m0020.eml"))},
                              2,
                              "",
                              "not a folder"},
                    UsageCase{"FolderWithoutMessages",
                              {QFile::encodeName(testsupport::corpusPath("tree"))},
                              0,
                              "Total number of email items: 0",
                              ""}),
    [](const testing::TestParamInfo<UsageCase> &info) { return std::string(info.param.name); });

TEST(ListCommand, PrintsTheRowsAsATable)
{
    const Outcome o = runList({QFile::encodeName(testsupport::corpusPath("tree/Inbox"))});
    ASSERT_EQ(o.exitCode, 0) << o.err.constData();
    const QList<QByteArray> lines = o.out.trimmed().split('\n');
    // Heading, three rows and the total; trimmed() removes the final newline, which would
    // otherwise add an empty sixth entry.
    ASSERT_EQ(lines.size(), 5) << o.out.constData();
    EXPECT_TRUE(lines[0].startsWith("S.No.  Attachment  To"));
    EXPECT_TRUE(lines[0].endsWith("File name"));
    EXPECT_TRUE(lines[1].startsWith("    1  ") && lines[1].endsWith("  japanese.eml"))
        << lines[1].constData();
    EXPECT_TRUE(lines[3].startsWith("    3  Yes ") && lines[3].endsWith("  m1005.eml"))
        << lines[3].constData();
    EXPECT_EQ(lines[4], QByteArray("Total number of email items: 3"));
    // The total is shown once, after the rows, not repeated among the log lines.
    EXPECT_FALSE(o.err.contains("Total number")) << o.err.constData();
}

/// The table fitted to terminals of several widths: the date is never cut, the
/// subject gives way first, and a line is no wider than the terminal when there is room.
class ListCommandWidth : public testing::TestWithParam<int> {};

TEST_P(ListCommandWidth, DatesStayWholeAndTheSubjectIsCutFirst)
{
    ScratchTree t;
    // The subject is 39 characters long and "surely" is its last word, so that word is missing as
    // soon as the end is cut.
    t.message("a.eml", "Subject that fits forty columns, surely");
    const QByteArray date = "Mon, 5 Mar 2011 09:07:04 +0900 (JST)"; // past the column
    t.write("b.eml", "From: Ann <a@example.com>\r\nTo: Bob <b@example.com>\r\nDate: " + date +
                         "\r\nSubject: s\r\n\r\nx\r\n");
    const int columns = GetParam();
    const Outcome o = runList({t.rootBytes()}, columns);
    ASSERT_EQ(o.exitCode, 0) << o.err.constData();
    const QList<QByteArray> lines = o.out.trimmed().split('\n');
    // Heading, the rows for a.eml and b.eml, and the total.
    ASSERT_EQ(lines.size(), 4) << o.out.constData();
    EXPECT_TRUE(lines[2].contains(date)) << lines[2].constData();
    // The whole sender is demanded only from 120 columns up, so of the widths used here only 160
    // tests it.
    EXPECT_TRUE(lines[2].contains("Ann <a@example.com>") || columns < 120) << lines[2].constData();
    const bool subjectCut = !lines[1].contains("surely");
    EXPECT_EQ(subjectCut, columns != 0) << lines[1].constData();
    if (columns >= 100) {
        // Only the heading and the first row are measured, as the 36-character date in the second
        // row may push it past the width. Decoding first counts characters, not UTF-8 bytes.
        for (const QByteArray &line : lines.mid(0, 2))
            EXPECT_LE(QString::fromUtf8(line).size(), columns) << line.constData();
    }
}

// 0 is the unfitted case, the only one in which the subject must stay whole.
INSTANTIATE_TEST_SUITE_P(Columns, ListCommandWidth, testing::Values(0, 80, 100, 160));

TEST(ListCommand, JsonKeepsEveryValueWhole)
{
    ScratchTree t;
    t.message("\xff odd.eml", "Long subject " + QByteArray(200, 's'), true);
    t.message("two\nlines.eml", "Tab\there");
    const Outcome o = runList({t.rootBytes(), "--json"});
    ASSERT_EQ(o.exitCode, 0) << o.err.constData();

    QJsonParseError error;
    const QJsonArray rows = QJsonDocument::fromJson(o.out, &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << o.out.constData();
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject first = rows[0].toObject();
    EXPECT_EQ(first["sNo"].toInt(), 1);
    EXPECT_FALSE(first["attachment"].toBool());
    EXPECT_EQ(first["fileName"].toString(), QStringLiteral("two\nlines.eml"));
    EXPECT_EQ(first["subject"].toString(), QStringLiteral("Tab\there"));
    // A byte that is not UTF-8 sorts after the letters.
    const QJsonObject second = rows[1].toObject();
    EXPECT_EQ(second["sNo"].toInt(), 2);
    EXPECT_TRUE(second["attachment"].toBool());
    EXPECT_EQ(second["from"].toString(), QStringLiteral("Ann <a@example.com>"));
    // "Long subject " is 13 characters, followed by 200 times 's'.
    EXPECT_EQ(second["subject"].toString().size(), 13 + 200);
    // Encoding the JSON text again must give back the original 0xff byte, so a name that is not
    // valid UTF-8 still identifies its file.
    EXPECT_EQ(FileNameCodec::encode(second["fileName"].toString()), QByteArray("\xff odd.eml"));
    // With --json the total goes to standard error, which leaves standard output a single
    // parseable document.
    EXPECT_TRUE(o.err.contains("Total number of email items: 2")) << o.err.constData();
}

TEST(ListCommand, UnreadableFileIsReportedAndTheRestListed)
{
    ScratchTree t;
    t.message("a.eml", "x");
    // A link whose target does not exist appears in the folder but cannot be opened. It costs a
    // message, not the exit code, and is left out of the total.
    t.symlink("nowhere", "b.eml");
    const Outcome o = runList({t.rootBytes()});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_TRUE(o.err.contains("Could not read " + t.bytes("b.eml"))) << o.err.constData();
    EXPECT_TRUE(o.out.contains("Total number of email items: 1")) << o.out.constData();
}

TEST(ListCommand, UnreadableFolderSaysWhyAndExitsOne)
{
    ScratchTree t;
    t.message("a.eml", "x");
    ASSERT_EQ(::chmod(t.rootBytes().constData(), 0), 0);
    QProcess process;
    // The modifier runs in the child between fork and exec, so it affects the program started here
    // and not the test process.
    process.setChildProcessModifier(testsupport::dropFileModeOverride);
    process.start(kProgram, {QStringLiteral("list"), t.root()});
    ASSERT_TRUE(process.waitForFinished(60000));
    ::chmod(t.rootBytes().constData(), 0755);

    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    // The match is exact: unlike the exit code 2 errors, this one has no line pointing to the
    // help.
    EXPECT_EQ(process.readAllStandardError(),
              "eml2nsf list: " + t.rootBytes() + ": Permission denied\n");
}

TEST(ListCommand, CtrlCStopsBetweenFilesWithExitCodeOne)
{
    constexpr int kMessages = 3000;
    ScratchTree t;
    // Starting at 10000 keeps all names five digits long, from 10000.eml to 12999.eml.
    for (int i = 0; i < kMessages; ++i)
        t.message(QByteArray::number(10000 + i) + ".eml", "x");
    QProcess process;
    process.start(kProgram, {QStringLiteral("list"), t.root()});
    // Waiting for the first output ensures the signal arrives once listing has begun, not during
    // startup.
    ASSERT_TRUE(process.waitForReadyRead(60000)); // rows are coming
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray out = process.readAllStandardOutput();

    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QByteArray last = out.trimmed().split('\n').last();
    ASSERT_TRUE(last.startsWith("Total number of email items: ")) << last.constData();
    // The printed total is the number of rows shown before the stop. It must lie strictly between
    // 0 and 3000: a full count would mean the signal came too late to interrupt anything.
    const int listed = last.mid(int(qstrlen("Total number of email items: "))).toInt();
    EXPECT_GT(listed, 0);
    EXPECT_LT(listed, kMessages);
    // If 40 messages were listed, for example, there must be 42 newlines, so no row is left half
    // written or missing from the total.
    EXPECT_EQ(out.count('\n'), 1 + listed + 1); // heading, rows, total
}
