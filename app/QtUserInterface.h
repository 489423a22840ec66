#pragma once

#include "app/IUserInterface.h"

/// @short The real desktop: Qt message boxes and file dialogs, and the desktop's
/// default programs through QDesktopServices.
class QtUserInterface : public IUserInterface {
public:
    Answer messageBox(QWidget *owner, const QString &text, const QString &caption, Icon icon,
                      Buttons buttons) override;
    QString saveFileName(QWidget *owner, const SaveFileRequest &request) override;
    QString openFileName(QWidget *owner, const QString &title, const QString &nameFilter) override;
    QString folderName(QWidget *owner, const QString &title, const QString &startFolder) override;
    bool shellOpen(const QString &pathOrAddress) override;
};
