// The preview of a message from the grid, and Save of the checked folders, driven
// through the real window as a user would.

#include "BrowseFixture.h"

#include "convert/CEmlConverter.h"
#include "convert/ConversionRun.h"
#include "core/RunState.h"
#include "notes/NsfInspector.h"
#include "store/FolderScan.h"
#include "views/COrvoSaveRecDataDlg.h"
#include "views/COrvoStaticViewer.h"
#include "views/COrvotekWebBrowser.h"

#include <QBuffer>
#include <QDirIterator>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace {

QString qs(const char *text)
{
    return QString::fromUtf8(text);
}

// The image is 3 pixels wide and 2 high so that the browser check can recognise it: a decoded
// image reports a naturalWidth of 3, an unloaded or broken one 0.
QByteArray pngBase64()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toBase64();
}

/// An HTML message with an inline image and two attachments.
QByteArray richMessage()
{
    // The outer multipart/mixed holds an inner multipart/related (HTML body plus PNG), then a PDF
    // and a ZIP. The HTML refers to the PNG as cid:logo@x, which matches its Content-ID. Each
    // attachment tests a different way of naming: the PNG has no file name at all, the PDF has one
    // in both headers, and the ZIP has one in Content-Type alone, with a comma that would split it
    // in a comma-separated list.
    return "From: Ann Sender <ann@x.org>\r\nTo: Bob <bob@y.org>\r\nSubject: Quarterly figures\r\n"
           "Date: Tue, 2 Jan 2024 09:30:00 +0100\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=outer\r\n\r\n"
           "--outer\r\nContent-Type: multipart/related; boundary=inner\r\n\r\n"
           "--inner\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
           "<html><body><p id=t>See the chart</p><img id=logo src=\"cid:logo@x\"></body></html>\r\n"
           "--inner\r\nContent-Type: image/png\r\nContent-ID: "
           "<logo@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           pngBase64() +
           "\r\n--inner--\r\n"
           "--outer\r\nContent-Type: application/pdf; name=report.pdf\r\n"
           "Content-Disposition: attachment; filename=report.pdf\r\n\r\n%PDF-1.4 figures\r\n"
           "--outer\r\nContent-Type: application/zip; name=\"a,b.zip\"\r\n\r\nPK "
           "zip\r\n--outer--\r\n";
}

// Runs a script in the page and returns its result. runJavaScript answers later through a
// callback, so the event loop is kept turning until the answer arrives, for up to 10 seconds.
// Without an answer the result is an invalid QVariant, which callers read as an empty string or as
// 0.
QVariant runJs(QWebEnginePage *page, const QString &script)
{
    QVariant out;
    bool done = false;
    // The application world shares the DOM with the page but is isolated from the page's own
    // scripts.
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
        out = v;
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done; }, 10000);
    return out;
}

} // namespace

// Each test starts with both messages listed: a-rich.eml in row 0, b-plain.eml in row 1.
class PreviewTest : public BrowseFixture {
protected:
    /// Opens a source of two messages and lists it.
    void SetUp() override
    {
        BrowseFixture::SetUp();
        m_source = path("mail");
        QDir().mkpath(m_source);
        testsupport::writeFile(m_source + QStringLiteral("/a-rich.eml"), richMessage());
        testsupport::writeFile(m_source + QStringLiteral("/b-plain.eml"),
                               "From: c@z.org\r\nSubject: Plain one\r\n\r\nJust text.\r\n");
        openSource(m_source);
        // Opening the source does not list its messages. The click on the root folder starts the
        // listing, and the row count can be read once that has finished.
        clickName(itemIndex());
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(grid()->GetRowCount(), 2);
        // Boxes recorded while opening are dropped, so a test can assert that its own steps raised
        // none.
        m_ui.boxes.clear();
    }

    /// A left press on a row of the grid, as displayed.
    void pressRow(int viewRow)
    {
        // The index comes from the view's own model, so viewRow counts rows in the order shown,
        // also after sorting. Column 4 is the subject. The events go to the viewport because
        // visualRect gives viewport coordinates, and the row has to be scrolled into view for its
        // centre to be a valid target.
        QTableView *view = grid()->view();
        const QModelIndex index = view->model()->index(viewRow, 4);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    COrvoStaticViewer *viewer() { return frame().m_pPreview; }

    // Finds the .mht files at any depth below tmp, so a preview file left behind anywhere in there
    // shows up in the count.
    QStringList previewFiles()
    {
        QStringList files;
        QDirIterator it(path("tmp"), {QStringLiteral("*.mht")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    QString m_source;
};

TEST_F(PreviewTest, RichMessageFillsTheHeaderTheListAndTheBrowser)
{
    pressRow(0);
    // The press starts a run that goes on in the background; the viewer and the file are checked
    // after it ends.
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(viewer()->subject(), qs("Quarterly figures"));
    EXPECT_EQ(viewer()->from(), qs("Ann Sender <ann@x.org>"));
    EXPECT_EQ(viewer()->to(), qs("Bob <bob@y.org>"));
    EXPECT_EQ(viewer()->date(), qs("Tue, 2 Jan 2024 09:30:00 +0100"));
    EXPECT_FALSE(viewer()->isWelcomeMode());
    // What a memo of the message stores, each name whole.
    EXPECT_EQ(viewer()->attachmentNames(),
              (QStringList{qs("image001.png"), qs("report.pdf"), qs("a,b.zip")}));

    // The preview file is the message, byte for byte, in the working folder.
    const QStringList files = previewFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QFileInfo(files.first()).fileName().startsWith(QLatin1String("Tmp")));
    EXPECT_EQ(testsupport::readFile(files.first()), richMessage());
    EXPECT_EQ(frame().m_strPreviewUrl, files.first());

    // The browser shows the body with its inline image, served from memory.
    QWebEnginePage *page = viewer()->browser()->page();
    // waitIdle covers the preview run but not the loading of the page, so the text is polled. The
    // script yields an empty string while the element does not exist yet, where a direct access
    // would raise a script error.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return runJs(page, qs("document.getElementById('t') ? "
                                  "document.getElementById('t').textContent : ''"))
                       .toString() == qs("See the chart");
        },
        15000));
    EXPECT_EQ(viewer()->browser()->url().scheme(), qs(COrvotekWebBrowser::kScheme));
    // The text can be there before the image is decoded, so the width is polled too. A value of 3
    // shows that cid:logo@x led to the PNG built by pngBase64.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return runJs(page, qs("document.getElementById('logo').naturalWidth")).toInt() == 3;
        },
        10000));
    EXPECT_EQ(app().GetRunning(), 0);
    EXPECT_TRUE(m_ui.boxes.isEmpty());
}

TEST_F(PreviewTest, NextPreviewReplacesTheFileAndAVanishedFileLeavesTheViewerCleared)
{
    pressRow(0);
    ASSERT_TRUE(waitIdle());
    const QStringList first = previewFiles();
    ASSERT_EQ(first.size(), 1);

    // The count stays at 1 while the first path disappears: the new preview gets a file of its own
    // name and the previous file is deleted.
    pressRow(1);
    ASSERT_TRUE(waitIdle());
    const QStringList second = previewFiles();
    ASSERT_EQ(second.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(first.first()));
    EXPECT_EQ(viewer()->subject(), qs("Plain one"));
    // The plain message has no attachments, so the three names of the previous message must be
    // gone.
    EXPECT_TRUE(viewer()->attachmentNames().isEmpty());

    // A message deleted since it was listed: the viewer stays cleared, the log says why.
    ASSERT_TRUE(QFile::remove(m_source + QStringLiteral("/a-rich.eml")));
    // The grid is not listed again after the removal, so row 0 still stands for the deleted file.
    pressRow(0);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(viewer()->subject().isEmpty());
    EXPECT_TRUE(viewer()->from().isEmpty());
    EXPECT_TRUE(viewer()->attachmentNames().isEmpty());
    // The log line must name the full path. The reason after the colon is left open, and the whole
    // line is printed if the check fails.
    EXPECT_TRUE(log().last().startsWith(qs("Could not preview ") + m_source + qs("/a-rich.eml: ")))
        << log().last().toStdString();
    // The failed preview also removes the file of the plain message, so no file remains that the
    // cleared viewer does not show.
    EXPECT_TRUE(previewFiles().isEmpty());
    EXPECT_EQ(app().GetRunning(), 0);
}

TEST_F(PreviewTest, OpenWithAnotherTemporaryFolderRemovesTheOldWorkingFolder)
{
    pressRow(0);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(previewFiles().size(), 1);
    const QString oldWorkFolder = path("tmp/OrvoNSFRecTmpv1");
    ASSERT_TRUE(QFileInfo(oldWorkFolder).isDir());

    const QString newTemp = path("tmp2");
    ASSERT_TRUE(QDir().mkpath(newTemp));
    openSource(m_source, newTemp);
    EXPECT_EQ(app().m_strTempFolder, newTemp);
    // The copy of the message is gone with the folder; the temporary folder itself stays.
    EXPECT_TRUE(previewFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(oldWorkFolder));
    EXPECT_TRUE(QFileInfo(path("tmp")).isDir());

    // The next preview is written below the new folder.
    clickName(itemIndex());
    ASSERT_TRUE(waitIdle());
    pressRow(0);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(viewer()->subject(), qs("Quarterly figures"));
    EXPECT_TRUE(frame().m_strPreviewUrl.startsWith(newTemp + qs("/OrvoNSFRecTmpv1/")))
        << frame().m_strPreviewUrl.toStdString();
}

TEST_F(PreviewTest, SortedGridPreviewsTheRowUnderThePointer)
{
    // Descending by Subject: "Quarterly figures" comes first, then "Plain one".
    QHeaderView *header = grid()->view()->horizontalHeader();
    // sectionViewportPosition takes horizontal scrolling into account, so x is the middle of the
    // subject heading as displayed.
    const int x = header->sectionViewportPosition(4) + header->sectionSize(4) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 4));
    // If the first click sorted ascending, "Plain one" is on top and a second click reverses the
    // order. The test therefore does not depend on which direction comes first.
    if (cell(0, 4) != qs("Quarterly figures"))
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 4));
    ASSERT_EQ(cell(0, 4), qs("Quarterly figures"));
    EXPECT_EQ(app().GetRunning(), 0); // a heading click previews nothing

    pressRow(1);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(viewer()->subject(), qs("Plain one"));
}

// ------------------------------------------------------------------------------------
// Save

class SaveTest : public BrowseFixture {
protected:
    // Both the window and the headless run take the template from the bin folder of the fixture,
    // so their databases start out the same.
    void SetUp() override
    {
        BrowseFixture::SetUp();
        // A new database is made from the template beside the program.
        ASSERT_TRUE(QFile::copy(QStringLiteral(EML2NSF_BINARY_DIR "/bin/sample.nsf"),
                                path("bin/sample.nsf")));
        m_source = testsupport::corpusPath(QStringLiteral("tree"));
    }

    /// Answers the save options dialog: a new database in `folder`, bodies as HTML or text.
    void answerSaveDialog(const QString &folder, bool html)
    {
        // Call this before OnSaveNsf. The dialog is modal and blocks its caller, so the clicks are
        // queued with a zero timer that fires inside the dialog's own event loop. The folder name
        // is stored first because the folder button asks for it.
        m_ui.folderNames = {folder};
        // The flag is captured by value because the timer fires after this function has returned.
        // If no save dialog is open by then, nothing is clicked.
        QTimer::singleShot(0, [html] {
            auto *dialog = qobject_cast<COrvoSaveRecDataDlg *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->newNsfRadio()->click();
            dialog->newNsfFolderButton()->click();
            (html ? dialog->htmlFormatRadio() : dialog->textFormatRadio())->click();
            dialog->okButton()->click();
        });
    }

    /// The documents of every folder, as `inspect` shows them, by folder name below the root.
    static QJsonObject memosByFolder(const QString &database)
    {
        // Makes two databases comparable. Folders refer to documents by id, so the documents are
        // first indexed by id, then copied into an array under each folder's name. A document
        // listed in two folders appears under both.
        QJsonObject inspection;
        EXPECT_EQ(NsfInspect(database, &inspection), LNNOERROR) << database.toStdString();
        QHash<int, QJsonObject> documents;
        for (const QJsonValue &d : inspection.value(QLatin1String("documents")).toArray()) {
            QJsonObject document = d.toObject();
            // take removes the id as it reads it. Ids are internal to one database, and leaving
            // them in could make equal messages compare as different.
            const int id = document.take(QLatin1String("id")).toInt();
            documents.insert(id, document);
        }
        QJsonObject folders;
        for (const QJsonValue &f : inspection.value(QLatin1String("folders")).toArray()) {
            QJsonArray memos;
            for (const QJsonValue &id : f.toObject().value(QLatin1String("documents")).toArray())
                memos.append(documents.value(id.toInt()));
            // Folders without documents are left out, so the keys name just the folders that
            // received messages.
            if (!memos.isEmpty())
                folders.insert(f.toObject().value(QLatin1String("name")).toString(), memos);
        }
        return folders;
    }

    /// The same folders converted headless, as the command line would.
    QString convertHeadless(const QStringList &checkedFolders, bool html)
    {
        // Builds its own tree from the same source and checks folders by path, independent of the
        // window's tree. The database path it returns can be inspected at once.
        FolderTree tree;
        ScanSourceFolder(tree, m_source);
        for (FolderTree::Item item = tree.GetRootItem(); item != FolderTree::kNoItem;
             item = tree.GetNextItem(item)) {
            // Cuts the source path and the slash after it, so "<source>/Inbox/Newsletters" becomes
            // "Inbox/Newsletters". For the source folder itself nothing remains, and the empty
            // string matches none of the names passed in.
            if (checkedFolders.contains(GetItemFolderPath(tree, item).mid(m_source.size() + 1)))
                tree.SetCheck(item, true);
        }
        // Text and HTML get separate output folders, because the test calls this once for each
        // format and the results must not mix.
        const QString out = path(html ? "headless-html" : "headless-text");
        QDir().mkpath(out);
        CEmlConverter engine;
        RunState state;
        // The run reports through a notifier; this one discards log lines and messages, so nothing
        // waits for a user.
        struct Quiet : RunNotifier {
            void appendLog(const QString &) override {}
            void message(const QString &, Icon, const QString &) override {}
        } quiet;
        ConversionRun run(tree, engine, state, quiet);
        run.setTemplateFolder(path("bin"));
        run.m_settings.m_strOutputPath = out;
        run.m_settings.m_nBodyFormat = html ? 1 : 0;
        // The order matters: the settings are filled in before prepare, and the state is marked as
        // running before the work starts. SaveThreadProc is called directly on this thread, so the
        // run is over when it returns, with 1 for success.
        run.prepare();
        EXPECT_TRUE(state.tryBegin());
        EXPECT_EQ(run.SaveThreadProc(), 1);
        return run.databasePath();
    }

    QString m_source;
};

TEST_F(SaveTest, TwoCheckedFoldersGiveTheMemosOfAHeadlessRunInTextAndHtml)
{
    openSource(m_source);
    // Checks one nested folder and one directly below the root. Both clicks hit the check box
    // itself rather than the name, as a click on a name starts a listing.
    const QModelIndex newsletters = itemIndex({qs("Inbox"), qs("Newsletters")});
    const QModelIndex sent = itemIndex({qs("Sent Items")});
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, checkBoxPoint(newsletters));
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, checkBoxPoint(sent));

    // Both formats are saved from the same window with the same checks, so the second pass also
    // shows that a finished run leaves the window ready for another.
    for (const bool html : {false, true}) {
        SCOPED_TRACE(html ? "html" : "text");
        const QString out = path(html ? "out-html" : "out-text");
        QDir().mkpath(out);
        m_ui.boxes.clear();
        answerSaveDialog(out, html);
        frame().OnSaveNsf();
        // OnSaveNsf returns while the save is still running, so the results are read after the
        // wait.
        ASSERT_TRUE(waitIdle());

        EXPECT_EQ(m_ui.boxTexts(), QStringList{qs("Saving process completed.")});
        EXPECT_EQ(app().m_nBodyFormat, html ? 1 : 0);
        // Each save makes its own subfolder in the chosen folder. The stored path ends with a
        // separator, which is why "output.nsf" can be appended directly below.
        ASSERT_TRUE(app().m_strOutputPath.startsWith(out + qs("/EML2NSFConversion_")));
        // Inbox has no other subfolders: with both checked it reads checked too. The check
        // of the database against the folders closes the log.
        EXPECT_EQ(log().mid(log().size() - 3),
                  (QStringList{qs("Saving process completed, destination folder path is: ") +
                                   app().m_strOutputPath,
                               qs("Saved 9 messages, 0 failed, 0 skipped."),
                               qs("Check: 9 found, 9 stored, 0 failed, 0 missing.")}));
        const QJsonObject window = memosByFolder(app().m_strOutputPath + qs("output.nsf"));
        const QJsonObject headless =
            memosByFolder(convertHeadless({qs("Inbox/Newsletters"), qs("Sent Items")}, html));
        // Compares complete documents, not just counts: folder names, the order of memos and every
        // property that the inspection reports apart from the id.
        EXPECT_EQ(window, headless);
        // Neither run was told of "Newsletters\2014" or of Inbox by name. Checking Newsletters
        // takes its subfolder along, and Inbox follows from its children. The keys of a
        // QJsonObject come sorted, so the list has a fixed order.
        EXPECT_EQ(window.keys(),
                  (QStringList{qs("tree\\Inbox"), qs("tree\\Inbox\\Newsletters"),
                               qs("tree\\Inbox\\Newsletters\\2014"), qs("tree\\Sent Items")}));
    }
}

TEST_F(SaveTest, SavingAgainIntoTheSameDatabaseStoresNothingTwice)
{
    openSource(m_source);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, checkBoxPoint(itemIndex()));
    const QString out = path("out");
    QDir().mkpath(out);
    answerSaveDialog(out, false);
    frame().OnSaveNsf();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(log().contains(qs("Saved 14 messages, 0 failed, 0 skipped.")));
    const QString database = app().m_strOutputPath + qs("output.nsf");

    // The same folders into that database, as a user who is not sure the first Save
    // finished would do.
    m_ui.openNames = {database};
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<COrvoSaveRecDataDlg *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->existingNsfRadio()->click();
        dialog->existingNsfFileButton()->click();
        dialog->textFormatRadio()->click();
        dialog->okButton()->click();
    });
    m_ui.boxes.clear();
    frame().OnSaveNsf();
    ASSERT_TRUE(waitIdle());
    // The box says that nothing was stored twice, in the log's words.
    EXPECT_EQ(m_ui.boxTexts(),
              QStringList{qs("Saving process completed. "
                             "Saved 0 messages, 14 already present, 0 failed, 0 skipped.")});
    EXPECT_TRUE(log().contains(qs("Saved 0 messages, 14 already present, 0 failed, 0 skipped.")))
        << log().join('\n').toStdString();
    QJsonObject inspection;
    ASSERT_EQ(NsfInspect(database, &inspection), LNNOERROR);
    EXPECT_EQ(inspection.value(QLatin1String("documents")).toArray().size(), 14);
}

/// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST_F(SaveTest, TheLogViewShowsTheRunsNewestLinesWhileItRuns)
{
    writeFolder(QStringLiteral("many"), 300);
    m_source = path("many");
    openSource(m_source);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, checkBoxPoint(itemIndex()));
    const QString out = path("out");
    QDir().mkpath(out);
    answerSaveDialog(out, false);

    // The run is held in the hand-over of its 200th message's line, a point it reaches
    // whatever the machine's speed; meanwhile the window must draw the log with that
    // line in view, though more than a pane's worth of lines came before it.
    QListWidget *logView = frame().m_pLogList;
    PaintCounter counter(logView->viewport());
    int saving = 0;
    bool held = false;
    bool newestShownWhileHeld = false;
    // The newest line appended is in the list, inside what the view shows.
    const auto newestInView = [this, logView] {
        const int newest = frame().m_pOutputWnd->lineCount() - 1;
        const QModelIndex last = logView->model()->index(newest, 0);
        return last.isValid() && logView->viewport()->rect().contains(logView->visualRect(last));
    };
    const QMetaObject::Connection gate =
        QObject::connect(frame().m_pOutputWnd, &COutputWnd::lineAppended, [&](const QString &line) {
            if (held || !line.contains(qs(" is saving....")))
                return;
            if (++saving < 200)
                return;
            held = true;
            EXPECT_EQ(app().GetRunning(), 1);
            const int paintsBefore = counter.paints;
            newestShownWhileHeld = QTest::qWaitFor(
                [&] { return newestInView() && counter.paints > paintsBefore; }, 10000);
        });
    frame().OnSaveNsf();
    ASSERT_TRUE(waitIdle());
    QObject::disconnect(gate);

    EXPECT_TRUE(held);
    EXPECT_TRUE(newestShownWhileHeld);
    EXPECT_EQ(m_ui.boxTexts(), QStringList{qs("Saving process completed.")});
    // The view stayed at its end: the run's last line is in view too.
    EXPECT_TRUE(QTest::qWaitFor(newestInView, 10000));
}

TEST_F(SaveTest, RefusedWhileListingAndAStopSaysStopped)
{
    // A source large enough that Stop lands mid-run.
    for (int n = 1; n <= 1500; ++n)
        testsupport::writeFile(path("big/%1.eml").arg(n, 5, 10, QLatin1Char('0')),
                               QStringLiteral("Subject: m%1\r\n\r\n%2\r\n")
                                   .arg(n)
                                   .arg(QString(2000, QLatin1Char('x')))
                                   .toUtf8());
    m_source = path("big");
    openSource(m_source);

    // Nothing checked yet.
    m_ui.boxes.clear();
    frame().OnSaveNsf();
    EXPECT_EQ(m_ui.boxTexts(), QStringList{qs("Please select folder(s) to save.")});

    // While a listing runs, Save is refused.
    clickName(itemIndex());
    ASSERT_EQ(app().GetRunning(), 1);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, checkBoxPoint(itemIndex()));
    m_ui.boxes.clear();
    frame().OnSaveNsf();
    EXPECT_EQ(m_ui.boxTexts(),
              QStringList{qs("Please stop the running process to continue the process.")});
    ASSERT_TRUE(waitIdle());

    const QString out = path("out");
    QDir().mkpath(out);
    m_ui.boxes.clear();
    answerSaveDialog(out, false);
    // The user presses Stop as the first message's line comes in: the run is held in
    // that line's hand-over meanwhile, so Stop lands mid-run on any machine.
    const QMetaObject::Connection stopAtFirst =
        QObject::connect(frame().m_pOutputWnd, &COutputWnd::lineAppended, [&](const QString &line) {
            if (m_ui.boxes.isEmpty() && line.contains(qs(" is saving...."))) {
                m_ui.yesNoAnswers = {IUserInterface::Answer::Yes};
                frame().OnStop();
            }
        });
    frame().OnSaveNsf();
    ASSERT_TRUE(waitIdle());
    QObject::disconnect(stopAtFirst);

    ASSERT_EQ(m_ui.boxes.size(), 2); // the Stop question, then the end of the run
    const QString end = m_ui.boxes.last().text;
    EXPECT_TRUE(end.startsWith(qs("Saving process was stopped. Saved "))) << end.toStdString();
    EXPECT_TRUE(log().filter(qs("Saving process completed")).isEmpty());
    EXPECT_EQ(log().filter(qs("Saving process stopped, destination folder path is: ")).size(), 1);
    // The check after the run says what is missing.
    EXPECT_EQ(log()
                  .filter(QRegularExpression(qs("^Check: 1500 found, \\d+ stored, 0 failed, "
                                                "\\d+ missing\\.$")))
                  .size(),
              1)
        << log().join('\n').toStdString();
    EXPECT_LT(log().filter(qs("is saving....")).size(), 1500);
    EXPECT_FALSE(frame().m_wndProgress->isVisible());
}
