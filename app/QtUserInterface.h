#pragma once

#include "app/IUserInterface.h"

#include <QMessageBox>
#include <QPointer>

/// @short The real desktop: Qt message boxes and file dialogs, and the desktop's
/// default programs through QDesktopServices.
class QtUserInterface : public IUserInterface {
public:
    Answer messageBox(QWidget *owner, const QString &text, const QString &caption, Icon icon,
                      Buttons buttons) override;
    void closeOpenQuestion() override;
    QString saveFileName(QWidget *owner, const SaveFileRequest &request) override;
    QString openFileName(QWidget *owner, const QString &title, const QString &nameFilter) override;
    QString folderName(QWidget *owner, const QString &title, const QString &startFolder) override;
    bool shellOpen(const QString &pathOrAddress) override;

private:
    QPointer<QMessageBox> m_openQuestion; ///< the Yes/No box being shown, if any
};
