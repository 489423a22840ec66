// The main frame's Save command: the save options dialog, then the conversion run of
// the checked folders on the worker, through the same core as the command line.

#include "app/CMainFrame.h"

#include "app/CPellamyApp.h"
#include "convert/ConversionRun.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "views/COrvoSaveRecDataDlg.h"

void CMainFrame::OnSaveNsf()
{
    if (RefuseWhileRunning())
        return;
    if (m_folderTree.GetCount() == 0) {
        message(QString::fromLatin1(strings::kSelectEmlFirst));
        return;
    }
    if (m_folderTree.GetCheckedCount() == 0) {
        message(QString::fromLatin1(strings::kSelectFoldersToSave));
        return;
    }
    COrvoSaveRecDataDlg dialog(m_ui, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_app.m_nOutputMode = dialog.outputMode();
    m_app.m_strOutputPath = dialog.outputPath();
    m_app.m_nBodyFormat = dialog.bodyFormat();

    // The run reads the tree's live check states and reports through this frame.
    m_conversion = std::make_unique<ConversionRun>(m_folderTree, m_engine, m_app.runState(), *this);
    m_conversion->setTemplateFolder(m_app.programFolder());
    m_conversion->m_settings.m_nOutputMode = m_app.m_nOutputMode;
    m_conversion->m_settings.m_strOutputPath = m_app.m_strOutputPath;
    m_conversion->m_settings.m_nBodyFormat = m_app.m_nBodyFormat;
    m_conversion->prepare();
    m_app.SetRunning(1);
    startOperation([](CMainFrame &frame) { frame.SaveThreadProc(); });
}

void CMainFrame::SaveThreadProc()
{
    m_conversion->SaveThreadProc();
    // The run folder it made (mode 0) becomes the path the settings name, as the log says.
    const QString outputPath = m_conversion->m_settings.m_strOutputPath;
    SendToFrame(WM_SET_CAPTION, [&] { m_app.m_strOutputPath = outputPath; });
}
