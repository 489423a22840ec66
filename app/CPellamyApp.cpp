#include "app/CPellamyApp.h"

#include "app/CMainFrame.h"
#include "app/IUserInterface.h"
#include "app/IconLibrary.h"
#include "res/StringTable.h"
#include "store/TempWorkFolder.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QScreen>

CPellamyApp::CPellamyApp(IUserInterface &ui, QSettings &settings) : m_ui(ui), m_settings(settings)
{
}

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
                              QString::fromLatin1(strings::kAppTitle),
                              IUserInterface::Icon::Information);
        return false;
    }
    // A lock that cannot be made at all (no socket) does not stop the program: the
    // guard only keeps a second copy from running beside the first.

    CleanTempWorkFolder(); // whatever an earlier run left behind

    m_pMainWnd = std::make_unique<CMainFrame>(*this);
    QObject::connect(
        m_pMainWnd.get(), &CMainFrame::quitRequested, qApp,
        [](int exitCode) { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    // The window opens where the user left it. The first time it opens maximised;
    // restored, it is a sensible size, centred and wholly on the screen (its title bar
    // reachable), rather than a second full-screen window.
    if (m_pMainWnd->RestoreWindowPlacement()) {
        m_pMainWnd->show();
        return true;
    }
    if (const QScreen *screen = m_pMainWnd->screen())
        m_pMainWnd->setGeometry(RestoredGeometry(screen->availableGeometry()));
    m_pMainWnd->show();
    m_pMainWnd->showMaximized();
    return true;
}

void CPellamyApp::ConfigureApplication()
{
    QApplication::setApplicationName(QString::fromLatin1(AppSettings::kApplication));
    QApplication::setOrganizationName(QString::fromLatin1(AppSettings::kOrganisation));
    // No application display name: Qt would append it to every window title on X11
    // ("... v1.0 — Orvotek EML to NSF Converter"); each title is complete as it stands.
    QApplication::setWindowIcon(IconLibrary::icon(QStringLiteral("app")));
    // The installed desktop entry's name: desktops find the menu entry, and its icon,
    // for the window by it.
    QApplication::setDesktopFileName(QStringLiteral("com.orvotek.eml2nsf"));
    // The embedded browser prints its graphics set-up at every start; standard error is
    // for what a user should read. QT_LOGGING_RULES still turns it back on.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

QRect CPellamyApp::RestoredGeometry(const QRect &available)
{
    constexpr int kMinWidth = 900;
    constexpr int kMinHeight = 600;
    const int width = qMin(available.width(), qMax(kMinWidth, available.width() * 4 / 5));
    const int height = qMin(available.height(), qMax(kMinHeight, available.height() * 4 / 5));
    QRect restored(0, 0, width, height);
    restored.moveCenter(available.center());
    return restored;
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

void CPellamyApp::SetTempFolder(const QString &folder)
{
    const auto base = [](const QString &f) {
        return QDir::cleanPath(f.isEmpty() ? QDir::tempPath() : f);
    };
    if (base(folder) != base(m_strTempFolder))
        CleanTempWorkFolder();
    m_strTempFolder = folder;
}

QString CPellamyApp::programFolder() const
{
    return m_programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_programFolder;
}
