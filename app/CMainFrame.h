#pragma once

#include "app/COrvoAboutDlg.h"
#include "app/IUserInterface.h"
#include "app/WorkerSlot.h"
#include "convert/CEmlConverter.h"
#include "core/ListRowBatcher.h"
#include "core/MessageSummary.h"
#include "core/RunNotifier.h"
#include "store/FolderTree.h"

#include <QMainWindow>
#include <QMap>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class AppSettings;
class COrvoStaticViewer;
class COutputWnd;
class ConversionRun;
class CFileView;
class CPellamyApp;
class COrvoGridCtrl;
class CPellamyView;
class CRibbonBarCls;
class CRibbonStatusBarCls;
class FolderTreeModel;
class IUserInterface;
class QAction;
class QLabel;
class QListWidget;
class QProgressBar;
class QTabWidget;

/// @short The main window: ribbon, caption bar, folder pane, output pane, the view with
/// the message grid, and the status bar with its progress bar. It routes the commands,
/// answers the workers' notifications and decides whether the application may close.
///
/// Workers report through the RunNotifier interface from their own thread: each call
/// runs the frame's handler on the user-interface thread and returns when it is done
/// (a direct call when already on that thread). The handlers are named after the
/// notification codes of Resource.h (OnAppendLog for WM_APPEND_LOG, ...).
///
/// The frame runs at most one worker (StartWorker) and joins it before it goes. While
/// it waits it keeps answering the worker's calls, without any dialog, so a worker
/// blocked in a notification while the window goes away finishes instead of deadlocking.
class CMainFrame : public QMainWindow, public RunNotifier {
    Q_OBJECT
public:
    explicit CMainFrame(CPellamyApp &app, QWidget *parent = nullptr);
    ~CMainFrame() override;

    // Commands of the ribbon.
    void OnOpen();
    void OnStop();
    void OnSaveNsf();
    void OnExportHtml();
    void OnSaveLog();
    void OnHelp();
    void OnAbout();
    /// The application menu's "Export for Notes (DXL)...": a database and a folder, then
    /// the export on the worker.
    void OnExportDxl();
    /// Looks 210 to 218: records the number and writes it to the settings.
    void OnApplicationLook(int id);
    /// Command 221: shows the caption bar.
    void OnViewCaptionBar();

    /// Version of the pane layout kept in the settings: a state written by a window of
    /// another layout is not applied.
    static constexpr int kWorkspaceVersion = 1;
    /// Puts the panes, their sizes and the output pane's page back as the last close
    /// left them. False, and the first-start layout kept, when nothing usable is stored.
    bool RestoreWorkspace();
    /// Puts the window back where and as large as it was (maximised or not), on a
    /// screen that still exists. False when no usable placement is stored.
    bool RestoreWindowPlacement();
    /// Keeps the window's placement, panes and front page in the settings.
    void SaveWorkspace();
    /// The output pane's height at a first start: the viewer's header box and some
    /// lines of a message's body show.
    int firstStartOutputHeight() const;

    /// The action of a ribbon command (ID_RIBBON_...), or null.
    QAction *commandAction(int id) const { return m_actions.value(id); }

    // Notifications, on the user-interface thread. Each returns what the notification
    // answers: 1 when handled, 0 when refused.
    int OnListFolder(FolderTree::Item item); // WM_LIST_FOLDER
    int OnProgressRange(int low, int high);  // WM_PROGRESS_RANGE
    int OnProgressPos(int pos);              // WM_PROGRESS_POS
    int OnPreviewMessage(int row);           // WM_PREVIEW_MESSAGE
    int OnSelectOutputTab(int index);        // WM_SELECT_OUTPUT_TAB
    int OnSetCaption(const QString &text);   // WM_SET_CAPTION
    int OnShowPreview(const QString &url);   // WM_SHOW_PREVIEW
    int OnAppendLog(const QString &line);    // WM_APPEND_LOG
    /// One tick of IDT_PROGRESS.
    void OnProgressTimer();
    /// Delivers every event waiting for the user-interface thread, then returns.
    void PumpMessages();

    /// The scan of the Open command, on the worker: fills the tree with the folders below
    /// the root path that hold messages.
    void ScanThreadProc(const QString &rootPath);
    /// The folder listing, on the worker: the rows of m_hListedItem's folder.
    void ListFolderThreadProc();
    /// The message preview, on the worker: the row m_nPreviewRow.
    void PreviewThreadProc();
    /// The conversion run, on the worker.
    void SaveThreadProc();
    /// The DXL export of m_strDxlDatabase into m_strDxlFolder, on the worker.
    void ExportDxlThreadProc();
    QString m_strDxlDatabase;
    QString m_strDxlFolder;
    /// Writes an empty page into the temporary working folder (UTF-16LE with its
    /// byte-order mark) and returns its path; empty when it could not be made.
    QString CreateBlankPreviewPage();

    /// Starts `procedure` on the worker thread with this frame as its argument. The
    /// caller has set the running flag already (no moment with a worker and a clear
    /// flag). False while a worker is alive.
    bool StartWorker(std::function<void(CMainFrame &)> procedure);
    bool isWorkerAlive() const { return m_worker.isAlive(); }
    /// The clock the listing's row batches are timed by (see ListRowBatcher); tests hand
    /// in their own to decide which rows go over together. Set while no listing runs.
    void setListBatchClock(std::function<ListRowBatcher::Clock::time_point()> now)
    {
        m_listBatchClock = std::move(now);
    }

    // RunNotifier: callable from any thread.
    void appendLog(const QString &line) override;
    void appendLogLines(const std::vector<LogLine> &lines) override;
    void setCaption(const QString &text) override;
    void selectOutputTab(int index) override;
    void showPreview(const QString &url) override;
    void showProgress(bool visible) override;
    void setProgressRange(qint64 low, qint64 high) override;
    void setProgressPos(qint64 pos) override;
    void startProgressTimer() override;
    void stopProgressTimer() override;
    void message(const QString &text, Icon icon = Icon::Information,
                 const QString &caption = {}) override;
    void addListRow(const MessageSummary &summary, qint64 rowIndex) override;
    void addListRows(const std::vector<ListRow> &rows) override;

    /// No context menus anywhere in the window.
    QMenu *createPopupMenu() override { return nullptr; }

    CPellamyApp &app() const { return m_app; }
    FolderTree &folderTree() { return m_folderTree; }
    COrvoAboutDlg &aboutDialog() { return m_dlgAbout; }
    int appLook() const { return m_nAppLook; }

    // Panes and their parts, set once at creation, none owned here.
    CRibbonBarCls *m_pRibbonBar = nullptr;
    CRibbonStatusBarCls *m_pStatusBar = nullptr;
    QLabel *m_wndCaptionBar = nullptr;
    COutputWnd *m_pOutputWnd = nullptr;
    COrvoStaticViewer *m_pPreview = nullptr;
    QListWidget *m_pLogList = nullptr;
    QTabWidget *m_pOutputTabs = nullptr;
    CFileView *m_pFileView = nullptr;
    FolderTree *m_pTree = nullptr;
    CPellamyView *m_pView = nullptr;
    COrvoGridCtrl *m_pGrid = nullptr;
    QProgressBar *m_wndProgress = nullptr;

    // Payloads of the notifications, as the handlers last received them.
    FolderTree::Item m_hListedItem = FolderTree::kNoItem;
    int m_nPreviewRow = 0;
    QString m_strCaptionText;
    QString m_strPreviewUrl;
    QString m_strLogLine;

    // The listed folder: its path (when it holds messages) and one record per grid row,
    // in row order. Written by the listing worker, read by the preview while no worker runs.
    QString m_strListedFolder;
    std::vector<MessageSummary> m_summaries;

    /// Runs `handler` on the user-interface thread and waits for it (at once when already
    /// there); `code` names the notification for tracing. Every use of the window by a
    /// worker goes through here.
    template <class Handler> void SendToFrame(int code, Handler &&handler)
    {
        traceNotification(code);
        if (QThread::currentThread() == thread()) {
            handler();
            return;
        }
        QMetaObject::invokeMethod(this, std::forward<Handler>(handler),
                                  Qt::BlockingQueuedConnection);
    }

signals:
    /// A confirmed close asks the application to end with this exit code.
    void quitRequested(int exitCode);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createRibbon();
    void createStatusBar();
    void createDockingWindows();
    void createCaptionBar();
    QAction *addCommand(int id, const char *objectName, const char *label, const char *toolTip,
                        const char *image, void (CMainFrame::*handler)());
    void updateCommandUI();
    static void traceNotification(int code);
    /// Shows the "stop the running process" refusal when an operation must not start.
    bool RefuseWhileRunning();
    IUserInterface::Answer ask(const QString &text, IUserInterface::Icon icon);
    /// Puts the selection back on the folder whose messages the grid holds.
    void reselectListedFolder();
    /// Replaces the tree with `scanned` (made on the worker), in one model reset.
    void adoptScannedTree(const FolderTree &scanned);
    /// Starts a worker for an operation whose running flag is set; clears the flag and
    /// says so when no worker could be started.
    bool startOperation(std::function<void(CMainFrame &)> procedure);

    CPellamyApp &m_app;
    IUserInterface &m_ui;
    AppSettings &m_settings;
    FolderTree m_folderTree;
    std::unique_ptr<FolderTreeModel> m_folderModel;
    COrvoAboutDlg m_dlgAbout;
    CEmlConverter m_engine;                      ///< used by one worker at a time
    std::unique_ptr<ConversionRun> m_conversion; ///< the run of the last Save
    QMap<int, QAction *> m_actions;
    QTimer m_progressTimer;
    std::function<ListRowBatcher::Clock::time_point()> m_listBatchClock;
    int m_nAppLook = 0;
    bool m_bQuitRequested = false;    ///< a close was confirmed; the event loop is ending
    bool m_bShuttingDown = false;     ///< the frame is being destroyed: no dialogs any more
    bool m_bStopQuestionOpen = false; ///< OnStop is asking whether to stop
    WorkerSlot m_worker;              ///< last member: joined first, while all else still exists
};
