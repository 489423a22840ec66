#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

class QAbstractItemView;

/// @short Keeps a growing log view followable: it repaints at a steady rate however
/// fast lines arrive, and shows the newest line while the user has left the view at its
/// end.
///
/// A run hands over a line per message; repainting the view for every one made the
/// window's Save paint-bound (each repaint of the pane costs milliseconds on a real
/// display) while the view still showed only its oldest lines. Between two repaints the
/// view is not drawn; the lines are in it at once all the same. A view the user has
/// scrolled away from its end stays where it was put.
class LogViewFollower : public QObject {
    Q_OBJECT
public:
    /// About twenty repaints a second: smooth to watch, cheap beside the run.
    static constexpr std::chrono::milliseconds kRefreshInterval{50};

    /// Follows `view` (not owned; the follower is its child).
    explicit LogViewFollower(QAbstractItemView *view);

    /// Whether the next refresh scrolls to the newest line.
    bool isFollowing() const { return m_following; }

private:
    void onRowsInserted();
    void refresh();

    QAbstractItemView *m_view;
    QTimer m_tail;                ///< the last lines of a burst
    QElapsedTimer m_sinceRefresh; ///< invalid until the first refresh
    bool m_following = true;
    bool m_pending = false;
    bool m_scrolling = false; ///< our own scroll, not the user's
};
