#include "views/LogViewFollower.h"

#include <QAbstractItemView>
#include <QScrollBar>

LogViewFollower::LogViewFollower(QAbstractItemView *view) : QObject(view), m_view(view)
{
    m_tail.setSingleShot(true);
    connect(&m_tail, &QTimer::timeout, this, &LogViewFollower::refresh);
    connect(view->model(), &QAbstractItemModel::rowsInserted, this,
            &LogViewFollower::onRowsInserted);
    // Only a move of the scroll bar says where the user wants to be: a range that grows
    // under a bar left at its end keeps the view following.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_scrolling)
            m_following = value >= m_view->verticalScrollBar()->maximum();
    });
}

void LogViewFollower::onRowsInserted()
{
    if (!m_pending) {
        m_pending = true;
        m_view->setUpdatesEnabled(false); // drawn again at the refresh
    }
    // Checked here as well as by the timer: a steady stream of hand-overs from a worker
    // must not wait on a timer for its repaints.
    const auto interval = std::chrono::milliseconds(kRefreshInterval).count();
    if (!m_sinceRefresh.isValid() || m_sinceRefresh.elapsed() >= interval)
        refresh();
    else if (!m_tail.isActive())
        m_tail.start(int(interval - m_sinceRefresh.elapsed()));
}

void LogViewFollower::refresh()
{
    m_tail.stop();
    m_sinceRefresh.start();
    if (!m_pending)
        return;
    m_pending = false;
    if (m_following) {
        m_scrolling = true;
        m_view->scrollToBottom();
        m_scrolling = false;
    }
    m_view->setUpdatesEnabled(true); // repaints the view once for all lines since the last
}
