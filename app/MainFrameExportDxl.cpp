// The application menu's "Export for Notes (DXL)...": a database and a folder from the
// pickers, then the export on the worker, through the same core as the command line.

#include "app/CMainFrame.h"

#include "app/CPellamyApp.h"
#include "export/DxlExport.h"

#include <QFileInfo>

void CMainFrame::OnExportDxl()
{
    if (RefuseWhileRunning())
        return;
    const QString database = m_ui.openFileName(this, QStringLiteral("Database to export for Notes"),
                                               QStringLiteral("Notes Databases (*.nsf)"));
    if (database.isEmpty())
        return;
    const QString folder = m_ui.folderName(this, QStringLiteral("Folder for the DXL files"),
                                           QFileInfo(database).absolutePath());
    if (folder.isEmpty())
        return;
    m_strDxlDatabase = database;
    m_strDxlFolder = folder;
    m_app.SetRunning(1);
    startOperation([](CMainFrame &frame) { frame.ExportDxlThreadProc(); });
}

void CMainFrame::ExportDxlThreadProc()
{
    DxlExport::Options options;
    options.database = m_strDxlDatabase;
    options.outDir = m_strDxlFolder;
    DxlExport exporter(options, *this);
    // Stop clears the running flag: the export ends after the memo in hand.
    exporter.setKeepGoing([this] { return m_app.GetRunning() == 1; });
    selectOutputTab(0);
    appendLog(QStringLiteral("Exporting %1 for Notes (DXL) into %2")
                  .arg(options.database, options.outDir));
    const DxlExport::Result result = exporter.run();
    QString closing;
    if (!result.started) {
        closing = result.error;
    } else {
        closing = QStringLiteral("Exported %1 of %2 memos into %3 files in %4 (%5 with changes "
                                 "to fit Notes, %6 not exported).")
                      .arg(result.memos)
                      .arg(result.total)
                      .arg(result.files)
                      .arg(options.outDir)
                      .arg(result.changed)
                      .arg(result.failed);
        if (result.stopped)
            closing += QStringLiteral(" The export was stopped.");
    }
    appendLog(closing);
    m_app.SetRunning(0);
    message(result.complete ? QStringLiteral("Export for Notes completed.") : closing);
}
