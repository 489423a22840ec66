/*
 * Shows the folder tree in a dock pane and turns mouse presses into selection and listing
 * requests. CFileView owns the layout and passes the model on to CFolderTreeCtrl, which decides
 * per press whether the check box or the rest of the item was hit and emits listFolderRequested
 * for the latter. ApplyExpansion reads the expanded flags from the model, so it has to follow
 * setFolderModel.
 */
#include "views/CFileView.h"

#include "app/IconLibrary.h"
#include "res/StringTable.h"
#include "store/FolderTreeModel.h"

#include <QFrame>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <functional>

namespace {
/// Every folder item shows the same folder image before its name.
class FolderItemDelegate : public QStyledItemDelegate {
public:
    explicit FolderItemDelegate(QObject *parent)
        : QStyledItemDelegate(parent), m_folder(IconLibrary::icon(QStringLiteral("folder")))
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call fills the option from the model, so the icon settings must come after it
        // or they could be overwritten. HasDecoration makes the style reserve room for the image
        // even if the model supplies none.
        QStyledItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = m_folder;
        option->decorationSize = QSize(16, 16);
    }

private:
    QIcon m_folder;
};
} // namespace

CFolderTreeCtrl::CFolderTreeCtrl(QWidget *parent) : QTreeView(parent)
{
    // The view does not take ownership of a delegate; the parent given here is what deletes it.
    setItemDelegate(new FolderItemDelegate(this));
    setObjectName(QStringLiteral("folderTreeView"));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAllColumnsShowFocus(true);
    // Lets the view measure one row and use that height for all, which holds because every item
    // gets the same 16-pixel image.
    setUniformRowHeights(true);
}

// An invalid index, as from a press on empty space, leaves the present selection as it is.
void CFolderTreeCtrl::SelectItem(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    selectionModel()->select(index,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

bool CFolderTreeCtrl::IsOnCheckBox(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || !(model()->flags(index) & Qt::ItemIsUserCheckable))
        return false;
    QStyleOptionViewItem option;
    // This fills in only the view's general settings, nothing about the item. The rectangle and
    // the check indicator are added by hand so that the style computes the box where it is drawn.
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return style()
        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this)
        .contains(pos);
}

void CFolderTreeCtrl::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (event->button() == Qt::RightButton) {
        SelectItem(index); // selects only: nothing is listed and no menu is shown
        event->accept();
        return;
    }
    // Worked out before the base handler runs, because that may toggle the check or expand a
    // branch and so shift the rows under the mouse.
    const bool onCheckBox = IsOnCheckBox(pos);
    QTreeView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !index.isValid())
        return;
    SelectItem(index);
    if (!onCheckBox)
        emit listFolderRequested(index.data(FolderTreeModel::ItemHandleRole).toUInt());
}

CFileView::CFileView(QWidget *parent)
    : QDockWidget(QString::fromLatin1(strings::kFolderListCaption), parent)
{
    setObjectName(QStringLiteral("folderListDockWidget"));
    setContextMenuPolicy(Qt::PreventContextMenu);

    auto *frame = new QFrame(this);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);

    m_wndFileView = new CFolderTreeCtrl(frame);
    layout->addWidget(m_wndFileView);
    setWidget(frame);
    setFocusProxy(m_wndFileView);
}

void CFileView::setFolderModel(QAbstractItemModel *model)
{
    m_wndFileView->setModel(model);
}

void CFileView::ApplyExpansion()
{
    QAbstractItemModel *model = m_wndFileView->model();
    if (!model)
        return;
    // A std::function rather than auto, because the lambda has to call itself by name. It visits
    // children of collapsed items too, so a flag deep in the tree is not missed. Items without the
    // flag are left as they are, not collapsed.
    const std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (index.data(FolderTreeModel::ExpandedRole).toBool())
                m_wndFileView->expand(index);
            visit(index);
        }
    };
    visit({});
}

void CFileView::focusInEvent(QFocusEvent *event)
{
    QDockWidget::focusInEvent(event);
    m_wndFileView->setFocus();
}
