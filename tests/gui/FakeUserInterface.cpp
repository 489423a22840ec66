/*
 * Stands in for the desktop in GUI tests: each call is recorded first and then answered at once
 * from queues that the test filled beforehand. A Yes/No box can run a test's callback while it
 * counts as open, and closeOpenQuestion() called from there turns the answer into No.
 */
#include "FakeUserInterface.h"

#include <utility>

namespace {

// An empty queue gives an empty string, the same as a cancelled picker.
QString takeFront(std::deque<QString> &queue)
{
    if (queue.empty())
        return {};
    QString front = queue.front();
    queue.pop_front();
    return front;
}

} // namespace

IUserInterface::Answer FakeUserInterface::messageBox(QWidget *owner, const QString &text,
                                                     const QString &caption, Icon icon,
                                                     Buttons buttons)
{
    boxes.append({text, caption, icon, buttons, owner != nullptr});
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    if (whileQuestionOpen) {
        const int closedBefore = questionsClosed;
        // Emptied before it runs, so a question raised from inside the callback does not start it
        // again.
        const std::function<void()> whileOpen = std::exchange(whileQuestionOpen, {});
        m_questionOpen = true;
        whileOpen();
        m_questionOpen = false;
        // The counter moved during the callback, so the scripted answers stay untouched for the
        // next question.
        if (questionsClosed != closedBefore)
            return Answer::No; // closed by the program before the user answered
    }
    if (yesNoAnswers.empty())
        return defaultYesNo;
    const Answer answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

void FakeUserInterface::closeOpenQuestion()
{
    // Without an open question the call is not counted.
    if (m_questionOpen)
        ++questionsClosed;
}

QString FakeUserInterface::saveFileName(QWidget *, const SaveFileRequest &request)
{
    saveRequests.append(request);
    if (whileSavePickerOpen)
        whileSavePickerOpen();
    return takeFront(saveNames);
}

QString FakeUserInterface::openFileName(QWidget *, const QString &title, const QString &nameFilter)
{
    openRequests.append({title, nameFilter});
    return takeFront(openNames);
}

QString FakeUserInterface::folderName(QWidget *, const QString &title, const QString &startFolder)
{
    folderRequests.append({title, startFolder});
    return takeFront(folderNames);
}

bool FakeUserInterface::shellOpen(const QString &pathOrAddress)
{
    opened.append(pathOrAddress);
    return shellOpenSucceeds;
}

QStringList FakeUserInterface::boxTexts() const
{
    QStringList out;
    for (const Box &box : boxes)
        out.append(box.text);
    return out;
}
