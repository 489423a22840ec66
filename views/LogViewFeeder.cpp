#include "views/LogViewFeeder.h"

#include <QListWidget>
#include <QScrollBar>

LogViewFeeder::LogViewFeeder(QListWidget *list) : QObject(list), m_list(list)
{
    m_tail.setSingleShot(true);
    connect(&m_tail, &QTimer::timeout, this, &LogViewFeeder::flush);
    // Only a move of the scroll bar says where the user wants to be: a range that grows
    // under a bar left at its end keeps the list following.
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_scrolling)
            m_following = value >= m_list->verticalScrollBar()->maximum();
    });
}

void LogViewFeeder::append(const QString &line)
{
    m_pending.append(line);
    // Checked here as well as by the timer: a steady stream of hand-overs from a worker
    // must not wait on a timer for its lines to show.
    const qint64 interval = std::chrono::milliseconds(kRefreshInterval).count();
    if (!m_sinceFlush.isValid() || m_sinceFlush.elapsed() >= interval)
        flush();
    else if (!m_tail.isActive())
        m_tail.start(int(interval - m_sinceFlush.elapsed()));
}

void LogViewFeeder::flush()
{
    m_tail.stop();
    m_sinceFlush.start();
    if (m_pending.isEmpty())
        return;
    m_list->addItems(m_pending);
    m_pending.clear();
    if (m_following) {
        m_scrolling = true;
        m_list->scrollToBottom();
        m_scrolling = false;
    }
}
