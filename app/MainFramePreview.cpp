// The main frame's message preview: the request from the grid, the worker that copies
// the message into the working folder and fills the viewer, and the blank page shown
// while a folder is listed.

#include "app/CMainFrame.h"

#include "app/CPellamyApp.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "store/EmlSourceFolder.h"
#include "store/FileNameCodec.h"
#include "store/LogText.h"
#include "store/TempWorkFolder.h"
#include "views/COrvoGridCtrl.h"
#include "views/COrvoStaticViewer.h"
#include "views/Utf16File.h"

#include <optional>

namespace {
constexpr const char *kBlankPage = "<html><head><title></title></head><body></body></html>";

/// Clears the running flag however the preview ends.
class RunningFlagScope {
public:
    explicit RunningFlagScope(RunState &state) : m_state(state) {}
    ~RunningFlagScope() { m_state.SetRunning(0); }
    RunningFlagScope(const RunningFlagScope &) = delete;
    RunningFlagScope &operator=(const RunningFlagScope &) = delete;

private:
    RunState &m_state;
};
} // namespace

int CMainFrame::OnPreviewMessage(int row)
{
    if (RefuseWhileRunning())
        return 0;
    m_nPreviewRow = row;
    m_app.SetRunning(1);
    m_app.CleanTempWorkFolder(); // disposes of the previous preview file
    m_pPreview->ClearMessage();
    return startOperation([](CMainFrame &frame) { frame.PreviewThreadProc(); }) ? 1 : 0;
}

void CMainFrame::PreviewThreadProc()
{
    const RunningFlagScope clearFlag(m_app.runState());

    std::optional<COrvoGridCtrl::GridRow> row;
    SendToFrame(WM_PREVIEW_MESSAGE, [&] { row = m_pGrid->FindRowByID(m_nPreviewRow); });
    if (!row || row->data < 0 || row->data >= qint64(m_summaries.size()))
        return;
    const MessageSummary &summary = m_summaries[std::size_t(row->data)];

    // The file is read the way the listing read it: through the listed folder, without
    // following a link, whatever bytes its name is made of.
    const QString path = m_strListedFolder + QLatin1Char('/') + summary.strFileName;
    EmlSourceFolder folder;
    QByteArray bytes;
    QString error;
    EmlSourceFolder::ReadResult read = EmlSourceFolder::ReadResult::Failed;
    if (folder.open(m_strListedFolder, {}, &error))
        read = folder.read(
            EmlSourceFolder::Entry{FileNameCodec::encode(summary.strFileName), summary.strFileName},
            &bytes, &error);
    if (read != EmlSourceFolder::ReadResult::Read) {
        // The viewer stays cleared; the log says why, rather than nothing happening.
        appendLog(LogText::oneLine(QStringLiteral("Could not preview %1: %2.").arg(path, error)));
        return;
    }
    const QStringList attachments = m_engine.GetAttachmentNameList(bytes);

    QString previewFile;
    const QString workFolder = ::GetTempWorkFolder(m_app.m_strTempFolder, &error);
    if (!workFolder.isEmpty())
        previewFile = WriteUniqueWorkFile(workFolder, QStringLiteral("mht"), bytes, &error);
    if (previewFile.isEmpty()) {
        appendLog(LogText::oneLine(
            QStringLiteral("Could not write the preview of %1: %2.").arg(path, error)));
        return; // the browser keeps its last page
    }
    bytes.clear();
    showPreview(previewFile);

    SendToFrame(WM_SHOW_PREVIEW, [&] {
        m_pPreview->SetHeaderTexts(row->cells[4], row->cells[3], row->cells[2], row->cells[5]);
        m_pPreview->AddAttachments(attachments);
    });
}

QString CMainFrame::CreateBlankPreviewPage()
{
    const QString workFolder = m_app.GetTempWorkFolder();
    if (workFolder.isEmpty())
        return {};
    return WriteUniqueWorkFile(workFolder, QStringLiteral("html"),
                               utf16LeWithMark(QLatin1String(kBlankPage)));
}
