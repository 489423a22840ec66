#pragma once

#include <QStatusBar>

class QLabel;
class QProgressBar;

/// @short The status bar: the application name pane at the left, and the progress bar
/// `m_wndProgress`, placed from 250 pixels from the left to 250 pixels from the right,
/// 3 to 20 pixels from the top. A bar narrower than 500 pixels leaves it no width; it
/// is then simply not visible.
class CRibbonStatusBarCls : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kProgressInset = 250;
    static constexpr int kProgressTop = 3;
    static constexpr int kProgressBottom = 20;

    explicit CRibbonStatusBarCls(QWidget *parent = nullptr);

    /// Adds the text pane at the left.
    void addTextPane(int id, const QString &text);
    QLabel *textPane(int id) const;
    QProgressBar *progressBar() const { return m_wndProgress; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void placeProgressBar();

    QProgressBar *m_wndProgress = nullptr;
};
