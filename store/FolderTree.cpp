/*
 * Holds a tree of text items addressed by handles, with item data, expansion and check marks.
 * Nodes live in one vector, indexed by handle less m_firstHandle, while m_top stands outside it
 * and holds the top-level items. Helpers such as node(), childAt() and nextItemLocked() expect
 * m_lock to be held by their caller; methods that change the tree release it before they call
 * notify(). Insertions and check changes pass their difference in leaf counts up to the ancestors,
 * so reading a check needs no walk over the subtree.
 */
#include "store/FolderTree.h"

#include <limits>

/// One item. Its children are kept in two lists so that inserting at either end costs
/// the same and every child knows its place without renumbering its siblings: the
/// children inserted first are in `front` in insertion order (so shown reversed), the
/// ones inserted last in `back`. A child's place is its `key` plus its parent's
/// front.size(), with key = -(1-based place in front) or the 0-based place in back.
///
/// Check readings come from leaf counts kept up to date on every change: an item with
/// descendants reads as checked when all of them do, which comes down to all the
/// leaves below it being checked (an inner item's own reading follows its leaves).
struct FolderTree::Node {
    QString text;
    std::uint32_t data = 0;
    Item parent = kNoItem;
    std::int64_t key = 0;
    std::vector<Item> front;
    std::vector<Item> back;
    // Read only while the item has no children; after that the leaf counts decide, and this flag
    // may be out of date.
    bool checked = false;
    bool expanded = false;
    std::uint32_t leaves = 1; ///< leaves of the subtree; an item without children is one
    std::uint32_t checkedLeaves = 0;

    int childCount() const { return int(front.size() + back.size()); }
    int indexOf(std::int64_t childKey) const { return int(childKey + std::int64_t(front.size())); }
};

FolderTree::FolderTree() : m_top(std::make_unique<Node>()) {}

FolderTree::~FolderTree() = default;

// Null for a handle from before the last DeleteAllItems() or one not given out yet.
FolderTree::Node *FolderTree::node(Item item) const
{
    if (item < m_firstHandle)
        return nullptr;
    const std::size_t index = item - m_firstHandle;
    return index < m_nodes.size() ? m_nodes[index].get() : nullptr;
}

// An unknown handle also yields the top-level list, so callers that must tell the two apart check
// node() first.
FolderTree::Node &FolderTree::childList(Item parent) const
{
    if (parent == kRootLevel)
        return *m_top;
    Node *n = node(parent);
    return n ? *n : *m_top;
}

FolderTree::Item FolderTree::childAt(const Node &list, int index) const
{
    const int inFront = int(list.front.size());
    if (index < 0 || index >= list.childCount())
        return kNoItem;
    // With two items in front, index 0 is front[1], index 1 is front[0] and index 2 is back[0].
    return index < inFront ? list.front[inFront - 1 - index] : list.back[index - inFront];
}

// Calls a copy of the listener with the lock released, so the listener may call back into the tree
// or replace itself. Callers must have left their own locked block first.
void FolderTree::notify(Item item)
{
    std::function<void(Item)> listener;
    {
        std::lock_guard guard(m_lock);
        listener = m_listener;
    }
    if (listener)
        listener(item);
}

void FolderTree::setChangeListener(std::function<void(Item)> listener)
{
    std::lock_guard guard(m_lock);
    m_listener = std::move(listener);
}

void FolderTree::DeleteAllItems()
{
    {
        // Handles 1 to 3 in use move the first handle to 4, which is why the size has to be added
        // before the vector is cleared.
        std::lock_guard guard(m_lock);
        // Handles of the old tree stay void: new ones start after the last one given.
        m_firstHandle += Item(m_nodes.size());
        m_nodes.clear();
        m_top = std::make_unique<Node>();
    }
    notify(kNoItem);
}

FolderTree::Item FolderTree::InsertItem(const QString &text, Item parent, InsertPos pos)
{
    Item item = kNoItem;
    {
        std::lock_guard guard(m_lock);
        if (parent != kRootLevel && !node(parent))
            return kNoItem;
        // Keeps the new handle below the largest value of Item, so the sum on the next line cannot
        // wrap.
        if (m_nodes.size() >= std::size_t(std::numeric_limits<Item>::max() - m_firstHandle))
            return kNoItem; // out of handles
        item = m_firstHandle + Item(m_nodes.size());
        auto created = std::make_unique<Node>();
        created->text = text;
        created->parent = parent;

        // The reference stays good when m_nodes grows below, because the vector moves only the
        // pointers and not the nodes.
        Node &list = childList(parent);
        const bool parentWasLeaf = parent != kRootLevel && list.childCount() == 0;
        if (pos == InsertPos::First) {
            list.front.push_back(item);
            // Taken after the push, so the first item in front gets -1 and the second -2. With
            // front.size() at 2 they sit at places 1 and 0, and the first item in back, key 0, at
            // place 2.
            created->key = -std::int64_t(list.front.size());
        } else {
            created->key = std::int64_t(list.back.size());
            list.back.push_back(item);
        }
        m_nodes.push_back(std::move(created));

        // The new unchecked leaf either replaces its parent as a leaf or adds one.
        std::int64_t leavesDelta = 1, checkedDelta = 0;
        // A leaf parent already counts as one leaf, and its child takes over that count. If the
        // parent was checked, that checked leaf is lost: its counts go from 1 of 1 to 0 of 1, and
        // each ancestor loses one checked leaf too.
        if (parentWasLeaf) {
            leavesDelta = 0;
            checkedDelta = list.checked ? -1 : 0;
        }
        for (Item up = parent; up != kNoItem;) {
            Node *n = node(up);
            n->leaves = std::uint32_t(n->leaves + leavesDelta);
            n->checkedLeaves = std::uint32_t(n->checkedLeaves + checkedDelta);
            up = n->parent;
        }
    }
    notify(item);
    return item;
}

void FolderTree::SetItemData(Item item, std::uint32_t data)
{
    {
        std::lock_guard guard(m_lock);
        Node *n = node(item);
        if (!n)
            return;
        n->data = data;
    }
    // Sent even when the value is the same as before, unlike Expand(), which stays silent for an
    // item already expanded.
    notify(item);
}

std::uint32_t FolderTree::GetItemData(Item item) const
{
    std::lock_guard guard(m_lock);
    const Node *n = node(item);
    return n ? n->data : 0;
}

void FolderTree::Expand(Item item)
{
    {
        std::lock_guard guard(m_lock);
        Node *n = node(item);
        if (!n || n->expanded)
            return;
        n->expanded = true;
    }
    notify(item);
}

bool FolderTree::IsExpanded(Item item) const
{
    std::lock_guard guard(m_lock);
    const Node *n = node(item);
    return n && n->expanded;
}

int FolderTree::GetCount() const
{
    std::lock_guard guard(m_lock);
    return int(m_nodes.size());
}

bool FolderTree::ItemExists(Item item) const
{
    std::lock_guard guard(m_lock);
    return node(item) != nullptr;
}

QString FolderTree::GetItemText(Item item) const
{
    std::lock_guard guard(m_lock);
    const Node *n = node(item);
    return n ? n->text : QString();
}

FolderTree::Item FolderTree::GetParentItem(Item item) const
{
    std::lock_guard guard(m_lock);
    const Node *n = node(item);
    return n ? n->parent : kNoItem;
}

FolderTree::Item FolderTree::GetRootItem() const
{
    std::lock_guard guard(m_lock);
    // The first top-level item as shown, not the oldest: a later insertion at the front takes its
    // place.
    return childAt(*m_top, 0);
}

QList<FolderTree::Item> FolderTree::GetChildren(Item item) const
{
    std::lock_guard guard(m_lock);
    QList<Item> children;
    // Without this test an unknown handle would list the top-level items.
    if (item != kRootLevel && !node(item))
        return children;
    const Node &list = childList(item);
    children.reserve(list.childCount());
    for (auto it = list.front.rbegin(); it != list.front.rend(); ++it)
        children.append(*it);
    for (Item child : list.back)
        children.append(child);
    return children;
}

int FolderTree::GetChildIndex(Item item) const
{
    std::lock_guard guard(m_lock);
    const Node *n = node(item);
    return n ? childList(n->parent).indexOf(n->key) : -1;
}

int FolderTree::GetChildCount(Item item) const
{
    std::lock_guard guard(m_lock);
    if (item != kRootLevel && !node(item))
        return 0;
    return childList(item).childCount();
}

FolderTree::Item FolderTree::GetChild(Item item, int index) const
{
    std::lock_guard guard(m_lock);
    if (item != kRootLevel && !node(item))
        return kNoItem;
    return childAt(childList(item), index);
}

FolderTree::Item FolderTree::GetNewestItem() const
{
    std::lock_guard guard(m_lock);
    // Nodes are only ever appended, so the last one has the highest handle.
    return m_nodes.empty() ? kNoItem : m_firstHandle + Item(m_nodes.size()) - 1;
}

// Walks in display order: first child, else the next sibling, else the next sibling of the nearest
// ancestor that has one. childAt() answers kNoItem past the last sibling, which sends the search
// one level up.
FolderTree::Item FolderTree::nextItemLocked(Item item) const
{
    const Node *n = node(item);
    if (!n)
        return kNoItem;
    if (n->childCount() > 0)
        return childAt(*n, 0);
    for (Item up = item; up != kNoItem;) {
        const Node *cur = node(up);
        const Node &siblings = childList(cur->parent);
        const Item next = childAt(siblings, siblings.indexOf(cur->key) + 1);
        if (next != kNoItem)
            return next;
        up = cur->parent;
    }
    return kNoItem;
}

FolderTree::Item FolderTree::GetNextItem(Item item) const
{
    std::lock_guard guard(m_lock);
    return nextItemLocked(item);
}

bool FolderTree::checkLocked(const Node &n) const
{
    return n.childCount() == 0 ? n.checked : n.checkedLeaves == n.leaves;
}

// The search starts after the given item, which is not tested itself. A fully checked inner item
// is returned before the items below it.
FolderTree::Item FolderTree::GetNextCheckedItem(Item item) const
{
    std::lock_guard guard(m_lock);
    Item next = nextItemLocked(item);
    while (next != kNoItem && !checkLocked(*node(next)))
        next = nextItemLocked(next);
    return next;
}

// Counts inner items that read as checked as well as leaves: a folder with two checked leaves adds
// three.
int FolderTree::GetCheckedCount() const
{
    std::lock_guard guard(m_lock);
    int count = 0;
    for (const auto &n : m_nodes)
        count += checkLocked(*n) ? 1 : 0;
    return count;
}

// Runs from the top-level ancestor down to the item; an unknown handle gives an empty list.
QList<FolderTree::Item> FolderTree::GetItemPath(Item item) const
{
    std::lock_guard guard(m_lock);
    QList<Item> path;
    for (Item up = item; up != kNoItem; up = node(up)->parent) {
        if (!node(up))
            break;
        path.prepend(up);
    }
    return path;
}

QStringList FolderTree::GetItemPathTexts(Item item) const
{
    std::lock_guard guard(m_lock);
    QStringList texts;
    // GetItemPath() locks m_lock again while it is held here, so the mutex has to be a recursive
    // one.
    for (Item part : GetItemPath(item))
        texts.append(node(part)->text);
    return texts;
}

void FolderTree::SetCheck(Item item, bool checked)
{
    {
        std::lock_guard guard(m_lock);
        Node *n = node(item);
        if (!n)
            return;
        // Must be saved before the walk overwrites it, since the ancestors are corrected by the
        // difference.
        const std::int64_t before = n->checkedLeaves;
        // A list of pending nodes replaces recursion, so a deep tree does not use up the call
        // stack.
        std::vector<Node *> pending{n};
        while (!pending.empty()) {
            Node *cur = pending.back();
            pending.pop_back();
            cur->checked = checked;
            cur->checkedLeaves = checked ? cur->leaves : 0;
            for (Item child : cur->front)
                pending.push_back(node(child));
            for (Item child : cur->back)
                pending.push_back(node(child));
        }
        // Checking a folder with one of its three leaves already checked gives 3 - 1 = 2 for each
        // ancestor; unchecking it again gives -3.
        const std::int64_t delta = std::int64_t(n->checkedLeaves) - before;
        for (Item up = n->parent; up != kNoItem;) {
            Node *anc = node(up);
            anc->checkedLeaves = std::uint32_t(anc->checkedLeaves + delta);
            up = anc->parent;
        }
    }
    // One call covers the whole change, although items below and above may read differently now
    // too.
    notify(item);
}

bool FolderTree::GetCheck(Item item) const
{
    std::lock_guard guard(m_lock);
    const Node *n = node(item);
    return n && checkLocked(*n);
}

FolderTree::CheckState FolderTree::GetCheckState(Item item) const
{
    std::lock_guard guard(m_lock);
    const Node *n = node(item);
    if (!n)
        return CheckState::Unchecked;
    if (n->childCount() == 0)
        return n->checked ? CheckState::Checked : CheckState::Unchecked;
    // Between the two extremes lies the partial state: 1 checked leaf of 3 is partial, 3 of 3
    // checked and 0 of 3 unchecked.
    if (n->checkedLeaves == n->leaves)
        return CheckState::Checked;
    return n->checkedLeaves == 0 ? CheckState::Unchecked : CheckState::PartiallyChecked;
}
