#pragma once

#include "views/GridRow.h"

#include <QSortFilterProxyModel>

#include <array>

/// @short How the message grid orders and filters its rows.
///
/// Each column may hold a filter text; a row stays visible when every non-empty filter
/// text is contained in its cell, letter case aside. Cells compare as text, letter case
/// aside, except the running number, which compares by its value (1, 2, 10, not 1, 10, 2).
/// Equal cells keep the order the rows were added in.
class MessageFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit MessageFilterProxy(QObject *parent = nullptr);

    void setColumnFilter(int column, const QString &text);
    QString columnFilter(int column) const;
    /// Empties every filter text with one refilter.
    void clearFilters();

    /// Marks the sorted column with a soft tint, as the grid's own shading of it.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    std::array<QString, GridRow::kColumnCount> m_filters;
};
