/*
 * Turns the window's requests into modal Qt dialogs and desktop launches, each blocking call
 * returning the user's choice as a plain value. A cancelled picker comes back as an empty string.
 * The calls share only the pointer to the open Yes/No box, through which closeOpenQuestion can end
 * a messageBox call still waiting in its event loop.
 */
#include "app/QtUserInterface.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace {
QMessageBox::Icon toQt(IUserInterface::Icon icon)
{
    switch (icon) {
    case IUserInterface::Icon::Information:
        return QMessageBox::Information;
    case IUserInterface::Icon::Question:
        return QMessageBox::Question;
    case IUserInterface::Icon::Warning:
        return QMessageBox::Warning;
    case IUserInterface::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

IUserInterface::Answer QtUserInterface::messageBox(QWidget *owner, const QString &text,
                                                   const QString &caption, Icon icon,
                                                   Buttons buttons)
{
    QMessageBox box(
        toQt(icon), caption, text,
        buttons == Buttons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner);
    // exec() below runs a nested event loop, so a second question can open over the first. The
    // outer one is kept here and put back afterwards, so closeOpenQuestion reaches it again.
    QPointer<QMessageBox> outerQuestion = m_openQuestion;
    if (buttons == Buttons::YesNo) {
        box.setDefaultButton(QMessageBox::Yes);
        m_openQuestion = &box;
    }
    const int result = box.exec();
    if (buttons == Buttons::YesNo)
        m_openQuestion = outerQuestion;
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    // Anything but Yes counts as No, including the result closeOpenQuestion passes to done().
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void QtUserInterface::closeOpenQuestion()
{
    // Ok boxes are never recorded, so they stay open.
    if (m_openQuestion)
        m_openQuestion->done(QMessageBox::No);
}

QString QtUserInterface::saveFileName(QWidget *owner, const SaveFileRequest &request)
{
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(request.nameFilter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // Qt's option is the negative one: confirmOverwrite true turns DontConfirmOverwrite off.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.initialName.isEmpty())
        dialog.selectFile(request.initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString QtUserInterface::openFileName(QWidget *owner, const QString &title,
                                      const QString &nameFilter)
{
    return QFileDialog::getOpenFileName(owner, title, {}, nameFilter);
}

QString QtUserInterface::folderName(QWidget *owner, const QString &title,
                                    const QString &startFolder)
{
    return QFileDialog::getExistingDirectory(owner, title, startFolder, QFileDialog::ShowDirsOnly);
}

// The existence test comes first because fromUserInput could take a bare file name such as
// "report.html" for a host name.
bool QtUserInterface::shellOpen(const QString &pathOrAddress)
{
    // A file beside the program, or an address from the settings ("mailto:...", a web
    // address with or without its scheme).
    const QUrl url = QFileInfo::exists(pathOrAddress) ? QUrl::fromLocalFile(pathOrAddress)
                                                      : QUrl::fromUserInput(pathOrAddress);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}
