#pragma once

#include <QDialog>
#include <QString>

class IUserInterface;
class QLineEdit;
class QPushButton;
class QRadioButton;

/// @short The save options dialog of the Save command: a new database in a folder or an
/// existing database file, and memo bodies as text or as HTML.
///
/// Each showing starts empty with a new database and text bodies chosen. OK checks that
/// the chosen path exists (a folder gets a trailing "/"); Enter and Escape do nothing, so
/// it ends only by its buttons or the window's close command. The results change only
/// when it ends with OK.
class COrvoSaveRecDataDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidthDlu = 378;
    static constexpr int kHeightDlu = 135;

    /// Output modes and body formats, as the run settings hold them.
    static constexpr int kNewDatabase = 0;
    static constexpr int kExistingDatabase = 1;
    static constexpr int kBodyAsText = 0;
    static constexpr int kBodyAsHtml = 1;

    explicit COrvoSaveRecDataDlg(IUserInterface &ui, QWidget *parent = nullptr);

    /// Accepted by the last OK: 0 a new database in outputPath() (a folder ending in
    /// "/"), 1 the existing database file outputPath().
    int outputMode() const { return m_nOutputMode; }
    QString outputPath() const { return m_strOutputPath; }
    /// Accepted by the last OK: 0 bodies as text, 1 as HTML.
    int bodyFormat() const { return m_nBodyFormat; }

    QRadioButton *newNsfRadio() const { return m_radioNewNsf; }
    QLineEdit *newNsfFolderEdit() const { return m_editNewNsfFolder; }
    QPushButton *newNsfFolderButton() const { return m_btnNewNsfFolder; }
    QRadioButton *existingNsfRadio() const { return m_radioExistingNsf; }
    QLineEdit *existingNsfFileEdit() const { return m_editExistingNsfFile; }
    QPushButton *existingNsfFileButton() const { return m_btnExistingNsfFile; }
    QRadioButton *textFormatRadio() const { return m_radioText; }
    QRadioButton *htmlFormatRadio() const { return m_radioHtml; }
    QPushButton *okButton() const { return m_btnOk; }
    QPushButton *cancelButton() const { return m_btnCancel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog();
    void OnNewNsf();
    void OnExistingNsf();
    void OnBrowseFolder();
    void OnBrowseFile();
    void OnOK();
    void message(const QString &text);
    QRect dluRect(int x, int y, int w, int h) const;

    IUserInterface &m_ui;
    QRadioButton *m_radioNewNsf = nullptr;       // 1027
    QLineEdit *m_editNewNsfFolder = nullptr;     // 1053
    QPushButton *m_btnNewNsfFolder = nullptr;    // 1014
    QRadioButton *m_radioExistingNsf = nullptr;  // 1026
    QLineEdit *m_editExistingNsfFile = nullptr;  // 1051
    QPushButton *m_btnExistingNsfFile = nullptr; // 1013
    QRadioButton *m_radioText = nullptr;         // 1023
    QRadioButton *m_radioHtml = nullptr;         // 1021
    QPushButton *m_btnOk = nullptr;              // 1
    QPushButton *m_btnCancel = nullptr;          // 2
    int m_nOutputMode = kNewDatabase;
    QString m_strOutputPath;
    int m_nBodyFormat = kBodyAsText;
};
