/*
 * Lets the user pick a source folder and a temporary folder and hands both back only after OK. The
 * pickers write into the two read-only fields, OnOK checks those fields and copies them to the
 * results, and the caller reads them through the accessors. OnInitDialog resets the fields at
 * construction and at each new opening, but never the results. All prompts and messages go through
 * the IUserInterface passed in, which is held by reference and must outlive the dialog.
 */
#include "views/COrvoFileSettingDlg.h"

#include "app/DialogUnits.h"
#include "app/IUserInterface.h"
#include "res/StringTable.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace {

constexpr const char *kCaption = "Select Corrupted EML file";
constexpr const char *kPickEmlFolderTitle = "Select folder to search eml file(s)";
constexpr const char *kPickTempFolderTitle = "Select location to select eml file(s).";
constexpr const char *kNoSourceFolder =
    "Please select valid folder path to continue the conversion process.";
constexpr const char *kNoTempFolder = "Please select valid temporary folder path to create "
                                      "temporary files during conversion process.";

QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

/// A path typed into the picker's name box may carry stray blanks; a real folder whose
/// name starts or ends with one (legal here) is taken as it is.
QString cleanPickedPath(const QString &picked)
{
    // If "/data/mail " exists with its blank, it is returned unchanged; if not, it becomes
    // "/data/mail". The trimmed path may not exist either, so the callers still have to test it.
    if (picked.isEmpty() || QFileInfo::exists(picked))
        return picked;
    return picked.trimmed();
}

} // namespace

COrvoFileSettingDlg::COrvoFileSettingDlg(IUserInterface &ui, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_ui(ui)
{
    setObjectName(QStringLiteral("fileSettingDialog"));
    setModal(true);
    setWindowTitle(latin1(kCaption));
    // The sizes and positions here are in dialog units and become pixels through dluRect, so a
    // control is moved by changing its units, not by adding pixels.
    setFixedSize(dluRect(0, 0, kWidthDlu, kHeightDlu).size());

    auto *group = new QGroupBox(QStringLiteral("Select required files:"), this);
    group->setObjectName(QStringLiteral("requiredFilesGroupBox"));
    group->setGeometry(dluRect(5, 6, 350, 54));

    auto *emlLabel = new QLabel(QStringLiteral("Select EML File:"), this);
    emlLabel->setObjectName(QStringLiteral("emlFolderLabel"));
    emlLabel->setGeometry(dluRect(10, 21, 50, 8));

    m_editEmlFolder = new QLineEdit(this);
    m_editEmlFolder->setObjectName(QStringLiteral("emlFolderEdit"));
    m_editEmlFolder->setGeometry(dluRect(75, 18, 242, 15));
    // Read-only rather than disabled, so the text can still be selected and copied.
    m_editEmlFolder->setReadOnly(true);

    m_btnEmlFolder = new QPushButton(QStringLiteral("..."), this);
    m_btnEmlFolder->setObjectName(QStringLiteral("emlFolderButton"));
    m_btnEmlFolder->setGeometry(dluRect(321, 17, 25, 16));

    auto *tempLabel = new QLabel(QStringLiteral("Select temp path:"), this);
    tempLabel->setObjectName(QStringLiteral("tempFolderLabel"));
    tempLabel->setGeometry(dluRect(10, 40, 58, 8));

    m_editTempFolder = new QLineEdit(this);
    m_editTempFolder->setObjectName(QStringLiteral("tempFolderEdit"));
    m_editTempFolder->setGeometry(dluRect(75, 38, 242, 14));
    m_editTempFolder->setReadOnly(true);

    m_btnTempFolder = new QPushButton(QStringLiteral("..."), this);
    m_btnTempFolder->setObjectName(QStringLiteral("tempFolderButton"));
    m_btnTempFolder->setGeometry(dluRect(321, 38, 25, 16));

    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    m_btnOk->setObjectName(QStringLiteral("okButton"));
    m_btnOk->setGeometry(dluRect(126, 66, 55, 16));

    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("cancelButton"));
    m_btnCancel->setGeometry(dluRect(186, 66, 55, 16));

    // Enter means OK wherever the focus is; only Space presses a focused "..." button.
    for (QPushButton *button : {m_btnEmlFolder, m_btnTempFolder, m_btnCancel})
        button->setAutoDefault(false);
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take Enter for itself. With that switched off for all four, the default stays with OK.
    m_btnOk->setAutoDefault(false);
    m_btnOk->setDefault(true);

    // Comes after all labels and buttons have their texts and places, since it works on the dialog
    // as a whole.
    widenToFitText(*this);

    connect(m_btnEmlFolder, &QPushButton::clicked, this, &COrvoFileSettingDlg::OnBrowseEmlFolder);
    connect(m_btnTempFolder, &QPushButton::clicked, this, &COrvoFileSettingDlg::OnBrowseTempFolder);
    connect(m_btnOk, &QPushButton::clicked, this, &COrvoFileSettingDlg::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Fills the fields even before the first showing, so the accessors for the edits give sensible
    // text straight after construction.
    OnInitDialog();
}

// Resets only what is displayed. The paths of the last OK stay in m_strEmlFolder and
// m_strTempFolder, so opening the dialog again and cancelling keeps them.
void COrvoFileSettingDlg::OnInitDialog()
{
    // The previous source folder is not offered again; the temporary folder starts at the
    // system's, which always passes the OK test.
    m_editEmlFolder->clear();
    QString temp = QDir::tempPath();
    // "/tmp" becomes "/tmp/", while a path that already ends in a slash, such as "/", is not given
    // a second one.
    if (!temp.endsWith(QLatin1Char('/')))
        temp += QLatin1Char('/');
    m_editTempFolder->setText(temp);
}

void COrvoFileSettingDlg::showEvent(QShowEvent *event)
{
    // A spontaneous show is the window coming back (un-minimised), not a new opening.
    if (!event->spontaneous()) {
        // Done before the base handler, so the old paths are gone by the time the dialog appears.
        OnInitDialog();
        m_btnOk->setFocus();
    }
    QDialog::showEvent(event);
}

// The start folder is the field's present text, which is empty for the source until one has been
// picked. The result is cleaned but not checked.
QString COrvoFileSettingDlg::pickFolder(const QString &title, const QString &startFolder)
{
    return cleanPickedPath(m_ui.folderName(this, title, startFolder));
}

void COrvoFileSettingDlg::OnBrowseEmlFolder()
{
    const QString path = pickFolder(latin1(kPickEmlFolderTitle), m_editEmlFolder->text());
    // Leaving the picker without a choice gives an empty path and takes this branch too: the
    // message appears and the field keeps its earlier text. Existence is enough here, whereas the
    // temporary path must be a folder.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        message(latin1(strings::kSelectValidFolder));
        return;
    }
    m_editEmlFolder->setText(path);
}

void COrvoFileSettingDlg::OnBrowseTempFolder()
{
    const QString path = pickFolder(latin1(kPickTempFolderTitle), m_editTempFolder->text());
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        message(latin1(strings::kSelectValidFolder));
        return;
    }
    m_editTempFolder->setText(path);
}

void COrvoFileSettingDlg::OnOK()
{
    // Existence only: whether the source holds .eml files, or the temporary folder can
    // be written, shows when the scan and the workspace use them.
    const QString emlFolder = m_editEmlFolder->text();
    // Checked again although the picker did so, because the folder may have vanished since. It
    // also catches an untouched dialog: the field starts empty, and an empty path does not exist.
    if (!QFileInfo::exists(emlFolder)) {
        message(latin1(kNoSourceFolder));
        return;
    }
    const QString tempFolder = m_editTempFolder->text();
    if (!QFileInfo::exists(tempFolder)) {
        message(latin1(kNoTempFolder));
        return;
    }
    // Both results are set together, after both checks have passed, so they never mix an old path
    // with a new one. They are set before accept() because that emits the signals on which a
    // caller may read them.
    m_strEmlFolder = emlFolder;
    m_strTempFolder = tempFolder;
    accept();
}

// The dialog is passed as the parent, so the box belongs to it and not to the window behind.
void COrvoFileSettingDlg::message(const QString &text)
{
    m_ui.messageBox(this, text, latin1(strings::kAppTitle), IUserInterface::Icon::Information);
}

QRect COrvoFileSettingDlg::dluRect(int x, int y, int w, int h) const
{
    return dialogUnitsRect(*this, x, y, w, h);
}
