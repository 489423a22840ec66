#pragma once

#include <QDialog>
#include <QString>

class IUserInterface;
class QLineEdit;
class QPushButton;

/// @short The source selection dialog of the Open command: the root folder of the .eml
/// files and the temporary folder the working files go under.
///
/// Both paths are read-only and come only from the folder pickers. OK (also Enter) checks
/// that both still exist, with a message for the first that does not; Escape cancels.
/// Each showing starts with no source folder and the system's temporary folder. The
/// results change only when the dialog ends with OK.
class COrvoFileSettingDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidthDlu = 361;
    static constexpr int kHeightDlu = 87;

    explicit COrvoFileSettingDlg(IUserInterface &ui, QWidget *parent = nullptr);

    /// The source folder accepted by the last OK; empty before.
    QString emlFolder() const { return m_strEmlFolder; }
    /// The temporary folder accepted by the last OK; empty before.
    QString tempFolder() const { return m_strTempFolder; }

    QLineEdit *emlFolderEdit() const { return m_editEmlFolder; }
    QLineEdit *tempFolderEdit() const { return m_editTempFolder; }
    QPushButton *emlFolderButton() const { return m_btnEmlFolder; }
    QPushButton *tempFolderButton() const { return m_btnTempFolder; }
    QPushButton *okButton() const { return m_btnOk; }
    QPushButton *cancelButton() const { return m_btnCancel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog();
    void OnBrowseEmlFolder();
    void OnBrowseTempFolder();
    void OnOK();
    /// Asks for a folder; the picked path, or empty when none was picked.
    QString pickFolder(const QString &title, const QString &startFolder);
    void message(const QString &text);
    QRect dluRect(int x, int y, int w, int h) const;

    IUserInterface &m_ui;
    QLineEdit *m_editEmlFolder = nullptr;   // 1000
    QPushButton *m_btnEmlFolder = nullptr;  // 1001
    QLineEdit *m_editTempFolder = nullptr;  // 1004
    QPushButton *m_btnTempFolder = nullptr; // 1006
    QPushButton *m_btnOk = nullptr;         // 3
    QPushButton *m_btnCancel = nullptr;     // 4
    QString m_strEmlFolder;
    QString m_strTempFolder;
};
