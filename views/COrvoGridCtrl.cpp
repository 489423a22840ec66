/*
 * Shows message summaries in a sortable table with a filter box under the heading of each
 * filterable column. Rows go into the list model and reach the view through a filter proxy, so row
 * numbers from the view are proxy rows and are turned into row ids before they leave this control.
 * Typing in a box sets that column's filter on the proxy; a press on a row becomes a preview or
 * right-click signal. The HTML export reads the proxy too, and so follows the current filter and
 * order.
 */
#include "views/COrvoGridCtrl.h"

#include "core/MessageSummary.h"
#include "res/StringTable.h"
#include "views/ListReportWriter.h"
#include "views/MessageFilterProxy.h"
#include "views/MessageListModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int kImageSide = 16;

/// The grid's header: the headings on top and, below them, a strip holding the filter
/// boxes, each kept under its column as columns are resized, moved or scrolled. Presses
/// in the strip belong to the boxes, never to the headings (no sort, no resize).
class FilterHeaderView final : public QHeaderView {
public:
    explicit FilterHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

    // The box becomes a child of the viewport, so section positions can be used directly as its
    // coordinates. The strip takes the height of the tallest box, and updateGeometry() announces
    // the changed size hint.
    void setFilterEdit(int logicalIndex, QLineEdit *edit)
    {
        edit->setParent(viewport());
        m_edits.push_back({logicalIndex, edit});
        m_stripHeight = qMax(m_stripHeight, edit->sizeHint().height());
        updateGeometry();
        layoutFilters();
    }

    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        // With headings 24 pixels high and a strip of 22, the header asks for 46.
        size.rheight() += m_stripHeight;
        return size;
    }

    void layoutFilters()
    {
        const int top = height() - m_stripHeight;
        for (const auto &[column, edit] : m_edits) {
            if (isSectionHidden(column)) {
                edit->hide();
                continue;
            }
            // sectionViewportPosition() already takes the scroll offset into account, so a box
            // scrolled off to the left gets a negative x and is clipped.
            edit->setGeometry(sectionViewportPosition(column), top, sectionSize(column),
                              m_stripHeight);
            edit->show();
        }
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // Leaves the strip out of the heading's area: a 46-pixel section with a 22-pixel strip
        // draws its heading in the upper 24.
        QHeaderView::paintSection(painter, rect.adjusted(0, 0, 0, -m_stripHeight), logicalIndex);
    }

    void updateGeometries() override
    {
        // The base class goes first, so that the boxes are placed by the final geometry.
        QHeaderView::updateGeometries();
        layoutFilters();
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QHeaderView::resizeEvent(event);
        layoutFilters();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (!inStrip(event))
            QHeaderView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!inStrip(event))
            QHeaderView::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (!inStrip(event))
            QHeaderView::mouseDoubleClickEvent(event);
    }
    // With no button held, a move over the strip clears the cursor, so a resize cursor from a
    // heading's edge does not stay there.
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A resize started on a heading may continue across the strip; nothing starts in it.
        if (!inStrip(event) || event->buttons() != Qt::NoButton)
            QHeaderView::mouseMoveEvent(event);
        else
            viewport()->unsetCursor();
    }

private:
    bool inStrip(QMouseEvent *event) const
    {
        // With a height of 46 and a strip of 22, y from 24 on is in the strip. Accepting the event
        // keeps it from going on to the parent widget.
        const bool inside = event->position().y() >= height() - m_stripHeight;
        if (inside)
            event->accept();
        return inside;
    }

    std::vector<std::pair<int, QLineEdit *>> m_edits;
    int m_stripHeight = 0;
};

/// The table itself: a press on a row selects the whole row after the view's own
/// handling and is reported; tool tips are never shown.
class GridTableView final : public QTableView {
public:
    using QTableView::QTableView;

    // Gets the row as sorted and filtered on screen, not the row in the list model.
    std::function<void(int proxyRow, Qt::MouseButton button)> onRowPressed;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        QTableView::mousePressEvent(event);
        const Qt::MouseButton button = event->button();
        // Other buttons get the base handling alone and are not reported.
        if (button != Qt::LeftButton && button != Qt::RightButton)
            return;
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid())
            return; // empty space below the last row or right of the last column
        selectRow(index.row());
        if (onRowPressed)
            onRowPressed(index.row(), button);
    }

    bool viewportEvent(QEvent *event) override
    {
        // Returning true marks the event as handled, so the base class never gets to show a tip.
        if (event->type() == QEvent::ToolTip || event->type() == QEvent::WhatsThis)
            return true;
        return QTableView::viewportEvent(event);
    }
};

} // namespace

COrvoGridCtrl::COrvoGridCtrl(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("orvoGridCtrl"));
    setContextMenuPolicy(Qt::PreventContextMenu);

    m_pModel = new MessageListModel(this);
    m_pProxy = new MessageFilterProxy(this);
    m_pProxy->setSourceModel(m_pModel);

    auto *view = new GridTableView(this);
    m_pView = view;
    view->setObjectName(QStringLiteral("messageGridView"));
    auto *header = new FilterHeaderView(view);
    header->setObjectName(QStringLiteral("messageGridHeader"));
    // The custom header goes in before the model is set and before columns are sized, as widths
    // and resize modes belong to the header in place at that time.
    view->setHorizontalHeader(header);
    view->setModel(m_pProxy);

    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setIconSize(QSize(kImageSide, kImageSide));
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->setContextMenuPolicy(Qt::PreventContextMenu);
    view->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    view->onRowPressed = [this](int proxyRow, Qt::MouseButton button) {
        onRowPressed(proxyRow, button);
    };

    QHeaderView *rows = view->verticalHeader();
    rows->setFixedWidth(kRowHeaderWidth);
    rows->setSectionResizeMode(QHeaderView::Fixed); // no per-row measuring on large lists
    rows->setSectionsClickable(false);
    rows->setContextMenuPolicy(Qt::PreventContextMenu);

    header->setContextMenuPolicy(Qt::PreventContextMenu);
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    // Keeps the user from dragging a column narrower than the first column's width.
    header->setMinimumSectionSize(kColumnWidths[0]);
    header->setStretchLastSection(false);
    // Needs the model set above, since the header has sections to size only once the model
    // supplies columns.
    for (int column = 0; column < GridRow::kColumnCount; ++column) {
        view->setColumnWidth(column, kColumnWidths[column]);
        header->setSectionResizeMode(
            column, column < kFirstFilterColumn ? QHeaderView::Fixed : QHeaderView::Interactive);
    }
    // Unsorted until the first click on a heading, which sorts that column ascending.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the column the indicator names, so the indicator must be
    // cleared to -1 before this call.
    view->setSortingEnabled(true);

    for (int column = kFirstFilterColumn; column < GridRow::kColumnCount; ++column) {
        // Made without a parent; setFilterEdit() below gives it to the header's viewport, which
        // then owns it. Columns before kFirstFilterColumn get no box.
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("filterEdit%1").arg(column));
        edit->setPlaceholderText(QString::fromLatin1(strings::kFilterPrompt));
        edit->setContextMenuPolicy(Qt::PreventContextMenu);
        header->setFilterEdit(column, edit);
        m_filterEdits[static_cast<size_t>(column)] = edit;
        connect(edit, &QLineEdit::textChanged, this,
                [this, column](const QString &text) { m_pProxy->setColumnFilter(column, text); });
    }
    // The boxes are separate widgets and do not follow their sections by themselves, so each
    // change of width, order or scroll position places them again.
    connect(header, &QHeaderView::sectionResized, this, [header] { header->layoutFilters(); });
    connect(header, &QHeaderView::sectionMoved, this, [header] { header->layoutFilters(); });
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [header] { header->layoutFilters(); });

    auto *clear = new QPushButton(QString::fromLatin1(strings::kClearAllFilters), this);
    clear->setObjectName(QStringLiteral("clearFiltersButton"));
    clear->setContextMenuPolicy(Qt::PreventContextMenu);
    // In a dialog, an auto-default button could be triggered by Enter typed in a filter box.
    clear->setAutoDefault(false);
    m_pClearFilters = clear;
    connect(clear, &QPushButton::clicked, this, &COrvoGridCtrl::clearFilters);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 2);
    bar->addWidget(clear);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view, 1);
    layout->addLayout(bar);
}

COrvoGridCtrl::~COrvoGridCtrl() = default;

COrvoGridCtrl::GridRow COrvoGridCtrl::RowFromSummary(const MessageSummary &summary, qint64 rowIndex)
{
    GridRow row;
    // The cells must stay in the grid's column order. The shown number counts from one while data
    // keeps the zero-based index: rowIndex 0 shows "1" and stores 0.
    row.cells = {QString::number(rowIndex + 1),
                 summary.bHasAttachment ? QString::fromLatin1(strings::kAttachmentYes) : QString(),
                 summary.strTo,
                 summary.strFrom,
                 summary.strSubject,
                 summary.strDate};
    row.hasAttachment = summary.bHasAttachment;
    row.data = rowIndex;
    return row;
}

void COrvoGridCtrl::RemoveAll()
{
    m_pModel->removeAll();
}

void COrvoGridCtrl::AppendRows(const QList<GridRow> &rows)
{
    m_pModel->appendRows(rows);
}

int COrvoGridCtrl::GetRowCount() const
{
    // Counts the rows of the list model, including those that the filters hide at the moment.
    return m_pModel->rowCount();
}

std::optional<COrvoGridCtrl::GridRow> COrvoGridCtrl::FindRowByID(int id) const
{
    if (const GridRow *row = m_pModel->rowById(id))
        return *row;
    return std::nullopt;
}

QString COrvoGridCtrl::ExportToHTML() const
{
    const QHeaderView *header = m_pView->horizontalHeader();
    QList<int> columns;
    QStringList headings;
    for (int visual = 0; visual < header->count(); ++visual) {
        // Walks the columns in screen order and collects their logical numbers, so headings and
        // cells are written in the same order. Hidden columns are left out of both.
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical))
            continue;
        columns.push_back(logical);
        headings.push_back(m_pProxy->headerData(logical, Qt::Horizontal).toString());
    }
    QList<QStringList> rows;
    rows.reserve(m_pProxy->rowCount());
    // Rows come from the proxy: if a filter leaves 3 of 10 rows, the table has 3, in the current
    // sort order.
    for (int row = 0; row < m_pProxy->rowCount(); ++row) {
        QStringList cells;
        cells.reserve(columns.size());
        for (const int column : columns)
            cells.push_back(m_pProxy->index(row, column).data().toString());
        rows.push_back(cells);
    }
    return ListReportWriter::tableHtml(headings, rows);
}

QLineEdit *COrvoGridCtrl::filterEdit(int column) const
{
    // Out-of-range columns give null, which callers must also expect for a column without a filter
    // box.
    if (column < 0 || column >= GridRow::kColumnCount)
        return nullptr;
    return m_filterEdits[static_cast<size_t>(column)];
}

void COrvoGridCtrl::onRowPressed(int proxyRow, Qt::MouseButton button)
{
    // Looks up the id through the proxy, because a row's position changes with sorting and
    // filtering while the signals' receivers need the id that FindRowByID() takes.
    const int id = m_pProxy->index(proxyRow, 0).data(MessageListModel::RowIdRole).toInt();
    if (button == Qt::LeftButton)
        emit previewRequested(id);
    else if (button == Qt::RightButton)
        emit rightClicked(id);
}

void COrvoGridCtrl::clearFilters()
{
    // One refilter for all boxes, not one per box.
    for (QLineEdit *edit : m_filterEdits) {
        if (!edit)
            continue;
        // Blocks textChanged while the box is emptied, so the proxy is not told about it here.
        const QSignalBlocker block(edit);
        edit->clear();
    }
    // Needed because the blocked boxes sent nothing: without it they would look empty while the
    // old filters still hid rows.
    m_pProxy->clearFilters();
}
