// Takes the README's screenshots of the real window at a first start (no workspace kept):
// a source opened with some folders checked and a folder listed, a previewed HTML
// message, the save options dialog, and a Save in progress with its log.
// Run it under a display (xvfb-run); pickers and boxes are answered by a script.
//
// gui_screenshots SOURCE OUTPUT_FOLDER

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
#include "views/MessageListModel.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

bool waitIdle(CPellamyApp &app)
{
    return QTest::qWaitFor([&] { return !app.runState().mustRefuseStart(); }, 30000);
}

QModelIndex child(QAbstractItemModel *model, const QModelIndex &parent, const QString &name)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        if (model->index(row, 0, parent).data().toString() == name)
            return model->index(row, 0, parent);
    }
    return {};
}

void save(QWidget *widget, const QString &path)
{
    QTest::qWait(300); // let the last paint land
    if (!widget->grab().save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char **argv)
{
    COrvotekWebBrowser::RegisterSchemes();
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: gui_screenshots SOURCE OUTPUT_FOLDER\n");
        return 2;
    }
    const QString source = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString out = QString::fromLocal8Bit(argv[2]);
    QTemporaryDir work;
    QSettings settings(work.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    FakeUserInterface ui;
    CPellamyApp app(ui, settings);
    app.setProgramFolder(QCoreApplication::applicationDirPath());
    CMainFrame frame(app);
    frame.resize(1280, 800);
    frame.show();
    (void)QTest::qWaitForWindowExposed(&frame);

    // Open the source.
    ui.folderNames = {source, work.path()};
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<COrvoFileSettingDlg *>(QApplication::activeModalWidget())) {
            dialog->emlFolderButton()->click();
            dialog->tempFolderButton()->click();
            dialog->okButton()->click();
        }
    });
    frame.OnOpen();
    waitIdle(app);

    // Check two folders and list the Inbox.
    CFolderTreeCtrl *tree = frame.m_pFileView->tree();
    QAbstractItemModel *model = tree->model();
    const QModelIndex root = model->index(0, 0);
    const QModelIndex inbox = child(model, root, QStringLiteral("Inbox"));
    model->setData(inbox, Qt::Checked, Qt::CheckStateRole);
    model->setData(child(model, root, QStringLiteral("Sent Items")), Qt::Checked,
                   Qt::CheckStateRole);
    emit tree->listFolderRequested(inbox.data(FolderTreeModel::ItemHandleRole).toUInt());
    tree->SelectItem(inbox);
    waitIdle(app);
    save(&frame, out + QStringLiteral("/window-browse.png"));

    // Preview the HTML message with inline images.
    QTableView *grid = frame.m_pGrid->view();
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        if (grid->model()->index(row, 4).data().toString().startsWith(QLatin1String("Die Hasen"))) {
            grid->selectRow(row);
            frame.OnPreviewMessage(
                grid->model()->index(row, 0).data(MessageListModel::RowIdRole).toInt());
            break;
        }
    }
    waitIdle(app);
    // As a user would: bring the viewer to the front, at the pane's first-start height.
    frame.m_pOutputTabs->setCurrentIndex(1);
    QTest::qWait(2500); // the page and its images
    save(&frame, out + QStringLiteral("/window-preview.png"));

    // The save options dialog.
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<COrvoSaveRecDataDlg *>(QApplication::activeModalWidget())) {
            ui.folderNames = {work.path()};
            dialog->newNsfFolderButton()->click();
            save(dialog, out + QStringLiteral("/save-dialog.png"));
            dialog->cancelButton()->click();
        }
    });
    frame.OnSaveNsf();

    // A Save of the checked folders, shown while it runs: it is held inside the hand-over
    // of its seventh message's log line while the window draws the log.
    frame.m_pOutputTabs->setCurrentIndex(0);
    const QString saveFolder = work.filePath(QStringLiteral("out"));
    QDir().mkpath(saveFolder);
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<COrvoSaveRecDataDlg *>(QApplication::activeModalWidget())) {
            ui.folderNames = {saveFolder};
            dialog->newNsfRadio()->click();
            dialog->newNsfFolderButton()->click();
            dialog->htmlFormatRadio()->click();
            dialog->okButton()->click();
        }
    });
    int saving = 0;
    QObject::connect(frame.m_pOutputWnd, &COutputWnd::lineAppended, [&](const QString &line) {
        if (line.contains(QLatin1String(" is saving....")) && ++saving == 7)
            save(&frame, out + QStringLiteral("/window-saving.png"));
    });
    frame.OnSaveNsf();
    waitIdle(app);
    return 0;
}
