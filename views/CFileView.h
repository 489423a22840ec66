#pragma once

#include <QDockWidget>

class QAbstractItemModel;
class QTreeView;

/// @short The folder pane on the left ("Folder List"): the tree of source folders with
/// their check boxes.
///
/// The pane lays the tree out with a 1-pixel border and never shows a context menu.
/// It shows whatever model the main frame gives it: the adapter over the GUI-free folder
/// tree of the store, once that adapter exists; until then it stays empty.
class CFileView : public QDockWidget {
    Q_OBJECT
public:
    explicit CFileView(QWidget *parent = nullptr);

    /// Shows `model` (not owned) in the tree.
    void setFolderModel(QAbstractItemModel *model);
    QTreeView *tree() const { return m_wndFileView; }

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    QTreeView *m_wndFileView = nullptr;
};
