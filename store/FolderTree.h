#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/// @short The folder tree with smart check boxes, free of any widget.
///
/// Items are addressed by handles (FolderTree::Item, 0 = none). Handles are never reused,
/// not even after DeleteAllItems, so a remembered handle of an earlier tree simply no
/// longer exists. A check or uncheck applies to the whole subtree, and an item with
/// descendants reads as checked only when all its descendants are checked (a partly
/// checked parent reads unchecked and shows the partial state). The tree is changed on
/// the user-interface thread and may be read from one worker at the same time: every
/// operation takes the tree's lock. Operations on an item that does not exist read as
/// empty (text "", data 0, kNoItem) and change nothing.
class FolderTree {
public:
    using Item = std::uint32_t;
    static constexpr Item kNoItem = 0;
    /// Parent value meaning "top level".
    static constexpr Item kRootLevel = 0;
    enum class InsertPos { First, Last };
    enum class CheckState { Unchecked, PartiallyChecked, Checked };

    FolderTree();
    ~FolderTree();

    // Building (the folder scan).
    void DeleteAllItems();
    /// New item, unchecked, at the first or last place among its siblings.
    Item InsertItem(const QString &text, Item parent = kRootLevel, InsertPos pos = InsertPos::Last);
    void SetItemData(Item item, std::uint32_t data);
    std::uint32_t GetItemData(Item item) const;
    void Expand(Item item);
    bool IsExpanded(Item item) const;

    // Navigation.
    int GetCount() const;
    bool ItemExists(Item item) const;
    QString GetItemText(Item item) const;
    Item GetParentItem(Item item) const;
    Item GetRootItem() const;                 ///< first top-level item
    QList<Item> GetChildren(Item item) const; ///< kRootLevel: the top-level items
    int GetChildIndex(Item item) const;       ///< place among its siblings
    int GetChildCount(Item item) const;       ///< kRootLevel: the top-level items
    /// The child at a place among the item's children; kNoItem when out of range.
    Item GetChild(Item item, int index) const;
    /// The item inserted last and still in the tree; kNoItem when the tree is empty.
    /// Handles only grow, so an item above it is one inserted since.
    Item GetNewestItem() const;
    /// Depth first: first child, else next sibling, else the next sibling of the
    /// nearest ancestor that has one. kNoItem at the end.
    Item GetNextItem(Item item) const;
    /// The next item after `item` in that order that reads as checked.
    Item GetNextCheckedItem(Item item) const;
    int GetCheckedCount() const;
    /// The items from the root item down to `item`, and their texts.
    QList<Item> GetItemPath(Item item) const;
    QStringList GetItemPathTexts(Item item) const;

    // Check boxes.
    /// Checks or unchecks the item and its whole subtree.
    void SetCheck(Item item, bool checked);
    /// Smart reading: with descendants, checked only when all of them are.
    bool GetCheck(Item item) const;
    CheckState GetCheckState(Item item) const;

    /// Called after every change with the item whose row changed (kNoItem: reset),
    /// on the thread that made the change, without the tree's lock held. The window's
    /// model adapter listens here. InsertItem reports the new item (the readings of
    /// its ancestors may have changed with it); SetCheck reports its item once (the
    /// readings of its whole subtree and of its ancestors may have changed with it).
    void setChangeListener(std::function<void(Item)> listener);

private:
    struct Node;
    Node *node(Item item) const;        // null when the item does not exist
    Node &childList(Item parent) const; // the item's node, or the top level
    Item childAt(const Node &list, int index) const;
    Item nextItemLocked(Item item) const;
    bool checkLocked(const Node &n) const;
    void notify(Item item);

    mutable std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<Node>> m_nodes; // index = handle - m_firstHandle
    Item m_firstHandle = 1;                     // grows past every handle ever given
    std::unique_ptr<Node> m_top;                // holds the top-level items
    std::function<void(Item)> m_listener;
};
