#pragma once

#include <QWidget>

class QTableView;

/// @short The view in the centre of the main window. It holds the message grid; until
/// the grid with its columns, sorting and filter row is built, an empty table stands in
/// its place.
class CPellamyView : public QWidget {
    Q_OBJECT
public:
    explicit CPellamyView(QWidget *parent = nullptr);

    QTableView *grid() const { return m_wndGrid; }

private:
    QTableView *m_wndGrid = nullptr;
};
