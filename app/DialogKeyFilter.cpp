#include "app/DialogKeyFilter.h"

#include <QKeyEvent>
#include <QWidget>

DialogKeyFilter::DialogKeyFilter(QWidget *dialog) : QObject(dialog)
{
    // The controls first: a focused line edit or button would act on the key before
    // the dialog saw it.
    for (QWidget *child : dialog->findChildren<QWidget *>())
        child->installEventFilter(this);
    dialog->installEventFilter(this);
}

bool DialogKeyFilter::isEnterOrEscape(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
        event->type() != QEvent::ShortcutOverride)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

bool DialogKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (isEnterOrEscape(event)) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
