// The conversion run: log lines and counts, the run folder, new and existing databases,
// the abort path, bad input in the source tree, a full disk, and the corpus tree.

#include "support/RunFixture.h"

#include "convert/CEmlConverter.h"
#include "convert/ConversionRun.h"
#include "convert/MessagePrefetcher.h"
#include "core/RunState.h"
#include "notes/LNDatabase.h"
#include "notes/LNNotesSession.h"
#include "notes/NsfStore_p.h"
#include "store/FileNameCodec.h"
#include "store/FolderScan.h"
#include "store/FolderTree.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using runtest::savingLine;
using runtest::writeMessage;

namespace {

// The clock run() gives the engine. With the time frozen, the run folder's name is known in
// advance, and every run of a test falls in the same second.
const QDateTime kRunStart(QDate(2011, 3, 5), QTime(9, 7, 4));
// The folder name made from kRunStart: day, month, year, hour, minute and second, none padded with
// zeros, so 5 March 2011 09:07:04 gives 5-3-2011-9-7-4.
const QString kRunFolder = QStringLiteral("EML2NSFConversion_5-3-2011-9-7-4");

// A source tree, an output folder and the objects a conversion works on. The tree, engine, state
// and notifier live as long as the test, while run() makes a new ConversionRun each time, so a
// test can do several runs and see what one leaves behind for the next.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp early, and GoogleTest then does not run the test body,
        // so no test works with empty paths.
        ASSERT_TRUE(m_dir.isValid());
        m_source = m_dir.filePath(QStringLiteral("Root"));
        m_out = m_dir.filePath(QStringLiteral("out"));
        QDir().mkpath(m_source);
        QDir().mkpath(m_out);
    }
    // Removes only the temporary folder. A test that points m_source elsewhere, as the corpus test
    // does, keeps that tree.
    void TearDown() override { testsupport::removeTree(m_dir.path()); }

    /// The usual small tree: Root/1.eml, Root/Inbox/2.eml, Root/Inbox/3.eml.
    void writeSmallTree()
    {
        writeMessage(m_source + QStringLiteral("/1.eml"), 1);
        writeMessage(m_source + QStringLiteral("/Inbox/2.eml"), 2);
        writeMessage(m_source + QStringLiteral("/Inbox/3.eml"), 3);
    }

    /// Scans the source as the Open command does and checks every folder.
    void scan()
    {
        // Emptied first, because a test may scan again after adding files; the new scan then
        // replaces the old items instead of standing beside them.
        m_tree.DeleteAllItems();
        const ScanResult result = ScanSourceFolder(m_tree, m_source);
        m_tree.SetCheck(result.rootItem, true);
    }

    /// One run as the Save command makes it; returns the worker's result.
    int run(int mode, const QString &outputPath, int depth = -1)
    {
        // Cleared so that the assertions see the lines of the latest run only. The onLog hook is
        // not cleared: one set by a test stays in force for its later runs.
        m_notifier.lines.clear();
        m_notifier.handedOver.clear();
        m_notifier.messages.clear();
        // Holds on to the fixture's tree, engine, state and notifier but is itself gone when run()
        // returns, which is why the results are copied into members below.
        ConversionRun conversion(m_tree, m_engine, m_state, m_notifier);
        conversion.setTemplateFolder(m_templateFolder);
        m_engine.setClock([] { return kRunStart; });
        conversion.setPrefetchDepth(depth);
        // Mode 0 makes a new database in a run folder below outputPath; mode 1 writes into the
        // database that outputPath itself names.
        conversion.m_settings.m_nOutputMode = mode;
        conversion.m_settings.m_strOutputPath = outputPath;
        // The check's lines are kept apart, so the run's own lines end each log here;
        // CheckAfterTheRunEndsTheLog shows them in place.
        conversion.setCheckLogged(m_checkLogged);
        // Must come after the settings are filled in: prepare() carries them over, for example the
        // body format into the engine, as HtmlBodiesWhenAsked shows.
        conversion.prepare();
        // Succeeds for a second run only if the first gave the state back. It is an EXPECT because
        // GoogleTest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(m_state.tryBegin());
        // Called directly, so the whole run is over when it returns and its results can be read
        // without waiting. It gives 0 for an aborted run and 1 for a completed or a stopped one;
        // m_outcome tells those two apart.
        const int result = conversion.SaveThreadProc();
        m_checkLines = conversion.checkLines();
        m_outcome = conversion.outcome();
        m_counts = conversion.counts();
        m_databasePath = conversion.databasePath();
        m_outputPath = conversion.m_settings.m_strOutputPath;
        // However the run ended, the state must be idle again, or the next tryBegin() would be
        // refused.
        EXPECT_EQ(m_state.GetRunning(), 0);
        EXPECT_FALSE(m_state.isWorkerAlive());
        // Holds after mode 1 as well: the run must not leave the flag set when it ends.
        EXPECT_FALSE(conversion.m_bExistingNsf);
        return result;
    }

    // The whole log as one text, for the message of a failed assertion.
    QString log() const { return m_notifier.lines.join(QLatin1Char('\n')); }

    QTemporaryDir m_dir;
    QString m_source;
    QString m_out;
    // The folder with sample.nsf, from which a new database is made. AbortTest points it at a
    // folder that does not exist.
    QString m_templateFolder = runtest::templateFolder();
    FolderTree m_tree;
    CEmlConverter m_engine;
    // Shared with the run while it works: a test stops a run by calling SetRunning(0) on it from
    // the onLog hook.
    RunState m_state;
    runtest::RecordingNotifier m_notifier;
    // Starts as NotRun, so an assertion on the outcome cannot pass before run() has been called.
    ConversionRun::Outcome m_outcome = ConversionRun::Outcome::NotRun;
    FolderWalk::Counts m_counts;
    QString m_databasePath;
    QString m_outputPath;
    bool m_checkLogged = false;
    // The check's lines of the latest run, filled whether or not m_checkLogged also puts them in
    // the log.
    QStringList m_checkLines;
};

TEST_F(RunTest, NewDatabaseLogLinesAndCounts)
{
    writeSmallTree();
    scan();
    // Becomes true if the worker counts as alive at one log line or more. Together with the check
    // in run() that it is not alive afterwards, this pins both ends of the worker's life.
    bool aliveDuringRun = false;
    m_notifier.onLog = [&](const QString &) {
        aliveDuringRun = aliveDuringRun || m_state.isWorkerAlive();
    };

    ASSERT_EQ(run(0, m_out), 1);

    // Ends in a slash because the completion line shows the folder that way; the database path
    // below is built on the same text.
    const QString runFolder = m_out + QLatin1Char('/') + kRunFolder + QLatin1Char('/');
    // Compared as a whole, so order counts too: a folder's line comes before its messages, and the
    // root's own message before the subfolder. Folder paths are joined with a backslash, whatever
    // the file system uses.
    EXPECT_EQ(m_notifier.lines,
              (QStringList{
                  "Creating NSF Database.",
                  "Processing folder: Root",
                  savingLine(1),
                  "Processing folder: Root\\Inbox",
                  savingLine(2),
                  savingLine(3),
                  "Saving process completed, destination folder path is: " + runFolder,
                  "Saved 3 messages, 0 failed, 0 skipped.",
              }));
    EXPECT_EQ(m_notifier.messages, QStringList{"Saving process completed."});
    EXPECT_EQ(m_outcome, ConversionRun::Outcome::Completed);
    EXPECT_TRUE(aliveDuringRun);
    EXPECT_EQ(m_databasePath, runFolder + QStringLiteral("output.nsf"));
    EXPECT_EQ(runtest::databaseTitle(m_databasePath), QStringLiteral("MyDatabase"));
    const QMap<QString, int> expected{{"Root", 1}, {"Root\\Inbox", 2}};
    EXPECT_EQ(runtest::folderCounts(m_databasePath), expected);
    // The last progress report must reach the total: one message in Root and two in Inbox make 3
    // of 3.
    EXPECT_EQ(m_notifier.lastDone, 3);
    EXPECT_EQ(m_notifier.lastTotal, 3);
}

TEST_F(RunTest, HtmlBodiesWhenAsked)
{
    testsupport::writeFile(m_source + QStringLiteral("/h.eml"),
                           "Subject: H\r\nContent-Type: text/html\r\n\r\n<p>Hello</p>\r\n");
    scan();
    ConversionRun conversion(m_tree, m_engine, m_state, m_notifier);
    conversion.setTemplateFolder(m_templateFolder);
    // In order: output mode 0, the output path, and body format 1 for HTML. Only prepare() is
    // called here, so no database is made.
    conversion.m_settings = {0, m_out, 1};
    conversion.prepare();
    EXPECT_EQ(m_engine.m_bHtmlBody, 1);
    // The same engine goes back to text: prepare() must write the 0 too, not just switch HTML on,
    // or an earlier choice would stick to the shared engine.
    conversion.m_settings.m_nBodyFormat = 0;
    conversion.prepare();
    EXPECT_EQ(m_engine.m_bHtmlBody, 0);
}

TEST_F(RunTest, TwoRunsInOneSecondGetFoldersOfTheirOwn)
{
    writeSmallTree();
    scan();
    // The output path ends in a slash here, unlike in the other tests; the expected paths below
    // still hold a single slash at that place.
    ASSERT_EQ(run(0, m_out + QLatin1Char('/')), 1);
    const QString first = m_databasePath;
    // The clock has not moved, so this run wants the folder the first one already uses and has to
    // take the same name with "_2" added.
    ASSERT_EQ(run(0, m_out + QLatin1Char('/')), 1);
    const QString second = m_databasePath;

    EXPECT_EQ(first, m_out + QLatin1Char('/') + kRunFolder + QStringLiteral("/output.nsf"));
    EXPECT_EQ(second, m_out + QLatin1Char('/') + kRunFolder + QStringLiteral("_2/output.nsf"));
    // Three in each: the second run neither added to the first database nor found its messages
    // already present.
    EXPECT_EQ(runtest::documentCount(first), 3);
    EXPECT_EQ(runtest::documentCount(second), 3);
}

TEST_F(RunTest, ExistingDatabaseKeepsItsDocumentsIsRetitledAndGetsNoSecondCopy)
{
    writeSmallTree();
    scan();
    ASSERT_EQ(run(0, m_out), 1);
    const QString database = m_databasePath;
    {
        // The block closes the database before the next run, which needs to be its only writer;
        // WriterLockTest shows a conversion refused while another holder has the file open.
        LNNotesSession session;
        LNDatabase db;
        ASSERT_EQ(session.GetDatabase(LNStringTranslate(database), &db), LNNOERROR);
        ASSERT_EQ(db.Open(), LNNOERROR);
        // A title the run does not use, so that finding "MyDatabase" at the end proves this run
        // set it.
        ASSERT_EQ(db.SetTitle(LNString("Old title")), LNNOERROR);
        LNViewFolder other;
        // A folder with no counterpart in the source. It must still be there afterwards, with 0
        // documents.
        ASSERT_EQ(db.CreateFolder(LNString("Kept"), &other), LNNOERROR);
        EXPECT_EQ(db.Close(), LNNOERROR);
    }

    ASSERT_EQ(run(1, database), 1);

    EXPECT_EQ(m_notifier.lines.first(), QStringLiteral("Opening existing NSF Database."));
    // With an existing database the destination named is the file itself, not a run folder. This
    // is the last line but one; the counts follow it.
    EXPECT_EQ(m_notifier.lines.at(m_notifier.lines.size() - 2),
              "Saving process completed, destination folder path is: " + database);
    // The messages the first run stored are found there, not stored a second time.
    EXPECT_EQ(m_notifier.lines.last(),
              QStringLiteral("Saved 0 messages, 3 already present, 0 failed, 0 skipped."));
    const QMap<QString, int> expected{{"Root", 1}, {"Root\\Inbox", 2}, {"Kept", 0}};
    EXPECT_EQ(runtest::folderCounts(database), expected);
    EXPECT_EQ(runtest::documentCount(database), 3);
    EXPECT_EQ(runtest::databaseTitle(database), QStringLiteral("MyDatabase"));
}

// A rerun over a folder the database holds in part: the files found there and those
// stored now are said in the folder's order, and the "already" lines go over with the
// lines around them, not one hand-over each (which made a window rerun of 6,000 stored
// messages take 100 s on a busy machine, against 2 s for the command line).
TEST_F(RunTest, RerunSaysFoundAndStoredFilesInOrderAndHandsTheFoundOnesOverTogether)
{
    // The odd messages go in first and the even ones are added before the second run, so found and
    // stored files alternate all the way through the folder.
    for (int n : {1, 3, 5})
        writeMessage(m_source + QStringLiteral("/Inbox/%1.eml").arg(n), n);
    scan();
    ASSERT_EQ(run(0, m_out), 1);
    const QString database = m_databasePath;
    for (int n : {2, 4, 6})
        writeMessage(m_source + QStringLiteral("/Inbox/%1.eml").arg(n), n);
    scan();

    ASSERT_EQ(run(1, database), 1);

    const QString folder = m_source + QStringLiteral("/Inbox/");
    // Only the lines about single files, in the order of the file names: 1 found, 2 stored, 3
    // found, and so on to 6.
    const QStringList expected{
        folder + QStringLiteral("1.eml is in the database already."), runtest::savingLine(2),
        folder + QStringLiteral("3.eml is in the database already."), runtest::savingLine(4),
        folder + QStringLiteral("5.eml is in the database already."), runtest::savingLine(6)};
    QStringList said;
    // Picks the expected lines out of the log in the order they were said. A line out of place,
    // left out or said twice makes the two lists differ.
    for (const QString &line : std::as_const(m_notifier.lines)) {
        if (expected.contains(line))
            said << line;
    }
    EXPECT_EQ(said, expected) << log().toStdString();
    EXPECT_EQ(m_notifier.handedOver.filter(QStringLiteral("in the database already")).size(), 3)
        << log().toStdString();
    EXPECT_EQ(m_notifier.lines.last(),
              QStringLiteral("Saved 3 messages, 3 already present, 0 failed, 0 skipped."));
    EXPECT_EQ(runtest::documentCount(database), 6);
}

TEST_F(RunTest, CheckAfterTheRunEndsTheLog)
{
    writeSmallTree();
    scan();
    m_checkLogged = true;
    ASSERT_EQ(run(0, m_out), 1);
    EXPECT_EQ(m_notifier.lines.mid(m_notifier.lines.size() - 2),
              (QStringList{QStringLiteral("Saved 3 messages, 0 failed, 0 skipped."),
                           QStringLiteral("Check: 3 found, 3 stored, 0 failed, 0 missing.")}));

    // Stopped after the first memo: the check names what did not arrive.
    m_notifier.onLog = [this](const QString &line) {
        // Clearing the running flag is the request to stop. It is made while the first memo's line
        // is being logged, so the run ends with one memo saved.
        if (line == savingLine(1))
            m_state.SetRunning(0);
    };
    ASSERT_EQ(run(0, m_out), 1);
    // The second run gets a database of its own in the "_2" folder, so the three memos of the
    // first run do not count: 3 found less 1 stored leaves 2 missing. The missing files are named
    // relative to the source folder, with forward slashes.
    EXPECT_EQ(m_notifier.lines.mid(m_notifier.lines.size() - 4),
              (QStringList{QStringLiteral("Saved 1 message, 0 failed, 0 skipped."),
                           QStringLiteral("Check: 3 found, 1 stored, 0 failed, 2 missing."),
                           QStringLiteral("Check: missing: Inbox/2.eml, Inbox/3.eml."),
                           QStringLiteral("Check: not everything arrived; 'eml2nsf verify' "
                                          "lists every file.")}));
}

TEST_F(RunTest, CheckReadsAgainAFileThatChangedAfterTheRunReadIt)
{
    writeSmallTree();
    scan();
    // Once the last memo is saved, the second message is rewritten: the check must not
    // take it for what the run read.
    m_notifier.onLog = [this](const QString &line) {
        // The line of the third and last memo. By then the run has read 2.eml, so the database
        // keeps message 2 while the file now holds message 22.
        if (line == savingLine(3))
            writeMessage(m_source + QStringLiteral("/Inbox/2.eml"), 22);
    };
    ASSERT_EQ(run(0, m_out), 1);
    // The changed file is a case of its own: 3 found are 2 stored and 1 changed, with 0 failed and
    // 0 missing. The closing advice appears all the same, since not everything in the source is in
    // the database.
    EXPECT_EQ(m_checkLines,
              (QStringList{QStringLiteral("Check: 3 found, 2 stored, 0 failed, 0 missing."),
                           QStringLiteral("Check: changed in the source since stored: "
                                          "Inbox/2.eml."),
                           QStringLiteral("Check: not everything arrived; 'eml2nsf verify' "
                                          "lists every file.")}))
        << m_checkLines.join('\n').toStdString();
}

TEST_F(RunTest, StoppedRunSaysSoAndNeverCompleted)
{
    writeSmallTree();
    scan();
    m_notifier.onLog = [this](const QString &line) {
        if (line == savingLine(1))
            m_state.SetRunning(0);
    };

    // Still 1: a run stopped on request has a database to show and is not an abort.
    ASSERT_EQ(run(0, m_out), 1);

    EXPECT_EQ(m_outcome, ConversionRun::Outcome::Stopped);
    const QStringList tail = m_notifier.lines.mid(m_notifier.lines.size() - 3);
    // Guards the at() calls below, which must not be reached with fewer than three lines.
    ASSERT_EQ(tail.size(), 3);
    EXPECT_EQ(tail.at(0),
              QStringLiteral("Saving process was stopped before all folders were saved."));
    EXPECT_TRUE(tail.at(1).startsWith(
        QLatin1String("Saving process stopped, destination folder path is: ")));
    EXPECT_EQ(tail.at(2), QStringLiteral("Saved 1 message, 0 failed, 0 skipped."));
    EXPECT_EQ(m_notifier.messages,
              QStringList{"Saving process was stopped. Saved 1 message, 0 failed, 0 skipped."});
    EXPECT_EQ(runtest::documentCount(m_databasePath), 1);
}

// --- The abort path -----------------------------------------------------------------------

struct AbortCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from case to case.
    const char *name;
    // As for run(): 0 makes a new database, 1 opens an existing one. It also decides whether the
    // messages say "created" or "opened".
    int mode;
    /// Prepares the output and returns the output path setting.
    std::function<QString(const QString &dir, QString *templateFolder)> setup;
    const char *reason; ///< in the log line after "Database not created. " (or "opened")
};

// RunTest already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second copy of that base.
class AbortTest : public RunTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(AbortTest, EndsWithTheAbortMessageAndTheStoresReason)
{
    writeSmallTree();
    scan();
    // Runs after the small tree is written and scanned, so a case can rely on Root/Inbox being
    // there. It gets the temporary folder, not the source, and may replace m_templateFolder before
    // run() reads it.
    const QString output = GetParam().setup(m_dir.path(), &m_templateFolder);
    // Taken before the run to compare with afterwards. For the symbolic link the read goes through
    // to the real database, so that file is covered as well.
    const QByteArray before = testsupport::readFile(output);

    EXPECT_EQ(run(GetParam().mode, output), 0);

    EXPECT_EQ(m_outcome, ConversionRun::Outcome::Aborted);
    // A database that exists (or should) was not opened; only a new one was not created.
    const bool opening = GetParam().mode == 1;
    EXPECT_EQ(m_notifier.messages,
              QStringList{opening ? "Database not opened. Saving process aborted."
                                  : "Database not created.Saving process aborted."});
    ASSERT_FALSE(m_notifier.lines.isEmpty());
    EXPECT_TRUE(m_notifier.lines.last().startsWith(
        QLatin1String(opening ? "Database not opened. " : "Database not created. ")))
        << m_notifier.lines.last().toStdString();
    EXPECT_TRUE(m_notifier.lines.last().contains(QLatin1String(GetParam().reason)))
        << m_notifier.lines.last().toStdString();
    // The run gives up before it enters the source tree, so not even the first folder is named.
    EXPECT_TRUE(m_notifier.lines.filter(QStringLiteral("Processing folder")).isEmpty());
    EXPECT_EQ(testsupport::readFile(output), before); // a file that is not ours stays as it was
    // No run folder is left behind empty.
    EXPECT_TRUE(QDir(m_dir.filePath(QStringLiteral("out")))
                    .entryList(QStringList{"EML2NSFConversion_*"}, QDir::Dirs)
                    .isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, AbortTest,
    ::testing::Values(
        AbortCase{"into_a_file_not_ours", 1,
                  [](const QString &dir, QString *) {
                      // The name ends in .nsf but the content is plain text: the refusal has to
                      // come from what is in the file.
                      const QString path = dir + QStringLiteral("/notes.nsf");
                      testsupport::writeFile(path, "just some text, not a database\n");
                      return path;
                  },
                  "not a database of this program"},
        AbortCase{"into_a_read_only_database", 1,
                  [](const QString &dir, QString *) {
                      const QString path = dir + QStringLiteral("/ro.nsf");
                      // A copy of a good database, so that its file mode is the one thing wrong
                      // with it. The cases below use the same copy for the same reason.
                      QFile::copy(runtest::templateFolder() + QStringLiteral("/sample.nsf"), path);
                      ::chmod(QFile::encodeName(path).constData(), 0444);
                      return path;
                  },
                  "read-only"},
        AbortCase{"into_a_database_named_like_a_message_in_the_source", 1,
                  [](const QString &dir, QString *) {
                      // A good database again, refused for its name: with the .eml ending inside
                      // the source folder it could be taken for one of the messages to convert.
                      const QString path = dir + QStringLiteral("/Root/Inbox/db.eml");
                      QFile::copy(runtest::templateFolder() + QStringLiteral("/sample.nsf"), path);
                      return path;
                  },
                  "is named like a message"},
        AbortCase{"into_a_link_to_a_database", 1,
                  [](const QString &dir, QString *) {
                      const QString real = dir + QStringLiteral("/real.nsf");
                      QFile::copy(runtest::templateFolder() + QStringLiteral("/sample.nsf"), real);
                      const QString link = dir + QStringLiteral("/link.nsf");
                      // The link leads to a good database, so the refusal is about the link itself
                      // and not about what it points to.
                      QFile::link(real, link);
                      return link;
                  },
                  "is a symbolic link"},
        AbortCase{
            "into_a_missing_file", 1,
            [](const QString &dir, QString *) { return dir + QStringLiteral("/missing.nsf"); },
            "file not found"},
        AbortCase{
            "out_folder_missing", 0,
            [](const QString &dir, QString *) { return dir + QStringLiteral("/no/such/folder/"); },
            "could not be created"},
        AbortCase{"template_missing", 0,
                  [](const QString &dir, QString *templateFolder) {
                      *templateFolder = dir + QStringLiteral("/no-template-here");
                      // This folder exists, so a run folder could be made in it; what fails is the
                      // missing template, and the test then checks that no run folder stays
                      // behind.
                      return dir + QStringLiteral("/out/");
                  },
                  "file not found"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Bad input in the source tree ----------------------------------------------------------

struct BadInputCase {
    const char *name;
    /// Makes the bad entry in the source folder, before the scan.
    std::function<void(const QString &root)> setup;
    // The counts include ok.eml, which the test adds to every case. So 1, 0, 1 means that ok.eml
    // was saved and the bad entry skipped.
    qint64 saved, failed, skipped;
    const char *logFragment; ///< a line holding this; empty: no per-file line at all
    /// Run without the right to read past file modes (unreadable files under root).
    bool honourFileModes = false;
    /// Called as each memo is stored, with its number from 1 (a file vanishing mid-run).
    /// Not on log lines: a memo's line comes only once its batch is committed.
    std::function<void(const QString &root, int memo)> duringRun = {};
    /// Memos saved with something they could not keep.
    qint64 warnings = 0;
};

class BadInputTest : public RunTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInputTest, IsReportedAndTheRunGoesOn)
{
    const BadInputCase &c = GetParam();
    // One good message beside each bad entry: it must be saved whatever happens to the other.
    writeMessage(m_source + QStringLiteral("/ok.eml"), 1);
    c.setup(m_source);
    scan();
    int stored = 0;
    if (c.duringRun)
        NsfStore::setFaultHook([&](NsfStore::FaultPoint) {
            // The hook is used only for its timing. It counts the memos from 1 and returns
            // LNNOERROR, so no fault is put into the store.
            c.duringRun(m_source, ++stored);
            return LNNOERROR;
        });
    // The hook is global to NsfStore and refers to locals of this test, so it must be gone before
    // they are. A destructor does this on every way out, the skip below included.
    struct Unhook {
        ~Unhook() { NsfStore::setFaultHook({}); }
    } unhook;

    // Neither of the values a run returns, so a run that never took place cannot pass for a
    // completed one.
    int result = -1;
    if (c.honourFileModes) {
        // The output must be writable by the same reduced rights.
        if (!runtest::runWithoutPermissionOverride([&] { result = run(0, m_out); }))
            GTEST_SKIP() << "this thread cannot give up the right to read past file modes";
    } else {
        result = run(0, m_out);
    }

    EXPECT_EQ(result, 1);
    EXPECT_EQ(m_outcome, ConversionRun::Outcome::Completed);
    EXPECT_EQ(m_counts.saved, c.saved) << log().toStdString();
    EXPECT_EQ(m_counts.failed, c.failed) << log().toStdString();
    EXPECT_EQ(m_counts.skipped, c.skipped) << log().toStdString();
    EXPECT_EQ(m_counts.warnings, c.warnings) << log().toStdString();
    // The log must end with the counts, worded by the same function that CountsLine tests at the
    // end.
    EXPECT_EQ(m_notifier.lines.last(), ConversionRun::countsLine(m_counts));
    if (*c.logFragment) {
        EXPECT_EQ(m_notifier.lines.filter(QLatin1String(c.logFragment)).size(), 1)
            << log().toStdString();
    }
    EXPECT_EQ(runtest::documentCount(m_databasePath), c.saved);
    // File names can hold newlines, and one let through would break a log entry in two; the case
    // "name_with_a_newline" is there for this.
    for (const QString &line : m_notifier.lines)
        EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
}

// The vanishing file must lie beyond what the walk reads ahead of the message it stores.
static_assert(MessagePrefetcher::kDefaultDepth + 2 < 60);

// The target is written into the link as given and need not exist, which the dangling case uses. A
// failed ASSERT leaves only this helper, but the test is marked as failed.
void symlinkTo(const QString &target, const QString &link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);
}

INSTANTIATE_TEST_SUITE_P(
    SourceTree, BadInputTest,
    ::testing::Values(
        BadInputCase{
            "unreadable_file",
            [](const QString &root) {
                // Mode 0 does not stop a root process from reading, so this case sets
                // honourFileModes and the run gives up that right first.
                writeMessage(root + QStringLiteral("/locked.eml"), 2);
                ::chmod(QFile::encodeName(root + QStringLiteral("/locked.eml")).constData(), 0);
            },
            1, 0, 1, "locked.eml: Permission denied. Skipped.", true},
        BadInputCase{"symbolic_link_to_a_message",
                     [](const QString &root) {
                         // The target is a message that is stored on its own account; following
                         // the link would store it a second time.
                         symlinkTo(root + QStringLiteral("/ok.eml"),
                                   root + QStringLiteral("/link.eml"));
                     },
                     1, 0, 1, "link.eml: it is a symbolic link, not followed. Skipped."},
        BadInputCase{"dangling_symbolic_link",
                     [](const QString &root) {
                         symlinkTo(root + QStringLiteral("/gone"),
                                   root + QStringLiteral("/dangling.eml"));
                     },
                     1, 0, 1, "dangling.eml: it is a symbolic link, not followed. Skipped."},
        BadInputCase{"named_pipe_named_like_a_message",
                     [](const QString &root) {
                         ::mkfifo(QFile::encodeName(root + QStringLiteral("/pipe.eml")).constData(),
                                  0644);
                     },
                     1, 0, 1, "pipe.eml: it is not a regular file. Skipped."},
        BadInputCase{"message_past_the_nesting_limit",
                     [](const QString &root) {
                         // 60 nested multiparts, text at the bottom and a line after them all.
                         QByteArray deep =
                             "Subject: deep\r\nContent-Type: multipart/mixed; boundary=b0\r\n\r\n";
                         // Each step opens one more multipart inside the last: level 1 writes
                         // "--b0" and declares b1, level 59 writes "--b58" and declares b59. With
                         // b0 from the header that makes 60, ten past the limit of 50. The memo is
                         // still saved, with one warning.
                         for (int level = 1; level < 60; ++level)
                             deep += "--b" + QByteArray::number(level - 1) +
                                     "\r\nContent-Type: multipart/mixed; boundary=b" +
                                     QByteArray::number(level) + "\r\n\r\n";
                         deep +=
                             "--b59\r\nContent-Type: text/plain\r\n\r\ninnermost\r\n--b59--\r\n";
                         testsupport::writeFile(root + QStringLiteral("/deep.eml"), deep);
                     },
                     2,
                     0,
                     0,
                     "deep.eml: the nesting limit of 50 levels was reached",
                     false,
                     {},
                     1},
        BadInputCase{
            "folder_named_like_a_message",
            [](const QString &root) { QDir().mkpath(root + QStringLiteral("/Saved.eml")); }, 1, 0,
            0, ""},
        BadInputCase{"symbolic_link_loop_to_an_ancestor",
                     [](const QString &root) {
                         // The link points back to the source folder itself, so a walk that
                         // followed it would go round without end. The count of 2 is ok.eml and
                         // Sub/2.eml, each stored once.
                         QDir().mkpath(root + QStringLiteral("/Sub"));
                         writeMessage(root + QStringLiteral("/Sub/2.eml"), 2);
                         symlinkTo(root, root + QStringLiteral("/Sub/loop"));
                     },
                     2, 0, 0, ""},
        BadInputCase{"name_not_valid_utf8",
                     [](const QString &root) {
                         // Written under a plain name and renamed through the C call, because the
                         // bytes ff fe are not UTF-8 and a QString path could not carry them. The
                         // message's own saving line then shows that the file was found and read.
                         testsupport::writeFile(root + QStringLiteral("/x"), runtest::message(2));
                         ::rename(QFile::encodeName(root + QStringLiteral("/x")).constData(),
                                  (QFile::encodeName(root) + "/bad\xff\xfe.eml").constData());
                     },
                     2, 0, 0, "Message 2[Sender 2 <s2@example.com>]  is saving...."},
        BadInputCase{
            "name_with_a_newline",
            [](const QString &root) { writeMessage(root + QStringLiteral("/two\nlines.eml"), 2); },
            2, 0, 0, "Message 2[Sender 2 <s2@example.com>]  is saving...."},
        BadInputCase{"empty_file",
                     [](const QString &root) {
                         // Zero bytes are not a failure: a memo is stored for the file and counted
                         // among the saved ones, with a warning that it has no header fields.
                         testsupport::writeFile(root + QStringLiteral("/empty.eml"), "");
                     },
                     2,
                     0,
                     0,
                     "/empty.eml: has no message header fields.",
                     false,
                     {},
                     1},
        BadInputCase{"file_vanishes_mid_run",
                     [](const QString &root) {
                         // 60 files, v10 to v69, all with two digits so that name order is number
                         // order and v69 comes last. With ok.eml there are 61; one vanishes, which
                         // leaves 60 saved and 1 skipped.
                         for (int n = 10; n <= 69; ++n)
                             writeMessage(root + QStringLiteral("/v%1.eml").arg(n), n);
                     },
                     60, 0, 1, "v69.eml: No such file or directory. Skipped.", false,
                     [](const QString &root, int memo) {
                         // ok.eml comes first; v69 lies beyond what is read ahead.
                         if (memo == 1)
                             QFile::remove(root + QStringLiteral("/v69.eml"));
                     }},
        BadInputCase{
            "folder_vanishes_mid_run",
            [](const QString &root) { writeMessage(root + QStringLiteral("/Sub/2.eml"), 2); }, 1, 0,
            0, "Could not read folder ", false,
            [](const QString &root, int memo) {
                // The hook fires while ok.eml is stored, after the scan but before Sub is read.
                // The folder's loss is reported as a line of its own and counts as neither failed
                // nor skipped.
                if (memo == 1)
                    QDir(root + QStringLiteral("/Sub")).removeRecursively();
            }},
        BadInputCase{"folder_replaced_by_a_link_mid_run",
                     [](const QString &root) {
                         // Of the three messages, 2.eml is deleted with its folder, so the 2 saved
                         // are ok.eml and 3.eml. The latter is stored through Elsewhere; following
                         // the new link would reach it again under Sub.
                         writeMessage(root + QStringLiteral("/Sub/2.eml"), 2);
                         writeMessage(root + QStringLiteral("/Elsewhere/3.eml"), 3);
                     },
                     2, 0, 0, "\"Sub\" is a symbolic link, not followed", false,
                     [](const QString &root, int memo) {
                         if (memo == 1) {
                             // The swap happens after the scan saw Sub as a real folder, so the
                             // check for a link has to be made again when the folder is read.
                             QDir(root + QStringLiteral("/Sub")).removeRecursively();
                             symlinkTo(root + QStringLiteral("/Elsewhere"),
                                       root + QStringLiteral("/Sub"));
                         }
                     }}),
    [](const auto &info) { return std::string(info.param.name); });

// --- A full disk ------------------------------------------------------------------------------

/// A message with an attachment of `kilobytes` of random-looking bytes.
QByteArray largeMessage(int n, int kilobytes)
{
    QByteArray payload;
    // The start value depends on n, so each message gets different bytes. It must not be 0, since
    // the shifts and XORs below would then give 0 for ever.
    quint32 x = 2463534242u + quint32(n);
    for (int i = 0; i < kilobytes * 1024; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5; // no compression gets this small
        payload.append(char(x & 0xFF));
    }
    return "From: a@example.com\r\nSubject: Big " + QByteArray::number(n) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
           "--b\r\nContent-Type: text/plain\r\n\r\nSee attached.\r\n"
           "--b\r\nContent-Type: application/octet-stream; name=data.bin\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           payload.toBase64() + "\r\n--b--\r\n";
}

TEST_F(RunTest, FullDiskStopsTheRunAndKeepsWhatWasSaved)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs for the output needs root";
    const QString mountPoint = m_out;
    const qint64 templateBytes = QFileInfo(m_templateFolder + QStringLiteral("/sample.nsf")).size();
    // Room for the template and 3 MB more, rounded down to whole blocks of 4096 bytes: a template
    // of 10,000 bytes gives 3,155,728, cut to 3,153,920. The twelve attachments come to 6 MB, so
    // the disk must fill up part way.
    const QByteArray options =
        "size=" + QByteArray::number((templateBytes + 3 * 1024 * 1024) / 4096 * 4096);
    // Mounted over the output folder, so only the database runs out of room; the source and the
    // copy made later are on the ordinary disk.
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0,
                options.constData()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // Goes out of scope at the end of the test body, before TearDown removes the tree the mount
    // sits in. MNT_DETACH takes the mount out of the tree even if something still has a file open
    // there.
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{mountPoint};

    for (int n = 1; n <= 12; ++n)
        testsupport::writeFile(m_source + QStringLiteral("/%1.eml").arg(n, 2, 10, QLatin1Char('0')),
                               largeMessage(n, 512));
    scan();

    // 1, not 0: the database was created and written to before the disk filled, so this is a
    // stopped run and not an aborted one.
    EXPECT_EQ(run(0, m_out), 1);

    EXPECT_EQ(m_outcome, ConversionRun::Outcome::Stopped);
    EXPECT_GE(m_counts.saved, 1);
    // The walk ends at the first failure; the memos of the batch the full disk undid with
    // it fail with it, each said, none counted as saved.
    EXPECT_GE(m_counts.failed, 1) << log().toStdString();
    // One line for each failed memo, so none is dropped in silence when its batch is undone.
    EXPECT_EQ(m_notifier.lines.filter(QStringLiteral("was not saved")).size(), m_counts.failed)
        << log().toStdString();
    // Saved, failed and skipped messages together stay below the twelve in the source: the run did
    // not go on trying the rest.
    EXPECT_LT(m_counts.done(), 12);
    // At least one line besides the closing one, which holds the words once itself, so the reason
    // is also given where the trouble began.
    EXPECT_GE(m_notifier.lines.filter(QStringLiteral("disk full")).size(), 2)
        << log().toStdString();
    EXPECT_TRUE(m_notifier.lines.contains(
        QStringLiteral("Saving process stopped early: the database cannot be written any more "
                       "(disk full (status 11)).")))
        << log().toStdString();
    ASSERT_EQ(m_notifier.messages.size(), 1);
    EXPECT_TRUE(m_notifier.messages.first().startsWith(
        QLatin1String("Saving process was stopped. Saved ")));
    // What was saved is in a database that still opens. It is read from a copy on a
    // disk with room, since a log the full disk kept beside it is part of the file.
    const QString copy = m_dir.filePath(QStringLiteral("copy"));
    // Takes every file beside the database along, not output.nsf alone; without its log the copy
    // could lack memos that were saved.
    QDir().mkpath(copy);
    for (const QString &name :
         QDir(QFileInfo(m_databasePath).absolutePath()).entryList(QDir::Files))
        QFile::copy(QFileInfo(m_databasePath).absolutePath() + QLatin1Char('/') + name,
                    copy + QLatin1Char('/') + name);
    // The count in the log and the database must agree exactly: no memo reported as saved may be
    // lost, and none reported as failed may be there.
    EXPECT_EQ(runtest::documentCount(copy + QStringLiteral("/output.nsf")), m_counts.saved);
}

// --- Folder names, leftovers, file modes ------------------------------------------------------

TEST_F(RunTest, FolderNamesThatAreNotUtf8StayReadableAndNeverMerge)
{
    const QByteArray root = QFile::encodeName(m_source);
    for (const QByteArray &name :
         {QByteArray("M\xe4rz"), QByteArray("M\xfcrz"), QByteArray("M\xc3\xa4rz")}) {
        // Made with the C call on raw bytes. The names are "März" and "Mürz" in Latin-1 and "März"
        // in UTF-8: three different folders on disk, two of which read the same once decoded.
        ASSERT_EQ(::mkdir((root + '/' + name).constData(), 0755), 0);
        ASSERT_EQ(::mkdir((root + '/' + name + "/Sub").constData(), 0755), 0);
    }
    // Written under a plain name, then renamed byte for byte: a QString path cannot hold
    // a name that is not UTF-8.
    auto place = [&](const QByteArray &relative, int n) {
        // The same plain path serves each call, since the rename moves the file away again.
        const QString plain = m_dir.filePath(QStringLiteral("plain.eml"));
        testsupport::writeFile(plain, runtest::message(n));
        ASSERT_EQ(
            ::rename(QFile::encodeName(plain).constData(), (root + '/' + relative).constData()), 0);
    };
    place("M\xe4rz/1.eml", 1);
    place("M\xfcrz/2.eml", 2);
    place("M\xc3\xa4rz/3.eml", 3);
    place("M\xe4rz/Sub/4.eml", 4);
    place("M\xc3\xa4rz/Sub/5.eml", 5);
    scan();

    ASSERT_EQ(run(0, m_out), 1);

    // One Latin-1 "März" and one UTF-8 "März": the one met second gets " (2)", and its
    // subfolder goes below that name.
    const QMap<QString, int> counts = runtest::folderCounts(m_databasePath);
    EXPECT_EQ(counts.value(QStringLiteral("Root\\Mürz")), 1) << log().toStdString();
    EXPECT_EQ(counts.value(QStringLiteral("Root\\März")), 1);
    // Each of the two folders holds one message, so the test does not depend on which of them is
    // met first; merged folders would show 2 under one name.
    EXPECT_EQ(counts.value(QStringLiteral("Root\\März (2)")), 1);
    EXPECT_EQ(counts.value(QStringLiteral("Root\\März\\Sub")), 1);
    EXPECT_EQ(counts.value(QStringLiteral("Root\\März (2)\\Sub")), 1);
    // The quotation mark right after "(2)" is part of the search text, so a line about the
    // subfolder below that name would not match.
    EXPECT_EQ(m_notifier.lines.filter(QStringLiteral("is saved as \"Root\\März (2)\"")).size(), 1)
        << log().toStdString();
    EXPECT_EQ(m_counts.saved, 5);
}

TEST_F(RunTest, LeftoversOfAKilledCreationAreRemovedAndTheRunIsPrivate)
{
    writeSmallTree();
    scan();
    const QString dead = m_out + QStringLiteral("/EML2NSFConversion_1-1-2020-0-0-0");
    // What a creation cut short leaves: a hidden .part file and its journal, with no finished
    // output.nsf. The whole folder is expected to go.
    testsupport::writeFile(dead + QStringLiteral("/.output.nsf.0badf00d.part"), "half a database");
    testsupport::writeFile(dead + QStringLiteral("/.output.nsf.0badf00d.part-journal"),
                           "its journal");
    // The counterpart: a folder with an output.nsf is a finished run's and must be left alone.
    const QString kept = m_out + QStringLiteral("/EML2NSFConversion_2-1-2020-0-0-0");
    testsupport::writeFile(kept + QStringLiteral("/output.nsf"), "a finished run's");

    ASSERT_EQ(run(0, m_out), 1);

    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/output.nsf")));
    EXPECT_EQ(m_notifier.lines
                  .filter(QStringLiteral("Removed the unfinished database of an interrupted run"))
                  .size(),
              1)
        << log().toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(m_databasePath).absolutePath()).constData(), &st),
              0);
    // The mask drops the file type bits. The folder and the database are open to their owner only,
    // so other users of the machine cannot read the mail.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(m_databasePath).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// --- The corpus tree ---------------------------------------------------------------------------

TEST_F(RunTest, CorpusTreeIntoANewAndThenAnExistingDatabase)
{
    // A fixed tree in place of the temporary one; the output still goes to the temporary folder.
    m_source = testsupport::corpusPath(QStringLiteral("tree"));
    scan();

    ASSERT_EQ(run(0, m_out), 1);
    const QString database = m_databasePath;
    EXPECT_EQ(m_notifier.lines.last(), QStringLiteral("Saved 14 messages, 0 failed, 0 skipped."));
    // Only messages lying directly in a folder are counted: 0 + 3 + 2 + 2 + 2 + 3 + 2 makes the 14
    // of the log line. The root has none of its own and still gets a folder.
    QMap<QString, int> expected{
        {"tree", 0},
        {"tree\\Inbox", 3},
        {"tree\\Inbox\\Newsletters", 2},
        {"tree\\Inbox\\Newsletters\\2014", 2},
        {"tree\\Sent Items", 2},
        {QStringLiteral("tree\\Entwürfe und Notizen"), 3},
        {QStringLiteral("tree\\Entwürfe und Notizen\\日本語 メール"), 2},
    };
    EXPECT_EQ(runtest::folderCounts(database), expected);

    ASSERT_EQ(run(1, database), 1);
    EXPECT_EQ(m_notifier.lines.last(),
              QStringLiteral("Saved 0 messages, 14 already present, 0 failed, 0 skipped."));
    // Checked again after the second run, since finding all 14 present must not file any of them
    // in a folder twice.
    EXPECT_EQ(runtest::folderCounts(database), expected);
    EXPECT_EQ(runtest::documentCount(database), 14);
}

} // namespace

TEST(CountsLine, NamesWarningsAndPresentOnlyWhenThereAreAny)
{
    // Saved, failed and skipped, in this order; a fourth value, as used further down, is the
    // number of warnings.
    FolderWalk::Counts counts{3, 1, 2};
    EXPECT_EQ(ConversionRun::countsLine(counts),
              QStringLiteral("Saved 3 messages, 1 failed, 2 skipped."));
    // Warnings are a part of the saved messages and not added to them, so the line still says 3
    // and gives the 2 in brackets.
    counts.warnings = 2;
    EXPECT_EQ(ConversionRun::countsLine(counts),
              QStringLiteral("Saved 3 messages (2 with warnings), 1 failed, 2 skipped."));
    // Exactly one saved message takes the singular "message".
    EXPECT_EQ(ConversionRun::countsLine(FolderWalk::Counts{1, 0, 0, 1}),
              QStringLiteral("Saved 1 message (1 with warnings), 0 failed, 0 skipped."));
    // Messages an earlier run stored are named after the saved ones, only when there are any.
    counts.present = 40;
    EXPECT_EQ(ConversionRun::countsLine(counts),
              QStringLiteral("Saved 3 messages (2 with warnings), 40 already present, 1 failed, "
                             "2 skipped."));
}
