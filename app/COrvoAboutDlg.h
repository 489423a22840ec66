#pragma once

#include <QDialog>
#include <QFont>
#include <QPoint>

class AppSettings;
class COrvoLinkButton;
class IUserInterface;
class QLabel;
class QPushButton;

/// @short The About box: banner, product line, the maker's web, support and sales
/// links (addresses from the settings), a notice line and OK.
///
/// Enter and Escape do nothing here: it closes only by OK or the window's close
/// command. Dragging it anywhere that is not a control moves it. The frame builds one
/// and shows it again and again; each showing reads the addresses afresh.
class COrvoAboutDlg : public QDialog {
    Q_OBJECT
public:
    /// Dialog units of the layout (at the dialog font: 4 units per average character
    /// width, 8 per line height).
    static constexpr int kWidthDlu = 263;
    static constexpr int kHeightDlu = 166;

    COrvoAboutDlg(IUserInterface &ui, AppSettings &settings, QWidget *parent = nullptr);

    COrvoLinkButton *websiteLink() const { return m_btnWebsite; }
    COrvoLinkButton *supportLink() const { return m_btnSupport; }
    COrvoLinkButton *salesLink() const { return m_btnSales; }
    QPushButton *okButton() const { return m_btnOk; }

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void OnInitDialog();
    QRect dluRect(int x, int y, int w, int h) const;

    AppSettings &m_settings;
    QFont m_font; // "Arial", 15 pixels, semi-bold: product and notice lines
    QLabel *m_banner = nullptr;
    QLabel *m_staticProduct = nullptr;       // 1027
    QLabel *m_staticNotice = nullptr;        // 1026
    COrvoLinkButton *m_btnWebsite = nullptr; // 1002
    COrvoLinkButton *m_btnSupport = nullptr; // 1003
    COrvoLinkButton *m_btnSales = nullptr;   // 1010
    QPushButton *m_btnOk = nullptr;          // IDOK
    bool m_dragging = false;
    QPoint m_dragOffset;
};
