#include "app/CRibbonStatusBarCls.h"

#include "res/Resource.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>

CRibbonStatusBarCls::CRibbonStatusBarCls(QWidget *parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("statusBar"));
    setSizeGripEnabled(false);
    // Tall enough for the progress bar and a margin under it.
    setMinimumHeight(kProgressBottom + kProgressTop);
    // Placed by hand (not through the bar's layout), at fixed distances from the edges.
    m_wndProgress = new QProgressBar(this);
    m_wndProgress->setObjectName(QStringLiteral("statusProgressBar"));
    m_wndProgress->setProperty("controlId", ID_STATUS_PROGRESS);
    m_wndProgress->setTextVisible(false);
    m_wndProgress->setRange(0, kProgressSweepMax);
    m_wndProgress->setValue(0);
    placeProgressBar();
}

void CRibbonStatusBarCls::addTextPane(int id, const QString &text)
{
    auto *pane = new QLabel(text, this);
    pane->setObjectName(QStringLiteral("statusPane%1").arg(id));
    pane->setToolTip(text);
    pane->setContentsMargins(4, 0, 4, 0);
    addWidget(pane);
    m_wndProgress->raise();
}

QLabel *CRibbonStatusBarCls::textPane(int id) const
{
    return findChild<QLabel *>(QStringLiteral("statusPane%1").arg(id));
}

void CRibbonStatusBarCls::resizeEvent(QResizeEvent *event)
{
    QStatusBar::resizeEvent(event);
    placeProgressBar();
}

void CRibbonStatusBarCls::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}

void CRibbonStatusBarCls::placeProgressBar()
{
    const int w = width();
    const int barWidth = w - 2 * kProgressInset;
    // An empty or negative width leaves the bar with no area: it cannot be seen, and
    // nothing else changes.
    m_wndProgress->setGeometry(kProgressInset, kProgressTop, qMax(0, barWidth),
                               kProgressBottom - kProgressTop);
}
