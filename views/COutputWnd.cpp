/*
 * Builds the docked pane with its log and viewer tabs and passes log lines to the feeder. The
 * feeder queues lines and moves them to the list in batches, so at a given moment the log is split
 * between the list and the pending queue. Counting or reading it therefore combines both.
 */
#include "views/COutputWnd.h"

#include "res/Resource.h"
#include "res/StringTable.h"
#include "views/COrvoStaticViewer.h"
#include "views/LogViewFeeder.h"

#include <QListWidget>
#include <QTabWidget>

COutputWnd::COutputWnd(QWidget *parent, const QString &welcomePage)
    : QDockWidget(QStringLiteral(" "), parent)
{
    setObjectName(QStringLiteral("outputDockWidget"));
    setContextMenuPolicy(Qt::PreventContextMenu);

    m_wndTabs = new QTabWidget(this);
    m_wndTabs->setObjectName(QStringLiteral("outputTabWidget"));
    m_wndTabs->setTabPosition(QTabWidget::South);
    m_wndTabs->setDocumentMode(true); // flat tabs
    m_wndTabs->setTabsClosable(false);
    m_wndTabs->setContextMenuPolicy(Qt::PreventContextMenu);

    m_wndViewer = new COrvoStaticViewer(welcomePage, m_wndTabs);
    m_wndViewer->setObjectName(QStringLiteral("fileViewerPage"));

    m_wndLog = new QListWidget(m_wndTabs);
    m_wndLog->setObjectName(QStringLiteral("logListWidget"));
    m_wndLog->setSelectionMode(QAbstractItemView::SingleSelection);
    m_wndLog->setUniformItemSizes(true); // long runs log one line per message
    m_wndLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_wndLog->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_wndLog->setContextMenuPolicy(Qt::PreventContextMenu);
    m_feeder = new LogViewFeeder(m_wndLog);

    m_wndTabs->addTab(m_wndLog, QString::fromLatin1(strings::kLogWindowTab));
    m_wndTabs->addTab(m_wndViewer, QString::fromLatin1(strings::kFileViewerTab));
    m_wndTabs->setCurrentIndex(kLogPage);
    setWidget(m_wndTabs);
}

void COutputWnd::AppendLine(const QString &line)
{
    m_feeder->append(line);
    // Emitted after the feeder has taken the line, so a directly connected slot that calls lines()
    // already finds it there.
    emit lineAppended(line);
}

int COutputWnd::lineCount() const
{
    // A flush moves the whole queue into the list, so no line is counted twice: 120 listed and 3
    // pending give 123.
    return m_wndLog->count() + int(m_feeder->pending().size());
}

QStringList COutputWnd::lines() const
{
    QStringList out;
    out.reserve(lineCount());
    for (int i = 0; i < m_wndLog->count(); ++i)
        out.append(m_wndLog->item(i)->text());
    // Pending lines are newer than those in the list, so adding them last keeps the order of
    // arrival.
    out.append(m_feeder->pending());
    return out;
}

bool COutputWnd::SelectPage(int index)
{
    if (index < 0 || index >= m_wndTabs->count())
        return false;
    m_wndTabs->setCurrentIndex(index);
    return true;
}
