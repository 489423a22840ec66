// The main frame's workspace: where the window and its panes were, and which page of
// the output pane was in front, kept in the settings from one run to the next.

#include "app/CMainFrame.h"

#include "app/AppSettings.h"
#include "views/COrvoStaticViewer.h"
#include "views/COutputWnd.h"

#include <QFontMetrics>
#include <QTabBar>
#include <QTabWidget>

namespace {
/// Lines of a message's body the viewer shows below its header box at a first start.
constexpr int kFirstStartBodyLines = 10;
/// The browser's own text is larger than the window's: a line of a body as it draws it.
constexpr int kBrowserLineHeight = 20;
} // namespace

bool CMainFrame::RestoreWorkspace()
{
    const AppSettings::Workspace stored = m_settings.workspace();
    // restoreState checks what it reads and leaves the layout as it was when the bytes
    // are from another version, another program or no state at all.
    const bool restored = !stored.state.isEmpty() && restoreState(stored.state, kWorkspaceVersion);
    if (restored)
        (void)m_pOutputWnd->SelectPage(stored.outputPage); // a page that is gone: ignored
    return restored;
}

bool CMainFrame::RestoreWindowPlacement()
{
    // restoreGeometry brings a window back onto a screen that exists, whatever screens
    // there were when it was kept. It reads cut-off bytes as an empty window, though:
    // a placement that leaves no usable window is undone and counts as none.
    const QByteArray stored = m_settings.workspace().geometry;
    if (stored.isEmpty())
        return false;
    const QRect before = geometry();
    const Qt::WindowStates stateBefore = windowState();
    if (!restoreGeometry(stored))
        return false;
    const QSize usable = minimumSizeHint().expandedTo(QSize(200, 150));
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    if (normal.width() >= usable.width() && normal.height() >= usable.height())
        return true;
    setWindowState(stateBefore);
    setGeometry(before);
    return false;
}

void CMainFrame::SaveWorkspace()
{
    m_settings.setWorkspace(
        {saveGeometry(), saveState(kWorkspaceVersion), m_pOutputWnd->tabs()->currentIndex()});
}

int CMainFrame::firstStartOutputHeight() const
{
    // The output pane at a first start: the tab bar, the header box, some lines of the
    // message below it and the page's bottom margin. 100 pixels showed no body at all.
    const int tabBar = m_pOutputWnd->tabs()->tabBar()->sizeHint().height();
    return tabBar + COrvoStaticViewer::kMessageBrowserTop +
           kFirstStartBodyLines * kBrowserLineHeight +
           COrvoStaticViewer::kMessageBrowserBottomMargin;
}
