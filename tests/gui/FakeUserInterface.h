#pragma once

#include "app/IUserInterface.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <functional>

/// @short The desktop for tests: message boxes are recorded and answered from a script,
/// pickers return queued paths, and nothing is ever opened.
class FakeUserInterface : public IUserInterface {
public:
    /// A folder or open-file picker as it was asked for.
    struct PickerRequest {
        QString title;
        QString startOrFilter; ///< start folder (folder picker) or name filter (file picker)
    };

    struct Box {
        QString text;
        QString caption;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        bool hadOwner = false;
    };

    Answer messageBox(QWidget *owner, const QString &text, const QString &caption, Icon icon,
                      Buttons buttons) override;
    void closeOpenQuestion() override;
    QString saveFileName(QWidget *owner, const SaveFileRequest &request) override;
    QString openFileName(QWidget *owner, const QString &title, const QString &nameFilter) override;
    QString folderName(QWidget *owner, const QString &title, const QString &startFolder) override;
    bool shellOpen(const QString &pathOrAddress) override;

    QStringList boxTexts() const;

    // Script.
    std::deque<Answer> yesNoAnswers;  ///< answers to Yes/No boxes, in order
    Answer defaultYesNo = Answer::No; ///< when the script is used up
    std::deque<QString> saveNames;    ///< picked paths; empty string = cancelled
    /// Runs while the save picker is "open", e.g. to look at the window meanwhile.
    std::function<void()> whileSavePickerOpen;
    /// Runs while a Yes/No box is "open", before it is answered; once per setting.
    std::function<void()> whileQuestionOpen;
    bool shellOpenSucceeds = true;   ///< false: as on a desktop with no program for the file
    std::deque<QString> folderNames; ///< folder picker answers; empty string = cancelled
    std::deque<QString> openNames;   ///< open-file picker answers; empty string = cancelled

    // Record.
    QList<Box> boxes;
    QList<SaveFileRequest> saveRequests;
    QList<PickerRequest> folderRequests;
    QList<PickerRequest> openRequests;
    QStringList opened;
    int questionsClosed = 0; ///< Yes/No boxes closed by the program, answered No

private:
    bool m_questionOpen = false;
};
