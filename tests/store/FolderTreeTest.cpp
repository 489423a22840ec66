/*
 * Exercises FolderTree without a scan or a model: placing items, walking them, checking them, and
 * using handles after the tree was emptied. Check state is the central rule: an item with children
 * takes its state from its descendants, and setting a parent passes the state down to all of them.
 * The last two tests cover threads, where reads must work both from inside a change notification
 * and while another thread edits the tree.
 */
#include "store/FolderTree.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using Item = FolderTree::Item;
using CheckState = FolderTree::CheckState;

namespace {

/// root
///   a
///     a1
///     a2
///       a2x
///   b
struct SmallTree {
    FolderTree tree;
    // Members are initialised in declaration order, so the tree must stay first and each parent
    // must stand before its children.
    Item root = tree.InsertItem(QStringLiteral("/mail"));
    Item a = tree.InsertItem(QStringLiteral("a"), root);
    Item b = tree.InsertItem(QStringLiteral("b"), root);
    Item a1 = tree.InsertItem(QStringLiteral("a1"), a);
    Item a2 = tree.InsertItem(QStringLiteral("a2"), a);
    Item a2x = tree.InsertItem(QStringLiteral("a2x"), a2);
};

QStringList texts(const FolderTree &tree, const QList<Item> &items)
{
    QStringList out;
    for (Item item : items)
        out.append(tree.GetItemText(item));
    return out;
}

} // namespace

TEST(FolderTree, InsertFirstAndLastPlaceAmongSiblings)
{
    FolderTree tree;
    const Item root = tree.InsertItem(QStringLiteral("root"));
    tree.InsertItem(QStringLiteral("A"), root, FolderTree::InsertPos::First);
    tree.InsertItem(QStringLiteral("B"), root, FolderTree::InsertPos::First);
    tree.InsertItem(QStringLiteral("last"), root, FolderTree::InsertPos::Last);
    const Item c = tree.InsertItem(QStringLiteral("C"), root, FolderTree::InsertPos::First);

    // Each insertion at First pushes the earlier ones back, so A, B, C end up as C, B, A, and
    // "last" stays behind them.
    EXPECT_EQ(texts(tree, tree.GetChildren(root)), (QStringList{"C", "B", "A", "last"}));
    EXPECT_EQ(tree.GetChildIndex(c), 0);
    EXPECT_EQ(tree.GetChildIndex(tree.GetChild(root, 3)), 3);
    // An index one past the last child gives kNoItem.
    EXPECT_EQ(tree.GetChild(root, 4), FolderTree::kNoItem);
    EXPECT_EQ(tree.GetChildCount(root), 4);
    EXPECT_EQ(tree.GetRootItem(), root);
    EXPECT_EQ(tree.GetCount(), 5);
}

TEST(FolderTree, NewItemsStartUncheckedWithDataZero)
{
    SmallTree t;
    EXPECT_EQ(t.tree.GetItemData(t.a), 0u);
    EXPECT_FALSE(t.tree.GetCheck(t.a1));
    EXPECT_FALSE(t.tree.IsExpanded(t.a));
    t.tree.SetItemData(t.a, 1);
    t.tree.Expand(t.a);
    EXPECT_EQ(t.tree.GetItemData(t.a), 1u);
    EXPECT_TRUE(t.tree.IsExpanded(t.a));
}

TEST(FolderTree, DepthFirstOrderAndPaths)
{
    SmallTree t;
    QStringList order;
    for (Item i = t.tree.GetRootItem(); i != FolderTree::kNoItem; i = t.tree.GetNextItem(i))
        order.append(t.tree.GetItemText(i));
    // SmallTree inserts b before a1, so this order can only come from walking the structure, not
    // from the order of insertion.
    EXPECT_EQ(order, (QStringList{"/mail", "a", "a1", "a2", "a2x", "b"}));

    EXPECT_EQ(t.tree.GetItemPath(t.a2x), (QList<Item>{t.root, t.a, t.a2, t.a2x}));
    EXPECT_EQ(t.tree.GetItemPathTexts(t.a2x), (QStringList{"/mail", "a", "a2", "a2x"}));
    EXPECT_EQ(t.tree.GetParentItem(t.a2x), t.a2);
    EXPECT_EQ(t.tree.GetParentItem(t.root), FolderTree::kNoItem);
}

TEST(FolderTree, CheckingParentChecksWholeSubtree)
{
    SmallTree t;
    t.tree.SetCheck(t.a, true);
    for (Item i : {t.a, t.a1, t.a2, t.a2x})
        EXPECT_TRUE(t.tree.GetCheck(i)) << t.tree.GetItemText(i).toStdString();
    EXPECT_FALSE(t.tree.GetCheck(t.b));
    // Partial counts as not checked for GetCheck, so the root is missing from the count of 4: a,
    // a1, a2 and a2x.
    EXPECT_EQ(t.tree.GetCheckState(t.root), CheckState::PartiallyChecked);
    EXPECT_FALSE(t.tree.GetCheck(t.root));
    EXPECT_EQ(t.tree.GetCheckedCount(), 4);
}

TEST(FolderTree, UncheckingOneChildLeavesParentPartialAndReadingUnchecked)
{
    SmallTree t;
    t.tree.SetCheck(t.root, true);
    EXPECT_TRUE(t.tree.GetCheck(t.root));
    // Only the leaf changes. Above it, a2 has nothing checked left and reads unchecked, while "a"
    // still has a1 and reads partial.
    t.tree.SetCheck(t.a2x, false);

    EXPECT_EQ(t.tree.GetCheckState(t.a2), CheckState::Unchecked); // its only descendant is off
    EXPECT_EQ(t.tree.GetCheckState(t.a), CheckState::PartiallyChecked);
    EXPECT_FALSE(t.tree.GetCheck(t.a));
    EXPECT_EQ(t.tree.GetCheckState(t.root), CheckState::PartiallyChecked);
    EXPECT_FALSE(t.tree.GetCheck(t.root));
    EXPECT_TRUE(t.tree.GetCheck(t.a1));
    EXPECT_TRUE(t.tree.GetCheck(t.b));

    // Checking the last descendant again makes every ancestor read as checked.
    t.tree.SetCheck(t.a2x, true);
    EXPECT_TRUE(t.tree.GetCheck(t.root));
}

TEST(FolderTree, ParentReadsFromDescendantsNotFromItsOwnClick)
{
    SmallTree t;
    t.tree.SetCheck(t.a1, true);
    t.tree.SetCheck(t.a2x, true);
    EXPECT_TRUE(t.tree.GetCheck(t.a2)); // never clicked itself
    EXPECT_TRUE(t.tree.GetCheck(t.a));

    // A new unchecked child under a checked leaf makes that leaf read unchecked.
    t.tree.SetCheck(t.b, true);
    // While b is a leaf its own check counts. Once it has a child it reads from that child, which
    // starts unchecked.
    t.tree.InsertItem(QStringLiteral("b1"), t.b);
    EXPECT_FALSE(t.tree.GetCheck(t.b));
    EXPECT_EQ(t.tree.GetCheckState(t.b), CheckState::Unchecked);
}

TEST(FolderTree, NextCheckedItemInDepthFirstOrder)
{
    SmallTree t;
    t.tree.SetCheck(t.a2, true);
    t.tree.SetCheck(t.b, true);
    QStringList visited;
    // The search begins after the item given, so passing the last hit moves on. "a" is skipped
    // because a1 is off and makes it partial, and a2x appears because checking a2 reached it.
    for (Item i = t.tree.GetNextCheckedItem(t.root); i != FolderTree::kNoItem;
         i = t.tree.GetNextCheckedItem(i))
        visited.append(t.tree.GetItemText(i));
    EXPECT_EQ(visited, (QStringList{"a2", "a2x", "b"}));
}

TEST(FolderTree, HandlesOfAnEarlierTreeStayVoid)
{
    SmallTree t;
    const Item old = t.a2;
    t.tree.DeleteAllItems();
    EXPECT_EQ(t.tree.GetCount(), 0);
    EXPECT_EQ(t.tree.GetRootItem(), FolderTree::kNoItem);

    const Item root = t.tree.InsertItem(QStringLiteral("/other"));
    // Eleven new items outnumber the six deleted ones, so a handle counter that restarted would
    // have handed out the value of "old" again.
    for (int i = 0; i < 10; ++i)
        t.tree.InsertItem(QStringLiteral("x"), root);
    EXPECT_FALSE(t.tree.ItemExists(old));
    EXPECT_TRUE(t.tree.GetItemText(old).isEmpty());
    EXPECT_EQ(t.tree.GetItemData(old), 0u);
    EXPECT_EQ(t.tree.GetNextItem(old), FolderTree::kNoItem);
    EXPECT_TRUE(t.tree.GetItemPath(old).isEmpty());
    t.tree.SetCheck(old, true); // no effect, no crash
    EXPECT_EQ(t.tree.GetCheckedCount(), 0);
    // A void parent makes the insertion fail; the item does not slip in at the top level instead.
    EXPECT_EQ(t.tree.InsertItem(QStringLiteral("orphan"), old), FolderTree::kNoItem);
}

TEST(FolderTree, ListenerHearsEachChangeWithoutTheLockHeld)
{
    FolderTree tree;
    QList<Item> heard;
    // The read runs on a second thread because a recursive lock would let the notifying thread
    // through and hide a lock still held. The join makes the listener wait for that read.
    tree.setChangeListener([&](Item item) {
        heard.append(item);
        // Reading from another thread here must not deadlock.
        std::thread([&tree] { (void)tree.GetCount(); }).join();
    });
    const Item root = tree.InsertItem(QStringLiteral("r"));
    tree.SetItemData(root, 1);
    tree.Expand(root);
    tree.Expand(root); // already expanded: no change
    tree.SetCheck(root, true);
    tree.DeleteAllItems();
    // One call each for the insertion, the data, the first Expand and the check. Emptying the tree
    // is reported once, with kNoItem.
    EXPECT_EQ(heard, (QList<Item>{root, root, root, root, FolderTree::kNoItem}));
}

TEST(FolderTree, ReadsFromAWorkerWhileTheTreeChanges)
{
    FolderTree tree;
    const Item root = tree.InsertItem(QStringLiteral("r"));
    std::atomic<bool> done{false};
    // The reader drops what it reads, as the values depend on timing. What matters is that each
    // call copes with a tree changing between steps.
    std::thread reader([&] {
        while (!done.load()) {
            for (Item i = tree.GetRootItem(); i != FolderTree::kNoItem;
                 i = tree.GetNextCheckedItem(i))
                (void)tree.GetItemPathTexts(i);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const Item item = tree.InsertItem(QString::number(i), root, FolderTree::InsertPos::First);
        tree.SetCheck(item, i % 2 == 0);
    }
    // The flag has to be set before the join, or the reader would loop forever.
    done.store(true);
    reader.join();
    // The even numbers from 0 to 1,998 are checked, 1,000 items. The root is partial and adds
    // none.
    EXPECT_EQ(tree.GetCheckedCount(), 1000);
}
