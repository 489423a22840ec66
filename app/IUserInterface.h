#pragma once

#include <QString>

class QWidget;

/// @short Everything the window asks of the desktop: message boxes, file and folder
/// pickers, and opening a file or address with the user's default program.
///
/// The window calls nothing else that pops up or launches, so tests hand in a fake that
/// answers from a script and records what was asked.
class IUserInterface {
public:
    enum class Icon { None, Information, Question, Warning };
    enum class Buttons { Ok, YesNo };
    enum class Answer { Ok, Yes, No };

    /// A save-file picker request.
    struct SaveFileRequest {
        QString nameFilter;    ///< e.g. "Text Files (*.TXT)"
        QString defaultSuffix; ///< added when the typed name has none
        QString initialName;
        bool confirmOverwrite = true;
    };

    virtual ~IUserInterface() = default;

    /// A modal message box; `owner` null means no owner window.
    virtual Answer messageBox(QWidget *owner, const QString &text, const QString &caption,
                              Icon icon, Buttons buttons = Buttons::Ok) = 0;
    /// Closes the Yes/No box that is open, as answered No, for a question that no longer
    /// stands; nothing when none is open.
    virtual void closeOpenQuestion() {}
    /// The chosen path, or empty when the picker was cancelled.
    virtual QString saveFileName(QWidget *owner, const SaveFileRequest &request) = 0;
    /// An existing file; `nameFilter` as for saving. Empty when cancelled.
    virtual QString openFileName(QWidget *owner, const QString &title,
                                 const QString &nameFilter) = 0;
    /// An existing folder. Empty when cancelled.
    virtual QString folderName(QWidget *owner, const QString &title,
                               const QString &startFolder) = 0;
    /// Opens a local file path or an address (http:, https:, mailto:) with the user's
    /// default program. False when nothing could be started.
    virtual bool shellOpen(const QString &pathOrAddress) = 0;
};
