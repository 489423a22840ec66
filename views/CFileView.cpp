#include "views/CFileView.h"

#include "res/StringTable.h"

#include <QFrame>
#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

CFileView::CFileView(QWidget *parent) : QDockWidget(QString::fromLatin1(strings::kFolderListCaption), parent)
{
    setObjectName(QStringLiteral("folderListDockWidget"));
    setContextMenuPolicy(Qt::PreventContextMenu);

    auto *frame = new QFrame(this);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);

    m_wndFileView = new QTreeView(frame);
    m_wndFileView->setObjectName(QStringLiteral("folderTreeView"));
    m_wndFileView->setHeaderHidden(true);
    m_wndFileView->setRootIsDecorated(true);
    m_wndFileView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_wndFileView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_wndFileView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_wndFileView->setContextMenuPolicy(Qt::PreventContextMenu);
    layout->addWidget(m_wndFileView);
    setWidget(frame);
    setFocusProxy(m_wndFileView);
}

void CFileView::setFolderModel(QAbstractItemModel *model)
{
    m_wndFileView->setModel(model);
}

void CFileView::focusInEvent(QFocusEvent *event)
{
    QDockWidget::focusInEvent(event);
    m_wndFileView->setFocus();
}
