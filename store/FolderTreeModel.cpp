/*
 * Turns each change the tree reports into the signals a Qt view needs, and answers the view's
 * queries from the tree itself, keeping no copy of the items. An index carries the item's handle
 * as its internal id, so index and item convert without a lookup table. A reported handle above
 * m_announcedUpTo is an insertion, one at or below it a changed row, and kNoItem a reset. The tree
 * has already changed when the report arrives, so the m_pending fields make the queries answer as
 * before the insertion while beginInsertRows runs.
 */
#include "store/FolderTreeModel.h"

#include <QMetaObject>
#include <QThread>

using Item = FolderTree::Item;

FolderTreeModel::FolderTreeModel(FolderTree &tree, QObject *parent)
    : QAbstractItemModel(parent), m_tree(tree), m_announcedUpTo(tree.GetNewestItem())
{
    m_tree.setChangeListener([this](Item item) { onTreeChanged(item); });
}

FolderTreeModel::~FolderTreeModel()
{
    // The listener captures this model, so a tree change after destruction would otherwise call
    // into a dead object.
    m_tree.setChangeListener({});
}

void FolderTreeModel::beginRebuild()
{
    if (m_rebuilding)
        return;
    // Called before the flag is set, so slots of modelAboutToBeReset still find rows; afterwards
    // rowCount answers 0.
    beginResetModel();
    m_rebuilding = true;
}

void FolderTreeModel::endRebuild()
{
    if (!m_rebuilding)
        return;
    // Items inserted during the rebuild were not announced one by one; raising the mark makes
    // later reports about them count as changes. The flag falls before endResetModel because views
    // ask for the new rows during that call.
    m_announcedUpTo = m_tree.GetNewestItem();
    m_rebuilding = false;
    endResetModel();
}

void FolderTreeModel::onTreeChanged(Item item)
{
    if (QThread::currentThread() != thread()) {
        // Not how the tree is meant to be changed; show the outcome rather than break.
        qWarning("FolderTreeModel: the folder tree was changed off the model's thread");
        QMetaObject::invokeMethod(
            this,
            [this] {
                beginResetModel();
                m_announcedUpTo = m_tree.GetNewestItem();
                endResetModel();
            },
            Qt::QueuedConnection);
        return;
    }
    if (m_rebuilding)
        return;
    // With the mark at 7, a report for item 8 is an insertion and one for item 5 a change.
    // Announcing 8 moves the mark to 8, so the next report about it is a change.
    if (item == FolderTree::kNoItem) {
        beginResetModel();
        m_announcedUpTo = m_tree.GetNewestItem();
        endResetModel();
    } else if (item > m_announcedUpTo) {
        announceInsert(item);
    } else {
        announceChanged(item);
    }
}

void FolderTreeModel::announceInsert(Item item)
{
    const Item parent = m_tree.GetParentItem(item);
    const int row = m_tree.GetChildIndex(item);
    // From here until it is cleared, the item is hidden from rowOf, childAtRow, rowCount and
    // indexForItem, since views may query the model inside beginInsertRows and must still find the
    // old rows.
    m_pendingItem = item;
    m_pendingParent = parent;
    m_pendingRow = row;
    beginInsertRows(indexForItem(parent), row, row);
    // The row must be visible and its handle within the mark before endInsertRows, during which
    // views read it. m_pendingParent may stay stale, as it is compared only while m_pendingItem is
    // set.
    m_pendingItem = FolderTree::kNoItem;
    m_pendingRow = -1;
    m_announcedUpTo = item;
    endInsertRows();
    // A new unchecked item changes how its ancestors read.
    for (Item up = parent; up != FolderTree::kNoItem; up = m_tree.GetParentItem(up)) {
        const QModelIndex index = indexForItem(up);
        emit dataChanged(index, index, {Qt::CheckStateRole});
    }
}

void FolderTreeModel::announceChanged(Item item)
{
    const QModelIndex index = indexForItem(item);
    if (!index.isValid())
        return;
    emit dataChanged(index, index);
    // A check applies to the whole subtree and shows in every ancestor.
    for (Item up = m_tree.GetParentItem(item); up != FolderTree::kNoItem;
         up = m_tree.GetParentItem(up)) {
        const QModelIndex upIndex = indexForItem(up);
        emit dataChanged(upIndex, upIndex, {Qt::CheckStateRole});
    }
    announceSubtreeChanged(item);
}

// Walks the subtree with its own stack, so deep trees need no recursion. One signal covers all
// children of a parent: three children give rows 0 to 2. A childless item is skipped because its
// last row would be -1.
void FolderTreeModel::announceSubtreeChanged(Item item)
{
    std::vector<Item> pending{item};
    while (!pending.empty()) {
        const Item current = pending.back();
        pending.pop_back();
        const int count = m_tree.GetChildCount(current);
        if (count == 0)
            continue;
        const QModelIndex parent = indexForItem(current);
        emit dataChanged(index(0, 0, parent), index(count - 1, 0, parent), {Qt::CheckStateRole});
        for (int row = 0; row < count; ++row)
            pending.push_back(m_tree.GetChild(current, row));
    }
}

// Tree place to view row. If a new item was put first, an old sibling now at place 1 still has row
// 0 for the views until the insertion is announced.
int FolderTreeModel::rowOf(Item item) const
{
    int row = m_tree.GetChildIndex(item);
    if (m_pendingItem != FolderTree::kNoItem && item != m_pendingItem &&
        m_tree.GetParentItem(item) == m_pendingParent && row > m_pendingRow)
        --row;
    return row;
}

// The reverse of rowOf: with the pending item at place 0, view row 0 is the child at place 1. The
// test is >= here because the row at the pending place already belongs to the sibling behind it.
Item FolderTreeModel::childAtRow(Item parent, int row) const
{
    if (m_pendingItem != FolderTree::kNoItem && parent == m_pendingParent && row >= m_pendingRow)
        ++row;
    return m_tree.GetChild(parent, row);
}

QModelIndex FolderTreeModel::indexForItem(Item item) const
{
    // kNoItem gives the invalid index, which Qt reads as the root; parent() and announceInsert
    // rely on that for top-level items.
    if (item == FolderTree::kNoItem || item == m_pendingItem || item > m_announcedUpTo ||
        !m_tree.ItemExists(item))
        return {};
    return createIndex(rowOf(item), 0, quintptr(item));
}

Item FolderTreeModel::itemForIndex(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this ? Item(index.internalId())
                                                    : FolderTree::kNoItem;
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex asks rowCount, which leaves the pending row out, so the row shifted by childAtRow
    // stays within the tree's children.
    if (!hasIndex(row, column, parent))
        return {};
    const Item child = childAtRow(itemForIndex(parent), row);
    return child == FolderTree::kNoItem ? QModelIndex() : createIndex(row, column, quintptr(child));
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    const Item item = itemForIndex(child);
    if (item == FolderTree::kNoItem)
        return {};
    return indexForItem(m_tree.GetParentItem(item));
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    if (m_rebuilding || parent.column() > 0)
        return 0;
    const Item item = itemForIndex(parent);
    // An index of a vanished item or of another model must not fall through: the latter maps to
    // kNoItem, which GetChildCount would take as the top level.
    if (parent.isValid() && !m_tree.ItemExists(item))
        return 0;
    int count = m_tree.GetChildCount(item);
    if (m_pendingItem != FolderTree::kNoItem && item == m_pendingParent)
        --count;
    return count;
}

int FolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    const Item item = itemForIndex(index);
    if (item == FolderTree::kNoItem || !m_tree.ItemExists(item))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return m_tree.GetItemText(item);
    case Qt::CheckStateRole:
        switch (m_tree.GetCheckState(item)) {
        case FolderTree::CheckState::Checked:
            return Qt::Checked;
        case FolderTree::CheckState::PartiallyChecked:
            return Qt::PartiallyChecked;
        case FolderTree::CheckState::Unchecked:
            return Qt::Unchecked;
        }
        return {};
    case ItemDataRole:
        return uint(m_tree.GetItemData(item));
    case ItemHandleRole:
        return uint(item);
    case ExpandedRole:
        return m_tree.IsExpanded(item);
    default:
        return {};
    }
}

// Emits no dataChanged itself: SetCheck calls the listener, and onTreeChanged announces the item,
// its ancestors and its subtree.
bool FolderTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const Item item = itemForIndex(index);
    if (role != Qt::CheckStateRole || item == FolderTree::kNoItem || !m_tree.ItemExists(item))
        return false;
    // A click on a partly checked item checks the whole subtree.
    m_tree.SetCheck(item, value.toInt() != Qt::Unchecked);
    return true;
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

QHash<int, QByteArray> FolderTreeModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(ItemDataRole, "itemData");
    names.insert(ItemHandleRole, "itemHandle");
    names.insert(ExpandedRole, "expanded");
    return names;
}
