// How the window holds up while it lists a large folder, how fast its grid sorts and
// filters once listed, and how fast it saves the folder with its log on screen. A
// benchmark, not a test: it reports, it never fails on a figure.
//
//   eml2nsf_window_bench [--messages N] [--folder DIR]
//
// Without --folder it writes N messages (default 20,000) into one folder of a temporary
// directory, copied round-robin from the test corpus, so the listing parses real mail.
// A probe timer of 10 ms runs on the user-interface thread during the listing; the longest
// gap between two of its ticks is the longest time the window could not repaint or answer
// a click. Run it with QT_QPA_PLATFORM=offscreen or under a display.

#include "FakeUserInterface.h"
#include "app/CMainFrame.h"
#include "app/CPellamyApp.h"
#include "store/FolderTreeModel.h"
#include "views/CFileView.h"
#include "views/COrvoFileSettingDlg.h"
#include "views/COrvoGridCtrl.h"
#include "views/COrvoSaveRecDataDlg.h"
#include "views/COrvotekWebBrowser.h"
#include "views/COutputWnd.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

bool waitIdle(CPellamyApp &app, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (app.runState().mustRefuseStart() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !app.runState().mustRefuseStart();
}

int writeFolder(const QString &folder, int count)
{
    QList<QByteArray> samples;
    QDirIterator it(QStringLiteral(EML2NSF_SOURCE_DIR "/tests/corpus"), {QStringLiteral("*.eml")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            samples << file.readAll();
    }
    std::sort(samples.begin(), samples.end()); // the same folder on every run
    QDir().mkpath(folder);
    for (int n = 0; n < count; ++n) {
        QFile file(folder + QStringLiteral("/m%1.eml").arg(n, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(samples.at(n % samples.size())) < 0)
            return -1;
    }
    return count;
}

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    COrvotekWebBrowser::RegisterSchemes();
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("messages"), QStringLiteral("messages to generate"),
                      QStringLiteral("N"), QStringLiteral("20000")});
    parser.addOption({QStringLiteral("folder"), QStringLiteral("list this folder instead"),
                      QStringLiteral("DIR")});
    parser.process(application);

    QTemporaryDir work;
    QString source = parser.value(QStringLiteral("folder"));
    if (source.isEmpty()) {
        source = work.filePath(QStringLiteral("Inbox"));
        if (writeFolder(source, parser.value(QStringLiteral("messages")).toInt()) < 0) {
            std::fprintf(stderr, "could not write the folder\n");
            return 1;
        }
    }

    QSettings settings(work.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    FakeUserInterface desktop; // every box answered OK or No; nothing shown or launched
    CPellamyApp app(desktop, settings);
    CMainFrame frame(app);
    frame.resize(1280, 800);
    frame.show();

    desktop.folderNames = {source, work.path()};
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<COrvoFileSettingDlg *>(QApplication::activeModalWidget())) {
            dialog->emlFolderButton()->click();
            dialog->tempFolderButton()->click();
            dialog->okButton()->click();
        }
    });
    frame.OnOpen();
    waitIdle(app, 60000);

    // The listing, with the probe ticking on the user-interface thread.
    QElapsedTimer sinceTick;
    double longestGap = 0;
    int ticks = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (ticks++ > 0)
            longestGap = std::max(longestGap, msSince(sinceTick));
        sinceTick.start();
    });
    COrvoGridCtrl *grid = frame.m_pGrid;
    QElapsedTimer listing;
    double firstRowMs = -1;
    listing.start();
    probe.start();
    frame.OnListFolder(frame.folderTree().GetRootItem());
    while (app.runState().mustRefuseStart() && listing.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (firstRowMs < 0 && grid->GetRowCount() > 0)
            firstRowMs = msSince(listing);
    }
    const double listingMs = msSince(listing);
    probe.stop();
    const int rows = grid->GetRowCount();

    std::printf("listing: %d rows in %.0f ms (%.0f messages/s); first row after %.0f ms\n", rows,
                listingMs, rows / (listingMs / 1000.0), firstRowMs);
    std::printf("user-interface thread during the listing: %d probe ticks, longest gap %.1f ms\n",
                ticks, longestGap);

    // Sorting by each column (a heading click, twice: ascending then descending), and a
    // filter keystroke, each timed until the view has laid itself out again.
    QTableView *view = grid->view();
    QHeaderView *header = view->horizontalHeader();
    double worstSort = 0;
    for (int column = 0; column < 6; ++column) {
        for (int click = 0; click < 2; ++click) {
            QElapsedTimer sort;
            sort.start();
            // What a click on the heading does: the indicator moves, the view sorts.
            header->setSortIndicator(column, click == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
            QCoreApplication::processEvents();
            const double ms = msSince(sort);
            worstSort = std::max(worstSort, ms);
            std::printf("sort by column %d (%s): %.1f ms\n", column,
                        header->sortIndicatorOrder() == Qt::AscendingOrder ? "ascending"
                                                                           : "descending",
                        ms);
        }
    }
    double worstFilter = 0;
    QLineEdit *filter = grid->filterEdit(4);
    for (const QString &text :
         {QStringLiteral("r"), QStringLiteral("re"), QStringLiteral("rep"), QString()}) {
        QElapsedTimer keystroke;
        keystroke.start();
        filter->setText(text);
        QCoreApplication::processEvents();
        const double ms = msSince(keystroke);
        worstFilter = std::max(worstFilter, ms);
        std::printf("filter Subject \"%s\": %d rows shown, %.1f ms\n", qPrintable(text),
                    view->model()->rowCount(), ms);
    }
    std::printf("worst sort %.1f ms, worst filter keystroke %.1f ms\n", worstSort, worstFilter);

    // A Save of the folder into a new database, as the Save command runs it, with the
    // probe ticking again; and how often the log list took in new lines meanwhile.
    frame.folderTree().SetCheck(frame.folderTree().GetRootItem(), true);
    const QString out = work.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    // One Save as the Save command runs it: the options dialog filled in by `choose`, the
    // probe ticking until the run ends; returns its milliseconds.
    const auto timedSave = [&](const std::function<void(COrvoSaveRecDataDlg *)> &choose) {
        QTimer::singleShot(0, [&] {
            if (auto *dialog =
                    qobject_cast<COrvoSaveRecDataDlg *>(QApplication::activeModalWidget()))
                choose(dialog);
        });
        ticks = 0;
        longestGap = 0;
        QElapsedTimer saving;
        saving.start();
        probe.start();
        frame.OnSaveNsf();
        waitIdle(app, 600000);
        const double ms = msSince(saving);
        probe.stop();
        return ms;
    };
    // The log's last `count` lines from `from` on, so that a fast figure is not a failed run's.
    const auto printLastLines = [&](qsizetype from, qsizetype count) {
        const QStringList log = frame.m_pOutputWnd->lines();
        for (qsizetype n = std::max<qsizetype>(from, log.size() - count); n < log.size(); ++n)
            std::printf("log: %s\n", qPrintable(log.at(n)));
    };
    int logBatches = 0;
    QObject::connect(frame.m_pLogList->model(), &QAbstractItemModel::rowsInserted,
                     [&] { ++logBatches; });
    const int linesBefore = frame.m_pOutputWnd->lineCount();
    const double savingMs = timedSave([&](COrvoSaveRecDataDlg *dialog) {
        desktop.folderNames = {out};
        dialog->newNsfRadio()->click();
        dialog->newNsfFolderButton()->click();
        dialog->okButton()->click();
    });
    // The Save takes every checked folder below the root, not only the listed one.
    int messages = 0;
    QDirIterator files(source, {QStringLiteral("*.eml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        ++messages;
    }
    std::printf("save through the window: %d messages in %.0f ms (%.0f messages/s); %d log lines "
                "in %d batches; longest gap %.1f ms\n",
                messages, savingMs, messages / (savingMs / 1000.0),
                frame.m_pOutputWnd->lineCount() - linesBefore, logBatches, longestGap);
    printLastLines(linesBefore, 3);

    // The same Save again into the database just made, as after a stopped run: every
    // message is found present, none stored a second time.
    QString database;
    QDirIterator made(out, {QStringLiteral("*.nsf")}, QDir::Files, QDirIterator::Subdirectories);
    if (made.hasNext())
        database = made.next();
    const double againMs = timedSave([&](COrvoSaveRecDataDlg *dialog) {
        dialog->existingNsfRadio()->click();
        dialog->existingNsfFileEdit()->setText(database);
        dialog->okButton()->click();
    });
    std::printf("the same Save into that database again: %.0f ms; longest gap %.1f ms\n", againMs,
                longestGap);
    printLastLines(0, 2);
    return 0;
}
