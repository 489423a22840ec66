/*
 * Checks what ScanSourceFolder() makes of a folder on disk: which folders become items of a
 * FolderTree, in what order, with what item data and log lines. Most tests build a ScratchTree,
 * scan it through Scan, which holds tree, log and result together, and compare the indented
 * outline with the expected lines. Damaged or awkward trees are rows of a table run by one
 * parameterised body, while overlong paths, the depth limit and a very large tree have tests of
 * their own. Item paths are also encoded back to bytes, to check that a scanned item still leads
 * to its folder.
 */
#include "store/FolderScan.h"
#include "store/FileNameCodec.h"

#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Item = FolderTree::Item;

namespace {

/// The tree as indented lines: "text (data)" with two blanks per level, depth first.
QStringList outline(const FolderTree &tree)
{
    QStringList lines;
    for (Item i = tree.GetRootItem(); i != FolderTree::kNoItem; i = tree.GetNextItem(i)) {
        // The item path includes the item itself, so a root has size 1 and depth 0, and an item
        // two levels below it has size 3 and is indented by four blanks.
        const int depth = int(tree.GetItemPath(i).size()) - 1;
        lines.append(QString(depth * 2, QLatin1Char(' ')) + tree.GetItemText(i) +
                     QStringLiteral(" (%1)").arg(tree.GetItemData(i)));
    }
    return lines;
}

struct Scan {
    FolderTree tree;
    QStringList log;
    ScanResult result;

    explicit Scan(const QString &root)
    {
        // The callback appends to log through this while the scan runs, so the scan starts in the
        // constructor's body, when the members are already built.
        result = ScanSourceFolder(tree, root, [this](const QString &line) { log.append(line); });
    }
    // Drops the root's line, whose text is the scanned path itself and so depends on where the
    // scratch folder lies.
    QStringList outlineBelowRoot() const { return outline(tree).mid(1); }
};

} // namespace

TEST(FolderScan, SiblingsComeInReverseFileSystemOrderAndFullyExpanded)
{
    ScratchTree t;
    // Made in the order b, C, a and expected as C, b, a, the reverse of a, b, C with case ignored.
    // Reversed byte order would give b, a, C and reversed creation order a, C, b, so neither
    // passes by chance.
    for (const char *name : {"b", "C", "a"}) {
        t.message(QByteArray(name) + "/m.eml", "x");
        t.message(QByteArray(name) + "/sub/m.eml", "x");
    }
    Scan scan(t.root());

    EXPECT_EQ(scan.outlineBelowRoot(), (QStringList{"  C (1)", "    sub (1)", "  b (1)",
                                                    "    sub (1)", "  a (1)", "    sub (1)"}));
    EXPECT_TRUE(scan.result.rootReadable);
    EXPECT_TRUE(scan.log.isEmpty()) << scan.log.join('\n').toStdString();
    // Only items with children are expected to be expanded; the "sub" leaves are not.
    for (Item i = scan.tree.GetRootItem(); i != FolderTree::kNoItem; i = scan.tree.GetNextItem(i))
        EXPECT_EQ(scan.tree.IsExpanded(i), scan.tree.GetChildCount(i) > 0)
            << scan.tree.GetItemText(i).toStdString();
}

TEST(FolderScan, FoldersWithoutMessagesAndTheRootItem)
{
    ScratchTree t;
    t.write("notes/readme.txt", "not a message"); // no item
    t.mkdir("empty");                             // no item
    // The upper-case suffix also checks that the message name is matched without regard to case.
    t.message("only-below/deeper/m.EML", "x");    // a path of items, data 0 on the way
    t.write("named/x.eml.bak", "no");             // not a message name
    t.mkdir("dir-named/Saved.eml");               // any entry named *.eml counts
    Scan scan(t.root());

    EXPECT_EQ(outline(scan.tree), (QStringList{t.root() + " (0)", "  only-below (0)",
                                               "    deeper (1)", "  dir-named (1)"}));
}

TEST(FolderScan, RootWithMessagesOfItsOwnHasItemDataOne)
{
    ScratchTree t;
    t.message("m.eml", "x");
    FolderTree tree;
    tree.InsertItem(QStringLiteral("earlier")); // the root item goes after the top-level items
    // Called without a log callback, which is optional.
    const ScanResult result = ScanSourceFolder(tree, t.root());
    EXPECT_EQ(tree.GetChildIndex(result.rootItem), 1);
    EXPECT_EQ(tree.GetItemData(result.rootItem), 1u);
    EXPECT_EQ(tree.GetItemText(result.rootItem), t.root());
    EXPECT_TRUE(FolderHasEml(t.root()));
}

TEST(FolderScan, CorpusTree)
{
    Scan scan(testsupport::corpusPath(QStringLiteral("tree")));
    EXPECT_EQ(scan.outlineBelowRoot(),
              (QStringList{"  Sent Items (1)", "  Inbox (1)", "    Newsletters (1)",
                           "      2014 (1)", QStringLiteral("  Entwürfe und Notizen (1)"),
                           QStringLiteral("    日本語 メール (1)")}));
    // The corpus root holds only folders with mail, no message directly in it, so its data is 0.
    EXPECT_EQ(scan.tree.GetItemData(scan.result.rootItem), 0u);
}

TEST(FolderScan, ItemFolderPath)
{
    // These trees are filled by hand: the path is built from the item texts alone, and nothing on
    // disk is needed.
    FolderTree tree;
    const Item root = tree.InsertItem(QStringLiteral("/home/u/Mail"));
    const Item inbox = tree.InsertItem(QStringLiteral("Inbox"), root);
    const Item y2011 = tree.InsertItem(QStringLiteral("2011"), inbox);
    EXPECT_EQ(GetItemFolderPath(tree, root), QStringLiteral("/home/u/Mail"));
    EXPECT_EQ(GetItemFolderPath(tree, y2011), QStringLiteral("/home/u/Mail/Inbox/2011"));

    // A root of "/" already ends in the separator, so the child must give "/x" and not "//x".
    FolderTree atSlash;
    const Item top = atSlash.InsertItem(QStringLiteral("/"));
    const Item x = atSlash.InsertItem(QStringLiteral("x"), top);
    EXPECT_EQ(GetItemFolderPath(atSlash, top), QStringLiteral("/"));
    EXPECT_EQ(GetItemFolderPath(atSlash, x), QStringLiteral("/x"));

    FolderTree trailing;
    const Item r = trailing.InsertItem(QStringLiteral("/mail/"));
    EXPECT_EQ(GetItemFolderPath(trailing, r), QStringLiteral("/mail"));
    EXPECT_EQ(GetItemFolderPath(trailing, trailing.InsertItem(QStringLiteral("In"), r)),
              QStringLiteral("/mail/In"));
    // An item id the tree does not hold gives an empty path.
    EXPECT_TRUE(GetItemFolderPath(trailing, 9999).isEmpty());
}

// Bad source trees: each row builds a tree, scans it and states the outline below the
// root and what the log must mention.
struct BadTreeCase {
    // Also used as the test's name suffix, so it has to be unique and made of letters, digits or
    // underscores.
    const char *name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*build)(const ScratchTree &);
    QStringList outline;
    const char *logMentions; // empty: no log line
    bool enforcePermissions = false;
};

class FolderScanBadTree : public testing::TestWithParam<BadTreeCase> {};

TEST_P(FolderScanBadTree, ScansWhatItCanAndSaysWhatItSkipped)
{
    const BadTreeCase &c = GetParam();
    ScratchTree t;
    c.build(t);
    // The guard is held only while the scan runs, and only for rows that ask for it. Resetting it
    // before the checks also ends it before the scratch tree is cleaned up.
    std::optional<PermissionsEnforced> enforced;
    if (c.enforcePermissions)
        enforced.emplace();
    Scan scan(t.root());
    enforced.reset();

    EXPECT_EQ(scan.outlineBelowRoot(), c.outline);
    if (*c.logMentions == '\0')
        EXPECT_TRUE(scan.log.isEmpty()) << scan.log.join('\n').toStdString();
    else
        EXPECT_TRUE(scan.log.join('\n').contains(QString::fromUtf8(c.logMentions)))
            << scan.log.join('\n').toStdString();
    // A log entry has to stay a single line.
    for (const QString &line : scan.log)
        EXPECT_FALSE(line.contains(QLatin1Char('\n')));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderScanBadTree,
    testing::Values(BadTreeCase{"LinkLoopToAncestor",
                                [](const ScratchTree &t) {
                                    t.message("a/m.eml", "x");
                                    // From inside "a", ".." is the scratch root, so following the
                                    // link would lead through a/up/a/up without end.
                                    t.symlink("..", "a/up");
                                },
                                {"  a (1)"},
                                "a/up: a symbolic link to a folder is not followed"},
                    BadTreeCase{"LinkToFolderElsewhere",
                                [](const ScratchTree &t) {
                                    t.message("real/m.eml", "x");
                                    // Following this link would show the mail of "real" a second
                                    // time under "alias".
                                    t.symlink(t.bytes("real"), "alias");
                                },
                                {"  real (1)"},
                                "alias: a symbolic link to a folder is not followed"},
                    BadTreeCase{"DanglingLink",
                                [](const ScratchTree &t) {
                                    t.message("a/m.eml", "x");
                                    // A link that leads nowhere is passed over without a log line,
                                    // unlike a link to a folder.
                                    t.symlink("nowhere", "a/gone");
                                },
                                {"  a (1)"},
                                ""},
                    BadTreeCase{"UnreadableFolder",
                                [](const ScratchTree &t) {
                                    t.message("a/m.eml", "x");
                                    t.message("locked/m.eml", "x");
                                    t.message("z/m.eml", "x");
                                    // With mode 0 the folder cannot be listed. It gets no item,
                                    // and its siblings on both sides, a and z, must still be
                                    // scanned.
                                    t.chmod("locked", 0);
                                },
                                {"  z (1)", "  a (1)"},
                                "Could not read folder",
                                true},
                    BadTreeCase{"NameNotUtf8",
                                [](const ScratchTree &t) { t.message("caf\xe9/m.eml", "x"); },
                                {QString::fromUtf16(u"  caf\xDCE9 (1)")},
                                ""},
                    BadTreeCase{"NameWithNewline",
                                [](const ScratchTree &t) { t.message("two\nlines/m.eml", "x"); },
                                {"  two\nlines (1)"},
                                ""}),
    [](const testing::TestParamInfo<BadTreeCase> &info) { return std::string(info.param.name); });

TEST(FolderScan, NonUtf8NameRoundTripsToTheSameBytes)
{
    ScratchTree t;
    // The bytes 0xE9, 0xFF and 0xFE are not valid UTF-8 here. In the item text such a byte becomes
    // the lone surrogate 0xDC00 plus its value, as 0xE9 becomes U+DCE9 in the table above, so
    // encode() can restore it.
    t.message("caf\xe9/sub\xff\xfe/m.eml", "x");
    Scan scan(t.root());
    const Item deepest = scan.tree.GetChild(scan.tree.GetChild(scan.result.rootItem, 0), 0);
    const QByteArray path = FileNameCodec::encode(GetItemFolderPath(scan.tree, deepest));
    EXPECT_EQ(path, t.bytes("caf\xe9/sub\xff\xfe"));
    struct stat st;
    // Shows that the restored bytes name a folder that really exists, not just that two strings
    // agree.
    EXPECT_EQ(::stat(path.constData(), &st), 0);
}

TEST(FolderScan, SourceThatIsAFileOrMissing)
{
    ScratchTree t;
    t.write("file.eml", "x");
    for (const QString &source : {t.path("file.eml"), t.path("missing")}) {
        Scan scan(source);
        EXPECT_FALSE(scan.result.rootReadable);
        EXPECT_FALSE(scan.result.error.isEmpty());
        EXPECT_EQ(outline(scan.tree), QStringList{source + " (0)"}); // the root item alone
        // Fatal on purpose: first() below needs a list that is not empty.
        ASSERT_EQ(scan.log.size(), 1);
        EXPECT_TRUE(scan.log.first().contains(scan.result.error));
    }
    EXPECT_EQ(Scan(t.path("file.eml")).result.error, QStringLiteral("it is not a folder"));
}

TEST(FolderScan, PathLongerThanTheSystemAllows)
{
    constexpr int kLevels = 25; // 25 names of 200 bytes: about 5,000 bytes, above PATH_MAX
    ScratchTree t;
    const QByteArray longName(200, 'n');
    QByteArray relative;
    for (int level = 0; level < kLevels; ++level)
        relative += (level ? "/" : "") + longName;
    // Made and removed level by level from inside: the whole path cannot be named at once.
    ASSERT_EQ(::chdir(t.rootBytes().constData()), 0);
    // Making and entering one 200-byte name at a time keeps the path given to each call short.
    for (int level = 0; level < kLevels; ++level) {
        ASSERT_EQ(::mkdir(longName.constData(), 0755), 0);
        ASSERT_EQ(::chdir(longName.constData()), 0);
    }
    const int fd = ::open("deep.eml", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Starts in the deepest folder: after deleting the message, each round steps up and removes
    // the folder just left, which is empty by then. The last chdir() moves the process out of the
    // scratch tree, so that its cleanup does not remove the working directory.
    const auto removeDeepTree = [&] {
        ::unlink("deep.eml");
        for (int level = 0; level < kLevels; ++level) {
            [[maybe_unused]] const int rc = ::chdir("..");
            ::rmdir(longName.constData());
        }
        [[maybe_unused]] const int rc = ::chdir("/");
    };

    Scan scan(t.root());
    // The tree on disk is removed before the checks, which need only the items held in memory.
    removeDeepTree();
    Item deepest = scan.result.rootItem;
    int depth = 0;
    // Walks down the chain while there is exactly one child, counting the levels; the 25 folders
    // give depth 25.
    while (scan.tree.GetChildCount(deepest) == 1) {
        deepest = scan.tree.GetChild(deepest, 0);
        ++depth;
    }
    EXPECT_EQ(depth, 25);
    EXPECT_EQ(scan.tree.GetItemData(deepest), 1u);
    EXPECT_EQ(GetItemFolderPath(scan.tree, deepest), t.path(relative));
}

TEST(FolderScan, StopsAtTheDepthLimitWithALogLine)
{
    ScratchTree t;
    QByteArray relative = "d";
    // Together with the first "d" this makes kMaxScanDepth + 2 nested folders, so the message at
    // the bottom lies beyond the limit.
    for (int level = 1; level <= kMaxScanDepth + 1; ++level)
        relative += "/d";
    t.message(relative + "/m.eml", "x");
    t.message("d/m.eml", "x");
    Scan scan(t.root());
    EXPECT_EQ(scan.tree.GetCount(), 2); // the root and d: nothing deeper holds reachable mail
    ASSERT_EQ(scan.log.size(), 1);
    EXPECT_TRUE(
        scan.log.first().contains(QStringLiteral("more than %1 levels").arg(kMaxScanDepth)));
}

TEST(FolderScan, HundredThousandFolders)
{
    // On a memory file system: making 100,000 folders on a disk takes minutes.
    const QString memory = QStringLiteral("/dev/shm");
    if (!QFileInfo(memory).isWritable())
        GTEST_SKIP() << "no memory file system at " << memory.toStdString();
    ScratchTree t(memory);
    // 100 folders of 1,000 subfolders each; every tenth subfolder holds a message.
    for (int i = 0; i < 100; ++i) {
        const QByteArray top = "f" + QByteArray::number(i);
        t.mkdir(top);
        for (int j = 0; j < 1000; ++j) {
            const QByteArray sub = top + "/s" + QByteArray::number(j);
            ASSERT_EQ(::mkdir(t.bytes(sub).constData(), 0755), 0);
            // Holds for 100 of the 1,000 subfolders. The other 900 must give no item, so the
            // 100,100 folders below the root become 100 + 100 * 100 items, and the root makes
            // 10,101.
            if (j % 10 == 0)
                t.write(sub + "/m.eml", "Subject: x\r\n\r\n");
        }
    }
    Scan scan(t.root());
    EXPECT_EQ(scan.tree.GetCount(), 1 + 100 + 100 * 100);
    const Item first = scan.tree.GetChild(scan.result.rootItem, 0);
    // Siblings come in reverse order, so the highest names are first: f99, and under it s990, the
    // highest subfolder number divisible by ten.
    EXPECT_EQ(scan.tree.GetItemText(first), QStringLiteral("f99"));
    EXPECT_EQ(scan.tree.GetItemText(scan.tree.GetChild(first, 0)), QStringLiteral("s990"));
}
