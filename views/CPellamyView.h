#pragma once

#include <QWidget>

class COrvoGridCtrl;

/// @short The view in the centre of the main window: it holds the message grid.
class CPellamyView : public QWidget {
    Q_OBJECT
public:
    explicit CPellamyView(QWidget *parent = nullptr);

    COrvoGridCtrl *grid() const { return m_wndGrid; }

private:
    COrvoGridCtrl *m_wndGrid = nullptr;
};
