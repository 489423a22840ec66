#pragma once

#include "views/GridRow.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>

#include <array>
#include <vector>

/// @short The rows of the message grid, in the order they were added.
///
/// A row's identifier is its position in that order: 0 for the first row added after
/// the grid was emptied, then 1, 2 ... Rows are only ever appended or removed all at
/// once, so the identifier never changes while the row exists, however a proxy sorts or
/// filters it.
class MessageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColNumber, ColAttachment, ColTo, ColFrom, ColSubject, ColDate };
    enum Role {
        RowIdRole = Qt::UserRole + 1, ///< int: the row's identifier
        RowDataRole,                  ///< qint64: the row's data value
    };

    explicit MessageListModel(QObject *parent = nullptr);

    /// Every row gone; the next row added gets identifier 0.
    void removeAll();
    /// Appends `rows` in order as one insertion, so views and proxies update once per
    /// batch instead of once per row.
    void appendRows(const QList<GridRow> &rows);
    /// The row with identifier `id`, or null.
    const GridRow *rowById(int id) const;
    /// Whether the row at `left` sorts before the row at `right` in `column`: the running
    /// number by its value, the date by the instant it names (text that names none after
    /// every date), every other column by its text without regard to case. Keys are made
    /// once per row, so a sort of many thousand rows compares plain values.
    bool sortsBefore(int left, int right, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    /// A row's text columns case-folded for sorting, its running number, and the instant
    /// its date names (milliseconds since the epoch, UTC).
    struct SortKeys {
        std::array<QString, GridRow::kColumnCount> folded;
        qint64 number = 0;
        bool hasNumber = false;
        qint64 instant = 0;
        bool hasInstant = false;
    };
    static SortKeys makeSortKeys(const GridRow &row);

    std::vector<GridRow> m_rows;
    std::vector<SortKeys> m_sortKeys;
    QIcon m_rowImage;
    QIcon m_attachmentImage;
};
