#include "app/CPellamyApp.h"

#include "app/CMainFrame.h"
#include "app/IUserInterface.h"
#include "res/StringTable.h"
#include "store/TempWorkFolder.h"

#include <QApplication>
#include <QScreen>

CPellamyApp::CPellamyApp(IUserInterface &ui, QSettings &settings) : m_ui(ui), m_settings(settings) {}

CPellamyApp::~CPellamyApp()
{
    // The frame joins its worker and cleans the working folder before the run state and
    // the settings it uses go.
    m_pMainWnd.reset();
}

bool CPellamyApp::InitInstance()
{
    if (m_instanceGuard.acquire(m_instanceLockName) == SingleInstanceLock::Result::AlreadyHeld) {
        (void)m_ui.messageBox(nullptr, QString::fromLatin1(strings::kAnotherInstance),
                              QString::fromLatin1(strings::kAppTitle), IUserInterface::Icon::Information);
        return false;
    }
    // A lock that cannot be made at all (no socket) does not stop the program: the
    // guard only keeps a second copy from running beside the first.

    CleanTempWorkFolder(); // whatever an earlier run left behind

    m_pMainWnd = std::make_unique<CMainFrame>(*this);
    QObject::connect(
        m_pMainWnd.get(), &CMainFrame::quitRequested, qApp,
        [](int exitCode) { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    // Without a window manager (a bare X server) "maximised" changes nothing, so the
    // normal size already covers the screen.
    if (const QScreen *screen = m_pMainWnd->screen())
        m_pMainWnd->setGeometry(screen->availableGeometry());
    m_pMainWnd->show();
    m_pMainWnd->showMaximized();
    return true;
}

int CPellamyApp::Run()
{
    // Only a confirmed close ends the program, with its own exit code.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!InitInstance())
        return kExitNotStarted;
    const int exitCode = QApplication::exec();
    m_pMainWnd.reset();
    return exitCode;
}

QString CPellamyApp::GetTempWorkFolder() const
{
    return ::GetTempWorkFolder(m_strTempFolder);
}

void CPellamyApp::CleanTempWorkFolder() const
{
    (void)::CleanTempWorkFolder(m_strTempFolder);
}

QString CPellamyApp::programFolder() const
{
    return m_programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_programFolder;
}
