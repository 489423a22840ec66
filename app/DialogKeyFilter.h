#pragma once

#include <QObject>

class QWidget;

/// @short Takes Enter and Escape away from a dialog and every control on it, so the
/// dialog ends only through its buttons or the window's close command.
///
/// Made after the dialog's controls: it watches the dialog and the children it has then.
/// The dialog owns it.
class DialogKeyFilter : public QObject {
public:
    explicit DialogKeyFilter(QWidget *dialog);

    /// A press, release or shortcut check of Return, Enter or Escape.
    static bool isEnterOrEscape(const QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
