/*
 * Builds the save options dialog in code and turns its widgets into three stored results. Clicks
 * on the two output choices switch which path row is enabled, and the browse buttons fill those
 * rows through the user interface object. OnOK reads the widgets into locals, checks the path, and
 * only then stores the results and accepts. OnInitDialog puts the widgets back to their defaults
 * but leaves the stored results alone, so the values of the last accepted run survive a reopening.
 */
#include "views/COrvoSaveRecDataDlg.h"

#include "app/DialogKeyFilter.h"
#include "app/DialogUnits.h"
#include "app/IUserInterface.h"
#include "res/StringTable.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

namespace {

constexpr const char *kCaption = "Select Output Type";
constexpr const char *kPickFolderTitle = "Select location to select file(s).";
constexpr const char *kPickFileTitle = "Open";
constexpr const char *kNsfFilter = ".nsf Files (*.nsf)";
// Shared by both branches of OnOK, so it also appears when the database file is missing.
constexpr const char *kNoOutputPath =
    "Please select valid folder path to continue the saving process.";

// Turns each byte into one character, so the texts passed in must stay within Latin-1; a UTF-8
// literal with accented letters would come out garbled.
QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

// The order matters: widgets first, then groups and signals, and OnInitDialog last because it uses
// the edits, buttons and radios through their pointers. Tab order follows the order in which the
// controls are created here.
COrvoSaveRecDataDlg::COrvoSaveRecDataDlg(IUserInterface &ui, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_ui(ui)
{
    setObjectName(QStringLiteral("saveRecDataDialog"));
    setModal(true);
    setWindowTitle(latin1(kCaption));
    // Only the size of the converted rectangle is used; the window's position is left to Qt.
    setFixedSize(dluRect(0, 0, kWidthDlu, kHeightDlu).size());

    auto *group = new QGroupBox(QStringLiteral("Select folder path to save files"), this);
    group->setObjectName(QStringLiteral("outputGroupBox"));
    group->setGeometry(dluRect(10, 6, 361, 100));

    m_radioNewNsf = new QRadioButton(QStringLiteral("Save in new NSF file:"), this);
    m_radioNewNsf->setObjectName(QStringLiteral("newNsfRadioButton"));
    m_radioNewNsf->setGeometry(dluRect(18, 21, 83, 10));

    m_editNewNsfFolder = new QLineEdit(this);
    m_editNewNsfFolder->setObjectName(QStringLiteral("newNsfFolderEdit"));
    m_editNewNsfFolder->setGeometry(dluRect(19, 36, 323, 15));

    m_btnNewNsfFolder = new QPushButton(QStringLiteral("..."), this);
    m_btnNewNsfFolder->setObjectName(QStringLiteral("newNsfFolderButton"));
    m_btnNewNsfFolder->setGeometry(dluRect(347, 34, 18, 18));

    m_radioExistingNsf = new QRadioButton(QStringLiteral("Save in existing NSF file:"), this);
    m_radioExistingNsf->setObjectName(QStringLiteral("existingNsfRadioButton"));
    m_radioExistingNsf->setGeometry(dluRect(18, 57, 95, 10));

    m_editExistingNsfFile = new QLineEdit(this);
    m_editExistingNsfFile->setObjectName(QStringLiteral("existingNsfFileEdit"));
    m_editExistingNsfFile->setGeometry(dluRect(19, 72, 323, 15));

    m_btnExistingNsfFile = new QPushButton(QStringLiteral("..."), this);
    m_btnExistingNsfFile->setObjectName(QStringLiteral("existingNsfFileButton"));
    m_btnExistingNsfFile->setGeometry(dluRect(347, 71, 18, 18));

    m_radioText = new QRadioButton(QStringLiteral("Save item content in text format"), this);
    m_radioText->setObjectName(QStringLiteral("textFormatRadioButton"));
    m_radioText->setGeometry(dluRect(18, 92, 120, 10));

    m_radioHtml = new QRadioButton(QStringLiteral("Save item content in html format"), this);
    m_radioHtml->setObjectName(QStringLiteral("htmlFormatRadioButton"));
    m_radioHtml->setGeometry(dluRect(177, 92, 120, 10));

    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    m_btnOk->setObjectName(QStringLiteral("okButton"));
    m_btnOk->setGeometry(dluRect(125, 112, 55, 18));
    m_btnOk->setDefault(true);

    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("cancelButton"));
    m_btnCancel->setGeometry(dluRect(187, 112, 55, 18));

    // Siblings of one parent: the two pairs exclude each other only within a group.
    auto *outputGroup = new QButtonGroup(this);
    outputGroup->addButton(m_radioNewNsf);
    outputGroup->addButton(m_radioExistingNsf);
    auto *formatGroup = new QButtonGroup(this);
    formatGroup->addButton(m_radioText);
    formatGroup->addButton(m_radioHtml);

    // Stays below the setGeometry calls, which would overwrite any width set before them.
    widenToFitText(*this);

    // The signal is clicked rather than toggled: setChecked does not emit clicked, so the handlers
    // can check their own button without being called again.
    connect(m_radioNewNsf, &QRadioButton::clicked, this, &COrvoSaveRecDataDlg::OnNewNsf);
    connect(m_radioExistingNsf, &QRadioButton::clicked, this, &COrvoSaveRecDataDlg::OnExistingNsf);
    connect(m_btnNewNsfFolder, &QPushButton::clicked, this, &COrvoSaveRecDataDlg::OnBrowseFolder);
    connect(m_btnExistingNsfFile, &QPushButton::clicked, this, &COrvoSaveRecDataDlg::OnBrowseFile);
    connect(m_btnOk, &QPushButton::clicked, this, &COrvoSaveRecDataDlg::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Enter and Escape are taken out before any control sees them.
    new DialogKeyFilter(this);

    OnInitDialog();
}

// Runs at the end of the constructor and again at each opening, so text put into the boxes before
// the dialog is shown is lost.
void COrvoSaveRecDataDlg::OnInitDialog()
{
    m_editNewNsfFolder->clear();
    m_editExistingNsfFile->clear();
    // The exclusive format group unchecks the HTML button in turn.
    m_radioText->setChecked(true);
    // Reuses the click handler so that the checked button and the enabled row cannot disagree at
    // the start.
    OnNewNsf();
}

void COrvoSaveRecDataDlg::showEvent(QShowEvent *event)
{
    // A spontaneous show is the window coming back (un-minimised), not a new opening.
    if (!event->spontaneous())
        OnInitDialog();
    // The reset comes first, so the base class already handles the event with the default state in
    // place.
    QDialog::showEvent(event);
}

// Both the click handler and the way to select this mode from code. Text in the row being disabled
// is kept, so switching back brings the earlier entry up again.
void COrvoSaveRecDataDlg::OnNewNsf()
{
    // Already true after a click, but needed when OnInitDialog calls this; the output group then
    // unchecks the other button.
    m_radioNewNsf->setChecked(true);
    m_editNewNsfFolder->setEnabled(true);
    m_btnNewNsfFolder->setEnabled(true);
    m_editExistingNsfFile->setEnabled(false);
    m_btnExistingNsfFile->setEnabled(false);
}

void COrvoSaveRecDataDlg::OnExistingNsf()
{
    m_radioExistingNsf->setChecked(true);
    m_editExistingNsfFile->setEnabled(true);
    m_btnExistingNsfFile->setEnabled(true);
    m_editNewNsfFolder->setEnabled(false);
    m_btnNewNsfFolder->setEnabled(false);
}

// Offers the current text as the starting folder. If "/data/out " does not exist, the path is
// retried as "/data/out"; if the first spelling exists, its blank is kept.
void COrvoSaveRecDataDlg::OnBrowseFolder()
{
    QString path = m_ui.folderName(this, latin1(kPickFolderTitle), m_editNewNsfFolder->text());
    // Blanks typed into the picker's name box are dropped; a real folder whose name
    // starts or ends with one (legal here) is taken as it is.
    if (!path.isEmpty() && !QFileInfo::exists(path))
        path = path.trimmed();
    // The test makes sure that only a directory reaches the box; otherwise the earlier text stays.
    if (QFileInfo(path).isDir())
        m_editNewNsfFolder->setText(path);
    // An empty path counts as a failed choice here and brings up the message, unlike in
    // OnBrowseFile.
    if (path.isEmpty() || !QFileInfo::exists(path))
        message(latin1(strings::kSelectValidFolder));
}

void COrvoSaveRecDataDlg::OnBrowseFile()
{
    // An empty answer leaves the earlier choice without a message. The path is not tested here,
    // since OnOK checks whatever the box holds, typed text included.
    const QString path = m_ui.openFileName(this, latin1(kPickFileTitle), latin1(kNsfFilter));
    if (!path.isEmpty())
        m_editExistingNsfFile->setText(path);
}

void COrvoSaveRecDataDlg::OnOK()
{
    // Existence only: a file in the folder box or a folder in the file box is refused by
    // the run when it creates or opens the database, with its own message.
    int mode = m_nOutputMode;
    // Collected in locals so that a refused path returns with the dialog still open and the
    // previously accepted results intact.
    QString outputPath;
    if (m_radioNewNsf->isChecked()) {
        outputPath = m_editNewNsfFolder->text();
        // An empty box fails this test too. A relative path is looked up from the process's
        // current directory.
        if (!QFileInfo::exists(outputPath)) {
            message(latin1(kNoOutputPath));
            return;
        }
        // "/data/out" becomes "/data/out/", while "/data/out/" and the root "/" stay as they are,
        // so a file name can be appended directly.
        if (!outputPath.endsWith(QLatin1Char('/')))
            outputPath += QLatin1Char('/');
        mode = kNewDatabase;
    } else if (m_radioExistingNsf->isChecked()) {
        outputPath = m_editExistingNsfFile->text();
        if (!QFileInfo::exists(outputPath)) {
            message(latin1(kNoOutputPath));
            return;
        }
        mode = kExistingDatabase;
    }
    // From here on nothing can refuse the input, so mode, path and body format change together,
    // before accept() lets the caller read them.
    m_nOutputMode = mode;
    m_strOutputPath = outputPath;
    if (m_radioText->isChecked())
        m_nBodyFormat = kBodyAsText;
    else if (m_radioHtml->isChecked())
        m_nBodyFormat = kBodyAsHtml;
    accept();
}

// Keeps title and icon the same for all messages of this dialog and makes the dialog their parent.
void COrvoSaveRecDataDlg::message(const QString &text)
{
    m_ui.messageBox(this, text, latin1(strings::kAppTitle), IUserInterface::Icon::Information);
}

// The constructor's positions and sizes all pass through here, so its numbers are dialog units,
// not pixels.
QRect COrvoSaveRecDataDlg::dluRect(int x, int y, int w, int h) const
{
    return dialogUnitsRect(*this, x, y, w, h);
}
