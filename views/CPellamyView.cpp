#include "views/CPellamyView.h"

#include <QTableView>
#include <QVBoxLayout>

CPellamyView::CPellamyView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pellamyView"));
    setContextMenuPolicy(Qt::PreventContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_wndGrid = new QTableView(this);
    m_wndGrid->setObjectName(QStringLiteral("messageGridView"));
    m_wndGrid->setContextMenuPolicy(Qt::PreventContextMenu);
    m_wndGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_wndGrid);
}
