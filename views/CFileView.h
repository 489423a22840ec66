#pragma once

#include <QDockWidget>
#include <QTreeView>

#include <cstdint>

class QAbstractItemModel;

/// @short The folder tree control: check boxes on every item, and the click routing the
/// rest of the window relies on.
///
/// A left click anywhere on an item except its check box asks for that folder to be
/// listed (listFolderRequested); a click on the check box only toggles the check, as the
/// space bar does. Selecting with the keyboard lists nothing. A right click selects the
/// item and does nothing else; there is no context menu.
class CFolderTreeCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CFolderTreeCtrl(QWidget *parent = nullptr);

    /// Makes the item at `index` the selected, highlighted item.
    void SelectItem(const QModelIndex &index);
    /// Whether `pos` (viewport coordinates) lies on the check box of the item there.
    bool IsOnCheckBox(const QPoint &pos) const;

signals:
    /// A left click on an item, not on its check box: the item's handle.
    void listFolderRequested(std::uint32_t item);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

/// @short The folder pane on the left ("Folder List"): the tree of source folders with
/// their check boxes.
///
/// The pane lays the tree out with a 1-pixel border and never shows a context menu.
/// It shows whatever model the main frame gives it: the adapter over the GUI-free folder
/// tree of the store.
class CFileView : public QDockWidget {
    Q_OBJECT
public:
    explicit CFileView(QWidget *parent = nullptr);

    /// Shows `model` (not owned) in the tree.
    void setFolderModel(QAbstractItemModel *model);
    CFolderTreeCtrl *tree() const { return m_wndFileView; }
    /// Expands every item that the scan expanded.
    void ApplyExpansion();

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    CFolderTreeCtrl *m_wndFileView = nullptr;
};
