// The message grid on real widgets: columns, identifiers through sort and filter, what a
// press asks for, the filter row, and the list report's exact text and bytes.

#include "support/TestSupport.h"

#include "core/MessageSummary.h"
#include "views/COrvoGridCtrl.h"
#include "views/ListReportWriter.h"
#include "views/MessageListModel.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Decodes as UTF-8, which the accented and Cyrillic literals below depend on.
QString qs(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds a row in column order: number, attachment, To, From, Subject, Date/Time. The data value
// is the number minus one, so "3" gives 2, which equals the row's identifier when rows are
// appended in numbered order to an empty grid.
GridRow row(const char *n, const char *to, const char *from, const char *subject, const char *date,
            bool attachment = false)
{
    GridRow r;
    r.cells = {qs(n), attachment ? qs("Yes") : QString(), qs(to), qs(from), qs(subject), qs(date)};
    r.hasAttachment = attachment;
    r.data = qs(n).toLongLong() - 1;
    return r;
}

/// UTF-16LE bytes of `text`, spelled out here so the check does not share the writer's code.
QByteArray utf16le(const QString &text)
{
    QByteArray out;
    // Low byte first: U+0416 gives 16 04. A character outside the basic plane is two QChars and so
    // comes out as two units.
    for (const QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// Shows a real grid for each test. Clicks are aimed by geometry, and rows are named either by
// their place on screen or by the identifier they got when appended; after a sort or filter the
// two differ.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Wide enough for the columns, 740 pixels in total, plus the 30 of the row header, so that
        // nothing is scrolled at the start.
        grid.resize(900, 400);
        grid.show();
        // Lets the layout settle; the click helpers read section positions and row rectangles from
        // it.
        QApplication::processEvents();
    }

    QTableView *view() const { return grid.view(); }
    QAbstractItemModel *proxy() const { return view()->model(); }
    QAbstractItemModel *source() const
    {
        // Relies on the view's model being a QSortFilterProxyModel; the cast would give null for
        // another kind.
        return qobject_cast<QSortFilterProxyModel *>(proxy())->sourceModel();
    }
    QHeaderView *header() const { return view()->horizontalHeader(); }

    /// Rows as shown, top to bottom, by the text of `column`.
    QStringList shown(int column) const
    {
        // Reads through the proxy, so the result follows the current sort and filter.
        QStringList out;
        for (int r = 0; r < proxy()->rowCount(); ++r)
            out << proxy()->index(r, column).data().toString();
        return out;
    }

    QPoint rowPoint(int proxyRow) const
    {
        // The middle of the From cell. The rectangle is in viewport coordinates, which is why
        // press() clicks the viewport and not the view.
        return view()->visualRect(proxy()->index(proxyRow, 3)).center();
    }
    void press(int proxyRow, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(view()->viewport(), button, {}, rowPoint(proxyRow));
    }
    /// A click on a heading, in its label part above the filter boxes.
    void clickHeading(int column)
    {
        // The horizontal middle keeps clear of the section borders, where a press would start a
        // resize; a height of 4 stays in the label.
        const QPoint p(
            header()->sectionViewportPosition(column) + header()->sectionSize(column) / 2, 4);
        QTest::mouseClick(header()->viewport(), Qt::LeftButton, {}, p);
    }
    int selectedId() const
    {
        // Returns the identifier, not the position, and -1 unless exactly one row is selected.
        const QModelIndexList rows = view()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().data(MessageListModel::RowIdRole).toInt() : -1;
    }

    /// Four messages, in listing order: identifiers 0 to 3.
    void addFour()
    {
        // The names mix upper and lower case, so sorts and filters that respect case give
        // different results from those that ignore it.
        grid.AppendRows({row("1", "ann@x", "bob", "Budget", "Mon", true),
                         row("2", "carl@x", "Dave", "agenda", "Tue"),
                         row("3", "ann@y", "alice", "Minutes", "Wed"),
                         row("4", "eve@x", "Carol", "budget draft", "Thu", true)});
    }

    COrvoGridCtrl grid;
};

TEST_F(GridTest, ColumnsHaveTheirHeadingsWidthsAlignmentAndImages)
{
    addFour();
    const QStringList headings{qs("S.No."), qs("Attachment"), qs("To"),
                               qs("From"),  qs("Subject"),    qs("Date/Time")};
    const int widths[] = {20, 20, 150, 150, 200, 200};
    ASSERT_EQ(proxy()->columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(proxy()->headerData(c, Qt::Horizontal).toString(), headings[c]);
        EXPECT_EQ(header()->sectionSize(c), widths[c]);
        EXPECT_EQ(header()->sectionResizeMode(c),
                  c < 2 ? QHeaderView::Fixed : QHeaderView::Interactive);
        // The first two columns supply no alignment of their own; the others are centred.
        const QVariant align = proxy()->index(0, c).data(Qt::TextAlignmentRole);
        if (c < 2)
            EXPECT_FALSE(align.isValid());
        else
            EXPECT_EQ(align.value<Qt::Alignment>(), Qt::Alignment(Qt::AlignCenter));
        EXPECT_FALSE(proxy()->flags(proxy()->index(0, c)) & Qt::ItemIsEditable);
        // The first two columns have no filter box, and filterEdit() returns null for them.
        EXPECT_EQ(grid.filterEdit(c) != nullptr, c >= 2);
        if (c >= 2) {
            EXPECT_EQ(grid.filterEdit(c)->placeholderText(), qs("<Filter>"));
        }
    }
    EXPECT_EQ(view()->verticalHeader()->width(), 30);
    EXPECT_TRUE(view()->verticalHeader()->isVisible());
    EXPECT_EQ(grid.clearFiltersButton()->text(), qs("Clear All Filters"));
    EXPECT_EQ(view()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(view()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(view()->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_EQ(view()->viewport()->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_FALSE(header()->isSortIndicatorShown() && header()->sortIndicatorSection() >= 0)
        << "the grid starts unsorted";

    // Images: the row image on every row, the attachment image only beside "Yes".
    for (int r = 0; r < proxy()->rowCount(); ++r) {
        // The expected image follows from the cell's text, so the two cannot drift apart
        // unnoticed.
        const bool yes = proxy()->index(r, 1).data().toString() == qs("Yes");
        EXPECT_FALSE(proxy()->index(r, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_EQ(!proxy()->index(r, 1).data(Qt::DecorationRole).value<QIcon>().isNull(), yes);
        EXPECT_FALSE(proxy()->index(r, 2).data(Qt::DecorationRole).isValid());
    }
}

TEST_F(GridTest, RowsKeepIdentifiersAndDataAndAppendInOneBatch)
{
    // Both testers watch the models from before the first row and abort the run when a change
    // breaks the item model rules, such as wrong insert or remove signals.
    QAbstractItemModelTester sourceTester(source(),
                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester proxyTester(proxy(),
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(source(), &QAbstractItemModel::rowsInserted);
    addFour();
    // Four rows and one signal: the batch goes in as a single insertion.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(grid.GetRowCount(), 4);

    // Identifiers count from zero in the order of appending, so 2 is the third row.
    const std::optional<GridRow> third = grid.FindRowByID(2);
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(third->cells[2], qs("ann@y"));
    EXPECT_EQ(third->cells[3], qs("alice"));
    EXPECT_EQ(third->data, 2);
    // With four rows the identifiers end at 3; one past the end and a negative one both give an
    // empty result.
    EXPECT_FALSE(grid.FindRowByID(4).has_value());
    EXPECT_FALSE(grid.FindRowByID(-1).has_value());

    // A filter hides rows but they still count; identifiers start over after RemoveAll.
    QTest::keyClicks(grid.filterEdit(3), "dave");
    // The row holds "Dave": filters ignore case.
    EXPECT_EQ(proxy()->rowCount(), 1);
    EXPECT_EQ(grid.GetRowCount(), 4);
    grid.RemoveAll();
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_FALSE(grid.FindRowByID(0).has_value());
    grid.AppendRows({row("1", "zed@x", "Zed", "Hello", "Fri")});
    // An empty batch adds no row, so the count below stays 1.
    grid.AppendRows({});
    ASSERT_TRUE(grid.FindRowByID(0).has_value());
    EXPECT_EQ(grid.FindRowByID(0)->cells[3], qs("Zed"));
    EXPECT_EQ(grid.GetRowCount(), 1);
}

TEST_F(GridTest, RowFromSummaryNumbersTheRowAndMarksAttachments)
{
    MessageSummary summary;
    summary.strTo = qs("ann@x");
    summary.strFrom = qs("Bob <b@x>");
    summary.strSubject = qs("Hi");
    summary.strDate = qs("2024-01-02 10:00");
    summary.bHasAttachment = true;
    // The zero-based index 41 is shown as "42" and kept unchanged as the row's data.
    const GridRow with = COrvoGridCtrl::RowFromSummary(summary, 41);
    EXPECT_EQ(QStringList(with.cells.begin(), with.cells.end()),
              (QStringList{qs("42"), qs("Yes"), qs("ann@x"), qs("Bob <b@x>"), qs("Hi"),
                           qs("2024-01-02 10:00")}));
    EXPECT_TRUE(with.hasAttachment);
    EXPECT_EQ(with.data, 41);
    summary.bHasAttachment = false;
    const GridRow without = COrvoGridCtrl::RowFromSummary(summary, 0);
    EXPECT_EQ(without.cells[0], qs("1"));
    // A message without attachment gets an empty cell, not a "No".
    EXPECT_EQ(without.cells[1], QString());
    EXPECT_FALSE(without.hasAttachment);
}

TEST_F(GridTest, PressOnTopRowAfterDescendingSortByFromPreviewsTheLastSender)
{
    addFour();
    QSignalSpy preview(&grid, &COrvoGridCtrl::previewRequested);
    clickHeading(3);
    // The order ignores case. By character code the capitals would come first: Carol, Dave, alice,
    // bob.
    EXPECT_EQ(shown(3), (QStringList{qs("alice"), qs("bob"), qs("Carol"), qs("Dave")}));
    // A second click on the same heading reverses the order.
    clickHeading(3);
    EXPECT_EQ(header()->sortIndicatorSection(), 3);
    EXPECT_EQ(header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(shown(3), (QStringList{qs("Dave"), qs("Carol"), qs("bob"), qs("alice")}));
    EXPECT_EQ(preview.count(), 0) << "a click on a heading previews nothing";

    // The top row now shows "Dave", whose identifier is 1. A signal carrying the screen position
    // would give 0.
    press(0);
    ASSERT_EQ(preview.count(), 1);
    EXPECT_EQ(preview.at(0).at(0).toInt(), 1); // "Dave" was the second row listed
    EXPECT_EQ(selectedId(), 1);
    EXPECT_EQ(grid.FindRowByID(1)->data, 1);

    // Pressing the row already selected asks again.
    press(0);
    // The request follows the press, not a change of selection, so the same row can be previewed
    // again.
    ASSERT_EQ(preview.count(), 2);
    EXPECT_EQ(preview.at(1).at(0).toInt(), 1);
}

TEST_F(GridTest, PressOnTheOnlyRowLeftByAFilterPreviewsThatMessage)
{
    addFour();
    QSignalSpy preview(&grid, &COrvoGridCtrl::previewRequested);
    // Upper case against "eve@x", a match that needs case to be ignored. The one row left is at
    // position 0 but has identifier 3.
    QTest::keyClicks(grid.filterEdit(2), "EVE");
    ASSERT_EQ(proxy()->rowCount(), 1);
    EXPECT_EQ(preview.count(), 0) << "typing in a filter previews nothing";
    press(0);
    ASSERT_EQ(preview.count(), 1);
    EXPECT_EQ(preview.at(0).at(0).toInt(), 3);
    EXPECT_EQ(selectedId(), 3);
}

TEST_F(GridTest, PressesOffTheRowsAndKeyboardMovesAskForNothing)
{
    addFour();
    QSignalSpy preview(&grid, &COrvoGridCtrl::previewRequested);
    QSignalSpy right(&grid, &COrvoGridCtrl::rightClicked);

    // Below the last row.
    const QRect last = view()->visualRect(proxy()->index(3, 3));
    // Makes sure there is empty space below the last row; otherwise the two clicks would miss the
    // viewport.
    ASSERT_LT(last.bottom() + 20, view()->viewport()->height());
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {},
                      QPoint(last.center().x(), last.bottom() + 20));
    QTest::mouseClick(view()->viewport(), Qt::RightButton, {},
                      QPoint(last.center().x(), last.bottom() + 20));
    // The filter row under "S.No.": neither sorts nor previews.
    const QPoint strip(header()->sectionViewportPosition(0) + 10, header()->height() - 3);
    // This column has no filter box, so the press lands on the header itself, where it could be
    // taken for a click on the heading.
    QTest::mouseClick(header()->viewport(), Qt::LeftButton, {}, strip);
    // A negative section means that the grid is still unsorted.
    EXPECT_LT(header()->sortIndicatorSection(), 0);
    // A heading sorts, and previews nothing.
    clickHeading(4);
    EXPECT_EQ(header()->sortIndicatorSection(), 4);
    EXPECT_EQ(preview.count(), 0);
    EXPECT_EQ(right.count(), 0);

    // The press selects the top row, and two steps down lead to position 2.
    press(0);
    ASSERT_EQ(preview.count(), 1);
    QTest::keyClick(view(), Qt::Key_Down);
    QTest::keyClick(view(), Qt::Key_Down);
    // The grid is sorted by subject by now (agenda, Budget, budget draft, Minutes), so the
    // expected identifier is looked up through the proxy: it is 3, not 2.
    EXPECT_EQ(selectedId(), proxy()->index(2, 0).data(MessageListModel::RowIdRole).toInt());
    // Still the one request from the press; moving the selection by key adds none.
    EXPECT_EQ(preview.count(), 1);
    EXPECT_EQ(right.count(), 0);
}

TEST_F(GridTest, RightPressSelectsTheRowAndShowsNoMenu)
{
    addFour();
    QSignalSpy preview(&grid, &COrvoGridCtrl::previewRequested);
    QSignalSpy right(&grid, &COrvoGridCtrl::rightClicked);
    // Unsorted and unfiltered, so position 2 is also identifier 2.
    press(2, Qt::RightButton);
    // Gives a menu opened from the event queue the chance to appear before the check below.
    QApplication::processEvents();
    ASSERT_EQ(right.count(), 1);
    EXPECT_EQ(right.at(0).at(0).toInt(), 2);
    EXPECT_EQ(selectedId(), 2);
    EXPECT_EQ(preview.count(), 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(GridTest, FiltersApplyTogetherIgnoringCaseAndClearAllFiltersEmptiesEveryBox)
{
    addFour();
    QTest::keyClicks(grid.filterEdit(4), "BUDGET");
    // Two subjects contain the word; the filter on To then leaves only the one sent to "ann@x".
    EXPECT_EQ(shown(4), (QStringList{qs("Budget"), qs("budget draft")}));
    QTest::keyClicks(grid.filterEdit(2), "ann");
    EXPECT_EQ(shown(4), QStringList{qs("Budget")});
    // No date contains an "x", so the three filters together hide all rows.
    QTest::keyClicks(grid.filterEdit(5), "x");
    EXPECT_EQ(proxy()->rowCount(), 0);

    QTest::mouseClick(grid.clearFiltersButton(), Qt::LeftButton);
    for (int c = 2; c < 6; ++c)
        EXPECT_TRUE(grid.filterEdit(c)->text().isEmpty()) << c;
    EXPECT_EQ(proxy()->rowCount(), 4);
    // The boxes still filter after being cleared.
    QTest::keyClicks(grid.filterEdit(3), "car");
    EXPECT_EQ(shown(3), QStringList{qs("Carol")});
}

TEST_F(GridTest, FilterBoxesStayUnderTheirColumnsWhenResizedOrScrolled)
{
    // Compares each filter box with the header's section in its present position, so the same
    // check serves after a resize and after scrolling.
    auto expectAligned = [&] {
        for (int c = 2; c < 6; ++c) {
            SCOPED_TRACE(c);
            const QRect g = grid.filterEdit(c)->geometry();
            EXPECT_EQ(g.x(), header()->sectionViewportPosition(c));
            EXPECT_EQ(g.width(), header()->sectionSize(c));
            EXPECT_GE(g.y(), header()->height() / 3); // under the heading text, not over it
        }
    };
    expectAligned();
    header()->resizeSection(2, 320);
    expectAligned();
    // The boxes to the right of the widened column have to move along with it.
    EXPECT_EQ(grid.filterEdit(3)->x(), header()->sectionViewportPosition(2) + 320);
    grid.resize(300, 300);
    QApplication::processEvents();
    // At 300 pixels the columns no longer fit, and without a scroll range the next step would test
    // nothing.
    ASSERT_GT(view()->horizontalScrollBar()->maximum(), 0);
    // Scrolled fully to the right, the left columns have negative positions, and their boxes must
    // follow them out of view.
    view()->horizontalScrollBar()->setValue(view()->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    expectAligned();
}

TEST_F(GridTest, RunningNumberSortsByValue)
{
    QList<GridRow> rows;
    // Sorted as text these would come out as 1, 10, 100, 2, 9.
    for (const char *n : {"2", "10", "1", "100", "9"})
        rows.push_back(row(n, "to", "from", "subject", "date"));
    grid.AppendRows(rows);
    clickHeading(0);
    EXPECT_EQ(shown(0), (QStringList{qs("1"), qs("2"), qs("9"), qs("10"), qs("100")}));
    clickHeading(0);
    EXPECT_EQ(shown(0), (QStringList{qs("100"), qs("10"), qs("9"), qs("2"), qs("1")}));
}

TEST_F(GridTest, DateSortsByTheInstantItNamesWithUnparsableTextLast)
{
    // Listed in an order that is neither the text's nor the time's. Each date names a
    // different instant; the zones and forms are those real mail carries.
    const char *dates[] = {
        "Wed, 17 May 2000 10:00:00 +0000", // 2000-05-17 10:00 UTC
        "Mon, 01 Jun 2026 08:00:00 +0200", // 2026-06-01 06:00 UTC
        "not a date",                      // after every date
        "Mon, 01 Jun 2026 07:00:00 GMT",   // 2026-06-01 07:00 UTC: later than the +0200 one
        "17 May 2000 05:30:00 -0500",      // 2000-05-17 10:30 UTC, no weekday
        "Tue, 16 May 00 23:00:00 EST",     // 2000-05-17 04:00 UTC, two-digit year, US zone
        "",                                // no Date header at all
        "Fri, 31 Dec 1999 23:59:59 +0000", // before all of 2000
    };
    QList<GridRow> rows;
    int n = 0;
    // The temporary number text lives until the end of the full expression, and row() has copied
    // it by then.
    for (const char *date : dates)
        rows.push_back(row(QByteArray::number(++n).constData(), "to", "from", "s", date));
    grid.AppendRows(rows);

    clickHeading(5);
    const QStringList ascending = shown(0);
    // Row 6 comes before row 1 because 23:00 EST is 04:00 UTC on the next day, and row 2 before
    // row 4 because 08:00 +0200 is 06:00 UTC. The two cells without a usable date come last, the
    // empty one first although it was listed later.
    EXPECT_EQ(ascending, (QStringList{qs("8"), qs("6"), qs("1"), qs("5"), qs("2"), qs("4"), qs("7"),
                                      qs("3")}));
    // The cells keep the text the message carries.
    EXPECT_EQ(shown(5).first(), qs("Fri, 31 Dec 1999 23:59:59 +0000"));
    // The two-digit year and the zone name are shown as received; sorting does not rewrite them.
    EXPECT_EQ(shown(5).at(1), qs("Tue, 16 May 00 23:00:00 EST"));

    // Descending: the dates newest first, and the text that names no date before them,
    // the reverse of the ascending order.
    clickHeading(5);
    QStringList descending = shown(0);
    // Reversing the whole list also covers the undated rows, which therefore lead the descending
    // order as 3, 7.
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(descending, ascending);
}

TEST_F(GridTest, ExportWritesTheDisplayedRowsInOrderWithEscapingAndNbsp)
{
    grid.AppendRows({row("1", "Ann <a.b>", "R&D", "Subject B", "", true),
                     row("2", "bob@x", "Zed", "Subject A", "Mon"),
                     row("3", "carl", "Amy", "Hidden", "Tue")});
    QTest::keyClicks(grid.filterEdit(4), "subject");
    // Puts "Subject A", the second row appended, on top, so that the report can only match if it
    // follows the displayed order.
    clickHeading(4);

    const QString expected = qs("<TABLE BORDER=1>\r\n"
                                " <TR>\r\n"
                                "  <TH>S.No.</TH>\r\n"
                                "  <TH>Attachment</TH>\r\n"
                                "  <TH>To</TH>\r\n"
                                "  <TH>From</TH>\r\n"
                                "  <TH>Subject</TH>\r\n"
                                "  <TH>Date/Time</TH>\r\n"
                                "</TR>\r\n"
                                " <TR>\r\n"
                                "  <TD>2</TD>\r\n"
                                "  <TD>&nbsp;</TD>\r\n"
                                "  <TD>bob@x</TD>\r\n"
                                "  <TD>Zed</TD>\r\n"
                                "  <TD>Subject A</TD>\r\n"
                                "  <TD>Mon</TD>\r\n"
                                " </TR>\r\n"
                                " <TR>\r\n"
                                "  <TD>1</TD>\r\n"
                                "  <TD>Yes</TD>\r\n"
                                "  <TD>Ann &lt;a.b&gt;</TD>\r\n"
                                "  <TD>R&amp;D</TD>\r\n"
                                "  <TD>Subject B</TD>\r\n"
                                "  <TD>&nbsp;</TD>\r\n"
                                " </TR>\r\n"
                                "</TABLE>\r\n");
    // Compared as one exact string, line ends and indentation included: the heading row closes
    // with an unindented tag, the data rows with an indented one. Empty cells become a
    // non-breaking space, both in the attachment and in the date column.
    EXPECT_EQ(grid.ExportToHTML(), expected);

    // A filter that hides every row leaves the heading row alone.
    QTest::keyClicks(grid.filterEdit(2), "nobody");
    EXPECT_TRUE(grid.ExportToHTML().endsWith(qs("  <TH>Date/Time</TH>\r\n</TR>\r\n</TABLE>\r\n")));
}

TEST(ListReportWriterTest, HeadingsAndCellsAreEscapedLikeCells)
{
    // One heading and two rows of one cell. Ampersands and angle brackets are escaped, quotation
    // marks and the accented letter stay as they are, and the empty cell becomes a non-breaking
    // space.
    const QString table =
        ListReportWriter::tableHtml({qs("R&D <x>")}, {{qs("\"q\" é")}, {QString()}});
    EXPECT_EQ(table, qs("<TABLE BORDER=1>\r\n <TR>\r\n  <TH>R&amp;D &lt;x&gt;</TH>\r\n</TR>\r\n"
                        " <TR>\r\n  <TD>\"q\" é</TD>\r\n </TR>\r\n"
                        " <TR>\r\n  <TD>&nbsp;</TD>\r\n </TR>\r\n</TABLE>\r\n"));
}

TEST(ListReportWriterTest, WritesMarkPrefixTableSuffixInUtf16LeReplacingTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(qs("report.html"));
    // Much longer than the new report, so an old tail left behind by writing without truncation
    // would show in the comparison.
    testsupport::writeFile(file, QByteArray(8192, 'z'));
    const QString table = qs("<TABLE BORDER=1>\r\n</TABLE>\r\n");

    const ListReportWriter::Result result = ListReportWriter::writeFile(file, table);

    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // The byte order mark FF FE comes first, then the page opening, the table unchanged and the
    // page closing, all in UTF-16LE.
    const QByteArray expected =
        QByteArray("\xFF\xFE", 2) +
        utf16le(qs("<html><head><title>Orvotek EML to NSF Converter Report</title></head><body>"
                   "<TABLE BORDER=1>\r\n</TABLE>\r\n</body></html>"));
    EXPECT_EQ(testsupport::readFile(file), expected);
    // A character beyond Latin-1 is one little-endian code unit.
    EXPECT_TRUE(ListReportWriter::encode(qs("\u0416")).contains(QByteArray("\x16\x04", 2)));
}

TEST(ListReportWriterTest, AFileThatCannotBeCreatedIsReportedWithItsName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The "missing" folder is not created, so the file cannot be opened for writing, whatever
    // rights the user has.
    const QString file = dir.filePath(qs("missing/report.html"));
    const ListReportWriter::Result result = ListReportWriter::writeFile(file, qs("x"));
    EXPECT_FALSE(result.ok);
    // The message must carry the full path, so that the user learns which file failed.
    EXPECT_TRUE(result.error.contains(file)) << result.error.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
