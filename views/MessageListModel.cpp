/*
 * Holds the grid's rows together with sort keys worked out once as each row arrives. Views read
 * texts, icons and alignment through data(), while sortsBefore compares only the stored keys. The
 * two vectors run in parallel: index n in both means the same row, so they must grow and empty
 * together, within the same model notification.
 */
#include "views/MessageListModel.h"

#include "app/IconLibrary.h"
#include "convert/MailDate.h"
#include "res/StringTable.h"

MessageListModel::MessageListModel(QObject *parent)
    : QAbstractTableModel(parent), m_rowImage(IconLibrary::icon(QStringLiteral("message"))),
      m_attachmentImage(IconLibrary::icon(QStringLiteral("attachment")))
{
}

void MessageListModel::removeAll()
{
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit(); // a listing of many thousand rows should not pin its memory
    m_sortKeys.clear();
    m_sortKeys.shrink_to_fit();
    endResetModel();
}

void MessageListModel::appendRows(const QList<GridRow> &rows)
{
    // An empty batch must stop here, as its last row number would fall before its first.
    if (rows.isEmpty())
        return;
    const int first = static_cast<int>(m_rows.size());
    // The last row number is inclusive: 3 rows added to 10 are announced as 10 to 12.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    // The keys must be in place before endInsertRows, because a sorting proxy may compare the new
    // rows as soon as it is told of them.
    for (const GridRow &row : rows)
        m_sortKeys.push_back(makeSortKeys(row));
    endInsertRows();
}

MessageListModel::SortKeys MessageListModel::makeSortKeys(const GridRow &row)
{
    SortKeys keys;
    for (std::size_t column = 0; column < keys.folded.size(); ++column)
        keys.folded[column] = row.cells[column].toCaseFolded();
    // A cell that is not a whole number leaves hasNumber false and number 0, so the flag must be
    // read before the value.
    keys.number = row.cells[ColNumber].toLongLong(&keys.hasNumber);
    // The same reading of the Date header as a memo's PostedDate, so the grid's order is
    // the order the messages were sent in, whatever zone or form each date is written in.
    if (const std::optional<QDateTime> date = parseRfc5322Date(row.cells[ColDate])) {
        keys.instant = date->toMSecsSinceEpoch();
        keys.hasInstant = true;
    }
    return keys;
}

// Both arguments are row identifiers and index the keys unchecked, so they must name existing
// rows.
bool MessageListModel::sortsBefore(int left, int right, int column) const
{
    const SortKeys &a = m_sortKeys[static_cast<std::size_t>(left)];
    const SortKeys &b = m_sortKeys[static_cast<std::size_t>(right)];
    // By value 2 comes before 10, though as text "10" would come first. When neither cell holds a
    // number, the pair falls through to the text comparison below; dates work the same way.
    if (column == ColNumber && (a.hasNumber || b.hasNumber)) {
        if (a.hasNumber != b.hasNumber)
            return a.hasNumber; // numbers before anything else
        return a.number < b.number;
    }
    if (column == ColDate && (a.hasInstant || b.hasInstant)) {
        if (a.hasInstant != b.hasInstant)
            return a.hasInstant; // dates before text that names none
        return a.instant < b.instant;
    }
    return a.folded[static_cast<std::size_t>(column)] < b.folded[static_cast<std::size_t>(column)];
}

const GridRow *MessageListModel::rowById(int id) const
{
    if (id < 0 || static_cast<size_t>(id) >= m_rows.size())
        return nullptr;
    return &m_rows[static_cast<size_t>(id)];
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int MessageListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : GridRow::kColumnCount;
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    // This also rejects an index of another model or one out of range, so the row and column
    // lookups below need no checks of their own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const GridRow &row = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.cells[static_cast<size_t>(index.column())];
    case Qt::DecorationRole:
        if (index.column() == ColNumber)
            return m_rowImage;
        if (index.column() == ColAttachment && row.hasAttachment)
            return m_attachmentImage;
        return {};
    case Qt::TextAlignmentRole:
        // Relies on the order of Column: To, From, Subject and Date are centred, while the two
        // columns before them keep the view's default.
        if (index.column() >= ColTo)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    case RowIdRole:
        // The source row is the identifier itself, so it can be passed straight to rowById.
        return index.row();
    case RowDataRole:
        return row.data;
    default:
        return {};
    }
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // The row header is a plain strip: no running numbers beside the grid's own.
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    }
    if (section < 0 || section >= GridRow::kColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromLatin1(strings::kGridHeadings[section]);
    case Qt::DecorationRole:
        if (section == ColNumber)
            return m_rowImage;
        if (section == ColAttachment)
            return m_attachmentImage;
        return {};
    case Qt::InitialSortOrderRole:
        // The first click on a heading sorts ascending; further clicks alternate.
        return static_cast<int>(Qt::AscendingOrder);
    default:
        return {};
    }
}

Qt::ItemFlags MessageListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
