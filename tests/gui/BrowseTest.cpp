// Browsing a source in the window: Open with its dialog and scan, the folder tree's check
// boxes and click routing, the listing into the grid, refusals while it runs, Stop, and
// the export of the grid.

#include "BrowseFixture.h"

#include "core/ListRowBatcher.h"

#include "res/StringTable.h"
#include "store/FolderTreeModel.h"
#include "support/TestSupport.h"
#include "views/CFileView.h"
#include "views/COrvoFileSettingDlg.h"
#include "views/COrvoGridCtrl.h"
#include "views/COutputWnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <chrono>

namespace {

// Reads the literal's bytes as UTF-8, which names with umlauts such as the corpus folder "Entwürfe
// und Notizen" need to compare equal.
QString qs(const char *text)
{
    return QString::fromUtf8(text);
}

// A refused click, export and save all show this same text, so the tests tell the refusals apart
// by how many boxes have piled up.
const QString kStopToContinue = qs("Please stop the running process to continue the process.");

} // namespace

class BrowseTest : public BrowseFixture {};

TEST_F(BrowseTest, OpenScansTheTreeWithItsLogLinesAndLeavesItExpanded)
{
    const QString source = testsupport::corpusPath(QStringLiteral("tree"));
    openSource(source);

    EXPECT_EQ(app().m_strEmlFolder, source);
    EXPECT_EQ(app().m_strTempFolder, path("tmp"));
    const QModelIndex root = itemIndex();
    // Reads through an invalid index return empty values, so the test stops here instead of
    // failing on each check below.
    ASSERT_TRUE(root.isValid());
    EXPECT_EQ(root.data().toString(), source);
    EXPECT_EQ(root.data(FolderTreeModel::ItemDataRole).toUInt(), 0u); // no message of its own
    // Each new item goes first among its siblings: the reverse of the name order.
    EXPECT_EQ(childNames(root),
              (QStringList{qs("Sent Items"), qs("Inbox"), qs("Entwürfe und Notizen")}));
    EXPECT_TRUE(tree()->isExpanded(root));
    EXPECT_TRUE(tree()->isExpanded(itemIndex({qs("Inbox"), qs("Newsletters")})));
    EXPECT_EQ(checkState(root), Qt::Unchecked);

    const QStringList lines = log();
    // The count is asserted first because at() must not be called past the end of the list.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0), source + qs(" folder is selected for conversion."));
    // This line carries the current time, so only its shape can be matched: month abbreviation,
    // two-digit day, four-digit year, then hour, minute, second and AM or PM in brackets.
    EXPECT_TRUE(
        QRegularExpression(qs("^Orvotek EML file conversion process starts.  "
                              "[A-Z][a-z]{2}-\\d\\d-\\d{4}\\(\\d\\d-\\d\\d-\\d\\d-[AP]M\\)$"))
            .match(lines.at(1))
            .hasMatch())
        << lines.at(1).toStdString();
    EXPECT_EQ(lines.at(2), qs("Select folder to see list of eml items."));
    EXPECT_EQ(frame().m_wndCaptionBar->text(), source);
    EXPECT_EQ(frame().m_pOutputTabs->currentIndex(), 0);
    EXPECT_FALSE(frame().m_wndProgress->isVisible());
    EXPECT_EQ(app().GetRunning(), 0);

    // Cancelling the dialog of a second Open leaves the tree as it was.
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<COrvoFileSettingDlg *>(QApplication::activeModalWidget()))
            dialog->cancelButton()->click();
    });
    // OnOpen blocks in the dialog's own event loop. The cancelling click therefore has to be
    // queued beforehand; queued after this call it would never run while the dialog is up.
    frame().OnOpen();
    // The root is looked up again instead of reusing the index from above, since a QModelIndex is
    // not meant to be kept across changes to its model.
    EXPECT_EQ(itemIndex().data().toString(), source);
    EXPECT_EQ(log().size(), 3);
}

TEST_F(BrowseTest, CheckBoxesPropagateAndClicksRouteAsTheyShould)
{
    openSource(testsupport::corpusPath(QStringLiteral("tree")));
    const QModelIndex inbox = itemIndex({qs("Inbox")});
    const QModelIndex year = itemIndex({qs("Inbox"), qs("Newsletters"), qs("2014")});
    // A listing writes to the log, so an unchanged line count together with GetRunning() at 0
    // shows that a click started none.
    const int linesBefore = int(log().size());

    // A click on the check box checks the subtree and lists nothing.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, checkBoxPoint(inbox));
    EXPECT_EQ(checkState(inbox), Qt::Checked);
    EXPECT_EQ(checkState(year), Qt::Checked);
    // The root is partial because Inbox is now checked while its siblings, such as Sent Items, are
    // not.
    EXPECT_EQ(checkState(itemIndex()), Qt::PartiallyChecked);
    EXPECT_EQ(app().GetRunning(), 0);
    EXPECT_EQ(log().size(), linesBefore);

    // Unchecking one below leaves its ancestors partial; they then read unchecked.
    const QModelIndex sent = itemIndex({qs("Sent Items")});
    // The root is partial at this point; clicking its box turns it fully checked and carries the
    // check down to Sent Items.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, checkBoxPoint(itemIndex()));
    EXPECT_EQ(checkState(sent), Qt::Checked);
    // The space key toggles the current item, so Sent Items has to be made current first. The log
    // check further down also covers this step: moving the current item by code must not list the
    // folder.
    tree()->setCurrentIndex(sent);
    QTest::keyClick(tree()->viewport(), Qt::Key_Space);
    EXPECT_EQ(checkState(sent), Qt::Unchecked);
    EXPECT_EQ(checkState(inbox), Qt::Checked);
    EXPECT_EQ(checkState(itemIndex()), Qt::PartiallyChecked);
    // False does not mean that nothing below is checked: Inbox still is. Code that collects the
    // checked folders has to descend past such an item.
    EXPECT_FALSE(frame().folderTree().GetCheck(frame().folderTree().GetRootItem()));
    EXPECT_EQ(log().size(), linesBefore);

    // A right click selects and does nothing else; a click below the last item neither.
    QTest::mouseClick(tree()->viewport(), Qt::RightButton, {}, namePoint(year));
    EXPECT_EQ(tree()->currentIndex(), year);
    // The point lies 3 pixels above the bottom edge of the viewport. It is blank only while the
    // expanded tree is shorter than the window, so a larger corpus tree could put an item there.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                      QPoint(20, tree()->viewport()->height() - 3));
    EXPECT_EQ(log().size(), linesBefore);
    EXPECT_EQ(app().GetRunning(), 0);

    // A click on the name lists the folder.
    clickName(inbox);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(grid()->GetRowCount(), 3);
    EXPECT_EQ(tree()->currentIndex(), inbox);
    // The old line count is the index of the first line added since, so this reads the line with
    // which the listing began.
    EXPECT_EQ(log().at(linesBefore), qs("Please wait while Inbox folder is scanning...."));
}

TEST_F(BrowseTest, ListingFillsTheGridWithCaptionLinesAndTotal)
{
    const QString source = path("mail");
    // Three plain mails; the one written below has to come after them, because the checks expect
    // it in row 3 with serial number 4.
    writeFolder(QStringLiteral("mail"), 3);
    // One with an attachment, as the grid's flag shows it.
    testsupport::writeFile(
        source + QStringLiteral("/m00004.eml"),
        "Subject: with file\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
        "Content-Type: text/plain\r\n\r\nsee file\r\n--b\r\nContent-Type: application/pdf; "
        "name=r.pdf\r\n\r\n%PDF\r\n--b--\r\n");
    openSource(source);
    // Moves away from the first tab so that the later check for index 0 proves that the listing
    // brought it back.
    frame().m_pOutputTabs->setCurrentIndex(1);
    m_ui.boxes.clear();

    clickName(itemIndex());
    ASSERT_TRUE(waitIdle());

    ASSERT_EQ(grid()->GetRowCount(), 4);
    EXPECT_EQ(cell(0, 0), qs("1"));
    EXPECT_EQ(cell(0, 4), qs("Message 1"));
    EXPECT_EQ(cell(0, 3), qs("a1@x.org"));
    EXPECT_EQ(cell(0, 1), QString());
    EXPECT_EQ(cell(3, 0), qs("4"));
    EXPECT_EQ(cell(3, 1), qs("Yes"));
    // Identifiers count from 0 while the S.No. column counts from 1: the row showing "4" has
    // identifier 3. Its data is 3 as well, the position of the same mail in m_summaries.
    ASSERT_TRUE(grid()->FindRowByID(3).has_value());
    EXPECT_EQ(grid()->FindRowByID(3)->data, 3);
    ASSERT_EQ(frame().m_summaries.size(), 4u);
    EXPECT_EQ(frame().m_summaries[3].strFileName, qs("m00004.eml"));
    EXPECT_EQ(frame().m_strListedFolder, source);

    // The root item's text is the whole source path.
    EXPECT_EQ(frame().m_wndCaptionBar->text(), source + qs(" [4 / 4]"));
    EXPECT_EQ(frame().m_pOutputTabs->currentIndex(), 0);
    // Skips the three lines that opening the source wrote.
    const QStringList lines = log().mid(3);
    EXPECT_EQ(lines, (QStringList{qs("Please wait while ") + source + qs(" folder is scanning...."),
                                  qs("Counting Mails in selected Folder"),
                                  qs("Processing emails in selected Folder"),
                                  qs("Total number of email items: 4")}));
    ASSERT_EQ(m_ui.boxes.size(), 1);
    EXPECT_EQ(m_ui.boxes.first().text, qs("Total number of email items: 4"));
    EXPECT_EQ(m_ui.boxes.first().caption, qs("Orvotek EML to NSF Converter"));
    EXPECT_EQ(m_ui.boxes.first().icon, IUserInterface::Icon::None);
    EXPECT_FALSE(frame().m_wndProgress->isVisible());
    EXPECT_EQ(app().GetRunning(), 0);

    // A second listing replaces the rows, and row identifiers start again at 0.
    clickName(itemIndex());
    ASSERT_TRUE(waitIdle());
    // Still 4 and not 8: the old rows are gone before the new ones arrive.
    EXPECT_EQ(grid()->GetRowCount(), 4);
    EXPECT_EQ(grid()->FindRowByID(0)->cells[4], qs("Message 1"));
}

TEST_F(BrowseTest, ClicksWhileAListingRunsAreRefusedAndTheSelectionGoesBack)
{
    writeFolder(QStringLiteral("mail/big"), 3000);
    writeFolder(QStringLiteral("mail/small"), 2);
    openSource(path("mail"));
    const QModelIndex big = itemIndex({qs("big")});
    const QModelIndex small = itemIndex({qs("small")});
    m_ui.boxes.clear();

    // Every row goes to the grid on its own (each look at the clock is a second later),
    // and the user presses Stop while the fifth is handed over: the job is held in that
    // hand-over, so however fast the machine, it cannot list further before Stop.
    constexpr int kRowsBeforeStop = 5;
    frame().setListBatchClock([now = ListRowBatcher::Clock::time_point()]() mutable {
        return now += std::chrono::seconds(1);
    });
    QAbstractItemModel *rowsModel = grid()->view()->model();
    const QMetaObject::Connection stopAtFifth =
        QObject::connect(rowsModel, &QAbstractItemModel::rowsInserted, [&] {
            if (grid()->GetRowCount() != kRowsBeforeStop)
                return;
            m_ui.yesNoAnswers = {IUserInterface::Answer::Yes};
            frame().OnStop();
        });

    clickName(big);
    ASSERT_EQ(app().GetRunning(), 1);
    clickName(small);
    EXPECT_EQ(m_ui.boxTexts(), QStringList{kStopToContinue});
    EXPECT_EQ(tree()->currentIndex(), big);
    // Nor do Open, Save or Export start meanwhile.
    frame().OnExportHtml();
    frame().OnSaveNsf();
    EXPECT_EQ(m_ui.boxTexts(), (QStringList{kStopToContinue, kStopToContinue, kStopToContinue}));

    // Stop keeps the rows listed so far and says so before the total.
    ASSERT_TRUE(waitIdle());
    QObject::disconnect(stopAtFifth);
    const int rows = grid()->GetRowCount();
    EXPECT_EQ(rows, kRowsBeforeStop);
    EXPECT_EQ(log().last(), qs("Total number of email items: %1").arg(rows));
    EXPECT_EQ(log().at(log().size() - 2),
              qs("The listing was stopped: %1 of 3000 email items listed.").arg(rows));
    EXPECT_EQ(frame().m_wndCaptionBar->text(), qs("big [%1 / 3000]").arg(rows));
    EXPECT_EQ(int(frame().m_summaries.size()), rows);
}

TEST_F(BrowseTest, AStopQuestionLeftOpenUntilTheListingEndsIsClosedAndChangesNothing)
{
    writeFolder(QStringLiteral("mail/big"), 40);
    writeFolder(QStringLiteral("mail/small"), 2);
    openSource(path("mail"));
    m_ui.boxes.clear();

    clickName(itemIndex({qs("big")}));
    ASSERT_EQ(app().GetRunning(), 1);
    // The user asks to stop, and the listing ends while the question is up; a Yes given
    // after that must not stop anything.
    m_ui.yesNoAnswers = {IUserInterface::Answer::Yes};
    m_ui.whileQuestionOpen = [this] {
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_ui.questionsClosed > 0; }, 20000));
    };
    frame().OnStop();
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(m_ui.questionsClosed, 1);
    EXPECT_EQ(m_ui.boxTexts(), (QStringList{qs("Are you sure to stop the running process?"),
                                            qs("Total number of email items: 40")}));
    EXPECT_EQ(grid()->GetRowCount(), 40);
    EXPECT_TRUE(log().filter(qs("was stopped")).isEmpty());
    EXPECT_EQ(app().GetRunning(), 0);

    // The next listing runs to its end: no answer was left over to stop it.
    clickName(itemIndex({qs("small")}));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(grid()->GetRowCount(), 2);
    EXPECT_EQ(log().last(), qs("Total number of email items: 2"));
}

TEST_F(BrowseTest, ExportWritesTheDisplayedRowsAndOpensTheReport)
{
    const QString source = path("mail");
    writeFolder(QStringLiteral("mail"), 3);
    testsupport::writeFile(source + QStringLiteral("/m00004.eml"),
                           "From: R&D <rd@x.org>\r\nSubject: R&D <draft>\r\n\r\nbody\r\n");
    openSource(source);
    m_ui.boxes.clear();

    // Nothing listed yet: nothing to export.
    frame().OnExportHtml();
    EXPECT_EQ(m_ui.boxTexts(),
              QStringList{qs("No item is present in the list to save the data as HTML.")});

    clickName(itemIndex());
    ASSERT_TRUE(waitIdle());
    grid()->filterEdit(4)->setText(qs("d")); // "R&D <draft>" only
    ASSERT_EQ(grid()->view()->model()->rowCount(), 1);
    m_ui.boxes.clear();

    // Cancelled picker: said, and nothing written.
    frame().OnExportHtml();
    EXPECT_EQ(m_ui.boxTexts(), QStringList{qs("Please select valid HTML path to save the data.")});

    const QString report = path("report.html");
    m_ui.saveNames = {report};
    m_ui.boxes.clear();
    const int lines = int(log().size());
    frame().OnExportHtml();
    EXPECT_EQ(m_ui.boxTexts(),
              QStringList{qs("Saving completed, list data is saved in HTML file.")});
    EXPECT_EQ(m_ui.opened.last(), report);
    EXPECT_EQ(log().size(), lines);
    EXPECT_EQ(app().GetRunning(), 0);

    const QString table =
        qs("<TABLE BORDER=1>\r\n <TR>\r\n  <TH>S.No.</TH>\r\n  <TH>Attachment</TH>\r\n"
           "  <TH>To</TH>\r\n  <TH>From</TH>\r\n  <TH>Subject</TH>\r\n  <TH>Date/Time</TH>\r\n"
           "</TR>\r\n <TR>\r\n  <TD>4</TD>\r\n  <TD>&nbsp;</TD>\r\n  <TD>&nbsp;</TD>\r\n"
           "  <TD>R&amp;D &lt;rd@x.org&gt;</TD>\r\n  <TD>R&amp;D &lt;draft&gt;</TD>\r\n"
           "  <TD>&nbsp;</TD>\r\n </TR>\r\n</TABLE>\r\n");
    const QString page =
        qs("<html><head><title>Orvotek EML to NSF Converter Report</title></head><body>") + table +
        qs("</body></html>");
    QByteArray expected("\xFF\xFE", 2);
    expected.append(reinterpret_cast<const char *>(page.utf16()), page.size() * 2);
    EXPECT_EQ(testsupport::readFile(report), expected);

    // Never over one of the source's messages: refused, said why, nothing opened.
    const QString message = source + QStringLiteral("/m00004.eml");
    const QByteArray kept = testsupport::readFile(message);
    const qsizetype opened = m_ui.opened.size();
    m_ui.saveNames = {message};
    m_ui.boxes.clear();
    frame().OnExportHtml();
    ASSERT_EQ(m_ui.boxes.size(), 1);
    EXPECT_TRUE(m_ui.boxes[0].text.startsWith(
        qs("Failed to create HTML file for recovered list data.\n\n%1 lies in the source folder")
            .arg(message)))
        << m_ui.boxes[0].text.toStdString();
    EXPECT_EQ(testsupport::readFile(message), kept);
    EXPECT_EQ(m_ui.opened.size(), opened);
    EXPECT_EQ(app().GetRunning(), 0);
}
