// Checking a database against its source: a complete conversion verifies; a memo
// deleted, a file changed or deleted, an attachment's bytes corrupted, a file renamed, a
// source moved, a database without provenance each show as what they are, in the
// result, the reports and the exit status of `eml2nsf verify`.

#include "support/ProgramRun.h"
#include "support/RunFixture.h"
#include "support/SqlProbe.h"

#include "convert/SourceVerifier.h"
#include "convert/VerifyReport.h"
#include "store/FolderScan.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using testsupport::queryInt;
using testsupport::runSql;

// Set during static initialisation, outside any test, so programPath() cannot rely on what a
// fixture sets up.
const QString kProgram = testsupport::programPath();

// `n` goes into the sender and the subject and `content` into the attachment, so the same `n` with
// other content changes the attached bytes and leaves the headers alone. Base64 has no hyphen in
// its alphabet, so the content can never form the boundary line "--b". Assertions further down
// look for the name data.bin.
QByteArray withAttachment(int n, const QByteArray &content)
{
    return "From: Sender " + QByteArray::number(n) + " <s@example.com>\r\nSubject: Attached " +
           QByteArray::number(n) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain\r\n\r\nSee attached.\r\n"
           "--b\r\nContent-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           content.toBase64() + "\r\n--b--\r\n";
}

/// Converts `source` into `database` with the real program, as a user would.
/// `exitCode`: 0 when every message is stored, 3 when some failed.
void convert(const QString &source, const QString &database, int exitCode = 0)
{
    // An ASSERT here leaves only this helper: the calling test is marked as failed but goes on to
    // its next statement, so later failures in the same test may just follow from a conversion
    // that did not finish.
    QProcess process;
    // A file made unreadable stays unreadable to the conversion even for root.
    process.setChildProcessModifier(testsupport::dropFileModeOverride);
    process.start(kProgram, {"convert", source, "--into", database});
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), exitCode) << process.readAllStandardError().toStdString();
}

using ProgramResult = testsupport::ProgramOutput;

// Runs the check as its own process, for the tests that look at the exit status, the output or the
// HTML page; the fixture's verify() calls the verifier directly and returns its result.
ProgramResult runVerify(const QStringList &arguments)
{
    return testsupport::runProgram(QStringList{"verify"} + arguments);
}

// A source of four messages in three folders: one at the top, two in Inbox, one in Inbox/2014. The
// totals and folder positions in the tests are counted from this tree, so a message added here
// changes many of them.
class SourceVerifierTest : public ::testing::Test {
protected:
    // Only writes the source. Each test converts it itself, because some must add files or change
    // permissions before the conversion. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        runtest::writeMessage(m_source + QStringLiteral("/top.eml"), 1);
        runtest::writeMessage(m_source + QStringLiteral("/Inbox/a.eml"), 2);
        // The only message here with an attachment. The damage cases that update or delete the
        // whole attachments table rely on that to get exactly one mismatch.
        testsupport::writeFile(m_source + QStringLiteral("/Inbox/b.eml"),
                               withAttachment(3, "attached bytes"));
        runtest::writeMessage(m_source + QStringLiteral("/Inbox/2014/c.eml"), 4);
    }

    // Scans the folder anew on each call, so the result reflects the files as they are now, after
    // whatever the test did to them. `source` need not be the folder that was converted: the tests
    // of a moved and of a foreign source pass another one.
    VerifyResult verify(const QString &source, SourceVerifier::Depth depth, int threads = 1)
    {
        FolderTree tree;
        const ScanResult scan = ScanSourceFolder(tree, source);
        tree.SetCheck(scan.rootItem, true);
        SourceVerifier verifier(tree, {depth, threads});
        return verifier.verify(scan.rootItem, m_database);
    }
    VerifyResult verify() { return verify(m_source, SourceVerifier::Depth::Deep); }

    // Members are initialised in the order of their declaration, and the two paths below call
    // m_dir.filePath(), so m_dir must stay first. Its destructor removes the folder with the
    // source, the database and the reports in it.
    QTemporaryDir m_dir;
    QString m_source = m_dir.filePath(QStringLiteral("src"));
    QString m_database = m_dir.filePath(QStringLiteral("db.nsf"));
};

TEST_F(SourceVerifierTest, CompleteConversionVerifiesFolderByFolder)
{
    convert(m_source, m_database);

    // Both depths run on the same database and must come to the same result on an undamaged
    // conversion.
    for (const auto depth : {SourceVerifier::Depth::Quick, SourceVerifier::Depth::Deep}) {
        const VerifyResult r = verify(m_source, depth);

        EXPECT_EQ(r.verdict, VerifyResult::Verdict::Ok)
            << verifyreport::text(r).join('\n').toStdString();
        EXPECT_EQ(r.totals.found, 4);
        EXPECT_EQ(r.totals.stored, 4);
        EXPECT_EQ(r.totals.missing + r.totals.changed + r.totals.gone + r.totals.mismatched, 0);
        // Fatal, because at() below must not be called with an index outside the list.
        ASSERT_EQ(r.folders.size(), 3);
        // The source's own top folder comes first, and its path relative to the root is empty.
        EXPECT_EQ(r.folders.at(0).sourceDir, QString());
        EXPECT_EQ(r.folders.at(1).sourceDir, QStringLiteral("Inbox"));
        // The Notes folder begins with the name of the source folder, here src, and uses
        // backslashes where the source path uses slashes.
        EXPECT_EQ(r.folders.at(1).notesFolder, QStringLiteral("src\\Inbox"));
        EXPECT_EQ(r.folders.at(1).counts.stored, 2);
        EXPECT_TRUE(r.otherSourceRoots.isEmpty());
    }
}

// The check after a run reads no file whose size and time are those its memo recorded:
// each folder is listed, and its files looked at, while the folder before it is checked.
// Every look must still be the file's own, in its own folder.
TEST_F(SourceVerifierTest, QuickCheckTellsEachFolderWhatChangedInIt)
{
    convert(m_source, m_database);
    // The size must differ, since two writes in quick succession may carry the same time. The 14
    // attached bytes become 31, which is 44 characters of base64 instead of 20, so the file grows
    // by 24 bytes.
    testsupport::writeFile(m_source + QStringLiteral("/Inbox/b.eml"),
                           withAttachment(3, "other and longer attached bytes"));
    ASSERT_TRUE(QFile::remove(m_source + QStringLiteral("/Inbox/2014/c.eml")));
    // Message 5 is in no converted file. With number 4 it would repeat the content of the deleted
    // c.eml, and the pair could be taken for a rename instead of one file missing and one gone.
    runtest::writeMessage(m_source + QStringLiteral("/Inbox/2014/d.eml"), 5);

    const VerifyResult r = verify(m_source, SourceVerifier::Depth::Quick, 0);

    EXPECT_EQ(r.verdict, VerifyResult::Verdict::Differences);
    EXPECT_EQ(r.changed, QStringList{"Inbox/b.eml"});
    EXPECT_EQ(r.gone, QStringList{"Inbox/2014/c.eml"});
    EXPECT_EQ(r.missing, QStringList{"Inbox/2014/d.eml"});
    ASSERT_EQ(r.folders.size(), 3);
    EXPECT_EQ(r.folders.at(0).counts.stored, 1);
    // Inbox holds a.eml untouched and b.eml changed: a changed file is not counted as stored as
    // well.
    EXPECT_EQ(r.folders.at(1).counts.stored, 1);
    EXPECT_EQ(r.folders.at(1).counts.changed, 1);
    EXPECT_EQ(r.folders.at(2).sourceDir, QStringLiteral("Inbox/2014"));
    EXPECT_EQ(r.folders.at(2).counts.missing, 1);
    // Missing and gone are opposite directions and do not cancel out: d.eml has no memo, and the
    // memo of c.eml has no file.
    EXPECT_EQ(r.folders.at(2).counts.gone, 1);
}

/// One damage done to a converted source or its database, and what the check says.
struct DamageCase {
    const char *name;
    // Runs after the conversion and before the check. It gets both paths, and a case leaves the
    // one it does not need unnamed.
    std::function<void(const QString &source, const QString &database)> damage;
    // Checks the details beyond the verdict. It must return void for the ASSERT macros to compile
    // inside it, and a failed ASSERT leaves only this function.
    std::function<void(const VerifyResult &)> expect;
    VerifyResult::Verdict verdict;
};

// SourceVerifierTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in Test a second time.
class VerifyDamageTest : public SourceVerifierTest,
                         public ::testing::WithParamInterface<DamageCase> {};

TEST_P(VerifyDamageTest, IsReportedAsWhatItIs)
{
    // The order matters: the damage has to meet a complete database, so that the check finds this
    // one difference and nothing else.
    convert(m_source, m_database);
    GetParam().damage(m_source, m_database);

    const VerifyResult r = verify();

    // Not fatal, so the case's own expectations still run and show what was found instead.
    EXPECT_EQ(r.verdict, GetParam().verdict) << verifyreport::text(r).join('\n').toStdString();
    GetParam().expect(r);
}

// Both statements find the memo's note id through the sources table, by the path relative to the
// source root. The filing in the folder goes first, then the note it refers to.
const char kDeleteMemoOfA[] =
    "DELETE FROM folder_documents WHERE note_id IN (SELECT note_id FROM sources WHERE path ="
    " 'Inbox/a.eml'); DELETE FROM notes WHERE id IN (SELECT note_id FROM sources WHERE path ="
    " 'Inbox/a.eml');";

/// A second memo of the same file, with its source record, filed in the same folder.
const char kDuplicateMemoOfA[] =
    "INSERT INTO notes (id, modified, source_folder, source_run, source_path, source_size,"
    " source_mtime, source_sha256) SELECT (SELECT max(id) + 1 FROM notes), modified,"
    " source_folder, source_run, source_path, source_size, source_mtime, source_sha256"
    " FROM notes WHERE source_path = 'Inbox/a.eml';"
    "INSERT INTO folder_documents (folder_id, note_id) SELECT folder_id, (SELECT max(id) FROM"
    " notes) FROM sources WHERE path = 'Inbox/a.eml' LIMIT 1;";

// GoogleTest builds a new fixture for each case, so each damage is done to a fresh source and
// database and the cases do not add up.
INSTANTIATE_TEST_SUITE_P(
    Damage, VerifyDamageTest,
    ::testing::Values(
        DamageCase{"memo_deleted",
                   [](const QString &, const QString &db) { runSql(db, kDeleteMemoOfA); },
                   [](const VerifyResult &r) {
                       // The file is there and its memo is not: that is missing. The reverse, a
                       // memo whose file is no longer there, is gone.
                       EXPECT_EQ(r.missing, QStringList{"Inbox/a.eml"});
                       EXPECT_EQ(r.totals.stored, 3);
                       EXPECT_EQ(r.folders.at(1).counts.missing, 1);
                   },
                   VerifyResult::Verdict::Differences},
        DamageCase{"source_changed",
                   [](const QString &src, const QString &) {
                       // Message 2 was converted from this path, so number 99 leaves the path as
                       // it was and changes the bytes.
                       runtest::writeMessage(src + QStringLiteral("/Inbox/a.eml"), 99);
                   },
                   [](const VerifyResult &r) {
                       EXPECT_EQ(r.changed, QStringList{"Inbox/a.eml"});
                       // A file whose path is known but whose bytes differ is listed once, as
                       // changed, and not as missing too.
                       EXPECT_TRUE(r.missing.isEmpty());
                   },
                   VerifyResult::Verdict::Differences},
        DamageCase{"source_deleted",
                   [](const QString &src, const QString &) {
                       QFile::remove(src + QStringLiteral("/Inbox/a.eml"));
                   },
                   [](const VerifyResult &r) {
                       EXPECT_EQ(r.gone, QStringList{"Inbox/a.eml"});
                       // Found counts the files the source has now, 4 - 1 = 3, and not the memos
                       // in the database.
                       EXPECT_EQ(r.totals.found, 3);
                   },
                   // The source no longer says what the database holds.
                   VerifyResult::Verdict::Differences},
        DamageCase{"folder_deleted",
                   [](const QString &src, const QString &) {
                       QDir(src + QStringLiteral("/Inbox/2014")).removeRecursively();
                   },
                   [](const VerifyResult &r) {
                       EXPECT_EQ(r.gone, QStringList{"Inbox/2014/c.eml"});
                       // The folder no longer exists on disk, so the scan cannot supply it; it
                       // still gets an entry of its own, because a memo recorded from it is gone.
                       EXPECT_EQ(r.folders.last().sourceDir, QStringLiteral("Inbox/2014"));
                   },
                   VerifyResult::Verdict::Differences},
        DamageCase{"attachment_corrupted",
                   [](const QString &, const QString &db) {
                       // Changes what the memo holds and leaves the source file alone, so only
                       // comparing the attachment's bytes can show it.
                       runSql(db, "UPDATE attachments SET content = X'00112233'");
                   },
                   [](const VerifyResult &r) {
                       ASSERT_EQ(r.mismatches.size(), 1);
                       EXPECT_EQ(r.mismatches.at(0).path, QStringLiteral("Inbox/b.eml"));
                       EXPECT_TRUE(r.mismatches.at(0).reason.contains("data.bin"));
                       // A mismatched memo still counts as stored: its file was found in the
                       // database, and the mismatch is reported on top of that.
                       EXPECT_EQ(r.totals.stored, 4);
                   },
                   VerifyResult::Verdict::Differences},
        DamageCase{
            "attachment_dropped",
            [](const QString &, const QString &db) { runSql(db, "DELETE FROM attachments"); },
            [](const VerifyResult &r) {
                // The number of attachments is compared as such, so a dropped one gives this
                // single line and not one about the attachment by name.
                ASSERT_EQ(r.mismatches.size(), 1);
                EXPECT_EQ(r.mismatches.at(0).reason,
                          QStringLiteral("the message has 1 attachments, the memo 0"));
            },
            VerifyResult::Verdict::Differences},
        DamageCase{"file_renamed",
                   [](const QString &src, const QString &) {
                       QFile::rename(src + QStringLiteral("/Inbox/a.eml"),
                                     src + QStringLiteral("/Inbox/renamed.eml"));
                   },
                   [](const VerifyResult &r) {
                       // The bytes are the same under a new path, so the memo is matched by
                       // content and counts as stored. The old path and the new one become one
                       // rename, which leaves the verdict Ok.
                       EXPECT_EQ(r.totals.stored, 4);
                       ASSERT_EQ(r.renames.size(), 1);
                       EXPECT_EQ(r.renames.at(0).from, QStringLiteral("Inbox/a.eml"));
                       EXPECT_EQ(r.renames.at(0).to, QStringLiteral("Inbox/renamed.eml"));
                       EXPECT_TRUE(r.gone.isEmpty());
                   },
                   VerifyResult::Verdict::Ok},
        DamageCase{"copy_added",
                   [](const QString &src, const QString &) {
                       // Differs from a rename in that a.eml is still there and takes the only
                       // memo with this content, so the copy is left without one.
                       QFile::copy(src + QStringLiteral("/Inbox/a.eml"),
                                   src + QStringLiteral("/Inbox/copy.eml"));
                   },
                   [](const VerifyResult &r) {
                       // Two identical files need two memos.
                       EXPECT_EQ(r.missing, QStringList{"Inbox/copy.eml"});
                   },
                   VerifyResult::Verdict::Differences},
        DamageCase{"memo_duplicated",
                   [](const QString &, const QString &db) { runSql(db, kDuplicateMemoOfA); },
                   [](const VerifyResult &r) {
                       // The extra memo does not raise the stored count, which stays at one for
                       // each of the four files. It shows only in the duplicates and in the
                       // verdict.
                       EXPECT_EQ(r.totals.stored, 4);
                       EXPECT_EQ(r.duplicates, QStringList{"Inbox/a.eml"});
                   },
                   VerifyResult::Verdict::Differences},
        DamageCase{
            "first_schema",
            [](const QString &, const QString &db) { testsupport::downgradeToFirstSchema(db); },
            [](const VerifyResult &r) { EXPECT_EQ(r.totals.found, 0); },
            VerifyResult::Verdict::CannotTell},
        DamageCase{"not_a_database",
                   [](const QString &, const QString &db) {
                       // Leaves a file that exists but is no SQLite database. That gives
                       // Unreadable with an error text, while a database that opens but has no
                       // record of its sources, as in the case before, gives CannotTell.
                       QFile::remove(db);
                       testsupport::writeFile(db, "not a database at all");
                   },
                   [](const VerifyResult &r) { EXPECT_FALSE(r.error.isEmpty()); },
                   VerifyResult::Verdict::Unreadable}),
    [](const auto &info) { return std::string(info.param.name); });

/// One edit of the memo of Inbox/b.eml and the line verify gives for that file.
struct MemoEditCase {
    const char *name;
    const char *sql; ///< run on that memo: ?id stands for its note id
    // Must be the beginning of the reason, not just a part of it: the text report is searched for
    // the path, a colon and this string in one piece.
    const char *reason;
};

class VerifyMemoEditTest : public SourceVerifierTest,
                           public ::testing::WithParamInterface<MemoEditCase> {};

// Each edit is judged through the program itself, in two runs: one gives JSON on standard output
// and writes the HTML page, the other gives the plain text.
TEST_P(VerifyMemoEditTest, IsReportedForItsFileInEveryForm)
{
    // An HTML-only message too, so a text-mode memo's Body is made from HTML again.
    testsupport::writeFile(m_source + QStringLiteral("/Inbox/html-only.eml"),
                           "From: h@example.com\r\nSubject: Styled\r\nDate: Tue, 15 Mar 2011 "
                           "10:20:30 +0530\r\nContent-Type: text/html\r\n\r\n"
                           "<p>Only <b>HTML</b> here</p>\r\n");
    convert(m_source, m_database);
    QByteArray sql(GetParam().sql);
    // The id is known only after the conversion, so it is looked up by path and written into the
    // statement; replace() changes each occurrence of ?id.
    sql.replace("?id", QByteArray::number(queryInt(
                           m_database, "SELECT note_id FROM sources WHERE path = 'Inbox/b.eml'")));
    runSql(m_database, sql.constData());
    const QString page = m_dir.filePath(QStringLiteral("report.html"));

    const ProgramResult json = runVerify({m_source, m_database, "--json", "--html", page});
    const ProgramResult text = runVerify({m_source, m_database});

    // Status 1 means that the check ran and found differences, which keeps it apart from bad
    // usage, status 2.
    EXPECT_EQ(json.exitCode, 1) << json.err.toStdString();
    const QJsonArray mismatches =
        QJsonDocument::fromJson(json.out).object().value(QLatin1String("mismatches")).toArray();
    // Exactly one also shows that html-only.eml matches, so its Body was made from the HTML in the
    // same way as at conversion.
    ASSERT_EQ(mismatches.size(), 1) << json.out.toStdString();
    EXPECT_EQ(mismatches.at(0)[QLatin1String("path")].toString(), QStringLiteral("Inbox/b.eml"));
    const QString reason = QString::fromUtf8(GetParam().reason);
    EXPECT_TRUE(mismatches.at(0)[QLatin1String("reason")].toString().contains(reason))
        << json.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(text.out).contains(QStringLiteral("  Inbox/b.eml: ") + reason))
        << text.out.toStdString();
    // The page holds the escaped form: the double quotes around other.bin become &quot;, so a
    // search for the plain reason would fail for the attachment cases.
    EXPECT_TRUE(QString::fromUtf8(testsupport::readFile(page)).contains(reason.toHtmlEscaped()));
}

// Each statement is limited to the one memo by ?id, so the other four messages must stay without a
// mismatch. A memo without any items gives one line for the whole memo instead of one for each
// absent item, and attachments are counted from 1 in the reasons.
INSTANTIATE_TEST_SUITE_P(
    Edits, VerifyMemoEditTest,
    ::testing::Values(
        MemoEditCase{"body_emptied",
                     "UPDATE items SET value = '' WHERE note_id = ?id AND name = 'Body'",
                     "Body differs from the message's"},
        MemoEditCase{"subject_changed",
                     "UPDATE items SET value = 'Forged' WHERE note_id = ?id AND name = 'Subject'",
                     "Subject differs from the message's"},
        MemoEditCase{"from_deleted", "DELETE FROM items WHERE note_id = ?id AND name = 'From'",
                     "From is missing"},
        MemoEditCase{"every_item_deleted", "DELETE FROM items WHERE note_id = ?id",
                     "the memo holds none of its items"},
        MemoEditCase{"item_added",
                     "INSERT INTO items (note_id, seq, name, type, flags, value_count, value)"
                     " VALUES (?id, 99, 'Extra', 1280, 4, 1, 'x')",
                     "Extra is not in the message"},
        MemoEditCase{
            "attachment_renamed", "UPDATE attachments SET name = 'other.bin' WHERE note_id = ?id",
            "attachment 1 is named \"other.bin\" in the memo, \"data.bin\" in the message"},
        MemoEditCase{"attachment_bytes_changed",
                     "UPDATE attachments SET content = X'00' WHERE note_id = ?id",
                     "attachment 1 (\"data.bin\") holds other bytes than the message's"}),
    [](const auto &info) { return std::string(info.param.name); });

// The verifier builds each memo again from its source file and compares the two, so it has to use
// the body form recorded for the run that stored the memo.
TEST_F(SourceVerifierTest, EachMemoIsMadeAgainInTheBodyFormItWasStoredIn)
{
    testsupport::writeFile(m_source + QStringLiteral("/Inbox/html-only.eml"),
                           "From: h@example.com\r\nSubject: Styled\r\nContent-Type: text/html"
                           "\r\n\r\n<p>Only <b>HTML</b> here</p>\r\n");
    // Undated: its PostedDate is absent; a date that does not parse stands in as the
    // conversion time, which no later check can know.
    testsupport::writeFile(m_source + QStringLiteral("/Inbox/bad-date.eml"),
                           "From: d@example.com\r\nSubject: When?\r\nDate: some day\r\n\r\nx\r\n");
    // Starts the program directly, because convert() has no way to pass --html.
    QProcess process;
    process.start(kProgram, {"convert", m_source, "--into", m_database, "--html"});
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    const VerifyResult html = verify();
    EXPECT_EQ(html.verdict, VerifyResult::Verdict::Ok)
        << verifyreport::text(html).join('\n').toStdString();
    // The four messages from SetUp() and the two written above.
    EXPECT_EQ(html.totals.stored, 6);

    // The same memos judged as text-mode ones would differ in their Body.
    runSql(m_database, "UPDATE runs SET mode = 'text'");
    // Neither the files nor the memos changed, only the recorded mode, so a difference now proves
    // that the verifier takes the body form from the run's record.
    const VerifyResult asText = verify();
    EXPECT_EQ(asText.verdict, VerifyResult::Verdict::Differences);
    ASSERT_FALSE(asText.mismatches.isEmpty());
    EXPECT_TRUE(asText.mismatches.at(0).reason.contains(QStringLiteral("Body")))
        << asText.mismatches.at(0).reason.toStdString();
}

TEST_F(SourceVerifierTest, RecordedFailureCountsAsFailedWithItsReason)
{
    // chmod() takes the name as the file system spells it, which is what encodeName() produces
    // from the QString.
    const QByteArray unreadable = QFile::encodeName(m_source + QStringLiteral("/Inbox/a.eml"));
    // Must come before the conversion, so that the program itself fails on the file and records
    // why. The mode is restored right after it, and the check then finds the file readable again.
    ASSERT_EQ(::chmod(unreadable.constData(), 0), 0);
    convert(m_source, m_database, 3);
    ::chmod(unreadable.constData(), 0644);

    const VerifyResult r = verify();

    // A failure the run recorded is accounted for, so it does not spoil the verdict: 3 stored + 1
    // failed = 4 found, with none missing.
    EXPECT_EQ(r.verdict, VerifyResult::Verdict::Ok);
    EXPECT_EQ(r.totals.failed, 1);
    EXPECT_EQ(r.totals.stored, 3);
    ASSERT_EQ(r.failures.size(), 1);
    EXPECT_EQ(r.failures.at(0).path, QStringLiteral("Inbox/a.eml"));
    // The file can be read by now, so this text can only come from what the conversion recorded.
    EXPECT_TRUE(r.failures.at(0).reason.contains(QStringLiteral("Permission denied")))
        << r.failures.at(0).reason.toStdString();
    EXPECT_EQ(verifyreport::afterRun(r).first(),
              QStringLiteral("Check: 4 found, 3 stored, 1 failed, 0 missing."));
}

TEST_F(SourceVerifierTest, MovedSourceVerifiesAndNamesWhereTheDatabaseWasMadeFrom)
{
    convert(m_source, m_database);
    const QString moved = m_dir.filePath(QStringLiteral("moved"));
    // Moves the whole tree and keeps the paths below its root, which are the ones the sources are
    // recorded under, so the memos still match.
    ASSERT_TRUE(QDir().rename(m_source, moved));

    const VerifyResult r = verify(moved, SourceVerifier::Depth::Deep);

    EXPECT_EQ(r.verdict, VerifyResult::Verdict::Ok);
    EXPECT_EQ(r.totals.stored, 4);
    // The old root is reported for information and has no effect on the verdict.
    EXPECT_EQ(r.otherSourceRoots, QStringList{m_source});
    EXPECT_TRUE(verifyreport::text(r).join('\n').contains(
        QStringLiteral("The database was made from %1").arg(m_source)));
}

/// Two trees converted into one database, each verified on its own.
struct TwoTreesCase {
    const char *name;
    const char *first, *second; ///< the trees, below the test's folder
    // The memos left over when that tree is verified. The first tree has 3 messages and the second
    // 4. Stored apart they make 7 memos, so 7 - 3 = 4 and 7 - 4 = 3 belong elsewhere. With the
    // folder names alike the shared message is stored once, which makes 6 memos, so 6 - 3 = 3 and
    // 6 - 4 = 2.
    int otherForFirst, otherForSecond;
};

class VerifyTwoTreesTest : public SourceVerifierTest,
                           public ::testing::WithParamInterface<TwoTreesCase> {};

TEST_P(VerifyTwoTreesTest, EachVerifiesCleanAndCountsTheOther)
{
    const QString first = m_dir.filePath(QString::fromUtf8(GetParam().first));
    const QString second = m_dir.filePath(QString::fromUtf8(GetParam().second));
    runtest::writeMessage(first + QStringLiteral("/Inbox/a1.eml"), 1);
    // Number 7 is written at the same relative path in both trees, so path and bytes agree; that
    // is what lets one memo serve both.
    runtest::writeMessage(first + QStringLiteral("/Inbox/shared.eml"), 7);
    runtest::writeMessage(first + QStringLiteral("/Archive/x.eml"), 2);
    runtest::writeMessage(second + QStringLiteral("/Inbox/b1.eml"), 3);
    runtest::writeMessage(second + QStringLiteral("/Inbox/shared.eml"), 7);
    runtest::writeMessage(second + QStringLiteral("/Drafts/d.eml"), 4);
    // Same path, other bytes: another tree's message, not the first one's changed.
    runtest::writeMessage(second + QStringLiteral("/Inbox/a1.eml"), 5);
    convert(first, m_database);
    // Goes into the database the first conversion made, adding to it, so each tree is then checked
    // against memos of both.
    convert(second, m_database);

    const struct {
        QString tree;
        int stored, other;
    } checks[] = {{first, 3, GetParam().otherForFirst}, {second, 4, GetParam().otherForSecond}};
    for (const auto &[tree, stored, other] : checks) {
        const ProgramResult run = runVerify({tree, m_database, "--json"});
        const QJsonObject json = QJsonDocument::fromJson(run.out).object();
        // The memos of the other tree are only counted; if they were taken as gone, the status
        // would be 1.
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
        EXPECT_EQ(json.value(QLatin1String("totals"))[QLatin1String("stored")].toInteger(), stored);
        EXPECT_EQ(json.value(QLatin1String("other_source_memos")).toInteger(), other)
            << run.out.toStdString();
        const ProgramResult text = runVerify({tree, m_database});
        EXPECT_TRUE(text.out.contains(QStringLiteral("%1 memos of this database belong to other "
                                                     "sources")
                                          .arg(other)
                                          .toUtf8()))
            << text.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, VerifyTwoTreesTest,
    ::testing::Values(
        // Folders of their own: "Mail2019\Inbox" and "Mail2020\Inbox".
        TwoTreesCase{"named_apart", "Mail2019", "Mail2020", 4, 3},
        // One "Mail\Inbox" for both: the shared message is stored once and counts for both.
        TwoTreesCase{"named_alike", "one/Mail", "two/Mail", 3, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SourceVerifierTest, DatabaseOfAnotherSourceMatchesNothing)
{
    convert(m_source, m_database);
    const QString other = m_dir.filePath(QStringLiteral("other"));
    // Neither the path nor message 50 occurs in the converted source, so nothing can match by path
    // or by content.
    runtest::writeMessage(other + QStringLiteral("/Inbox/x.eml"), 50);

    const VerifyResult r = verify(other, SourceVerifier::Depth::Quick);

    EXPECT_EQ(r.verdict, VerifyResult::Verdict::Differences);
    // Sets a wrong pair of source and database apart from a source that merely has differences.
    EXPECT_TRUE(r.noneMatched);
    EXPECT_EQ(r.missing, QStringList{"Inbox/x.eml"});
}

TEST(VerifyReportTest, EveryTextOnThePageIsEscaped)
{
    // Filled by hand, so the report is tested without a conversion and with names a file system
    // might not accept.
    VerifyResult r;
    r.verdict = VerifyResult::Verdict::Differences;
    r.sourceRoot = QStringLiteral("/src/<root>");
    r.database = QStringLiteral("/db/a&b.nsf");
    // Holds the characters that matter in HTML, in a folder name and in a file name, and is used
    // both as the path of a failure and as a missing entry.
    const QString path = QStringLiteral("In<b>ox/\"q\" & 'a'.eml");
    r.folders.append({QStringLiteral("In<b>ox"), QStringLiteral("Mail\\In<b>ox"), {}});
    r.failures.append({path, QStringLiteral("<script>alert(1)</script> & more")});
    r.missing.append(path);

    const QString page = verifyreport::html(r);

    EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    EXPECT_FALSE(page.contains(QStringLiteral("<b>")));
    // The database name must appear as a&amp;b, so the raw form may not be left anywhere on the
    // page.
    EXPECT_FALSE(page.contains(QStringLiteral("a&b")));
    // The apostrophe stays as it is, while the ampersand is escaped exactly once: escaping twice
    // would give &amp;amp; and fail here.
    EXPECT_TRUE(page.contains(QStringLiteral("In&lt;b&gt;ox/&quot;q&quot; &amp; 'a'.eml")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; &amp; more")));
    EXPECT_TRUE(page.contains(QStringLiteral("/src/&lt;root&gt;")));
    // A page of its own: nothing is fetched and nothing runs.
    EXPECT_FALSE(page.contains(QStringLiteral("://")));
    // Without the closing bracket and in any case, this also finds a script tag with attributes,
    // which the first check would let pass.
    EXPECT_FALSE(page.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
}

TEST(VerifyReportTest, TerminalListsAreCappedAndKeepOneLinePerEntry)
{
    VerifyResult r;
    r.verdict = VerifyResult::Verdict::Differences;
    for (int i = 0; i < 30; ++i)
        r.missing << QStringLiteral("Inbox/%1.eml").arg(i);
    // A line feed in the path and a carriage return in the reason: printed raw, either would break
    // the entry or overwrite it on a terminal.
    r.failures.append({QStringLiteral("bad\nname.eml"), QStringLiteral("line\rbreak")});

    // With a limit of 20 the 30 entries show as Inbox/0.eml to Inbox/19.eml and a line for the
    // other 10. The heading still gives the full number, and Inbox/20.eml is the first one left
    // out.
    const QStringList lines = verifyreport::text(r, 20);

    EXPECT_TRUE(lines.contains(QStringLiteral("Missing (30):")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  ... and 10 more")));
    EXPECT_FALSE(lines.contains(QStringLiteral("  Inbox/20.eml")));
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')));
}

// Takes one database through three states, so the order of the steps is fixed: complete gives
// status 0, a deleted memo 1, and the first schema, after which nothing can be compared, 3.
TEST_F(SourceVerifierTest, ProgramExitsByWhatItFound)
{
    convert(m_source, m_database);
    const QString page = m_dir.filePath(QStringLiteral("report.html"));

    const ProgramResult complete = runVerify({m_source, m_database, "--html", page});
    EXPECT_EQ(complete.exitCode, 0) << complete.out.toStdString() << complete.err.toStdString();
    EXPECT_TRUE(complete.out.contains("Total: 4 found, 4 stored, 0 failed, 0 missing."))
        << complete.out.toStdString();
    EXPECT_TRUE(testsupport::readFile(page).contains("<td class=\"n\">4</td>"));

    runSql(m_database, kDeleteMemoOfA);
    const ProgramResult missing = runVerify({m_source, m_database, "--json"});
    EXPECT_EQ(missing.exitCode, 1) << missing.err.toStdString();
    // With --json, standard output must be one JSON document and nothing else, or parsing gives an
    // empty object and the checks below fail.
    const QJsonObject json = QJsonDocument::fromJson(missing.out).object();
    EXPECT_EQ(json.value(QLatin1String("verdict")).toString(), QStringLiteral("differences"));
    EXPECT_EQ(json.value(QLatin1String("missing")).toArray(), QJsonArray{"Inbox/a.eml"});
    EXPECT_EQ(json.value(QLatin1String("totals")).toObject().value(QLatin1String("stored")), 3);

    testsupport::downgradeToFirstSchema(m_database);
    const ProgramResult cannotTell = runVerify({m_source, m_database});
    EXPECT_EQ(cannotTell.exitCode, 3);
    // The explanation is part of the report on standard output, not an error message.
    EXPECT_TRUE(cannotTell.out.startsWith("Cannot tell:")) << cannotTell.out.toStdString();
}

TEST_F(SourceVerifierTest, ProgramRefusesBadUsage)
{
    // A good database is made first, so that status 2 can only come from the arguments: a path
    // left out, an unknown option, a database that does not exist, and a folder given as the page
    // to write.
    convert(m_source, m_database);
    EXPECT_EQ(runVerify({m_source}).exitCode, 2);
    EXPECT_EQ(runVerify({m_source, m_database, "--fast"}).exitCode, 2);
    EXPECT_EQ(runVerify({m_source, m_dir.filePath(QStringLiteral("none.nsf"))}).exitCode, 2);
    const ProgramResult folder = runVerify({m_source, m_database, "--html", m_dir.path()});
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_TRUE(folder.err.contains(QStringLiteral("is a folder"))) << folder.err.toStdString();
}

} // namespace
