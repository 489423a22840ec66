// The main frame's browsing commands: Open (the source dialog and the folder scan), the
// folder listing into the grid, and the export of the grid as an HTML report.

#include "app/CMainFrame.h"

#include "app/CPellamyApp.h"
#include "core/ListRowBatcher.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "store/FolderScan.h"
#include "store/FolderTreeModel.h"
#include "store/ListingJob.h"
#include "views/CFileView.h"
#include "views/COrvoFileSettingDlg.h"
#include "views/COrvoGridCtrl.h"
#include "views/COrvoStaticViewer.h"
#include "views/ListReportWriter.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QProgressBar>

#include <functional>

namespace {
/// The start line's time, e.g. "Dec-13-2024(09-45-12-PM)": English month names whatever
/// the user's locale, so log excerpts read the same everywhere.
QString startTimeText(const QDateTime &moment)
{
    return QLocale::c().toString(moment, QStringLiteral("MMM-dd-yyyy(hh-mm-ss-AP)"));
}

/// Keeps the wait cursor up until the command returns, whichever way it returns.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
} // namespace

// ---------------------------------------------------------------------------------------
// Open

void CMainFrame::OnOpen()
{
    if (RefuseWhileRunning())
        return;
    COrvoFileSettingDlg dialog(m_ui, this);
    if (dialog.exec() != QDialog::Accepted)
        return; // the previous tree stays
    m_app.m_strEmlFolder = dialog.emlFolder();
    m_app.SetTempFolder(dialog.tempFolder());
    const QString rootPath = m_app.m_strEmlFolder;
    m_app.SetRunning(1);

    m_pPreview->ClearMessage();
    m_folderModel->beginRebuild();
    m_folderTree.DeleteAllItems();
    m_folderModel->endRebuild();
    m_hListedItem = FolderTree::kNoItem;
    m_pGrid->RemoveAll();
    m_app.CleanTempWorkFolder();

    OnSelectOutputTab(kLogPage);
    OnSetCaption(rootPath);
    OnAppendLog(rootPath + QLatin1String(strings::kFolderSelected));
    OnAppendLog(QLatin1String(strings::kConversionStarts) +
                startTimeText(QDateTime::currentDateTime()));
    m_wndProgress->show();
    m_wndProgress->setRange(0, kProgressSweepMax);
    m_wndProgress->setValue(0);
    m_progressTimer.start();

    // The scan walks the whole tree below the root; on the worker it leaves the window
    // free to repaint and the progress bar moving, however large the tree.
    startOperation([rootPath](CMainFrame &frame) { frame.ScanThreadProc(rootPath); });
}

void CMainFrame::ScanThreadProc(const QString &rootPath)
{
    // The tree shown is changed on the user-interface thread only: the scan fills a tree
    // of its own, which then replaces the shown one in one step.
    FolderTree scanned;
    (void)ScanSourceFolder(scanned, rootPath, [this](const QString &line) { appendLog(line); });
    SendToFrame(WM_LIST_FOLDER, [&] {
        adoptScannedTree(scanned);
        m_progressTimer.stop();
        m_wndProgress->hide();
        m_app.SetRunning(0);
        OnAppendLog(QString::fromLatin1(strings::kSelectFolderToList));
    });
}

void CMainFrame::adoptScannedTree(const FolderTree &scanned)
{
    m_folderModel->beginRebuild();
    m_folderTree.DeleteAllItems();
    const std::function<void(FolderTree::Item, FolderTree::Item)> copyChildren =
        [&](FolderTree::Item from, FolderTree::Item to) {
            for (const FolderTree::Item child : scanned.GetChildren(from)) {
                const FolderTree::Item copy = m_folderTree.InsertItem(
                    scanned.GetItemText(child), to, FolderTree::InsertPos::Last);
                m_folderTree.SetItemData(copy, scanned.GetItemData(child));
                copyChildren(child, copy);
                if (scanned.IsExpanded(child))
                    m_folderTree.Expand(copy);
            }
        };
    copyChildren(FolderTree::kRootLevel, FolderTree::kRootLevel);
    m_folderModel->endRebuild();
    m_pFileView->ApplyExpansion();
}

// ---------------------------------------------------------------------------------------
// Folder listing

int CMainFrame::OnListFolder(FolderTree::Item item)
{
    if (m_app.runState().mustRefuseStart()) {
        // The tree goes back to the folder whose messages the grid is showing.
        reselectListedFolder();
        message(QString::fromLatin1(RunState::kStopToContinue));
        return 0;
    }
    m_hListedItem = item;
    m_app.SetRunning(1);

    m_pPreview->ClearMessage();
    OnShowPreview(CreateBlankPreviewPage());
    OnSelectOutputTab(kLogPage);
    PumpMessages();

    const QString folderName = m_folderTree.GetItemText(item);
    OnSetCaption(folderName);
    OnAppendLog(QLatin1String(strings::kPleaseWaitWhile) + folderName +
                QLatin1String(strings::kFolderIsScanning));
    m_pGrid->RemoveAll();
    return startOperation([](CMainFrame &frame) { frame.ListFolderThreadProc(); }) ? 1 : 0;
}

void CMainFrame::ListFolderThreadProc()
{
    QString listedFolder;
    {
        // Rows reach the grid in batches: thousands of rows cost the window a few dozen
        // calls, and the caption still counts exactly the rows shown.
        ListRowBatcher batcher(*this);
        if (m_listBatchClock)
            batcher.setClock(m_listBatchClock);
        ListingJob job(m_app.runState(), batcher, m_engine);
        listedFolder = job.run(m_folderTree, m_hListedItem, m_summaries).listedFolder;
    }
    if (!listedFolder.isEmpty())
        m_strListedFolder = listedFolder;
}

void CMainFrame::addListRow(const MessageSummary &summary, qint64 rowIndex)
{
    addListRows({ListRow{summary, rowIndex}});
}

void CMainFrame::addListRows(const std::vector<ListRow> &rows)
{
    QList<COrvoGridCtrl::GridRow> gridRows;
    gridRows.reserve(qsizetype(rows.size()));
    for (const ListRow &row : rows)
        gridRows.append(COrvoGridCtrl::RowFromSummary(row.summary, row.rowIndex));
    SendToFrame(WM_PROGRESS_POS, [&] { m_pGrid->AppendRows(gridRows); });
}

// ---------------------------------------------------------------------------------------
// List export

void CMainFrame::OnExportHtml()
{
    if (RefuseWhileRunning())
        return;
    if (m_pGrid->GetRowCount() == 0) {
        message(QString::fromLatin1(strings::kNoItemToExport));
        return;
    }
    const WaitCursor waitCursor;

    IUserInterface::SaveFileRequest request;
    request.nameFilter = QString::fromLatin1(strings::kHtmlFileFilter);
    request.defaultSuffix = QString::fromLatin1(strings::kHtmlFileSuffix);
    request.confirmOverwrite = true;
    const QString path = m_ui.saveFileName(this, request);
    if (path.isEmpty()) {
        m_app.SetRunning(0);
        message(QString::fromLatin1(strings::kSelectHtmlPath));
        return;
    }
    m_app.SetRunning(1);
    OnSelectOutputTab(kLogPage);

    const ListReportWriter::Result result =
        ListReportWriter::writeFile(path, m_pGrid->ExportToHTML(), {{m_app.m_strEmlFolder}, {}});
    m_app.SetRunning(0);
    if (!result.ok) {
        // The fixed text, then what was wrong with the file, so the user can choose better.
        message(QString::fromLatin1(strings::kHtmlCreateFailed) + QStringLiteral("\n\n") +
                result.error);
        return;
    }
    message(QString::fromLatin1(strings::kHtmlSaved));
    (void)m_ui.shellOpen(path); // a desktop without a program for the file says nothing
}
