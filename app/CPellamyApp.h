#pragma once

#include "app/AppSettings.h"
#include "app/SingleInstanceLock.h"
#include "core/RunState.h"

#include <QRect>
#include <QString>

#include <memory>

class CMainFrame;
class IUserInterface;
class QSettings;

/// @short The application object: the single-instance guard, the start-up of the main
/// window, the settings of a run, the running flag, and the temporary working folder.
///
/// One per process, made by the window's entry point after the QApplication. The
/// desktop (message boxes, pickers, opening files) and the settings store are handed in,
/// so tests run it with a scripted desktop and a temporary store.
class CPellamyApp {
public:
    /// Exit code of the process after a confirmed close.
    static constexpr int kExitAfterClose = 16;
    /// Exit code when start-up ends early (another instance runs).
    static constexpr int kExitNotStarted = 0;

    CPellamyApp(IUserInterface &ui, QSettings &settings);
    ~CPellamyApp();
    CPellamyApp(const CPellamyApp &) = delete;
    CPellamyApp &operator=(const CPellamyApp &) = delete;

    /// Start-up: refuses a second instance, cleans the temporary working folder left by
    /// an earlier run, creates the main frame and shows it maximised. False when the
    /// application must end at once.
    bool InitInstance();
    /// InitInstance, then the event loop until the frame's quit request. Returns the
    /// process exit code.
    int Run();
    /// The process-wide names and icon of the window's application, once the
    /// QApplication exists.
    static void ConfigureApplication();
    /// The window's size when it is not maximised: four fifths of the screen's free area
    /// (at least 900 x 600 where the screen allows), centred in it.
    static QRect RestoredGeometry(const QRect &available);

    CMainFrame *mainFrame() const { return m_pMainWnd.get(); }
    IUserInterface &ui() const { return m_ui; }
    AppSettings &settings() { return m_settings; }
    RunState &runState() { return m_runState; }

    int GetRunning() const { return m_runState.GetRunning(); }
    void SetRunning(int value) { m_runState.SetRunning(value); }

    /// The temporary working folder inside m_strTempFolder (the system's when empty),
    /// ending with a separator, created when missing. Empty when the name is taken by
    /// something that is not this user's own folder: then nothing may be written there.
    QString GetTempWorkFolder() const;
    /// Empties and removes the temporary working folder (leaving alone a link or a
    /// folder that is not this user's).
    void CleanTempWorkFolder() const;
    /// Makes `folder` the base of the working folder. When that is another folder than
    /// before, the working folder below the old one is cleaned first, so no copy of a
    /// previewed message stays behind where the program no longer looks.
    void SetTempFolder(const QString &folder);

    /// The folder of the program's executable, where the help file and the template
    /// database lie. Tests point it elsewhere.
    QString programFolder() const;
    void setProgramFolder(const QString &folder)
    {
        m_programFolder = folder;
        m_settings.setProgramFolder(folder);
    }
    /// The name of the single-instance lock; tests use a name of their own.
    void setInstanceLockName(const QString &name) { m_instanceLockName = name; }

    // Settings of a run, written by the dialogs and read by the run. None is saved.
    QString m_strEmlFolder;  ///< root folder of the .eml files
    QString m_strTempFolder; ///< base of the temporary working folder; empty: the system's
    int m_nBodyFormat = 0;   ///< 0: memo bodies as text, 1: as HTML
    QString m_strOutputPath; ///< output folder (mode 0) or database file (mode 1)
    int m_nOutputMode = 0;   ///< 0: a new database in a folder, 1: an existing database

private:
    IUserInterface &m_ui;
    AppSettings m_settings;
    RunState m_runState;
    SingleInstanceLock m_instanceGuard;
    QString m_instanceLockName = QString::fromLatin1(SingleInstanceLock::kDefaultName);
    QString m_programFolder;
    std::unique_ptr<CMainFrame> m_pMainWnd;
};
