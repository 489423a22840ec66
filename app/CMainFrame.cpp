#include "app/CMainFrame.h"

#include "app/AppSettings.h"
#include "app/CPellamyApp.h"
#include "app/CRibbonBarCls.h"
#include "app/CRibbonStatusBarCls.h"
#include "app/IconLibrary.h"
#include "convert/ConversionRun.h"
#include "core/ProgramFiles.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "store/FolderTreeModel.h"
#include "views/CFileView.h"
#include "views/COrvoGridCtrl.h"
#include "views/COrvoStaticViewer.h"
#include "views/COutputWnd.h"
#include "views/CPellamyView.h"
#include "views/LogFileWriter.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QProgressBar>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>

#include <limits>

// Traces are written at debug level and the category starts at warning, so nothing is printed
// until a logging rule turns debug on for eml2nsf.frame.notify.
Q_LOGGING_CATEGORY(lcFrameNotify, "eml2nsf.frame.notify", QtWarningMsg)

namespace {
constexpr int kFolderPaneWidth = 200;

// The window's one look (whatever look number is stored): blue-grey frame and panes.
constexpr const char *kFrameStyle = R"(
QMainWindow { background: #293955; }
QMainWindow::separator { background: #293955; width: 8px; height: 8px; }
QMainWindow::separator:hover { background: #4d6082; }
QDockWidget { color: #ffffff; }
QDockWidget::title { background: #4d6082; padding: 4px 6px; text-align: left; }
#captionBar { background: #cfd6e5; color: #1e1e1e; padding: 3px 8px; border-bottom: 1px solid #8e9bbc; }
#statusBar { background: #293955; color: #ffffff; }
#statusBar QLabel { color: #ffffff; }
QToolButton:focus { border: 1px dotted #1e1e1e; border-radius: 2px; }
)";

IUserInterface::Icon toUiIcon(RunNotifier::Icon icon)
{
    switch (icon) {
    case RunNotifier::Icon::Information:
        return IUserInterface::Icon::Information;
    case RunNotifier::Icon::Question:
        return IUserInterface::Icon::Question;
    case RunNotifier::Icon::None:
        break;
    }
    return IUserInterface::Icon::None;
}

// Narrows the 64-bit numbers that workers report to the int a progress bar takes. The bounds are
// qint64 so that the comparison comes before the cast: 3,000,000,000 becomes 2,147,483,647 instead
// of wrapping to a negative number.
int clampToInt(qint64 v)
{
    constexpr qint64 low = std::numeric_limits<int>::min();
    constexpr qint64 high = std::numeric_limits<int>::max();
    return static_cast<int>(qBound(low, v, high));
}
} // namespace

CMainFrame::CMainFrame(CPellamyApp &app, QWidget *parent)
    : QMainWindow(parent), m_app(app), m_ui(app.ui()), m_settings(app.settings()),
      m_dlgAbout(app.ui(), app.settings(), this), m_progressTimer(this), m_worker(app.runState())
{
    setObjectName(QStringLiteral("mainFrame"));
    // The title is the application name alone, never a document name.
    setWindowTitle(QString::fromLatin1(strings::kAppName));
    setWindowIcon(IconLibrary::icon(QStringLiteral("app")));
    setContextMenuPolicy(Qt::NoContextMenu);
    m_app.SetRunning(0);
    m_nAppLook = m_settings.appLook();

    m_pView = new CPellamyView(this);
    setCentralWidget(m_pView);
    OnApplicationLook(m_nAppLook);
    createRibbon();
    createStatusBar();
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    createDockingWindows();
    createCaptionBar();
    (void)RestoreWorkspace();

    m_pTree = &m_folderTree;
    m_pPreview = m_pOutputWnd->viewer();
    m_pLogList = m_pOutputWnd->logList();
    m_pOutputTabs = m_pOutputWnd->tabs();
    m_pGrid = m_pView->grid();
    m_wndProgress->hide();
    connect(m_pFileView->tree(), &CFolderTreeCtrl::listFolderRequested, this,
            [this](std::uint32_t item) { OnListFolder(item); });
    connect(m_pGrid, &COrvoGridCtrl::previewRequested, this,
            [this](int rowId) { OnPreviewMessage(rowId); });

    m_progressTimer.setObjectName(QStringLiteral("IDT_PROGRESS"));
    m_progressTimer.setInterval(kProgressTimerPeriodMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &CMainFrame::OnProgressTimer);

    // The flag changes on workers too: bring the Stop button up to date on this thread.
    m_app.runState().setChangeListener([this] {
        if (QThread::currentThread() == thread())
            updateCommandUI();
        else
            QMetaObject::invokeMethod(
                this, [this] { updateCommandUI(); }, Qt::QueuedConnection);
    });
    updateCommandUI();
}

CMainFrame::~CMainFrame()
{
    // A polling worker ends at its next poll; one blocked in a notification is answered
    // (without dialogs) while we wait, so it can return.
    m_bShuttingDown = true;
    // The order matters from here on. Clearing the flag lets a polling worker end and the join
    // waits for it; after that no worker can call the listener or use the temporary folder, so
    // both can go.
    m_progressTimer.stop();
    if (m_worker.isAlive())
        m_app.SetRunning(0);
    m_worker.join();
    m_app.runState().setChangeListener({});
    m_app.CleanTempWorkFolder();
    // The widgets outlive the members: Qt deletes the window's children in the base destructor,
    // after m_folderModel has gone. The view therefore has to let go of the model here.
    m_pFileView->setFolderModel(nullptr);
}

// ---------------------------------------------------------------------------------------
// Creation

QAction *CMainFrame::addCommand(int id, const char *objectName, const char *label,
                                const char *toolTip, const char *image,
                                void (CMainFrame::*handler)())
{
    // The frame owns the action as its QObject parent, and m_actions finds it again by id. A null
    // handler leaves the action unconnected, so triggering it runs no command.
    auto *action = new QAction(IconLibrary::icon(QString::fromLatin1(image)),
                               QString::fromLatin1(label), this);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setToolTip(QString::fromLatin1(toolTip));
    action->setProperty("commandId", id);
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    m_actions.insert(id, action);
    return action;
}

void CMainFrame::createRibbon()
{
    m_pRibbonBar = new CRibbonBarCls;
    m_pRibbonBar->setApplicationButton(IconLibrary::icon(QStringLiteral("app")),
                                       QString::fromLatin1(strings::kAppName));
    m_pRibbonBar->setCategory(QString::fromLatin1(strings::kAppName));

    // Both panels carry the same image, the second of the ribbon's strip.
    const QIcon panelIcon = IconLibrary::icon(QStringLiteral("stop"));
    const int main =
        m_pRibbonBar->addPanel(QString::fromLatin1(strings::kRibbonPanelMain), panelIcon);
    const int about =
        m_pRibbonBar->addPanel(QString::fromLatin1(strings::kRibbonPanelAbout), panelIcon);

    struct Command {
        int id;
        const char *objectName;
        const char *label;
        const char *toolTip;
        const char *image;
        void (CMainFrame::*handler)();
        int panel;
    };
    const Command commands[] = {
        {ID_RIBBON_OPEN, "openAction", "Open", "Select EML file to recover.", "open",
         &CMainFrame::OnOpen, main},
        {ID_RIBBON_STOP, "stopAction", "Stop", "Stop the process.", "stop", &CMainFrame::OnStop,
         main},
        {ID_RIBBON_SAVE, "saveAction", "Save", "Select folders to save data.", "save",
         &CMainFrame::OnSaveNsf, main},
        // Search has no handler: visible, and never enabled.
        {ID_RIBBON_SEARCH, "searchAction", "Search", "Search messages.", "search", nullptr, main},
        {ID_RIBBON_EXPORT, "exportAction", "Export", "Save list data to HTML file..", "export",
         &CMainFrame::OnExportHtml, main},
        {ID_RIBBON_LOG, "logAction", "Log", "Save log file for the recovery process.", "log",
         &CMainFrame::OnSaveLog, main},
        {ID_RIBBON_HELP, "helpAction", "Help", "Help for EML to NSF Converter.", "help",
         &CMainFrame::OnHelp, about},
        {ID_RIBBON_ABOUT, "aboutAction", "About", "About EML to NSF Converter.", "about",
         &CMainFrame::OnAbout, about},
    };
    for (const Command &c : commands) {
        QAction *action = addCommand(c.id, c.objectName, c.label, c.toolTip, c.image, c.handler);
        m_pRibbonBar->addButton(c.panel, action);
    }
    // The application button's menu: what is done with a database once it is made.
    auto *appMenu = new QMenu(this);
    appMenu->setObjectName(QStringLiteral("applicationMenu"));
    appMenu->addAction(addCommand(ID_APP_EXPORT_DXL, "exportDxlAction", "Export for Notes (DXL)...",
                                  "Export a converted database as DXL files for Notes or Domino.",
                                  "export", &CMainFrame::OnExportDxl));
    m_pRibbonBar->setApplicationMenu(appMenu);
    // The usual keys. Stop's keys act only while it is enabled, that is while a process runs.
    commandAction(ID_RIBBON_OPEN)->setShortcut(QKeySequence::Open);
    commandAction(ID_RIBBON_SAVE)->setShortcut(QKeySequence::Save);
    commandAction(ID_RIBBON_EXPORT)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    commandAction(ID_RIBBON_STOP)
        ->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Period)});
    commandAction(ID_RIBBON_HELP)->setShortcut(QKeySequence::HelpContents);
    for (QAction *action : std::as_const(m_actions))
        addAction(action); // shortcuts work wherever the focus is in the window

    // The caption bar sits under the ribbon, across the whole width of the window.
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("ribbonArea"));
    auto *column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_pRibbonBar);
    setMenuWidget(top);
}

void CMainFrame::createStatusBar()
{
    m_pStatusBar = new CRibbonStatusBarCls(this);
    m_pStatusBar->addTextPane(ID_STATUSBAR_PANE_APPNAME, QString::fromLatin1(strings::kAppName));
    m_pStatusBar->setContextMenuPolicy(Qt::PreventContextMenu);
    setStatusBar(m_pStatusBar);
    // Borrowed from the status bar; the progress methods and the timer work on the bar through
    // this pointer.
    m_wndProgress = m_pStatusBar->progressBar();
}

void CMainFrame::createDockingWindows()
{
    m_pFileView = new CFileView(this);
    m_pFileView->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_pFileView->setFeatures(QDockWidget::DockWidgetMovable);
    m_pFileView->setProperty("controlId", ID_VIEW_FILEVIEW);
    addDockWidget(Qt::LeftDockWidgetArea, m_pFileView);
    m_folderModel = std::make_unique<FolderTreeModel>(m_folderTree);
    m_pFileView->setFolderModel(m_folderModel.get());

    m_pOutputWnd = new COutputWnd(this, m_settings.productPage());
    m_pOutputWnd->setAllowedAreas(Qt::AllDockWidgetAreas);
    m_pOutputWnd->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_pOutputWnd->setTitleBarWidget(new QWidget(m_pOutputWnd)); // no gripper, no caption
    m_pOutputWnd->setWindowIcon(IconLibrary::icon(QStringLiteral("output-pane")));
    m_pOutputWnd->setProperty("controlId", ID_VIEW_OUTPUTWND);
    addDockWidget(Qt::BottomDockWidgetArea, m_pOutputWnd);

    // The folder pane was docked first, so it keeps the whole left edge.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    resizeDocks({m_pFileView}, {kFolderPaneWidth}, Qt::Horizontal);
    resizeDocks({m_pOutputWnd}, {firstStartOutputHeight()}, Qt::Vertical);
}

void CMainFrame::createCaptionBar()
{
    // Needs the ribbon column in place: menuWidget() becomes the parent here, and its layout
    // receives the label below.
    m_wndCaptionBar = new QLabel(menuWidget());
    m_wndCaptionBar->setObjectName(QStringLiteral("captionBar"));
    m_wndCaptionBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Captions come from callers, so a character such as < is shown as it stands instead of being
    // read as markup.
    m_wndCaptionBar->setTextFormat(Qt::PlainText);
    m_wndCaptionBar->hide();
    menuWidget()->layout()->addWidget(m_wndCaptionBar);
    OnSetCaption(QString::fromLatin1(strings::kAppName));
    OnViewCaptionBar();
}

void CMainFrame::OnViewCaptionBar()
{
    m_wndCaptionBar->show();
    m_wndCaptionBar->update();
}

void CMainFrame::OnApplicationLook(int id)
{
    // Override cursors stack in Qt, so this call and the restore at the end must stay paired; an
    // early return between them would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_nAppLook = id;
    // Every look number draws the window in the same style.
    setStyleSheet(QString::fromLatin1(kFrameStyle));
    update();
    m_settings.setAppLook(m_nAppLook);
    QApplication::restoreOverrideCursor();
}

void CMainFrame::updateCommandUI()
{
    // The process the Stop question asks about has ended: the question goes with it.
    if (m_bStopQuestionOpen && m_app.GetRunning() != 1) {
        m_bStopQuestionOpen = false;
        m_ui.closeOpenQuestion();
    }
    if (QAction *stop = commandAction(ID_RIBBON_STOP))
        stop->setEnabled(m_app.runState().stopEnabled());
    if (QAction *search = commandAction(ID_RIBBON_SEARCH))
        search->setEnabled(false);
}

// ---------------------------------------------------------------------------------------
// Commands

bool CMainFrame::RefuseWhileRunning()
{
    // A stopped worker may still be finishing: it counts as running for every start.
    if (!m_app.runState().mustRefuseStart())
        return false;
    // The user learns the reason here, so a caller that gets true only has to return.
    message(QString::fromLatin1(RunState::kStopToContinue));
    return true;
}

IUserInterface::Answer CMainFrame::ask(const QString &text, IUserInterface::Icon icon)
{
    return m_ui.messageBox(this, text, QString::fromLatin1(strings::kAppTitle), icon,
                           IUserInterface::Buttons::YesNo);
}

void CMainFrame::OnStop()
{
    if (m_app.GetRunning() != 1 || m_bStopQuestionOpen)
        return;
    m_bStopQuestionOpen = true;
    const IUserInterface::Answer answer =
        ask(QString::fromLatin1(RunState::kStopQuestion), IUserInterface::Icon::Information);
    m_bStopQuestionOpen = false;
    // A process that ended while the question was up leaves nothing to stop: the answer
    // then changes nothing.
    if (answer == IUserInterface::Answer::Yes && m_app.GetRunning() == 1)
        m_app.SetRunning(0);
}

void CMainFrame::OnSaveLog()
{
    if (RefuseWhileRunning())
        return;
    if (m_folderTree.GetCount() == 0) {
        message(QString::fromLatin1(strings::kSelectEmlFirst));
        return;
    }
    m_app.SetRunning(1); // every other command refuses while the picker is open

    IUserInterface::SaveFileRequest request;
    request.nameFilter = QString::fromLatin1(strings::kLogFileFilter);
    request.defaultSuffix = QString::fromLatin1(strings::kLogFileSuffix);
    request.confirmOverwrite = true;
    const QString path = m_ui.saveFileName(this, request);
    if (path.isEmpty()) {
        // Cancelled: nothing to report.
        m_app.SetRunning(0);
        return;
    }

    const QStringList lines = m_pOutputWnd->lines(); // a snapshot: later lines are not in it
    // Never over one of the source's messages: the next scan would read the log as one.
    const LogFileWriter::Result result =
        LogFileWriter::writeFile(path, lines, {{m_app.m_strEmlFolder}, {}});
    m_app.SetRunning(0);
    if (!result.ok) {
        message(result.error);
        return;
    }
    if (lines.isEmpty())
        return; // an empty log leaves an empty file and no message
    OnAppendLog(QString::fromLatin1(strings::kLogSaved));
    message(QString::fromLatin1(strings::kLogSaved));
}

void CMainFrame::OnHelp()
{
    const QString path = QFileInfo(programfiles::locate(QString::fromLatin1(strings::kHelpFileName),
                                                        m_app.programFolder()))
                             .absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        message(QString::fromLatin1(strings::kHelpMissing));
        return;
    }
    // Most Linux desktops have no program for CHM files: say where the file is and what
    // reads it, rather than nothing happening.
    if (!m_ui.shellOpen(path))
        message(QString::fromLatin1(strings::kHelpNoViewer).arg(path));
}

void CMainFrame::OnAbout()
{
    // The same dialog object is shown each time; it refills its texts and links whenever it is
    // shown.
    m_dlgAbout.exec();
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // The frame is never destroyed here: a confirmed close asks the application to end,
    // and the frame goes when the event loop has returned.
    event->ignore();
    if (m_bQuitRequested)
        return;
    if (m_app.runState().mustRefuseStart()) {
        message(QString::fromLatin1(RunState::kStopToClose));
        return;
    }
    if (ask(QString::fromLatin1(strings::kCloseQuestion), IUserInterface::Icon::Question) !=
        IUserInterface::Answer::Yes)
        return;
    m_bQuitRequested = true;
    SaveWorkspace();
    m_app.CleanTempWorkFolder();
    OnAppendLog(QString::fromLatin1(strings::kApplicationClosed));
    (void)m_ui.shellOpen(m_settings.productPage());
    emit quitRequested(CPellamyApp::kExitAfterClose);
}

// ---------------------------------------------------------------------------------------
// Notifications

int CMainFrame::OnProgressRange(int low, int high)
{
    m_wndProgress->setRange(low, high);
    // 0 is pulled into the new range: 0 to 100 starts at 0, 10 to 50 at 10, and -20 to -5 at -5.
    m_wndProgress->setValue(qBound(low, 0, high));
    return 1;
}

int CMainFrame::OnProgressPos(int pos)
{
    // Zero and negative positions are answered with 1 but leave the bar where it is.
    // setProgressPos() does not pass through here and hands 0 on to the bar.
    if (pos > 0)
        m_wndProgress->setValue(pos);
    return 1;
}

int CMainFrame::OnSelectOutputTab(int index)
{
    (void)m_pOutputWnd->SelectPage(index); // a page that does not exist changes nothing
    return 1;
}

int CMainFrame::OnSetCaption(const QString &text)
{
    // The payload is kept as well as shown, so the last caption can be read back from the frame.
    m_strCaptionText = text;
    m_wndCaptionBar->setText(text);
    return 1;
}

int CMainFrame::OnShowPreview(const QString &url)
{
    m_strPreviewUrl = url;
    m_pPreview->ShowPage(url);
    m_pPreview->update();
    return 1;
}

int CMainFrame::OnAppendLog(const QString &line)
{
    m_strLogLine = line;
    m_pOutputWnd->AppendLine(line);
    return 1;
}

void CMainFrame::reselectListedFolder()
{
    // An item the model cannot place gives an invalid index, and the current selection then stays.
    const QModelIndex listed = m_folderModel->indexForItem(m_hListedItem);
    if (listed.isValid())
        m_pFileView->tree()->SelectItem(listed);
}

bool CMainFrame::startOperation(std::function<void(CMainFrame &)> procedure)
{
    // On success the flag stays set on the worker's behalf. The procedure is moved on, so the
    // local copy is not to be used after this call.
    if (StartWorker(std::move(procedure)))
        return true;
    // Cannot happen while the refusals hold; never leave the flag set with no worker.
    m_app.SetRunning(0);
    message(QString::fromLatin1(RunState::kStopToContinue));
    return false;
}

void CMainFrame::OnProgressTimer()
{
    bool resetRange = false;
    // A Qt progress bar with minimum 0 reports -1 until a value is set; a tick leaves such a bar
    // alone.
    const int position = m_wndProgress->value();
    const int next = RunState::progressTimerStep(position, &resetRange);
    if (position < 0)
        return;
    // The range has to be reset before the test against maximum() below, which would otherwise
    // compare with the old bound.
    if (resetRange)
        m_wndProgress->setRange(0, kProgressSweepMax);
    // Past the upper bound of a narrower range the bar keeps its position: it stays full.
    if (next <= m_wndProgress->maximum())
        m_wndProgress->setValue(next);
}

void CMainFrame::PumpMessages()
{
    // Clicks and keys are delivered too, so a command can run inside this call. A worker blocked
    // in SendToFrame() also gets its answer here.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool CMainFrame::StartWorker(std::function<void(CMainFrame &)> procedure)
{
    // The procedure moves into the closure, which the worker still needs after this function has
    // returned. The closure holds a bare pointer to the frame; the join in the destructor keeps
    // the frame there until the worker is done.
    return m_worker.start([this, procedure = std::move(procedure)] { procedure(*this); });
}

// ---------------------------------------------------------------------------------------
// RunNotifier

void CMainFrame::traceNotification(int code)
{
    // Runs on the calling thread before the hand-over, so a trace tells when a worker asked, not
    // when the window acted.
    qCDebug(lcFrameNotify) << "notification" << code;
}

void CMainFrame::appendLog(const QString &line)
{
    // Capturing by reference works here and in the methods below because SendToFrame() returns
    // after the handler has run. With a plain queued call the caller's arguments could be gone by
    // then.
    SendToFrame(WM_APPEND_LOG, [&] { OnAppendLog(line); });
}

void CMainFrame::appendLogLines(const std::vector<LogLine> &lines)
{
    // The window shows routine lines too: it is where a user follows the run.
    SendToFrame(WM_APPEND_LOG, [&] {
        for (const LogLine &line : lines)
            OnAppendLog(line.text);
    });
}

void CMainFrame::setCaption(const QString &text)
{
    SendToFrame(WM_SET_CAPTION, [&] { OnSetCaption(text); });
}

void CMainFrame::selectOutputTab(int index)
{
    SendToFrame(WM_SELECT_OUTPUT_TAB, [&] { OnSelectOutputTab(index); });
}

void CMainFrame::showPreview(const QString &url)
{
    SendToFrame(WM_SHOW_PREVIEW, [&] { OnShowPreview(url); });
}

void CMainFrame::showProgress(bool visible)
{
    // SendToFrame() uses the code for tracing alone, so 0 will do where a call has no code of its
    // own.
    SendToFrame(0, [&] { m_wndProgress->setVisible(visible); });
}

void CMainFrame::setProgressRange(qint64 low, qint64 high)
{
    SendToFrame(WM_PROGRESS_RANGE, [&] {
        // Unlike in OnProgressRange(), the bar starts at the low end, not at 0 pulled into the
        // range. A range of 0 to 5,000,000,000 is cut to 0 to 2,147,483,647, and positions beyond
        // that bound show a full bar.
        m_wndProgress->setRange(clampToInt(low), clampToInt(high));
        m_wndProgress->setValue(clampToInt(low));
    });
}

void CMainFrame::setProgressPos(qint64 pos)
{
    SendToFrame(WM_PROGRESS_POS, [&] { m_wndProgress->setValue(clampToInt(pos)); });
}

void CMainFrame::startProgressTimer()
{
    // A QTimer has to be started and stopped from its own thread, so a worker must go through the
    // frame. Starting a timer that already runs begins its period again.
    SendToFrame(IDT_PROGRESS, [&] { m_progressTimer.start(); });
}

void CMainFrame::stopProgressTimer()
{
    SendToFrame(IDT_PROGRESS, [&] { m_progressTimer.stop(); });
}

void CMainFrame::message(const QString &text, Icon icon, const QString &caption)
{
    // A worker that calls this waits until the user has answered the box, so its run stands still
    // for that time.
    SendToFrame(0, [&] {
        // The flag is set and read on the window's thread, so it needs no lock.
        if (m_bShuttingDown)
            return; // the window is going away: nobody is left to answer a box
        (void)m_ui.messageBox(this, text,
                              caption.isEmpty() ? QString::fromLatin1(strings::kAppTitle) : caption,
                              toUiIcon(icon));
    });
}
