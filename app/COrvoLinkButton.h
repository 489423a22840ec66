#pragma once

#include <QPushButton>

class IUserInterface;

/// @short A flat button drawn as a link: its label is the address it opens (or a name
/// for it), and a click opens prefix + address ("mailto:" + a mail address, or a web
/// address) through the desktop. A failure to open is not reported.
class COrvoLinkButton : public QPushButton {
    Q_OBJECT
public:
    COrvoLinkButton(IUserInterface &ui, QWidget *parent = nullptr);

    /// Sets what a click opens and shows `label` (the address itself when empty).
    void setAddress(const QString &prefix, const QString &address, const QString &label = {});
    QString target() const { return m_prefix + m_address; }
    /// The label whole, as set; the button shows it shortened when it has no room.
    QString label() const { return m_label; }
    /// Shrinks or grows the button to its label, never past its parent's right edge:
    /// a label with no room ends in an ellipsis.
    void sizeToContent();

private:
    IUserInterface &m_ui;
    QString m_prefix;
    QString m_address;
    QString m_label;
};
