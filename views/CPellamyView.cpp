/*
 * Fills a widget with a single grid through a layout without margins, so the grid covers it and
 * follows each resize.
 */
#include "views/CPellamyView.h"

#include "views/COrvoGridCtrl.h"

#include <QVBoxLayout>

CPellamyView::CPellamyView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pellamyView"));
    setContextMenuPolicy(Qt::PreventContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_wndGrid = new COrvoGridCtrl(this);
    layout->addWidget(m_wndGrid);
}
