#include "FakeUserInterface.h"

IUserInterface::Answer FakeUserInterface::messageBox(QWidget *owner, const QString &text,
                                                     const QString &caption, Icon icon,
                                                     Buttons buttons)
{
    boxes.append({text, caption, icon, buttons, owner != nullptr});
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    if (yesNoAnswers.empty())
        return defaultYesNo;
    const Answer answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

QString FakeUserInterface::saveFileName(QWidget *, const SaveFileRequest &request)
{
    saveRequests.append(request);
    if (whileSavePickerOpen)
        whileSavePickerOpen();
    if (saveNames.empty())
        return {};
    const QString name = saveNames.front();
    saveNames.pop_front();
    return name;
}

QString FakeUserInterface::openFileName(QWidget *, const QString &, const QString &)
{
    return {};
}

QString FakeUserInterface::folderName(QWidget *, const QString &, const QString &)
{
    return {};
}

bool FakeUserInterface::shellOpen(const QString &pathOrAddress)
{
    opened.append(pathOrAddress);
    return true;
}

QStringList FakeUserInterface::boxTexts() const
{
    QStringList out;
    for (const Box &box : boxes)
        out.append(box.text);
    return out;
}
