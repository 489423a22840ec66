// Start-up: the single-instance lock (in this process and across processes, including
// an owner killed with SIGKILL), the working folder cleaned at start, the maximised
// window, and the exit code of a confirmed close.

#include "FakeUserInterface.h"
#include "support/TestSupport.h"

#include "app/CMainFrame.h"
#include "app/CPellamyApp.h"
#include "app/SingleInstanceLock.h"
#include "views/COutputWnd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

QString qs(const char *text)
{
    return QString::fromUtf8(text);
}

/// A lock name of this test run, so a real instance on the machine is not disturbed.
QString testLockName()
{
    // The process id keeps parallel test runs apart. The name stays the same throughout one run,
    // so locks in this process and in the child processes compete for the same one.
    return qs("eml2nsf-gui-test-%1").arg(::getpid());
}

// Instances exclude each other only if they use the same name, and the other tests here replace
// it, so the default is pinned literally.
TEST(SingleInstanceLockTest, KeepsTheProductsName)
{
    EXPECT_STREQ(SingleInstanceLock::kDefaultName, "Global\\{ORVOTEKEML2NSFCONV_EXE}");
}

// Two lock objects in one process exclude each other just as two processes do. A refused lock
// holds nothing, and the same object can try again once the holder has released.
TEST(SingleInstanceLockTest, OneHolderAtATimeAndFreeOnceReleased)
{
    SingleInstanceLock first;
    SingleInstanceLock second;
    ASSERT_EQ(first.acquire(testLockName()), SingleInstanceLock::Result::Acquired);
    EXPECT_EQ(second.acquire(testLockName()), SingleInstanceLock::Result::AlreadyHeld);
    EXPECT_FALSE(second.isHeld());
    first.release();
    EXPECT_EQ(second.acquire(testLockName()), SingleInstanceLock::Result::Acquired);
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running without a usable folder.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(path("tmp")));
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString workFolder() const { return path("tmp/OrvoNSFRecTmpv1"); }
    // The file lies two levels down, so the clean-up has to be recursive to remove the folder.
    void leaveWorkFolderBehind()
    {
        testsupport::writeFile(workFolder() + qs("/old/deeper/page.mht"), "x");
    }

    QTemporaryDir m_dir;
};

TEST_F(StartupTest, StartCleansTheWorkFolderAndShowsTheWindowMaximisedWithAnEmptyLog)
{
    leaveWorkFolderBehind();
    FakeUserInterface ui;
    QSettings settings(path("settings.ini"), QSettings::IniFormat);
    CPellamyApp app(ui, settings);
    // The lock name and the temp folder are set before InitInstance, which takes the lock and
    // cleans the working folder below that temp folder.
    app.setInstanceLockName(testLockName());
    app.m_strTempFolder = path("tmp");

    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(QFileInfo::exists(workFolder()));
    ASSERT_NE(app.mainFrame(), nullptr);
    EXPECT_TRUE(app.mainFrame()->isVisible());
    // The window state is a set of flags, so the maximised bit is masked out instead of compared.
    EXPECT_TRUE(app.mainFrame()->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(app.mainFrame()->m_pOutputWnd->lineCount(), 0);
    EXPECT_EQ(app.mainFrame()->folderTree().GetCount(), 0);
    EXPECT_TRUE(ui.boxes.isEmpty());

    // A second application object in the same session is refused and touches nothing.
    leaveWorkFolderBehind();
    FakeUserInterface secondUi;
    // The first application is still alive in this scope and holds the lock, so the same name must
    // be refused.
    CPellamyApp second(secondUi, settings);
    second.setInstanceLockName(testLockName());
    second.m_strTempFolder = path("tmp");
    EXPECT_FALSE(second.InitInstance());
    EXPECT_EQ(second.mainFrame(), nullptr);
    ASSERT_EQ(secondUi.boxes.size(), 1);
    EXPECT_EQ(secondUi.boxes[0].text, qs("Another instance of application is already running"));
    EXPECT_EQ(secondUi.boxes[0].caption, qs("Orvotek EML to NSF Converter v1.0"));
    EXPECT_EQ(secondUi.boxes[0].icon, IUserInterface::Icon::Information);
    // The box has no owner window because the refusal comes before a main frame is made.
    EXPECT_FALSE(secondUi.boxes[0].hadOwner);
    // The lock is tested before the clean-up. In the other order a refused start would delete the
    // files that the running instance is using.
    EXPECT_TRUE(QFileInfo::exists(workFolder() + qs("/old/deeper/page.mht")));
}

// ------------------------------------------------------------------------------------
// Whole instances as child processes

class InstanceProcessTest : public StartupTest {
protected:
    // Starts the probe program with the lock name, settings and temp folder of this test, followed
    // by any extra arguments. Both output channels are merged so that they can be searched as one
    // text. A started process does not have the lock yet; callers wait for "started:" to know
    // that.
    std::unique_ptr<QProcess> startProbe(const QStringList &extra = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        QStringList args = {qs("--lock"),         testLockName(), qs("--settings"),
                            path("settings.ini"), qs("--temp"),   path("tmp")};
        process->start(QString::fromUtf8(GUI_APP_PROBE), args + extra);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }
    // Collects output in seen until the text turns up, the process ends or 20 seconds pass.
    // Because pieces are added up, a text split over two reads, such as "star" and "ted:", is
    // still found. The closing check tells a match from an early exit.
    static bool waitForOutput(QProcess &process, const QByteArray &text, QByteArray &seen)
    {
        return QTest::qWaitFor(
                   [&] {
                       process.waitForReadyRead(50);
                       seen += process.readAll();
                       return seen.contains(text) || process.state() == QProcess::NotRunning;
                   },
                   20000) &&
               seen.contains(text);
    }
};

TEST_F(InstanceProcessTest, ASecondInstanceIsRefusedWhileTheFirstLivesAndStartsAfterItIsKilled)
{
    auto first = startProbe();
    QByteArray firstOut;
    // The second process may start once the first holds the lock; without this wait either could
    // win.
    ASSERT_TRUE(waitForOutput(*first, "started:", firstOut)) << firstOut.toStdString();

    // Created after the first instance has started, because its own start would have removed the
    // folder.
    leaveWorkFolderBehind();
    auto second = startProbe();
    ASSERT_TRUE(second->waitForFinished(20000));
    const QByteArray secondOut = second->readAll();
    EXPECT_TRUE(secondOut.contains("box: Another instance of application is already running"))
        << secondOut.toStdString();
    EXPECT_FALSE(secondOut.contains("started:"));
    EXPECT_EQ(second->exitCode(), CPellamyApp::kExitNotStarted);
    EXPECT_TRUE(QFileInfo::exists(workFolder() + qs("/old/deeper/page.mht")))
        << "a refused instance leaves the working folder alone";
    EXPECT_EQ(first->state(), QProcess::Running);

    first->kill(); // SIGKILL: no clean-up code runs in the first instance
    ASSERT_TRUE(first->waitForFinished(10000));
    // CrashExit confirms that the process was ended by the signal and did not leave in the normal
    // way.
    EXPECT_EQ(first->exitStatus(), QProcess::CrashExit);

    // The lock must be free again although its owner never released it. This instance closes by
    // itself, so its exit code can be checked.
    auto third = startProbe({qs("--close-after"), qs("100")});
    QByteArray thirdOut;
    EXPECT_TRUE(waitForOutput(*third, "started:", thirdOut)) << thirdOut.toStdString();
    ASSERT_TRUE(third->waitForFinished(20000));
    // waitForOutput has already consumed part of the output, so the rest is appended before the
    // whole is searched.
    thirdOut += third->readAll();
    EXPECT_EQ(third->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(third->exitCode(), 16) << thirdOut.toStdString();
    EXPECT_TRUE(thirdOut.contains("box: Do you want to close the application?"));
    // The product page by default: the welcome page shipped beside the program.
    const QString shippedPage = QFileInfo(qs(GUI_APP_PROBE)).path() + qs("/welcome.html");
    EXPECT_TRUE(thirdOut.contains("open: " + shippedPage.toUtf8())) << thirdOut.toStdString();
    // The folder left behind for the second instance is gone, removed by the third, which did get
    // the lock.
    EXPECT_FALSE(QFileInfo::exists(workFolder()));
}

} // namespace

TEST(NoDisplayTest, TheProgramSaysWhyAndExitsWithTwo)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, since a platform such as offscreen would let the window start
    // without a display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(EML2NSF_BINARY_DIR "/bin/eml2nsf"), {});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 2);
    // The whole error output is compared, so an extra warning from Qt would fail the test as well.
    EXPECT_EQ(
        process.readAllStandardError(),
        QByteArray(
            "No display: the window needs a graphical session. The commands convert, list and "
            "inspect run without one: eml2nsf --help.\n"));
}
