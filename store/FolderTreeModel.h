#pragma once

#include "store/FolderTree.h"

#include <QAbstractItemModel>

/// @short The folder tree as a Qt item model, for the window's tree view: one column
/// with the item's text, its check box (the partial state shown) and its item data.
///
/// Lives on the user-interface thread, the thread that changes the tree; the tree's
/// change listener drives it, so it must not outlive the tree. Each change arrives
/// after the tree made it, so while an insertion is being announced the model hides the
/// new row from the views until endInsertRows.
class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        ItemDataRole = Qt::UserRole + 1, ///< the item's 32-bit item data (uint)
        ItemHandleRole,                  ///< the FolderTree::Item (uint)
        ExpandedRole,                    ///< whether the scan expanded the item (bool)
    };

    explicit FolderTreeModel(FolderTree &tree, QObject *parent = nullptr);
    ~FolderTreeModel() override;

    QModelIndex indexForItem(FolderTree::Item item) const;
    FolderTree::Item itemForIndex(const QModelIndex &index) const;

    /// Around a rebuild of the whole tree (DeleteAllItems and a scan): the views see one
    /// reset instead of a signal per item.
    void beginRebuild();
    void endRebuild();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void onTreeChanged(FolderTree::Item item);
    void announceInsert(FolderTree::Item item);
    void announceChanged(FolderTree::Item item);
    void announceSubtreeChanged(FolderTree::Item item);
    int rowOf(FolderTree::Item item) const;
    FolderTree::Item childAtRow(FolderTree::Item parent, int row) const;

    FolderTree &m_tree;
    FolderTree::Item m_announcedUpTo = FolderTree::kNoItem; ///< newest item the views know
    FolderTree::Item m_pendingItem = FolderTree::kNoItem;   ///< inserted, not yet announced
    FolderTree::Item m_pendingParent = FolderTree::kNoItem;
    int m_pendingRow = -1;
    bool m_rebuilding = false;
};
