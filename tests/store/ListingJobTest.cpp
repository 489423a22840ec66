#include "store/ListingJob.h"
#include "convert/CEmlConverter.h"
#include "core/RunNotifier.h"
#include "core/RunState.h"
#include "store/FileNameCodec.h"
#include "store/FolderScan.h"

#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Records what a listing reports, in order.
class RecordingNotifier : public RunNotifier {
public:
    struct Box {
        QString text;
        Icon icon;
        QString caption;
    };

    QStringList log;
    QStringList captions;
    QList<qint64> rowIndexes;
    QList<MessageSummary> rows;
    QList<Box> boxes;
    // Both start at -1, a value no count or position takes, so a job that never reports them is
    // told apart from one that reports 0.
    qint64 rangeHigh = -1;
    qint64 lastPos = -1;
    bool progressVisible = false;
    std::function<void()> onRow; ///< e.g. press Stop

    void appendLog(const QString &line) override { log.append(line); }
    void setCaption(const QString &text) override { captions.append(text); }
    void showProgress(bool visible) override { progressVisible = visible; }
    void setProgressRange(qint64, qint64 high) override { rangeHigh = high; }
    void setProgressPos(qint64 pos) override { lastPos = pos; }
    void message(const QString &text, Icon icon, const QString &caption) override
    {
        // Checked at the moment of the call, because the recorded end state could not show whether
        // the bar was hidden before or after the box.
        EXPECT_FALSE(progressVisible) << "the bar is hidden before the box";
        boxes.append({text, icon, caption});
    }
    void addListRow(const MessageSummary &summary, qint64 rowIndex) override
    {
        // The row is stored before the hook runs, so rows.size() inside onRow counts the row being
        // shown.
        rows.append(summary);
        rowIndexes.append(rowIndex);
        // The hook runs within this call, so its changes are in place before the notifier returns
        // to the job.
        if (onRow)
            onRow();
    }

    // File names in the order shown, which lets a test compare order and content in one step.
    QStringList fileNames() const
    {
        QStringList names;
        for (const MessageSummary &s : rows)
            names.append(s.strFileName);
        return names;
    }
};

/// One listing of a folder given by its path, as the command line makes it: a lone root.
struct Listing {
    RunState runState;
    RecordingNotifier notifier;
    CEmlConverter converter;
    std::vector<MessageSummary> summaries;
    ListingJob::Result result;

    // The run is begun once, here, so one Listing serves one run(). Tests then check that
    // GetRunning() is back at 0 after the job.
    Listing() { runState.tryBegin(); }
    void run(const QStringList &pathTexts, std::uint32_t itemData = 1,
             int parserThreads = ListingJob::kDefaultParserThreads)
    {
        // The path starts with the root folder and continues with one name per level below it:
        // CorpusFolder passes the tree and "Inbox" and gets tree/Inbox listed.
        ListingJob job(runState, notifier, converter);
        job.setParserThreads(parserThreads);
        result = job.run(pathTexts, itemData, summaries);
    }
};

} // namespace

// The parameter is the number of parser threads. Rows, captions, log and stopping must come out
// the same for each value.
class ListingJobModes : public testing::TestWithParam<int> {};

TEST_P(ListingJobModes, ListsEveryMessageInFileSystemOrder)
{
    ScratchTree t;
    // Made in the order b, A, c but expected as A, b, c, with the extension in three spellings
    // that all count as messages.
    t.message("b.eml", "Second");
    t.message("A.EML", "First", true);
    t.message("c.Eml", "Third");
    t.write("notes.txt", "not a message");
    t.mkdir("Saved.eml"); // a folder named like a message is neither counted nor listed

    Listing l;
    l.run({t.root()}, 1, GetParam());

    EXPECT_EQ(l.notifier.fileNames(), (QStringList{"A.EML", "b.eml", "c.Eml"}));
    // Row indexes start at 0, while the caption counts from 1: the last row has index 2 and the
    // caption [3 / 3].
    EXPECT_EQ(l.notifier.rowIndexes, (QList<qint64>{0, 1, 2}));
    ASSERT_EQ(l.summaries.size(), 3u);
    EXPECT_EQ(l.summaries[0].strSubject, QStringLiteral("First"));
    EXPECT_TRUE(l.summaries[0].bHasAttachment);
    EXPECT_FALSE(l.summaries[1].bHasAttachment);
    EXPECT_EQ(l.summaries[2].strFileName, QStringLiteral("c.Eml"));
    EXPECT_EQ(l.notifier.captions.last(), t.root() + QStringLiteral(" [3 / 3]"));
    EXPECT_EQ(l.notifier.rangeHigh, 3);
    // The final position equals the upper end of the range, so the bar ends full.
    EXPECT_EQ(l.notifier.lastPos, 3);
    EXPECT_EQ(l.notifier.log, (QStringList{"Counting Mails in selected Folder",
                                           "Processing emails in selected Folder",
                                           "Total number of email items: 3"}));
    ASSERT_EQ(l.notifier.boxes.size(), 1);
    EXPECT_EQ(l.notifier.boxes[0].text, QStringLiteral("Total number of email items: 3"));
    EXPECT_EQ(l.notifier.boxes[0].icon, RunNotifier::Icon::None);
    EXPECT_EQ(l.notifier.boxes[0].caption, QStringLiteral("Orvotek EML to NSF Converter"));
    EXPECT_EQ(l.runState.GetRunning(), 0);
    EXPECT_EQ(l.result.rows, 3);
    EXPECT_FALSE(l.result.stopped);
    // The separate count must follow the same rule as the listing, leaving out notes.txt and the
    // folder Saved.eml.
    EXPECT_EQ(CountEmlFiles(t.root()), 3);
}

TEST_P(ListingJobModes, StopActsBetweenFiles)
{
    ScratchTree t;
    for (int i = 0; i < 50; ++i)
        t.message(QByteArray::number(100 + i) + ".eml", "x");
    Listing l;
    l.notifier.onRow = [&] {
        // Tests for exactly 7 so that the stop comes once, from inside the notifier call for that
        // row.
        if (l.notifier.rows.size() == 7)
            l.runState.SetRunning(0); // Stop confirmed while the 7th row is shown
    };
    l.run({t.root()}, 1, GetParam());

    // Parser threads may already have read further messages by then. Those must be dropped, so the
    // shown rows and the returned summaries both stay at 7.
    EXPECT_EQ(l.notifier.rows.size(), 7);
    EXPECT_EQ(l.summaries.size(), 7u);
    EXPECT_TRUE(l.result.stopped);
    // The second number remains the 50 counted beforehand, while the first stops at the rows
    // shown.
    EXPECT_EQ(l.notifier.captions.last(), t.root() + QStringLiteral(" [7 / 50]"));
    EXPECT_EQ(l.notifier.log.mid(l.notifier.log.size() - 2),
              (QStringList{"The listing was stopped: 7 of 50 email items listed.",
                           "Total number of email items: 7"}));
    EXPECT_EQ(l.notifier.boxes.at(0).text, QStringLiteral("Total number of email items: 7"));
    EXPECT_EQ(l.runState.GetRunning(), 0);
}

INSTANTIATE_TEST_SUITE_P(ParserThreads, ListingJobModes, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int> &info) {
                             // Gives the suffixes OnTheJobThread, 1Threads and 2Threads.
                             return info.param == 0 ? std::string("OnTheJobThread")
                                                    : std::to_string(info.param) + "Threads";
                         });

// A folder holding a message among files that cannot be read: each of those gets its own
// log line with the reason and no row, and the others are still listed.
struct UnreadableCase {
    const char *name;
    void (*plant)(const ScratchTree &); ///< makes "bad.eml"
    // Searched for as a substring of the log line, after the path.
    const char *reason;
    // Set where the failure depends on the mode bits, which root would otherwise bypass.
    bool enforcePermissions = false;
};

class ListingJobUnreadable : public testing::TestWithParam<UnreadableCase> {};

TEST_P(ListingJobUnreadable, GetsItsOwnLogLineAndIsNotCounted)
{
    const UnreadableCase &c = GetParam();
    ScratchTree t;
    // The name bad.eml sorts between a.eml and c.eml, so the row for c.eml proves that the listing
    // goes on after the failure.
    t.message("a.eml", "x");
    c.plant(t);
    t.message("c.eml", "x");
    // An optional limits the dropped privileges to the case that asks for them. They have to be
    // dropped before run(), because threads started there inherit them from this one.
    std::optional<PermissionsEnforced> enforced;
    if (c.enforcePermissions)
        enforced.emplace();
    Listing l;
    l.run({t.root()});
    enforced.reset();

    EXPECT_EQ(l.notifier.fileNames(), (QStringList{"a.eml", "c.eml"}));
    // All three files were counted, but the unreadable one does not advance the first number.
    EXPECT_EQ(l.notifier.captions.last(), t.root() + QStringLiteral(" [2 / 3]"));
    EXPECT_EQ(l.result.unreadable, 1);
    const QString expected = QStringLiteral("Could not read %1/bad.eml: ").arg(t.root());
    // filter() keeps the lines containing this text, so a size of 1 rules out both silence and a
    // repeated report.
    const QStringList lines = l.notifier.log.filter(expected);
    ASSERT_EQ(lines.size(), 1) << l.notifier.log.join('\n').toStdString();
    EXPECT_TRUE(lines.first().contains(QLatin1String(c.reason))) << lines.first().toStdString();
    EXPECT_EQ(l.notifier.boxes.at(0).text, QStringLiteral("Total number of email items: 2"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListingJobUnreadable,
    testing::Values(UnreadableCase{"PermissionDenied",
                                   [](const ScratchTree &t) {
                                       t.message("bad.eml", "x");
                                       t.chmod("bad.eml", 0);
                                   },
                                   "Permission denied", true},
                    UnreadableCase{"NamedPipe",
                                   [](const ScratchTree &t) {
                                       // A plain open for reading blocks on a pipe that has no
                                       // writer, so a listing that did this would hang here.
                                       ASSERT_EQ(::mkfifo(t.bytes("bad.eml").constData(), 0644), 0);
                                   },
                                   "not a regular file"},
                    UnreadableCase{
                        "DanglingLink",
                        [](const ScratchTree &t) { t.symlink("nowhere.eml", "bad.eml"); },
                        "symbolic link"}),
    [](const testing::TestParamInfo<UnreadableCase> &info) {
        return std::string(info.param.name);
    });

TEST(ListingJob, FilesThatVanishOrChangeWhileListed)
{
    ScratchTree t;
    t.message("a.eml", "x");
    t.message("b.eml", "x");
    t.message("c.eml", "x");
    Listing l;
    l.notifier.onRow = [&] {
        // Acts on the first row only: b.eml disappears and c.eml is replaced after both were
        // counted but before their turn comes.
        if (l.notifier.rows.size() == 1) {
            ::unlink(t.bytes("b.eml").constData());
            // The file grows from about 150 bytes to over 100000, so a size noted earlier no
            // longer fits it.
            t.write("c.eml", "Subject: rewritten\r\n\r\n" + QByteArray(100000, 'x'));
        }
    };
    // With no parser threads nothing is read ahead, so b.eml and c.eml are sure to be untouched
    // when the hook changes them. With threads the outcome would depend on timing.
    l.run({t.root()}, 1, /*parserThreads=*/0);
    EXPECT_EQ(l.notifier.fileNames(), (QStringList{"a.eml", "c.eml"}));
    EXPECT_EQ(l.summaries.at(1).strSubject, QStringLiteral("rewritten"));
    EXPECT_EQ(l.notifier.log.filter(QStringLiteral("b.eml: No such file or directory")).size(), 1)
        << l.notifier.log.join('\n').toStdString();
}

TEST(ListingJob, FolderWithItemDataZeroListsNothing)
{
    ScratchTree t;
    t.message("m.eml", "x");
    Listing l;
    l.run({t.root()}, 0);
    EXPECT_TRUE(l.notifier.rows.isEmpty());
    // The total is the only line; the messages about counting and processing are absent because no
    // folder is worked on.
    EXPECT_EQ(l.notifier.log, QStringList{"Total number of email items: 0"});
    EXPECT_EQ(l.notifier.boxes.at(0).text, QStringLiteral("Total number of email items: 0"));
    EXPECT_TRUE(l.result.listedFolder.isEmpty());
    EXPECT_EQ(l.runState.GetRunning(), 0);
}

TEST(ListingJob, ItemOfARebuiltTreeListsNothing)
{
    ScratchTree t;
    t.message("m.eml", "x");
    FolderTree tree;
    // Kept from before the tree is emptied. The same folder is in the tree again afterwards, but
    // this item must not be taken for the new one.
    const FolderTree::Item old = ScanSourceFolder(tree, t.root()).rootItem;
    tree.DeleteAllItems();
    ScanSourceFolder(tree, t.root());

    RunState runState;
    runState.tryBegin();
    RecordingNotifier notifier;
    CEmlConverter converter;
    // Starts with one element to show that the job clears what the caller passes in, even when it
    // lists nothing.
    std::vector<MessageSummary> summaries{MessageSummary{}};
    ListingJob(runState, notifier, converter).run(tree, old, summaries);
    EXPECT_TRUE(summaries.empty()); // emptied, then nothing added
    EXPECT_EQ(notifier.boxes.at(0).text, QStringLiteral("Total number of email items: 0"));
}

TEST(ListingJob, FolderThatVanishedSaysSo)
{
    ScratchTree t;
    Listing l;
    // The folder is never made, which looks to the job like one deleted since it was chosen.
    l.run({t.path("gone")});
    EXPECT_TRUE(l.result.folderUnreadable);
    EXPECT_TRUE(l.notifier.rows.isEmpty());
    EXPECT_EQ(l.notifier.log.filter(QStringLiteral("Could not read folder ")).size(), 1)
        << l.notifier.log.join('\n').toStdString();
    EXPECT_EQ(l.notifier.boxes.at(0).text, QStringLiteral("Total number of email items: 0"));
}

TEST(ListingJob, ListsThroughTheTreeWithOddNames)
{
    ScratchTree t;
    // The bytes 0xe9 and 0xff are not valid UTF-8 here, and one name holds a newline. All must
    // pass through the tree unchanged.
    t.message("caf\xe9/two\nlines.eml", "x");
    t.message("caf\xe9/\xff.eml", "y");
    FolderTree tree;
    ScanSourceFolder(tree, t.root());
    // The root's only subfolder, so its first child is the folder with the messages.
    const FolderTree::Item folder = tree.GetChild(tree.GetRootItem(), 0);

    RunState runState;
    runState.tryBegin();
    RecordingNotifier notifier;
    CEmlConverter converter;
    std::vector<MessageSummary> summaries;
    const ListingJob::Result result =
        ListingJob(runState, notifier, converter).run(tree, folder, summaries);

    ASSERT_EQ(summaries.size(), 2u);
    // Compared as bytes, since the point is that the decoded text leads back to the exact name on
    // disk.
    EXPECT_EQ(FileNameCodec::encode(summaries[0].strFileName), QByteArray("two\nlines.eml"));
    EXPECT_EQ(FileNameCodec::encode(summaries[1].strFileName), QByteArray("\xff.eml"));
    // The result carries the full path, while the caption below shows just the folder's own name.
    EXPECT_EQ(FileNameCodec::encode(result.listedFolder), t.bytes("caf\xe9"));
    EXPECT_EQ(notifier.captions.last(), FileNameCodec::decode(QByteArray("caf\xe9")) + " [2 / 2]");
}

TEST(ListingJob, CorpusFolder)
{
    Listing l;
    l.run({testsupport::corpusPath(QStringLiteral("tree")), QStringLiteral("Inbox")});
    EXPECT_EQ(l.notifier.fileNames(), (QStringList{"japanese.eml", "m0020.eml", "m1005.eml"}));
    EXPECT_EQ(l.notifier.captions.last(), QStringLiteral("Inbox [3 / 3]"));
    EXPECT_EQ(l.result.listedFolder, testsupport::corpusPath(QStringLiteral("tree/Inbox")));
}
