// Outputs of convert and verify that must not be written: the database, a source message,
// a symbolic link, a FIFO, a folder. Each is refused before anything is read or written,
// and every file of the test folder keeps its bytes; outputs that may be written are.

#include "support/RunFixture.h"

#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

/// Every entry below `root`: a file by its bytes, a link by where it points, anything
/// else by its kind. Two equal snapshots: nothing was written, made or removed.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> entries;
    // Hidden and System widen the listing: a leftover dot file, a FIFO or a link whose target is
    // gone would otherwise be missing from the snapshot. Without the FollowSymlinks flag the walk
    // does not descend through a linked folder, so the folder's contents are recorded only under
    // their real path.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // The link test has to come first, because isDir() and isFile() look through a link:
        // "@folderlink" would be recorded as a plain folder and "@link" by its target's bytes. A
        // FIFO passes none of the three tests and is noted without being opened, since reading a
        // FIFO that has no writer would block.
        if (info.isSymLink())
            entries[path] = "link to " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            entries[path] = "folder";
        else if (info.isFile())
            entries[path] = testsupport::readFile(path);
        else
            entries[path] = "special";
    }
    return entries;
}

/// A source of two messages, its database made by a conversion, and the wrong targets.
class OutputTargetFixture : public ::testing::Test {
protected:
    // Runs before each test, and a failed ASSERT here keeps the test body from running. "@out" is
    // deliberately not created by this setup, so a refused run that made the folder would show up
    // as a new entry in the snapshot.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        runtest::writeMessage(at("@src/In/m1.eml"), 1);
        runtest::writeMessage(at("@src/In/m2.eml"), 2);
        // This conversion stores both messages, which is why later runs into "@db" are expected to
        // report 2 already present.
        ASSERT_EQ(testsupport::runProgram({"convert", at("@src"), "--into", at("@db")}).exitCode,
                  0);
        testsupport::writeFile(at("@victim"), "what the link leads to");
        ASSERT_TRUE(QFile::link(at("@victim"), at("@link")));
        ASSERT_TRUE(QDir().mkpath(at("@folder")));
        ASSERT_TRUE(QFile::link(at("@folder"), at("@folderlink")));
        ASSERT_EQ(::mkfifo(QFile::encodeName(at("@fifo")).constData(), 0600), 0);
    }

    /// "@name" stands for a path in the test folder: "@src/In/m1.eml", "@db".
    QString at(QString text) const
    {
        // Names map to paths relative to the test folder. The loop below replaces every occurrence
        // inside the text, so one function serves bare arguments, paths below a name and whole
        // refusal lines: "@out/new.nsf" becomes the test folder's path followed by "/out/new.nsf",
        // while "convert" comes back unchanged.
        static const QMap<QString, QString> names{{"@src", "src"},           {"@db", "db.nsf"},
                                                  {"@victim", "victim.txt"}, {"@link", "link.txt"},
                                                  {"@folderlink", "flink"},  {"@folder", "folder"},
                                                  {"@fifo", "fifo"},         {"@out", "out"}};
        // Longest names first, so "@folderlink" is not read as "@folder" + "link".
        for (const char *name :
             {"@folderlink", "@folder", "@victim", "@link", "@fifo", "@src", "@db", "@out"})
            text.replace(QLatin1String(name), m_dir.filePath(names.value(QLatin1String(name))));
        return text;
    }

    // The fixture object is built anew for each test, so each one gets its own folder, which is
    // deleted with its contents when the test ends.
    QTemporaryDir m_dir;
};

struct RefusedCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char *name;
    // Kept with the "@" names unexpanded, because the cases are built before a fixture and its
    // folder exist; the test body expands them.
    QStringList arguments;
    const char *refusal; ///< on standard error, "@..." expanded
};

// The shared fixture derives from plain Test, so the parameter is added through WithParamInterface
// instead of TestWithParam.
class RefusedOutputTest : public OutputTargetFixture,
                          public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedOutputTest, IsRefusedWithALineAndEveryFileKeepsItsBytes)
{
    QStringList arguments;
    for (const QString &a : GetParam().arguments)
        arguments << at(a);
    // Taken after SetUp, so the database, both links and the FIFO are part of what must stay the
    // same.
    const QMap<QString, QByteArray> before = snapshot(m_dir.path());

    const testsupport::ProgramOutput r = testsupport::runProgram(arguments);

    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    // Only a part of the error text is compared, so a case may give just the words that tell its
    // reason.
    EXPECT_TRUE(r.err.contains(at(QString::fromUtf8(GetParam().refusal)))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString(); // refused before any work
    EXPECT_EQ(snapshot(m_dir.path()), before);
}

// Near-identical cases differ in the reason expected. "@db" as the log is "the database being
// written" when --into names it too, but just "a database" when the output goes to "@out".
// "@src/In/log.EML" and "@out/new.nsf" do not exist yet, so those refusals must come from the path
// itself, and the first also shows that the case of the extension does not matter.
INSTANTIATE_TEST_SUITE_P(
    Targets, RefusedOutputTest,
    ::testing::Values(
        // --log
        RefusedCase{"log_is_the_database",
                    {"convert", "@src", "--into", "@db", "--log", "@db"},
                    "--log @db is the database being written"},
        RefusedCase{"log_is_another_database",
                    {"convert", "@src", "--out", "@out", "--log", "@db"},
                    "--log @db is a database"},
        RefusedCase{"log_is_a_source_message",
                    {"convert", "@src", "--out", "@out", "--log", "@src/In/m2.eml"},
                    "--log @src/In/m2.eml lies in the source folder"},
        RefusedCase{"log_is_a_new_message_name_in_the_source",
                    {"convert", "@src", "--out", "@out", "--log", "@src/In/log.EML"},
                    "is named like a message"},
        RefusedCase{"log_is_a_symbolic_link",
                    {"convert", "@src", "--out", "@out", "--log", "@link"},
                    "--log @link is a symbolic link"},
        RefusedCase{"log_is_a_fifo",
                    {"convert", "@src", "--out", "@out", "--log", "@fifo"},
                    "--log @fifo is a FIFO"},
        RefusedCase{"log_is_a_folder",
                    {"convert", "@src", "--out", "@out", "--log", "@folder"},
                    "--log @folder is a folder"},
        RefusedCase{"log_is_the_new_database",
                    {"convert", "@src", "--into", "@out/new.nsf", "--log", "@out/new.nsf"},
                    "is the database being written"},
        // --into
        RefusedCase{"into_a_source_message",
                    {"convert", "@src", "--into", "@src/In/m1.eml"},
                    "--into @src/In/m1.eml lies in the source folder"},
        RefusedCase{"into_a_new_message_name_in_the_source",
                    {"convert", "@src", "--into", "@src/In/db.eml"},
                    "is named like a message"},
        RefusedCase{"into_a_symbolic_link",
                    {"convert", "@src", "--into", "@link"},
                    "--into @link is a symbolic link"},
        RefusedCase{
            "into_a_fifo", {"convert", "@src", "--into", "@fifo"}, "--into @fifo is a FIFO"},
        RefusedCase{"into_a_folder",
                    {"convert", "@src", "--into", "@folder"},
                    "--into @folder is a folder"},
        // --out
        RefusedCase{"out_the_database",
                    {"convert", "@src", "--out", "@db"},
                    "--out @db exists and is not a folder"},
        RefusedCase{"out_a_source_message",
                    {"convert", "@src", "--out", "@src/In/m1.eml"},
                    "exists and is not a folder"},
        RefusedCase{"out_a_symbolic_link",
                    {"convert", "@src", "--out", "@folderlink"},
                    "--out @folderlink is a symbolic link"},
        RefusedCase{"out_a_fifo", {"convert", "@src", "--out", "@fifo"}, "--out @fifo is a FIFO"},
        // verify --html
        RefusedCase{"html_is_the_database",
                    {"verify", "@src", "@db", "--html", "@db"},
                    "--html @db is the database being read"},
        RefusedCase{"html_is_a_source_message",
                    {"verify", "@src", "@db", "--html", "@src/In/m1.eml"},
                    "--html @src/In/m1.eml lies in the source folder"},
        RefusedCase{"html_is_a_symbolic_link",
                    {"verify", "@src", "@db", "--html", "@link"},
                    "--html @link is a symbolic link"},
        RefusedCase{"html_is_a_fifo",
                    {"verify", "@src", "@db", "--html", "@fifo"},
                    "--html @fifo is a FIFO"},
        RefusedCase{"html_is_a_folder",
                    {"verify", "@src", "@db", "--html", "@folder"},
                    "--html @folder is a folder"}),
    [](const auto &info) { return std::string(info.param.name); });

using WrittenOutputTest = OutputTargetFixture;

// The counterpart of the refused "@src/In/log.EML": a log in the source folder is accepted when
// its name is not that of a message.
TEST_F(WrittenOutputTest, ALogInsideTheSourceIsWrittenAndNeverReadAsAMessage)
{
    const QString log = at("@src/In/run.log");
    testsupport::writeFile(log, "an older log");
    // Limited to the source folder, because the runs below are given the database to write to.
    const QMap<QString, QByteArray> before = snapshot(at("@src"));

    const testsupport::ProgramOutput first =
        testsupport::runProgram({"convert", at("@src"), "--into", at("@db"), "--log", log});
    // Read before the second run, which has no --log, so the later comparison also shows that this
    // run left the log alone.
    const QByteArray written = testsupport::readFile(log);
    // This run finds the log lying in the source from the start; counting it as a message would
    // change the totals.
    const testsupport::ProgramOutput second =
        testsupport::runProgram({"convert", at("@src"), "--into", at("@db")});

    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(written.contains("Saved 0 messages, 2 already present, 0 failed, 0 skipped."))
        << written.toStdString();
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(
        second.lines().contains("Saved 0 messages, 2 already present, 0 failed, 0 skipped."))
        << second.out.toStdString();
    EXPECT_EQ(runtest::documentCount(at("@db")), 2);
    // The messages are as they were; the log replaced its older self and left nothing beside.
    QMap<QString, QByteArray> after = snapshot(at("@src"));
    // take() returns the log's bytes and removes its entry, so what remains can be compared with
    // the earlier snapshot minus the log.
    EXPECT_EQ(after.take(log), written);
    QMap<QString, QByteArray> expected = before;
    expected.remove(log);
    EXPECT_EQ(after, expected);
}

TEST_F(WrittenOutputTest, AReportReplacesAnOlderOneWhole)
{
    const QString page = at("@out/report.html");
    testsupport::writeFile(page, QByteArray(100000, 'z')); // longer than the new report
    // 0640 differs from both the usual 0644 of a new file and the 0600 of a temporary one, so
    // finding it afterwards points to the old rights being carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(page).constData(), 0640), 0);

    const testsupport::ProgramOutput r =
        testsupport::runProgram({"verify", at("@src"), at("@db"), "--html", page});

    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray written = testsupport::readFile(page);
    EXPECT_TRUE(written.startsWith("<!DOCTYPE html>") || written.startsWith("<html"))
        << written.left(80).toStdString();
    // Writing over the start of the old file without cutting it off would leave a tail of its
    // 100000 z's.
    EXPECT_FALSE(written.contains("zzz"));
    struct stat st {};
    // st_mode also holds the file type, so it is masked with 0777: 0100640 for a regular file
    // becomes 0640.
    ASSERT_EQ(::stat(QFile::encodeName(page).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the report keeps the rights its file had
    // Hidden files are counted too, so a temporary dot file left beside the report would make this
    // 2.
    EXPECT_EQ(QDir(at("@out")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

} // namespace
