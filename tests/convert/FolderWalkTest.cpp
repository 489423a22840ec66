// The folder walk: Notes folder names, which items are visited, fallback folder names,
// and Stop between two files.

#include "support/RunFixture.h"

#include "convert/CEmlConverter.h"
#include "convert/FolderWalk.h"
#include "convert/MessagePrefetcher.h"
#include "core/RunState.h"
#include "notes/LNDatabase.h"
#include "notes/LNNote.h"
#include "notes/LNNotesSession.h"
#include "notes/NsfStore_p.h"
#include "store/FolderTree.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

using runtest::savingLine;
using runtest::writeMessage;

namespace {

// --- Notes folder names ----------------------------------------------------------------

struct NameCase {
    const char *name;
    QStringList texts; ///< item texts from the root down
    QString expected;
};

// notesFolderName() is static and works on texts alone, so no tree, engine or database is set up.
class NotesFolderNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NotesFolderNameTest, JoinsTheLastPathPartOfEachText)
{
    EXPECT_EQ(FolderWalk::notesFolderName(GetParam().texts), GetParam().expected);
}

// The fullwidth backslash U+FF3C. Notes uses the plain backslash to separate folder levels, so one
// that belongs to a folder's own name has to be replaced, or it would open another level.
const QString kBackslashStandIn = QString(QChar(0xFF3C));

// The root's text is a full path of which only the last part counts, and a trailing slash does not
// make that part empty. A root of "/" adds nothing, so its children start the name without a
// leading separator. With the texts "/m/Root", "Q1\Q2" and "x" the result has three levels, not
// four.
INSTANTIATE_TEST_SUITE_P(
    Names, NotesFolderNameTest,
    ::testing::Values(
        NameCase{"root_only", {"/home/me/Mail/Archive"}, "Archive"},
        NameCase{"nested", {"/home/me/Mail/Archive", "Inbox", "2011"}, "Archive\\Inbox\\2011"},
        NameCase{"root_with_trailing_separator", {"/home/me/Mail/", "Inbox"}, "Mail\\Inbox"},
        NameCase{"drive_root_alone", {"/"}, ""},
        NameCase{"child_of_drive_root", {"/", "Inbox"}, "Inbox"},
        NameCase{"grandchild_of_drive_root", {"/", "Inbox", "2011"}, "Inbox\\2011"},
        NameCase{"backslash_in_a_folder_name",
                 {"/m/Root", "Q1\\Q2", "x"},
                 "Root\\Q1" + kBackslashStandIn + "Q2\\x"},
        NameCase{"backslash_in_the_root_name",
                 {"/m/a\\b", "Inbox"},
                 "a" + kBackslashStandIn + "b\\Inbox"},
        NameCase{"spaces_and_letters_kept",
                 {"/m/Entwürfe und Notizen", "日本語 メール"},
                 QStringLiteral("Entwürfe und Notizen\\日本語 メール")}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The walk over a real folder tree and database --------------------------------------

class WalkTest : public ::testing::Test {
protected:
    // Prepares what the walk expects to find: an initialised session, an open database in the
    // engine and a run state that says running.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_dbPath = m_dir.filePath(QStringLiteral("out.nsf"));
        ASSERT_EQ(m_engine.m_session.Initialize(), LNNOERROR);
        LNCreateDatabaseOptions options;
        // The tests compare document counts exactly, so the copy must start without documents of
        // the template.
        options.SetCopyDesignOnly(true);
        ASSERT_EQ(m_engine.m_session.CreateDatabaseCopyOrReplica(
                      LNStringTranslate(runtest::templateFolder() + QStringLiteral("/sample.nsf")),
                      LNString(), LNStringTranslate(m_dbPath), LNString(), options,
                      &m_engine.m_database),
                  LNNOERROR);
        // The walk looks at this state between files and ends when it is 0, as StopTest shows, so
        // it has to be set before any walk starts.
        m_state.SetRunning(1);
    }

    // Sources live under src/, apart from out.nsf, which lies in the same temporary folder.
    QString sourcePath(const QString &relative) const
    {
        return m_dir.filePath(QStringLiteral("src/") + relative);
    }

    /// An item for a folder under src/ (made on disk), with its item data.
    FolderTree::Item addFolder(const QString &relative, FolderTree::Item parent, std::uint32_t data)
    {
        // Creates missing parent folders as well and accepts a folder that already exists.
        QDir().mkpath(sourcePath(relative));
        // The root item carries its full path and the others only their own name, for example "P1"
        // for "Root/P/P1". The walk puts paths and Notes names together from these texts.
        const QString text =
            parent == FolderTree::kRootLevel ? sourcePath(relative) : relative.section('/', -1);
        const FolderTree::Item item = m_tree.InsertItem(text, parent);
        // The tests pass 1 for a folder with messages of its own and 0 for one without.
        m_tree.SetItemData(item, data);
        return item;
    }

    // Starts at the tree's root with an empty folder object, then closes the database so that
    // folderCounts() and documentCount() can read the finished file. The engine cannot store
    // anything after this call.
    void walk(FolderWalk &walk)
    {
        LNViewFolder folder;
        walk.SaveCheckedFolders(m_tree.GetRootItem(), folder);
        EXPECT_EQ(m_engine.m_database.Close(), LNNOERROR);
    }

    QStringList processedFolders() const
    {
        QStringList names;
        for (const QString &line : m_notifier.lines) {
            // The prefix is 19 characters long including its last blank, which is why mid(19)
            // below returns just the folder name. Both have to change together.
            if (line.startsWith(QLatin1String("Processing folder: ")))
                names << line.mid(19);
        }
        return names;
    }

    // Declared first so that the folder is removed only after the engine and the other members are
    // gone.
    QTemporaryDir m_dir;
    QString m_dbPath;
    CEmlConverter m_engine;
    RunState m_state;
    // Keeps the log lines in the order they arrive, which lets the tests check the order of the
    // walk.
    runtest::RecordingNotifier m_notifier;
    FolderTree m_tree;
};

// Builds a tree in which checked, unchecked and partly checked folders lie side by side, then
// compares the log, the folders in the database and the counters.
TEST_F(WalkTest, VisitsTheRootWhateverItsCheckThenOnlyCheckedFolders)
{
    const auto root = addFolder(QStringLiteral("Root"), FolderTree::kRootLevel, 1);
    // The number given to writeMessage() identifies the message; savingLine() with the same number
    // gives its log line.
    writeMessage(sourcePath(QStringLiteral("Root/1.eml")), 1);
    writeMessage(sourcePath(QStringLiteral("Root/2.eml")), 2);
    const auto a = addFolder(QStringLiteral("Root/A"), root, 1);
    writeMessage(sourcePath(QStringLiteral("Root/A/3.eml")), 3);
    const auto partial = addFolder(QStringLiteral("Root/P"), root, 1);
    writeMessage(sourcePath(QStringLiteral("Root/P/4.eml")), 4);
    const auto p1 = addFolder(QStringLiteral("Root/P/P1"), partial, 1);
    writeMessage(sourcePath(QStringLiteral("Root/P/P1/5.eml")), 5);
    addFolder(QStringLiteral("Root/P/P2"), partial, 1);
    writeMessage(sourcePath(QStringLiteral("Root/P/P2/6.eml")), 6);
    // Checked, but without a message: the folder should be visited and created all the same, and
    // notes.txt ignored.
    const auto empty = addFolder(QStringLiteral("Root/Empty"), root, 0);
    testsupport::writeFile(sourcePath(QStringLiteral("Root/Empty/notes.txt")), "not a message");
    addFolder(QStringLiteral("Root/Unchecked"), root, 1);
    writeMessage(sourcePath(QStringLiteral("Root/Unchecked/7.eml")), 7);
    m_tree.SetCheck(a, true);
    m_tree.SetCheck(p1, true); // P reads unchecked now: only one of its two children is
    m_tree.SetCheck(empty, true);
    // Confirms the starting point: root and P both read unchecked, so a visit to the root cannot
    // be due to its check.
    ASSERT_FALSE(m_tree.GetCheck(root));
    ASSERT_FALSE(m_tree.GetCheck(partial));

    FolderWalk walker(m_tree, m_engine, m_state, m_notifier);
    walk(walker);

    // P is passed over, but the walk still goes down into it and reaches P1. P2 and Unchecked do
    // not appear.
    EXPECT_EQ(processedFolders(), (QStringList{"Root", "Root\\A", "Root\\P\\P1", "Root\\Empty"}));
    // Root\P exists with no documents: it is the parent level of Root\P\P1, and its own message
    // stays out. P2 and Unchecked have no entry, so they were not created either.
    const QMap<QString, int> expected{
        {"Root", 2}, {"Root\\A", 1}, {"Root\\P", 0}, {"Root\\P\\P1", 1}, {"Root\\Empty", 0}};
    EXPECT_EQ(runtest::folderCounts(m_dbPath), expected);
    // Messages 1, 2, 3 and 5. Number 4 lies in P itself, 6 and 7 in folders that are not checked.
    EXPECT_EQ(walker.counts().saved, 4);
    EXPECT_FALSE(walker.wasStopped());
    EXPECT_TRUE(m_notifier.lines.contains(savingLine(5)));
    EXPECT_FALSE(m_notifier.lines.contains(savingLine(4)));
}

TEST_F(WalkTest, MessagesOfAFolderGoInNameOrderWithoutRegardToCase)
{
    addFolder(QStringLiteral("Root"), FolderTree::kRootLevel, 1);
    // The files are written as b, A, c, so going by creation order would log 2, 1, 3 instead of 1,
    // 2, 3.
    writeMessage(sourcePath(QStringLiteral("Root/b.eml")), 2);
    writeMessage(sourcePath(QStringLiteral("Root/A.EML")), 1);
    writeMessage(sourcePath(QStringLiteral("Root/c.Eml")), 3);
    // This file and the next hold real messages, so only their extensions can keep them out. The
    // extension itself matches in any letter case, as A.EML and c.Eml show.
    testsupport::writeFile(sourcePath(QStringLiteral("Root/d.eml.bak")), runtest::message(4));
    testsupport::writeFile(sourcePath(QStringLiteral("Root/e.emlx")), runtest::message(5));

    FolderWalk walker(m_tree, m_engine, m_state, m_notifier);
    walk(walker);

    EXPECT_EQ(m_notifier.lines, (QStringList{"Processing folder: Root", savingLine(1),
                                             savingLine(2), savingLine(3)}));
}

TEST_F(WalkTest, FoldersThatCannotBeCreatedGetNumberedFallbackNames)
{
    // "($Sent)" is a view of the template: a folder cannot nest inside it, so neither
    // child can be found or created under its own name.
    const auto root = addFolder(QStringLiteral("($Sent)"), FolderTree::kRootLevel, 0);
    addFolder(QStringLiteral("($Sent)/A"), root, 1);
    writeMessage(sourcePath(QStringLiteral("($Sent)/A/1.eml")), 1);
    addFolder(QStringLiteral("($Sent)/B"), root, 1);
    writeMessage(sourcePath(QStringLiteral("($Sent)/B/2.eml")), 2);
    // Checking the root checks its children too; otherwise the walk would pass them over.
    m_tree.SetCheck(root, true);

    FolderWalk walker(m_tree, m_engine, m_state, m_notifier);
    walk(walker);

    // One number for each folder that needed a fallback name. The root holds no messages and uses
    // none.
    EXPECT_EQ(walker.m_nFolderCounter, 2);
    const QMap<QString, int> counts = runtest::folderCounts(m_dbPath);
    // The default of -1 tells a folder that does not exist from one that exists with 0 documents.
    EXPECT_EQ(counts.value(QStringLiteral("Folder #1"), -1), 1);
    EXPECT_EQ(counts.value(QStringLiteral("Folder #2"), -1), 1);
    EXPECT_EQ(walker.counts().saved, 2);
    EXPECT_TRUE(
        m_notifier.lines.filter(QStringLiteral("($Sent)\\A\" could not be created")).size() == 1)
        << m_notifier.lines.join('\n').toStdString();
}

/// A walk whose store refuses every folder name holding "Broken".
class RefusingWalk : public FolderWalk {
public:
    using FolderWalk::FolderWalk;

protected:
    // The lookup has to be refused as well as the creation, because the walk falls back to a
    // numbered name only when both fail. "Folder #1" does not contain "Broken" and goes on to the
    // real store.
    LNSTATUS getViewFolder(const LNString &name, LNViewFolder *folder) override
    {
        return name.text().contains(QLatin1String("Broken"))
                   ? LNERR_NOT_FOUND
                   : FolderWalk::getViewFolder(name, folder);
    }
    // The test is on the full Notes name, so "Root\Broken1\Broken2" is refused for either of its
    // parts.
    LNSTATUS createFolder(const LNString &name, LNViewFolder *folder) override
    {
        return name.text().contains(QLatin1String("Broken"))
                   ? LNERR_INVALID_NAME
                   : FolderWalk::createFolder(name, folder);
    }
};

// Puts one refused folder inside another, with a normal folder beside them, to show that the
// counter belongs to the whole walk and not to a level.
TEST_F(WalkTest, FallbackCounterRunsOnAcrossTheWalk)
{
    const auto root = addFolder(QStringLiteral("Root"), FolderTree::kRootLevel, 0);
    const auto broken1 = addFolder(QStringLiteral("Root/Broken1"), root, 1);
    writeMessage(sourcePath(QStringLiteral("Root/Broken1/1.eml")), 1);
    addFolder(QStringLiteral("Root/Fine"), root, 1);
    writeMessage(sourcePath(QStringLiteral("Root/Fine/2.eml")), 2);
    addFolder(QStringLiteral("Root/Broken2"), broken1, 1);
    // The item Broken2 hangs below Broken1 in the tree, and the walk builds the path from the item
    // texts, so its message belongs in Root/Broken1/Broken2.
    writeMessage(sourcePath(QStringLiteral("Root/Broken1/Broken2/3.eml")), 3);
    m_tree.SetCheck(root, true);

    RefusingWalk walker(m_tree, m_engine, m_state, m_notifier);
    walk(walker);

    // Had the counter started again for the nested folder, both messages would be in "Folder #1".
    // Root\Fine keeps its own name between them. The fallback folders stand at the top level, not
    // below Root.
    const QMap<QString, int> expected{
        {"Root", 0}, {"Folder #1", 1}, {"Folder #2", 1}, {"Root\\Fine", 1}};
    EXPECT_EQ(runtest::folderCounts(m_dbPath), expected);
    EXPECT_EQ(walker.m_nFolderCounter, 2);
}

TEST_F(WalkTest, RootAtSlashIsSkippedUnlessItHoldsMessages)
{
    // A root of "/" has no name of its own. Without messages it is skipped, as any drive
    // root is; its children are named from their own texts (see the name table).
    const FolderTree::Item root = m_tree.InsertItem(QStringLiteral("/"));
    m_tree.SetItemData(root, 0);
    {
        FolderWalk walker(m_tree, m_engine, m_state, m_notifier);
        LNViewFolder folder;
        // Called directly and not through walk(), which would close the database that the second
        // half still needs.
        walker.SaveCheckedFolders(root, folder);
        EXPECT_TRUE(m_notifier.lines.isEmpty()) << m_notifier.lines.join('\n').toStdString();
        // A skipped root must not use up a number, or the first real fallback folder would be
        // called "Folder #2".
        EXPECT_EQ(walker.m_nFolderCounter, 0);
    }
    // With messages of its own (item data 1) they are not left behind: they get a
    // numbered folder like any folder whose name cannot be used.
    m_tree.SetItemData(root, 1);
    // A new walker, so its fallback counter starts from zero.
    FolderWalk walker(m_tree, m_engine, m_state, m_notifier);
    walk(walker);
    EXPECT_EQ(processedFolders(), QStringList{"Folder #1"});
    EXPECT_TRUE(runtest::folderCounts(m_dbPath).contains(QStringLiteral("Folder #1")));
}

TEST_F(WalkTest, EachMemoIsLoggedAndCountedOnlyOnceItIsInTheFile)
{
    // Memos are committed in batches: a line that says a memo is saved must never come
    // before a reader (or a rerun after a kill) can find it.
    const auto root = addFolder(QStringLiteral("Root"), FolderTree::kRootLevel, 1);
    // Padded to two digits so that name order equals number order; without it "10.eml" would sort
    // before "2.eml".
    for (int n = 1; n <= 30; ++n)
        writeMessage(sourcePath(QStringLiteral("Root/%1.eml").arg(n, 2, 10, QLatin1Char('0'))), n);
    const auto sub = addFolder(QStringLiteral("Root/Sub"), root, 1);
    for (int n = 31; n <= 35; ++n)
        writeMessage(sourcePath(QStringLiteral("Root/Sub/%1.eml").arg(n)), n);
    // Sub needs its own check, since only the root is visited whatever its state.
    m_tree.SetCheck(sub, true);
    int logged = 0;
    std::vector<std::pair<int, int>> loggedVersusStored;
    // Runs while the walk is still going on. It counts the documents through the file's path at
    // the moment each line is logged and pairs that with the number of lines so far, the current
    // one included.
    m_notifier.onLog = [&](const QString &line) {
        if (line.endsWith(QLatin1String("is saving....")))
            loggedVersusStored.emplace_back(++logged, runtest::documentCount(m_dbPath));
    };

    FolderWalk walker(m_tree, m_engine, m_state, m_notifier);
    walk(walker);

    // Makes sure there are 35 pairs to compare, so the loop below cannot pass on an empty list.
    ASSERT_EQ(logged, 35);
    // At least as many, not exactly as many: a batch puts several memos into the file at once, so
    // its first line already finds more documents than lines.
    for (const auto &[saidSaved, inTheFile] : loggedVersusStored)
        EXPECT_GE(inTheFile, saidSaved);
    // Includes the last batch, which is written even when the messages run out before it is full.
    EXPECT_EQ(walker.counts().saved, 35);
    const QMap<QString, int> expected{{"Root", 30}, {"Root\\Sub", 5}};
    EXPECT_EQ(runtest::folderCounts(m_dbPath), expected);
}

// The parameter is the prefetch depth handed to the walk; the result of a stop must not depend on
// it.
class StopTest : public WalkTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopTest, StopBetweenTwoFilesSavesTheFolderAndVisitsNoFurtherItem)
{
    const auto root = addFolder(QStringLiteral("Root"), FolderTree::kRootLevel, 1);
    for (int n = 1; n <= 5; ++n)
        writeMessage(sourcePath(QStringLiteral("Root/%1.eml").arg(n)), n);
    addFolder(QStringLiteral("Root/Later"), root, 1);
    writeMessage(sourcePath(QStringLiteral("Root/Later/9.eml")), 9);
    // The folder Later is checked too, so only the stop can keep it from being visited.
    m_tree.SetCheck(root, true);
    // Stop while the second memo is stored, so the walk sees it before the third file.
    // Log lines come only once a memo's batch is committed, so they cannot be the gate.
    int filed = 0;
    // Used only as a signal: it returns LNNOERROR, so no store call fails. The test counts on one
    // call for each memo stored, the second of which clears the running state. The hook is set on
    // NsfStore itself and not on this walk, so it stays in force until it is cleared.
    NsfStore::setFaultHook([this, &filed](NsfStore::FaultPoint) {
        if (++filed == 2)
            m_state.SetRunning(0);
        return LNNOERROR;
    });
    // Clears the hook however the test ends. The hook refers to the fixture and to the local
    // counter, and this object, declared after the counter, is destroyed before it.
    struct Unhook {
        ~Unhook() { NsfStore::setFaultHook({}); }
    } unhook;

    // The only test here that passes a depth; the others use the default of the constructor.
    FolderWalk walker(m_tree, m_engine, m_state, m_notifier, GetParam());
    walk(walker);

    // The second memo is already being stored when the stop arrives, so it is finished and logged.
    // Message 3 and the folder Later leave no line.
    EXPECT_EQ(m_notifier.lines,
              (QStringList{"Processing folder: Root", savingLine(1), savingLine(2)}));
    EXPECT_TRUE(walker.wasStopped());
    EXPECT_EQ(walker.counts().saved, 2);
    // With no entry for Root\Later the stop also prevented the creation of the next folder.
    const QMap<QString, int> expected{{"Root", 2}};
    EXPECT_EQ(runtest::folderCounts(m_dbPath), expected);
    EXPECT_EQ(runtest::documentCount(m_dbPath), 2); // nothing read ahead was stored
}

// The test names are made from the depth and must be unique, so kDefaultDepth has to differ from 0
// and 1.
INSTANTIATE_TEST_SUITE_P(PrefetchDepth, StopTest,
                         ::testing::Values(0, 1, MessagePrefetcher::kDefaultDepth),
                         [](const auto &info) { return "depth_" + std::to_string(info.param); });

} // namespace
