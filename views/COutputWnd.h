#pragma once

#include <QDockWidget>
#include <QStringList>

class COrvoStaticViewer;
class LogViewFeeder;
class QListWidget;
class QTabWidget;

/// @short The output pane along the bottom of the main window: a tab window with the
/// log list ("Log Window", page 0) and the message viewer ("File Viewer", page 1).
///
/// Every component appends its lines through the main frame; lines are kept in order,
/// never edited or removed. The list follows its newest line while it is scrolled to its
/// end, and stays where the user scrolled it otherwise. No part of the pane offers a
/// context menu.
class COutputWnd : public QDockWidget {
    Q_OBJECT
public:
    /// `welcomePage`: the local page the viewer shows until the first message.
    explicit COutputWnd(QWidget *parent = nullptr, const QString &welcomePage = QString());

    /// Appends one line after the last one.
    void AppendLine(const QString &line);
    /// Every line appended, those still on their way to the list included.
    int lineCount() const;
    QStringList lines() const;

    /// Makes page `index` active. False, and nothing changed, when there is no such page.
    bool SelectPage(int index);

    QTabWidget *tabs() const { return m_wndTabs; }
    QListWidget *logList() const { return m_wndLog; }
    /// The "File Viewer" page: the message viewer.
    COrvoStaticViewer *viewer() const { return m_wndViewer; }
    LogViewFeeder *feeder() const { return m_feeder; }

signals:
    /// A line was appended (it reaches the list within a moment).
    void lineAppended(const QString &line);

private:
    QTabWidget *m_wndTabs = nullptr;
    QListWidget *m_wndLog = nullptr;
    COrvoStaticViewer *m_wndViewer = nullptr;
    LogViewFeeder *m_feeder = nullptr;
};
