#pragma once

#include "views/GridRow.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class MessageFilterProxy;
class MessageListModel;
class QAbstractButton;
class QLineEdit;
class QTableView;
struct MessageSummary;

/// @short The message grid: the listed messages in six columns, sortable by a click on
/// a heading, with a filter box under each text column and a "Clear All Filters" button.
///
/// Only a mouse press on a row asks for anything: a left press selects the row and asks
/// for its preview (also when the row was already selected), a right press selects it
/// and reports it. Keyboard moves, presses on the header, the filter row or empty space
/// ask for nothing. Rows are named by their identifier, which survives sorting and
/// filtering (see MessageListModel).
class COrvoGridCtrl : public QWidget {
    Q_OBJECT
public:
    using GridRow = ::GridRow;

    static constexpr int kColumnWidths[GridRow::kColumnCount] = {20, 20, 150, 150, 200, 200};
    static constexpr int kRowHeaderWidth = 30;
    /// Columns with a filter box: To, From, Subject, Date/Time.
    static constexpr int kFirstFilterColumn = 2;

    explicit COrvoGridCtrl(QWidget *parent = nullptr);
    ~COrvoGridCtrl() override;

    /// The row the listing writes for `summary`, the record at `rowIndex` of the list.
    static GridRow RowFromSummary(const MessageSummary &summary, qint64 rowIndex);

    /// Every row gone; identifiers restart at 0. Sort order and filter texts stay.
    void RemoveAll();
    /// Appends `rows` in order as one batch.
    void AppendRows(const QList<GridRow> &rows);
    /// All rows, those the filters hide included.
    int GetRowCount() const;
    /// The row with identifier `id`: its cells as the grid holds them and its data value.
    std::optional<GridRow> FindRowByID(int id) const;
    /// The HTML table of the rows as displayed (sort order, filters applied), visible
    /// columns in display order; see ListReportWriter.
    QString ExportToHTML() const;

    QTableView *view() const { return m_pView; }
    /// The filter box of `column`, or null for a column without one.
    QLineEdit *filterEdit(int column) const;
    QAbstractButton *clearFiltersButton() const { return m_pClearFilters; }

signals:
    void previewRequested(int rowId);
    void rightClicked(int rowId);

private:
    void onRowPressed(int proxyRow, Qt::MouseButton button);
    void clearFilters();

    MessageListModel *m_pModel = nullptr;
    MessageFilterProxy *m_pProxy = nullptr;
    QTableView *m_pView = nullptr;
    std::array<QLineEdit *, GridRow::kColumnCount> m_filterEdits{};
    QAbstractButton *m_pClearFilters = nullptr;
};
