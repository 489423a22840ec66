// The main frame: ribbon, panes, command enablement, Stop, refusals, closing, and the
// notifications workers send from their own thread.

#include "FrameFixture.h"

#include "app/CRibbonBarCls.h"
#include "app/CRibbonStatusBarCls.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "support/TestSupport.h"
#include "views/CFileView.h"
#include "views/COrvoFileSettingDlg.h"
#include "views/COrvoGridCtrl.h"
#include "views/COrvoStaticViewer.h"
#include "views/COrvotekWebBrowser.h"
#include "views/COutputWnd.h"
#include "views/CPellamyView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeView>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Answer = IUserInterface::Answer;
using Icon = IUserInterface::Icon;

// The expected texts are UTF-8 literals; decoding them here lets them be compared directly with
// the QString values the widgets return.
QString qs(const char *text)
{
    return QString::fromUtf8(text);
}

// Reads the log through the output window, so a test compares the order of the lines as well as
// their text.
QStringList logLines(CMainFrame &frame)
{
    return frame.m_pOutputWnd->lines();
}

/// Delivers queued events until `done` holds (or 5 s pass).
bool waitFor(const std::function<bool()> &done)
{
    // qWaitFor runs the event loop between checks of the condition, which is what lets calls
    // queued by a worker arrive. It returns false on timeout, so callers have to check the result.
    return QTest::qWaitFor(done, 5000);
}

// ------------------------------------------------------------------------------------
// Ribbon

struct RibbonButtonCase {
    // Also becomes the suffix of the test name, so it must be unique within the suite and hold
    // only letters, digits or underscores.
    const char *name;
    int id;
    const char *label;
    const char *toolTip;
    // Zero-based ribbon panel; the cases below use 0 and 1.
    int panel;
    // Zero-based place of the button within its panel, so reordering the ribbon means renumbering
    // the cases.
    int index;
};

// GoogleTest finds this by argument-dependent lookup and prints the short name in failures instead
// of the raw bytes of the struct.
void PrintTo(const RibbonButtonCase &c, std::ostream *os)
{
    *os << c.name;
}

class RibbonButtonTest : public FrameFixture,
                         public ::testing::WithParamInterface<RibbonButtonCase> {};

TEST_P(RibbonButtonTest, SitsInItsPanelWithLabelTooltipAndLargeImage)
{
    const RibbonButtonCase &c = GetParam();
    QAction *action = frame().commandAction(c.id);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), qs(c.label));
    EXPECT_EQ(action->toolTip(), qs(c.toolTip));

    const QList<QToolButton *> buttons = frame().m_pRibbonBar->panelButtons(c.panel);
    // Has to be an ASSERT: the at() on the next line must not run with an index past the end.
    ASSERT_GT(buttons.size(), c.index);
    QToolButton *button = buttons.at(c.index);
    // Compares pointers, not texts: the button has to show the very action that the command table
    // hands out, so that enabling or disabling the command also changes the button.
    EXPECT_EQ(button->defaultAction(), action);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(button->iconSize(), QSize(32, 32));
    const QPixmap image = action->icon().pixmap(32, 32);
    ASSERT_FALSE(image.isNull());
    // A drawn image, not an empty square.
    const QImage pixels = image.toImage();
    // Counts the pixels that are not fully transparent. A 32 by 32 image has 1024 of them, so the
    // limit of 100 asks for roughly a tenth to be drawn; an image that is valid but blank gives 0
    // and fails.
    int opaque = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            opaque += qAlpha(pixels.pixel(x, y)) > 0;
    EXPECT_GT(opaque, 100);
}

// One instance per button: panel 0 holds indices 0 to 5 and panel 1 holds 0 and 1. These counts
// must agree with the panel sizes checked in the layout test below.
INSTANTIATE_TEST_SUITE_P(
    Commands, RibbonButtonTest,
    ::testing::Values(
        RibbonButtonCase{"Open", ID_RIBBON_OPEN, "Open", "Select EML file to recover.", 0, 0},
        RibbonButtonCase{"Stop", ID_RIBBON_STOP, "Stop", "Stop the process.", 0, 1},
        RibbonButtonCase{"Save", ID_RIBBON_SAVE, "Save", "Select folders to save data.", 0, 2},
        RibbonButtonCase{"Search", ID_RIBBON_SEARCH, "Search", "Search messages.", 0, 3},
        RibbonButtonCase{"Export", ID_RIBBON_EXPORT, "Export", "Save list data to HTML file..", 0,
                         4},
        RibbonButtonCase{"Log", ID_RIBBON_LOG, "Log", "Save log file for the recovery process.", 0,
                         5},
        RibbonButtonCase{"Help", ID_RIBBON_HELP, "Help", "Help for EML to NSF Converter.", 1, 0},
        RibbonButtonCase{"About", ID_RIBBON_ABOUT, "About", "About EML to NSF Converter.", 1, 1}),
    [](const ::testing::TestParamInfo<RibbonButtonCase> &info) {
        return std::string(info.param.name);
    });

using MainFrameTest = FrameFixture;

TEST_F(MainFrameTest, WindowIsLaidOutWithRibbonPanesCaptionAndStatusBar)
{
    // The frame must be shown first, because isVisible() is true only when the parents are visible
    // as well.
    frame().show();
    CRibbonBarCls *ribbon = frame().m_pRibbonBar;
    EXPECT_EQ(frame().windowTitle(), qs("Orvotek EML to NSF Converter"));
    EXPECT_EQ(ribbon->category(), qs("Orvotek EML to NSF Converter"));
    ASSERT_EQ(ribbon->panelCount(), 2);
    EXPECT_EQ(ribbon->panelName(0), qs("Orvotek EML to NSF Converter"));
    EXPECT_EQ(ribbon->panelName(1), qs("About EML to NSF Converter"));
    EXPECT_EQ(ribbon->panelButtons(0).size(), 6);
    EXPECT_EQ(ribbon->panelButtons(1).size(), 2);
    QToolButton *appButton = ribbon->applicationButton();
    EXPECT_EQ(appButton->size(), QSize(42, 42));
    EXPECT_EQ(appButton->toolTip(), qs("Orvotek EML to NSF Converter"));
    EXPECT_TRUE(appButton->text().isEmpty());
    // Its menu holds what is done with a finished database.
    ASSERT_NE(appButton->menu(), nullptr);
    EXPECT_EQ(appButton->menu()->actions().size(), 1);

    EXPECT_EQ(frame().m_wndCaptionBar->text(), qs("Orvotek EML to NSF Converter"));
    EXPECT_TRUE(frame().m_wndCaptionBar->isVisible());
    // Tests the one flag with a mask, so a vertical alignment set beside it does not matter.
    EXPECT_TRUE(frame().m_wndCaptionBar->alignment() & Qt::AlignLeft);

    QLabel *pane = frame().m_pStatusBar->textPane(ID_STATUSBAR_PANE_APPNAME);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->text(), qs("Orvotek EML to NSF Converter"));
    // The frame is on show here, so a false result means that the bar itself is hidden while idle.
    EXPECT_FALSE(frame().m_wndProgress->isVisible());

    EXPECT_EQ(frame().m_pFileView->windowTitle(), qs("Folder List"));
    EXPECT_EQ(frame().dockWidgetArea(frame().m_pFileView), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame().m_pFileView->allowedAreas(), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame().dockWidgetArea(frame().m_pOutputWnd), Qt::BottomDockWidgetArea);

    QTabWidget *tabs = frame().m_pOutputTabs;
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::South);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), qs("Log Window"));
    EXPECT_EQ(tabs->tabText(1), qs("File Viewer"));
    EXPECT_EQ(tabs->widget(0), frame().m_pLogList);
    // The cast brings the preview pointer to the type that widget() returns, so the two can be
    // compared and printed.
    EXPECT_EQ(tabs->widget(1), static_cast<QWidget *>(frame().m_pPreview));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(frame().m_pLogList->count(), 0);
    ASSERT_NE(frame().m_pGrid, nullptr);
    EXPECT_EQ(frame().m_pGrid, frame().m_pView->grid());
    EXPECT_EQ(frame().m_pGrid->GetRowCount(), 0);
    // An identity check: the frame's pointer and its accessor must lead to one and the same tree,
    // since the tests fill the tree through the accessor.
    EXPECT_EQ(frame().m_pTree, &frame().folderTree());
}

TEST(StatusBarTest, PlacesTheProgressBarBetweenFixedInsets)
{
    CRibbonStatusBarCls bar;
    // Shown before resizing, because Qt holds back the resize event of a hidden widget and the bar
    // would not be placed yet.
    bar.show();
    bar.resize(1000, 24);
    // With 250 pixels kept free on each side, 1000 - 250 - 250 leaves a width of 500. Vertically
    // the bar starts at 3 and is 17 high, which leaves 4 of the 24 pixels below it.
    EXPECT_EQ(bar.progressBar()->geometry(), QRect(250, 3, 500, 17));
    // Narrower than both insets: no width left, and nothing breaks.
    bar.resize(400, 24);
    // 400 - 500 would be -100; the width has to stop at 0 instead of going negative.
    EXPECT_EQ(bar.progressBar()->geometry().width(), 0);
}

// ------------------------------------------------------------------------------------
// Enablement, Stop, refusals

TEST_F(MainFrameTest, StopFollowsTheFlagAndSearchIsNeverEnabled)
{
    QAction *stop = frame().commandAction(ID_RIBBON_STOP);
    QAction *search = frame().commandAction(ID_RIBBON_SEARCH);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(search->isEnabled());
    // isVisibleTo() answers as if the frame were shown, which it is not here. Search, at index 3,
    // stays on the ribbon although it cannot be used.
    EXPECT_TRUE(frame().m_pRibbonBar->panelButtons(0).at(3)->isVisibleTo(&frame()));
    for (int id : {ID_RIBBON_OPEN, ID_RIBBON_SAVE, ID_RIBBON_EXPORT, ID_RIBBON_LOG, ID_RIBBON_HELP,
                   ID_RIBBON_ABOUT})
        EXPECT_TRUE(frame().commandAction(id)->isEnabled()) << id;

    // A worker sets and clears the flag from its own thread.
    std::thread([&] { app().SetRunning(1); }).join();
    // The thread has been joined, so the flag is already set; the wait gives the change time to
    // reach the action on this thread.
    EXPECT_TRUE(waitFor([&] { return stop->isEnabled(); }));
    EXPECT_FALSE(search->isEnabled());
    std::thread([&] { app().SetRunning(0); }).join();
    EXPECT_TRUE(waitFor([&] { return !stop->isEnabled(); }));

    // A live worker alone does not enable Stop: Stop follows the flag.
    app().runState().setWorkerAlive(true);
    // Delivers anything the call above may have queued; without this the negative check could pass
    // merely because the update had not arrived yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(stop->isEnabled());
    // No thread stands behind this mark, so the test has to clear it itself before the fixture is
    // taken down.
    app().runState().setWorkerAlive(false);
}

TEST_F(MainFrameTest, StopAsksFirstAndClearsTheFlagOnlyOnYes)
{
    app().SetRunning(1);
    // The answers are used up in order, one per question: No for the triggered action, then Yes
    // for the direct OnStop() call.
    m_ui.yesNoAnswers = {Answer::No, Answer::Yes};

    frame().commandAction(ID_RIBBON_STOP)->trigger();
    ASSERT_EQ(m_ui.boxes.size(), 1);
    EXPECT_EQ(m_ui.boxes[0].text, qs("Are you sure to stop the running process?"));
    EXPECT_EQ(m_ui.boxes[0].caption, qs("Orvotek EML to NSF Converter v1.0"));
    EXPECT_EQ(m_ui.boxes[0].icon, Icon::Information);
    EXPECT_EQ(m_ui.boxes[0].buttons, IUserInterface::Buttons::YesNo);
    // After No the flag is still 1, so a running operation goes on undisturbed.
    EXPECT_EQ(app().GetRunning(), 1);

    frame().OnStop();
    EXPECT_EQ(m_ui.boxes.size(), 2);
    EXPECT_EQ(app().GetRunning(), 0);

    // Idle: Stop invoked anyway shows nothing and changes nothing.
    frame().OnStop();
    frame().commandAction(ID_RIBBON_STOP)->trigger();
    EXPECT_EQ(m_ui.boxes.size(), 2);
    EXPECT_EQ(app().GetRunning(), 0);
}

// Each instance sets just one of the two conditions, which proves that either of them alone is
// enough to refuse a start.
struct RefusalCase {
    const char *name;
    bool flag;        ///< the running flag is set
    bool workerAlive; ///< a stopped worker is still finishing
};

class RefusalTest : public FrameFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, EveryStartIsRefusedWithTheStopMessage)
{
    app().SetRunning(GetParam().flag ? 1 : 0);
    app().runState().setWorkerAlive(GetParam().workerAlive);
    // A folder has to be present, since OnListFolder() below needs an item and Save on an empty
    // tree has a message of its own. With it in place, the refusal must come ahead of the other
    // checks.
    frame().folderTree().InsertItem(qs("/mail"));
    const QString refusal = qs("Please stop the running process to continue the process.");

    for (int id : {ID_RIBBON_OPEN, ID_RIBBON_SAVE, ID_RIBBON_EXPORT, ID_RIBBON_LOG}) {
        // Emptied for each command, so the exact comparison below also proves that a refusal shows
        // one box and not several.
        m_ui.boxes.clear();
        frame().commandAction(id)->trigger();
        ASSERT_EQ(m_ui.boxTexts(), QStringList{refusal}) << id;
        EXPECT_EQ(m_ui.boxes[0].icon, Icon::Information);
        EXPECT_EQ(m_ui.boxes[0].caption, qs("Orvotek EML to NSF Converter v1.0"));
    }
    // The refusal has to come before a file name is asked for; otherwise the user would choose a
    // file for nothing.
    EXPECT_TRUE(m_ui.saveRequests.isEmpty());
    m_ui.boxes.clear();
    // These two handlers report a refusal by returning 0; an accepted listing returns 1, as the
    // next test shows.
    EXPECT_EQ(frame().OnListFolder(frame().folderTree().GetRootItem()), 0);
    // The grid has no rows here, so the message also shows that the busy check comes before row 0
    // is looked up.
    EXPECT_EQ(frame().OnPreviewMessage(0), 0);
    EXPECT_EQ(m_ui.boxTexts(), QStringList({refusal, refusal}));
    // A refusal changes no state.
    EXPECT_EQ(app().GetRunning(), GetParam().flag ? 1 : 0);
    EXPECT_EQ(frame().m_hListedItem, FolderTree::kNoItem);
    // The mark was set by hand and no worker will clear it, so it must not be left for the
    // teardown.
    app().runState().setWorkerAlive(false);
}

INSTANTIATE_TEST_SUITE_P(Busy, RefusalTest,
                         ::testing::Values(RefusalCase{"FlagSet", true, false},
                                           RefusalCase{"StoppedWorkerStillAlive", false, true}),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) {
                             return std::string(info.param.name);
                         });

// Lists the root first so that there is a folder to return to, then moves the view to the child
// while busy. The refusal must keep the listed item and move the view back; otherwise the tree
// would point at a folder whose messages are not in the grid.
TEST_F(MainFrameTest, ARefusedListingTakesTheTreeBackToTheListedFolder)
{
    FolderTree &tree = frame().folderTree();
    const FolderTree::Item root = tree.InsertItem(qs("/mail"));
    const FolderTree::Item inbox = tree.InsertItem(qs("Inbox"), root);
    EXPECT_EQ(frame().OnListFolder(root), 1);
    EXPECT_EQ(frame().m_hListedItem, root);

    app().SetRunning(1);
    QTreeView *view = frame().m_pFileView->tree();
    view->setCurrentIndex(
        view->model()->index(0, 0, view->model()->index(0, 0))); // the click on Inbox
    EXPECT_EQ(frame().OnListFolder(inbox), 0);
    EXPECT_EQ(frame().m_hListedItem, root);
    EXPECT_EQ(view->currentIndex(), view->model()->index(0, 0));
    // Exactly one text is expected: moving the selection to Inbox and back must not bring up a
    // second refusal.
    EXPECT_EQ(m_ui.boxTexts(),
              QStringList{qs("Please stop the running process to continue the process.")});
}

// The first call meets an empty tree, the second a folder that is present but not checked, so each
// reaches a different message. The checks therefore run in that order: source first, then
// selection.
TEST_F(MainFrameTest, SaveNeedsAnOpenedSourceAndACheckedFolder)
{
    frame().OnSaveNsf();
    frame().folderTree().InsertItem(qs("/mail"));
    frame().OnSaveNsf();
    EXPECT_EQ(m_ui.boxTexts(), QStringList({qs("Please select EML file to recover data."),
                                            qs("Please select folder(s) to save.")}));
    // Neither failed attempt may claim the running flag; with no worker to clear it, later starts
    // would be refused.
    EXPECT_EQ(app().GetRunning(), 0);
}

// ------------------------------------------------------------------------------------
// Closing

TEST_F(MainFrameTest, ClosingWhileRunningIsRefusedAndTheWindowStays)
{
    frame().show();
    // The spy must exist before close() is called, because it records only signals emitted after
    // its construction.
    QSignalSpy quit(&frame(), &CMainFrame::quitRequested);
    app().SetRunning(1);

    // close() returns false when the close event is ignored, which is how the frame refuses.
    EXPECT_FALSE(frame().close());
    EXPECT_TRUE(frame().isVisible());
    EXPECT_EQ(m_ui.boxTexts(),
              QStringList{qs("Please stop the running process to close the application.")});
    EXPECT_EQ(m_ui.boxes[0].icon, Icon::Information);
    EXPECT_EQ(quit.count(), 0);

    // Once the operation has ended, closing asks.
    app().SetRunning(0);
    // Drops the refusal recorded above, so that index 0 is the question.
    m_ui.boxes.clear();
    EXPECT_FALSE(frame().close()); // answered No
    EXPECT_EQ(m_ui.boxTexts(), QStringList{qs("Do you want to close the application?")});
    EXPECT_EQ(m_ui.boxes[0].icon, Icon::Question);
    EXPECT_EQ(m_ui.boxes[0].buttons, IUserInterface::Buttons::YesNo);
    EXPECT_EQ(quit.count(), 0);
}

// The flag is clear here and only the worker mark is set: a thread that was told to stop may still
// be using the frame, so the window must wait for it.
TEST_F(MainFrameTest, ClosingWhileAStoppedWorkerFinishesIsRefused)
{
    app().runState().setWorkerAlive(true);
    EXPECT_FALSE(frame().close());
    EXPECT_EQ(m_ui.boxTexts(),
              QStringList{qs("Please stop the running process to close the application.")});
    app().runState().setWorkerAlive(false);
}

TEST_F(MainFrameTest, AnsweringNoToCloseLeavesEverythingAsItWas)
{
    const QString work = app().GetTempWorkFolder();
    ASSERT_FALSE(work.isEmpty());
    // The name is appended without a separator, so the folder path has to end in one; if it did
    // not, the file would land beside the folder.
    testsupport::writeFile(work + qs("page.mht"), "x");
    frame().OnAppendLog(qs("a line"));
    QSignalSpy quit(&frame(), &CMainFrame::quitRequested);

    m_ui.yesNoAnswers = {Answer::No};
    frame().close();
    EXPECT_EQ(logLines(frame()), QStringList{qs("a line")});
    EXPECT_TRUE(QFileInfo::exists(work + qs("page.mht")));
    // The product page belongs to a confirmed close only, so nothing may be opened after No.
    EXPECT_TRUE(m_ui.opened.isEmpty());
    EXPECT_EQ(quit.count(), 0);
}

// Puts a product page address into the settings, so that the close test can check which address is
// handed to the desktop. The test's user interface records the address.
class ConfirmedCloseTest : public FrameFixture {
    void configureSettings(QSettings &settings) override
    {
        settings.setValue(qs("Addresses/ProductPage"), qs("https://example.test/product"));
    }
};

TEST_F(ConfirmedCloseTest, LogsCleansOpensTheProductPageAndQuitsWith16)
{
    const QString work = app().GetTempWorkFolder();
    // A file two levels down makes the later check prove that the folder is removed with its
    // contents, not just when it is flat or empty.
    testsupport::writeFile(work + qs("nested/deeper/page.mht"), "x");
    frame().OnAppendLog(qs("earlier line"));
    QSignalSpy quit(&frame(), &CMainFrame::quitRequested);

    m_ui.yesNoAnswers = {Answer::Yes};
    frame().close();

    // The closing line is appended after the earlier one: the log is added to, not cleared.
    EXPECT_EQ(logLines(frame()),
              QStringList({qs("earlier line"), qs("Application has been closed.")}));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_EQ(m_ui.opened, QStringList{qs("https://example.test/product")});
    // An ASSERT, since the next line reads the first recorded emission and must not index an empty
    // list.
    ASSERT_EQ(quit.count(), 1);
    // The first at(0) picks the emission, the second its first argument.
    EXPECT_EQ(quit.at(0).at(0).toInt(), 16);

    // The event loop is ending: another close request asks nothing and sends nothing.
    frame().close();
    // Still one box, the question that was answered Yes. A second question or signal here would
    // mean that the frame had forgotten it is already closing.
    EXPECT_EQ(m_ui.boxes.size(), 1);
    EXPECT_EQ(quit.count(), 1);
}

// ------------------------------------------------------------------------------------
// Notifications from a worker

TEST_F(MainFrameTest, WorkerNotificationsRunOnTheUiThreadInOrder)
{
    QThread *uiThread = QThread::currentThread();
    std::atomic<int> offThread{0};
    app().SetRunning(1);
    // The lambda holds references to locals of this test, so they have to outlive the worker.
    ASSERT_TRUE(frame().StartWorker([&](CMainFrame &f) {
        // The worker only stores the result; the check is made on the test's own thread once the
        // worker has ended.
        offThread = QThread::currentThread() != uiThread;
        for (int i = 0; i < 50; ++i)
            f.appendLog(qs("line %1").arg(i));
        f.setCaption(qs("/mail/source"));
        f.selectOutputTab(1);
        f.message(qs("done"));
        // A QTimer can be started only from the thread it lives in, so the worker has to ask for
        // it through the frame.
        f.startProgressTimer();
        f.app().SetRunning(0); // the worker's own end clears the flag
    }));
    // Waits with events running. A plain join would hang, because message() blocks the worker
    // until this thread has shown the box.
    EXPECT_TRUE(waitFor([&] { return !frame().isWorkerAlive(); }));
    EXPECT_EQ(offThread.load(), 1);

    const QStringList lines = logLines(frame());
    ASSERT_EQ(lines.size(), 50);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(lines[i], qs("line %1").arg(i));
    EXPECT_EQ(frame().m_wndCaptionBar->text(), qs("/mail/source"));
    EXPECT_EQ(frame().m_pOutputTabs->currentIndex(), 1);
    EXPECT_EQ(m_ui.boxTexts(), QStringList{qs("done")});
    // The timer is looked up by object name among the direct children, so renaming it or giving it
    // another parent breaks this test.
    auto *timer = frame().findChild<QTimer *>(qs("IDT_PROGRESS"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 100);
    // Stop is switched off by the flag the worker cleared, and that update may arrive after the
    // worker has gone.
    EXPECT_TRUE(waitFor([&] { return !frame().commandAction(ID_RIBBON_STOP)->isEnabled(); }));

    // The same notifications from the user-interface thread are direct calls.
    frame().appendLog(qs("from the window"));
    // No wait before this check: on this thread the line must be in the log by the time
    // appendLog() returns.
    EXPECT_EQ(logLines(frame()).constLast(), qs("from the window"));
}

TEST_F(MainFrameTest, OnlyOneWorkerAtATime)
{
    // Holds the first worker in its loop, so that the second start surely meets an occupied slot.
    std::atomic<bool> release{false};
    ASSERT_TRUE(frame().StartWorker([&](CMainFrame &) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }));
    EXPECT_TRUE(app().runState().isWorkerAlive());
    // A refused start reports false and must not run or queue its function.
    EXPECT_FALSE(frame().StartWorker([](CMainFrame &) {}));
    release = true;
    EXPECT_TRUE(waitFor([&] { return !frame().isWorkerAlive(); }));
    EXPECT_FALSE(app().runState().isWorkerAlive());
    // Once the first worker has ended, the slot can be used again.
    EXPECT_TRUE(frame().StartWorker([](CMainFrame &) {}));
}

// The moment a worker ends, the refusal test and the worker slot agree: a start that the
// test lets through always gets its worker (else the flag would stay set with none).
TEST_F(MainFrameTest, AStartTheMomentAWorkerEndsGetsItsWorker)
{
    // The gap between the end of a worker and the release of its slot is very short, so the start
    // is repeated 300 times to hit it.
    for (int round = 0; round < 300; ++round) {
        // No events are delivered in this loop, so the refusal has to be lifted from the worker's
        // side. If that waited for a call queued to this thread, the loop would never end.
        while (app().runState().mustRefuseStart()) {
            // spin: catch the very first moment the refusal lifts
        }
        // Claims the run before a worker exists, the same order a real start uses; the worker then
        // clears the flag as its only work.
        ASSERT_TRUE(app().runState().tryBegin());
        ASSERT_TRUE(frame().StartWorker([](CMainFrame &f) { f.app().SetRunning(0); }))
            << "round " << round;
    }
    EXPECT_TRUE(waitFor([&] { return !frame().isWorkerAlive(); }));
}

// The worker is blocked on this thread while this thread destroys the frame, so simply joining it
// would leave each waiting for the other. The worker passes two hurdles: the pending message()
// call, then a loop that ends only when the flag is cleared.
TEST_F(MainFrameTest, WorkerBlockedInANotificationWhileTheWindowGoesDoesNotDeadlock)
{
    std::atomic<bool> aboutToNotify{false};
    std::atomic<bool> notified{false};
    std::atomic<bool> returned{false};
    app().SetRunning(1);
    ASSERT_TRUE(frame().StartWorker([&](CMainFrame &f) {
        aboutToNotify = true;
        f.message(qs("a box nobody will answer")); // blocks until the UI thread runs it
        f.appendLog(qs("after the box"));
        notified = true;
        // A polling worker: runs until the flag is cleared.
        while (f.app().GetRunning() == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        returned = true;
    }));
    // Keep the UI thread from delivering anything until the worker waits on it.
    while (!aboutToNotify)
        std::this_thread::yield();
    // aboutToNotify is set just before message() is called; the pause gives the worker time to get
    // from there into the blocking call.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Confirms that the worker has not got past message(), without which the rest would not test
    // the blocked case.
    ASSERT_FALSE(notified);

    m_frame.reset(); // must deliver the pending call, stop the worker and join it

    EXPECT_TRUE(notified);
    // Can be read straight after the reset because the frame joins its worker before it is gone. A
    // true value also shows that the flag was cleared, since the polling loop has no other way
    // out.
    EXPECT_TRUE(returned);
    EXPECT_FALSE(app().runState().isWorkerAlive());
    // The pending call is run so that the worker can go on, but it must not open a box that nobody
    // could answer.
    EXPECT_TRUE(m_ui.boxes.isEmpty()) << "no dialog while the window is going away";
}

// ------------------------------------------------------------------------------------
// Progress bar, tabs, context menus, look

TEST_F(MainFrameTest, ProgressTimerStepsWrapsAtTheEndAndStaysFullInANarrowRange)
{
    QProgressBar *bar = frame().m_wndProgress;
    bar->setRange(0, 1000);
    // Starts one step below the maximum, so three ticks give 1000, then 0, then 1.
    bar->setValue(999);
    frame().OnProgressTimer();
    EXPECT_EQ(bar->value(), 1000);
    frame().OnProgressTimer(); // wraps: back to 0 in this tick
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->maximum(), 1000);
    frame().OnProgressTimer();
    EXPECT_EQ(bar->value(), 1);

    frame().OnProgressRange(0, 50);
    // Setting a range also puts the position back to its start, so the ticks below count from 0.
    EXPECT_EQ(bar->value(), 0);
    for (int i = 0; i < 60; ++i)
        frame().OnProgressTimer();
    // Sixty ticks over a range of 50 show that the bar stops at the end. Had it wrapped as above,
    // tick 51 would give 0 and tick 60 would give 9.
    EXPECT_EQ(bar->value(), 50);

    // QProgressBar::reset() puts the value one below the minimum, here -1, and a tick must not
    // turn that into a position.
    bar->reset(); // no position: the timer does nothing
    frame().OnProgressTimer();
    EXPECT_LT(bar->value(), 0);
}

// 40 is set first, because with a bar still at 0 an accepted 0 could not be told from an ignored
// one.
TEST_F(MainFrameTest, ProgressPositionIgnoresZeroAndNegativeValues)
{
    frame().OnProgressRange(0, 100);
    frame().OnProgressPos(40);
    frame().OnProgressPos(0);
    frame().OnProgressPos(-5);
    EXPECT_EQ(frame().m_wndProgress->value(), 40);
}

TEST_F(MainFrameTest, SelectingAnOutputTabThatDoesNotExistChangesNothing)
{
    EXPECT_EQ(frame().OnSelectOutputTab(1), 1);
    EXPECT_EQ(frame().m_pOutputTabs->currentIndex(), 1);
    // The return value is the tab that is current afterwards, not the one asked for. With two
    // tabs, 7 and -1 are both out of range and leave 1 in place.
    EXPECT_EQ(frame().OnSelectOutputTab(7), 1);
    EXPECT_EQ(frame().OnSelectOutputTab(-1), 1);
    EXPECT_EQ(frame().m_pOutputTabs->currentIndex(), 1);
    frame().OnSelectOutputTab(0);
    EXPECT_EQ(frame().m_pOutputTabs->currentIndex(), 0);
}

TEST_F(MainFrameTest, RightClicksShowNoMenuAnywhere)
{
    frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    // QMainWindow would build a menu here for showing and hiding docks and toolbars; returning
    // null turns it off.
    EXPECT_EQ(frame().createPopupMenu(), nullptr);
    // For the log list the viewport is the target, since that is the widget in an item view that
    // receives the mouse's context menu events.
    const QList<QWidget *> targets = {frame().m_pRibbonBar,
                                      frame().m_pStatusBar,
                                      frame().m_wndCaptionBar,
                                      frame().m_pLogList->viewport(),
                                      frame().m_pOutputTabs->tabBar(),
                                      frame().m_pFileView};
    for (QWidget *target : targets) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                target->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(target, &event);
        // Gives a menu that is opened by a queued call the chance to appear before the check.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << target->objectName().toStdString();
        // Closes an unexpected popup, so that one failure does not spread to the widgets that
        // follow.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }
}

TEST_F(MainFrameTest, UsualKeysReachTheirCommands)
{
    frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    struct {
        QKeySequence keys;
        int id;
    } cases[] = {{QKeySequence::Open, ID_RIBBON_OPEN},
                 {QKeySequence::Save, ID_RIBBON_SAVE},
                 {QKeySequence(Qt::CTRL | Qt::Key_E), ID_RIBBON_EXPORT},
                 {QKeySequence(Qt::Key_F1), ID_RIBBON_HELP},
                 {QKeySequence(Qt::Key_Escape), ID_RIBBON_STOP},
                 {QKeySequence(Qt::CTRL | Qt::Key_Period), ID_RIBBON_STOP}};
    for (const auto &c : cases) {
        QAction *action = frame().commandAction(c.id);
        EXPECT_TRUE(action->shortcuts().contains(c.keys)) << action->objectName().toStdString();
        // A shortcut works across the window only if its action has been added to a widget there;
        // having the keys on the action is not enough.
        EXPECT_TRUE(frame().actions().contains(action)) << action->objectName().toStdString();
    }
    // Stop's keys act only while a process runs: the action is disabled otherwise.
    EXPECT_FALSE(frame().commandAction(ID_RIBBON_STOP)->isEnabled());
    app().SetRunning(1);
    // The shortcut of a disabled action does not fire, so the change of the flag has to reach the
    // action before the key is pressed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame().commandAction(ID_RIBBON_STOP)->isEnabled());
    // Escape runs the same question as the button, and the Yes is needed for the flag to drop.
    m_ui.yesNoAnswers = {Answer::Yes};
    QTest::keyClick(&frame(), Qt::Key_Escape);
    EXPECT_EQ(app().GetRunning(), 0);
    EXPECT_EQ(m_ui.boxTexts(), QStringList{qs("Are you sure to stop the running process?")});
    // Every ribbon button takes the keyboard focus.
    for (QToolButton *button : frame().findChildren<QToolButton *>()) {
        // Skips tool buttons that carry no command, such as those Qt creates inside its own
        // widgets.
        if (button->defaultAction()) {
            EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus) << button->objectName().toStdString();
        }
    }
}

// The window takes 80 percent of each side and is centred: 1920 by 1050 gives 1536 by 840, with
// (1920 - 1536) / 2 = 192 and (1050 - 840) / 2 = 105. In the second case the top offset of 30 is
// added: 30 + (770 - 616) / 2 = 107.
TEST(RestoredWindow, IsASensibleSizeCentredAndWhollyOnTheScreen)
{
    struct {
        QRect available;
        QRect restored;
    } cases[] = {
        {QRect(0, 0, 1920, 1050), QRect(192, 105, 1536, 840)},
        {QRect(0, 30, 1280, 770), QRect(128, 107, 1024, 616)},
        {QRect(1920, 0, 800, 560),
         QRect(1920, 0, 800, 560)}, // smaller than the minimum: the whole area
    };
    for (const auto &c : cases) {
        const QRect restored = CPellamyApp::RestoredGeometry(c.available);
        EXPECT_TRUE(c.available.contains(restored)) << restored.x() << "," << restored.y();
        // Centre and size together fix the position, so the corner needs no check of its own.
        EXPECT_EQ(restored.center(), c.available.center());
        EXPECT_EQ(restored.size(), c.restored.size());
    }
}

TEST_F(MainFrameTest, TitlesAreTheirTextsAloneWithNothingAppended)
{
    // Qt appends an application display name to every title on X11: the window's set-up
    // must leave it unset, and each title is complete by itself.
    CPellamyApp::ConfigureApplication();
    // Qt returns the application name when no display name is set, so equality is how an unset
    // display name looks from outside.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(frame().windowTitle(), qs("Orvotek EML to NSF Converter"));
    EXPECT_EQ(COrvoFileSettingDlg(m_ui).windowTitle(), qs("Select Corrupted EML file"));
}

TEST_F(MainFrameTest, FirstStartWritesTheDefaultLook)
{
    EXPECT_EQ(frame().appLook(), 215);
    // Read while the frame is still open, so the default has to be stored during start-up and not
    // only on closing.
    EXPECT_EQ(m_settings->value(qs("ApplicationLook")).toInt(), 215);
}

// Stores a look before the frame is built. 210 differs from the default of 215, so falling back to
// the default would show.
class StoredLookTest : public FrameFixture {
    void configureSettings(QSettings &settings) override
    {
        settings.setValue(qs("ApplicationLook"), 210);
    }
};

TEST_F(StoredLookTest, AStoredLookIsKeptAndWrittenBack)
{
    EXPECT_EQ(frame().appLook(), 210);
    EXPECT_EQ(m_settings->value(qs("ApplicationLook")).toInt(), 210);
}

} // namespace

// ------------------------------------------------------------------------------------
// Workspace kept between runs

class WorkspaceTest : public FrameFixture {
protected:
    /// The output pane's height as the layout gives it.
    int outputHeight() { return frame().m_pOutputWnd->height(); }

    /// Closes the frame as the user would (answering Yes) and opens a new one on the
    /// same settings, placed as the application places it.
    void restart()
    {
        m_ui.yesNoAnswers = {Answer::Yes};
        // Also checks that a confirmed close reports false: the frame itself is not closed but
        // asks the application to quit.
        EXPECT_FALSE(frame().close()); // the frame stays; the application would end
        // The old frame is destroyed before the new one is built, so the two never share the
        // application object.
        m_frame.reset();
        m_frame = std::make_unique<CMainFrame>(*m_app);
        m_placementRestored = frame().RestoreWindowPlacement();
        // A size is set only when nothing was restored; resizing otherwise would overwrite the
        // placement under test.
        if (!m_placementRestored)
            frame().resize(1000, 700);
        frame().show();
        // An ASSERT in a helper leaves only the helper; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    }

    // Kept as a member because restart() returns nothing; it holds the result of the latest
    // restart.
    bool m_placementRestored = false;
};

TEST_F(WorkspaceTest, AFirstStartShowsTheHeaderBoxAndLinesOfTheMessageBody)
{
    frame().resize(1280, 900);
    frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    // False means that nothing was applied, and the height checked next must then be the
    // first-start one.
    EXPECT_FALSE(frame().RestoreWorkspace()); // nothing stored yet
    EXPECT_EQ(outputHeight(), frame().firstStartOutputHeight());

    // A message previewed there: its body has room for ten lines of the browser's text.
    frame().m_pPreview->ClearMessage();
    // Brings the preview to the front, since a page that is not current may not have been laid out
    // yet.
    frame().m_pOutputTabs->setCurrentIndex(1);
    QApplication::processEvents();
    const QRect browser = frame().m_pPreview->browser()->geometry();
    EXPECT_GT(browser.top(), frame().m_pPreview->headerRect().bottom());
    // Ten lines at 20 pixels each, so at least 200 pixels.
    EXPECT_GE(browser.height(), 10 * 20);
}

TEST_F(WorkspaceTest, PanesPageAndPlacementAreKeptAndRestored)
{
    frame().resize(1000, 700);
    frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    frame().move(40, 30);
    // The sizes are requests that the layout may adjust, which is why the actual ones are read
    // back below and compared after the restart.
    frame().resizeDocks({frame().m_pOutputWnd}, {333}, Qt::Vertical);
    frame().resizeDocks({frame().m_pFileView}, {260}, Qt::Horizontal);
    frame().m_pOutputTabs->setCurrentIndex(1);
    QApplication::processEvents();
    const int pane = outputHeight();
    const int folders = frame().m_pFileView->width();
    const QRect placed = frame().geometry();
    // If the pane had the first-start height anyway, the comparison after the restart would pass
    // even with nothing restored.
    ASSERT_NE(pane, frame().firstStartOutputHeight());

    restart();
    EXPECT_TRUE(m_placementRestored);
    EXPECT_EQ(frame().geometry(), placed);
    EXPECT_EQ(outputHeight(), pane);
    EXPECT_EQ(frame().m_pFileView->width(), folders);
    EXPECT_EQ(frame().m_pOutputTabs->currentIndex(), 1);
    EXPECT_EQ(app().settings().appLook(), frame().appLook()); // kept beside it, as before
}

TEST_F(WorkspaceTest, AStateFromAnotherVersionOrNoStateAtAllIsIgnored)
{
    // restoreState() rejects a state whose version number differs, so this one is well formed but
    // must be turned down. It has to be taken now, while the first frame still exists.
    const QByteArray otherVersion = frame().saveState(CMainFrame::kWorkspaceVersion + 1);
    struct Case {
        const char *name;
        QByteArray geometry;
        QByteArray state;
        // A QVariant, because the cases store a number, a text and no value at all.
        QVariant page;
    };
    // Each case damages all three values in its own way: a geometry cut to 12 bytes with page 7
    // where only 0 and 1 exist, bytes that are no state with a page that is not a number, and
    // empty values.
    const Case cases[] = {
        {"another version", frame().saveGeometry().left(12), otherVersion, 7},
        {"garbage", QByteArray("\x01\xd9\xd0\xcb\x00\x03", 6), QByteArray("not a state"),
         QStringLiteral("front")},
        {"empty", QByteArray(), QByteArray(), QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old frame goes before the settings are written, so nothing it may store on its way
        // out can replace the damaged values.
        m_frame.reset();
        m_settings->setValue(QStringLiteral("Workspace/Geometry"), c.geometry);
        m_settings->setValue(QStringLiteral("Workspace/State"), c.state);
        m_settings->setValue(QStringLiteral("Workspace/OutputPage"), c.page);
        m_frame = std::make_unique<CMainFrame>(*m_app);
        // Damaged geometry has to be reported as not restored, so that the caller sets a size of
        // its own, as the next line does.
        EXPECT_FALSE(frame().RestoreWindowPlacement());
        frame().resize(1000, 700);
        frame().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
        // The first-start layout, whole and working.
        EXPECT_EQ(outputHeight(), frame().firstStartOutputHeight());
        EXPECT_EQ(frame().m_pOutputTabs->currentIndex(), 0);
        EXPECT_TRUE(frame().m_pOutputWnd->isVisible());
        EXPECT_TRUE(frame().m_pFileView->isVisible());
    }
}

TEST_F(WorkspaceTest, AWindowKeptOffEveryScreenComesBackOntoOne)
{
    frame().resize(700, 500);
    frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    // As if kept on a second monitor, right of this one, that is gone now.
    const QRect screen = frame().screen()->availableGeometry();
    frame().move(screen.right() + 2000, screen.top() + 100);
    QApplication::processEvents();

    restart();
    // The placement counts as restored although its position had to be corrected.
    EXPECT_TRUE(m_placementRestored);
    // Only an overlap is required, frame included, so the window need not be back entirely within
    // the screen.
    EXPECT_TRUE(screen.intersects(frame().frameGeometry()))
        << frame().frameGeometry().x() << "," << frame().frameGeometry().y();
}
