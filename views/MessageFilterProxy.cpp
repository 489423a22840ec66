/*
 * Sorts and filters the rows of a source model without changing it. A new filter text invalidates
 * the filter, and the base class then asks filterAcceptsRow about the rows again. Ordering goes
 * through lessThan, which uses the keys a MessageListModel holds ready and compares cell texts for
 * other sources.
 */
#include "views/MessageFilterProxy.h"

#include "views/MessageListModel.h"

#include <QBrush>
#include <QColor>

namespace {
const QColor kSortedColumnTint(0xee, 0xf2, 0xf9);

bool validColumn(int column)
{
    return column >= 0 && column < GridRow::kColumnCount;
}
} // namespace

MessageFilterProxy::MessageFilterProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
}

void MessageFilterProxy::setColumnFilter(int column, const QString &text)
{
    // Setting the same text again returns here and saves a pass over all rows.
    if (!validColumn(column) || m_filters[static_cast<size_t>(column)] == text)
        return;
    m_filters[static_cast<size_t>(column)] = text;
    invalidateFilter();
}

QString MessageFilterProxy::columnFilter(int column) const
{
    return validColumn(column) ? m_filters[static_cast<size_t>(column)] : QString();
}

void MessageFilterProxy::clearFilters()
{
    bool any = false;
    for (QString &f : m_filters) {
        // Noted before the clear, as afterwards no filter would show that it had held text.
        any = any || !f.isEmpty();
        f.clear();
    }
    if (any)
        invalidateFilter();
}

QVariant MessageFilterProxy::data(const QModelIndex &index, int role) const
{
    // sortColumn() is -1 while nothing is sorted, so no column is tinted then.
    if (role == Qt::BackgroundRole && index.isValid() && index.column() == sortColumn())
        return QBrush(kSortedColumnTint);
    return QSortFilterProxyModel::data(index, role);
}

bool MessageFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    for (int column = 0; column < GridRow::kColumnCount; ++column) {
        const QString &filter = m_filters[static_cast<size_t>(column)];
        if (filter.isEmpty())
            continue;
        const QString cell =
            sourceModel()->index(sourceRow, column, sourceParent).data().toString();
        if (!cell.contains(filter, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

bool MessageFilterProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Both indexes belong to the source model, so their rows fit its keys without mapping.
    if (const auto *rows = qobject_cast<const MessageListModel *>(sourceModel()))
        return rows->sortsBefore(left.row(), right.row(), left.column());
    return QString::compare(left.data().toString(), right.data().toString(), Qt::CaseInsensitive) <
           0;
}
