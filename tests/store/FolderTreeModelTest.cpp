/*
 * Runs FolderTreeModel over a live FolderTree and checks that the Qt view of the tree keeps up
 * with it. Changes are made on both sides, through setData on the model and through calls on the
 * tree, and are then read back through model indexes. A QAbstractItemModelTester in fatal mode
 * watches both tests, so a wrong signal or an inconsistent answer fails even where no expectation
 * looks for it.
 */
#include "store/FolderTreeModel.h"
#include "store/FolderScan.h"

#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using Item = FolderTree::Item;

namespace {

const QString kCorpusTree = testsupport::corpusPath(QStringLiteral("tree"));

// Reads rows through the model's own rowCount and index calls, parent before children, so the
// listing shows what a view would see rather than what the tree holds.
QStringList rows(const QAbstractItemModel &model, const QModelIndex &parent = {}, int depth = 0)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        out.append(QString(depth * 2, QLatin1Char(' ')) + index.data().toString());
        out += rows(model, index, depth + 1);
    }
    return out;
}

} // namespace

// The tester checks every signal and answer of the model as the tree is built item by
// item, checked, rebuilt and emptied; a broken contract fails the test at once.
TEST(FolderTreeModel, PassesTheModelTesterThroughScansChecksAndResets)
{
    FolderTree tree;
    // The model is attached while the tree is still empty, so the scan below reaches it as a
    // series of single insertions.
    FolderTreeModel model(tree);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    ScanSourceFolder(tree, kCorpusTree);
    EXPECT_EQ(rows(model), (QStringList{kCorpusTree, "  Sent Items", "  Inbox", "    Newsletters",
                                        "      2014", QStringLiteral("  Entwürfe und Notizen"),
                                        QStringLiteral("    日本語 メール")}));

    const QModelIndex root = model.index(0, 0);
    // Row 1, because the scan puts "Sent Items" before "Inbox".
    const QModelIndex inbox = model.index(1, 0, root);
    model.setData(inbox, Qt::Checked, Qt::CheckStateRole);
    tree.SetCheck(tree.GetChild(tree.GetChild(tree.GetRootItem(), 1), 0), false); // Newsletters
    tree.DeleteAllItems();
    EXPECT_EQ(model.rowCount(), 0);

    // Here the same scan runs inside a model reset, and must end with the same seven rows: the
    // root and six folders.
    model.beginRebuild();
    ScanSourceFolder(tree, kCorpusTree);
    model.endRebuild();
    EXPECT_EQ(rows(model).size(), 7);

    // Items added at either end of a populated level, as a rebuild without a reset does.
    const Item rootItem = tree.GetRootItem();
    tree.InsertItem(QStringLiteral("first"), rootItem, FolderTree::InsertPos::First);
    tree.InsertItem(QStringLiteral("last"), rootItem, FolderTree::InsertPos::Last);
    tree.InsertItem(QStringLiteral("second top"));
    EXPECT_EQ(model.index(0, 0, model.index(0, 0)).data().toString(), QStringLiteral("first"));
    EXPECT_EQ(model.rowCount(), 2);
}

TEST(FolderTreeModel, ShowsCheckStatesItemDataAndHandles)
{
    FolderTree tree;
    const Item root = tree.InsertItem(QStringLiteral("/mail"));
    const Item a = tree.InsertItem(QStringLiteral("a"), root);
    const Item b = tree.InsertItem(QStringLiteral("b"), root);
    tree.SetItemData(a, 1);
    tree.Expand(root);
    FolderTreeModel model(tree); // attached to a tree that already has items
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    const QModelIndex rootIndex = model.indexForItem(root);
    const QModelIndex aIndex = model.indexForItem(a);
    EXPECT_EQ(model.itemForIndex(aIndex), a);
    EXPECT_EQ(aIndex.data(FolderTreeModel::ItemDataRole).toUInt(), 1u);
    EXPECT_EQ(aIndex.data(FolderTreeModel::ItemHandleRole).toUInt(), a);
    EXPECT_TRUE(rootIndex.data(FolderTreeModel::ExpandedRole).toBool());
    EXPECT_TRUE(model.flags(aIndex).testFlag(Qt::ItemIsUserCheckable));

    // The spy starts after the setup, so it records only what the check below causes.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(model.setData(model.indexForItem(b), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(tree.GetCheck(b));
    // One of the root's two children is now checked, which makes the root partial without a click
    // of its own.
    EXPECT_EQ(rootIndex.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::PartiallyChecked);
    bool rootReported = false;
    // The first argument of dataChanged is the top-left index. The loop accepts the root in
    // whichever signal it arrives, since order and number are not part of the check.
    for (const QList<QVariant> &signal : changed)
        rootReported = rootReported || signal.at(0).value<QModelIndex>() == rootIndex;
    EXPECT_TRUE(rootReported) << "the parent's partial state must be repainted";

    // A click on the partial parent checks everything below it.
    model.setData(rootIndex, Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(rootIndex.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_EQ(aIndex.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    // Folder names cannot be edited through the model; setData has to refuse the edit role.
    EXPECT_FALSE(model.setData(aIndex, QStringLiteral("renamed"), Qt::EditRole));
}
