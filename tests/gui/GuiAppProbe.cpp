// A helper program for the start-up tests: the real application object and window, on
// a desktop that answers every question with Yes and prints what it is asked, so a
// test can run whole instances as child processes.
//
// gui_app_probe --lock NAME --settings FILE [--temp DIR] [--close-after MS]

#include "app/CMainFrame.h"
#include "app/CPellamyApp.h"
#include "app/IUserInterface.h"
#include "views/COrvotekWebBrowser.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>
#include <QTimer>

#include <cstdio>

namespace {

class PrintingUserInterface : public IUserInterface {
public:
    Answer messageBox(QWidget *, const QString &text, const QString &, Icon,
                      Buttons buttons) override
    {
        print("box", text);
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    QString saveFileName(QWidget *, const SaveFileRequest &) override { return {}; }
    QString openFileName(QWidget *, const QString &, const QString &) override { return {}; }
    QString folderName(QWidget *, const QString &, const QString &) override { return {}; }
    bool shellOpen(const QString &pathOrAddress) override
    {
        print("open", pathOrAddress);
        return true;
    }

    static void print(const char *what, const QString &text)
    {
        std::printf("%s: %s\n", what, qPrintable(text));
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    COrvotekWebBrowser::RegisterSchemes();
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("lock"), QStringLiteral("instance lock name"), QStringLiteral("name")});
    parser.addOption(
        {QStringLiteral("settings"), QStringLiteral("settings file"), QStringLiteral("file")});
    parser.addOption(
        {QStringLiteral("temp"), QStringLiteral("temporary folder"), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("close-after"), QStringLiteral("close the window after"),
                      QStringLiteral("ms")});
    parser.process(application);

    PrintingUserInterface desktop;
    QSettings settings(parser.value(QStringLiteral("settings")), QSettings::IniFormat);
    CPellamyApp app(desktop, settings);
    app.setInstanceLockName(parser.value(QStringLiteral("lock")));
    app.m_strTempFolder = parser.value(QStringLiteral("temp"));

    // Runs once the event loop does, that is, only when start-up went through.
    QTimer::singleShot(0, [&] {
        PrintingUserInterface::print("started", app.mainFrame()->windowTitle());
        if (parser.isSet(QStringLiteral("close-after")))
            QTimer::singleShot(parser.value(QStringLiteral("close-after")).toInt(),
                               [&] { app.mainFrame()->close(); });
    });
    return app.Run();
}
