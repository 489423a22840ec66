#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>

class QListWidget;

/// @short Feeds lines to a log list so that a run stays followable: the list takes the
/// lines in batches, at a steady rate however fast they arrive, and shows the newest line
/// while the user has left it at its end.
///
/// A run hands over a line per message. Added one by one, each line made the list lay
/// out all its lines again and repaint (a repaint of the pane costs milliseconds on a real
/// display), so the window's Save was paint-bound while the list still showed only its
/// oldest lines. A line waits here at most kRefreshInterval; a list the user has scrolled
/// away from its end stays where it was put.
class LogViewFeeder : public QObject {
    Q_OBJECT
public:
    /// Five batches a second: enough to follow a run by eye. Each batch repaints the
    /// window, which on a display without a GPU costs tens of milliseconds and holds up
    /// the run's next hand-over meanwhile; ten a second made a loaded machine's Save of
    /// 5,000 messages several times slower.
    static constexpr std::chrono::milliseconds kRefreshInterval{200};

    /// Feeds `list` (not owned; the feeder is its child).
    explicit LogViewFeeder(QListWidget *list);

    /// Queues `line` after every line before it; the list shows it within the interval.
    void append(const QString &line);
    /// Lines not in the list yet, oldest first.
    const QStringList &pending() const { return m_pending; }
    /// Hands every pending line to the list now.
    void flush();
    /// Whether the list scrolls to its newest line as lines arrive.
    bool isFollowing() const { return m_following; }

private:
    QListWidget *m_list;
    QStringList m_pending;
    QTimer m_tail;              ///< the last lines of a burst
    QElapsedTimer m_sinceFlush; ///< invalid until the first flush
    bool m_following = true;
    bool m_scrolling = false; ///< our own scroll, not the user's
};
